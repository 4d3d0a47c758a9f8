// The Allfiles/Newfiles lists of LISTS.ZEB. Each enabled record is one text
// file that lists the files of its areas: all of them (Allfiles) or those
// at most new_days old (Newfiles), with a header and a footer for the whole
// list and for each area's block, and a template for the file lines. The
// list grows in "%sALL%d.$$$" in temp_path (opened by nobody else
// meanwhile): it is started before the area loop, every processed area of
// its set adds its block, and after the loop it is finished, copied to
// list_path and, when asked, packed into archive_path. The record's three
// totals are reset at the start and written back as areas add to them.
//
// The line template: "@" begins a token that runs to the next blank; text
// between tokens is not written. A token is tested for holding, in this
// order: FN (the name, "%-12s  "), DATE (the file date, "%s "), DLS (the
// counter between the listing's counter brackets, when counters are
// written), SIZE ("%9s " with separators) or SIZEK ("%9sk "), "|" (a line
// end), DESC (the description, wrapped from the column reached; DESCDL adds
// the download times at 2400, 14400 and 28800 bps). A line that the
// template leaves open is ended.
#pragma once

#include <string>
#include <string_view>

#include "core/run_services.h"
#include "files/listing.h"

namespace zeb {

inline constexpr const char* default_line_template = "@FN @SIZE @DATE @DLS @DESC";

// Mode 0 starts every enabled list, mode 1 adds the area to the lists whose
// set holds it (after its totals and headers), mode 2 finishes them. The
// failures are logged and stop no other list:
//   "! [ALLNEW] Unable to create temporary file for list #%d"
//   "! [ALLNEW] Unable to open temporary file for list #%d"
//   "! [ALLNEW] Unable to copy '%s' to '%s' for list #%d"
void write_lists(file_area& area, run_services& run, int mode);

// The run driver's hook for modes 0 and 2.
void run_lists(run_services& run, int mode);

// Appends the text file's lines (148 characters at most, a longer one in
// pieces) with the area's macros expanded, each ended by "\n". Nothing for
// an empty path; "! [IMPORT_TXT] Unable to open '%s'" when it does not open.
void import_txt(file_area& area, std::string& out, const std::string& path);

// Appends the entry's description from `column` on (a column beyond 70
// becomes 40), wrapped to the 78th column, each line ended by "\n" and the
// ones after the first indented to the column. A description of short
// lines, of block graphics or of long unbroken lines keeps its own line
// breaks (up to 80 characters a line); one that begins with "/tb" loses
// those three characters. With dl_time the download times follow.
void print_description(const file_entry& entry, std::string& out, int column, bool dl_time);

// The file line (or lines) of an entry by the template.
std::string template_line(file_area& area, const file_entry& entry, std::string_view line_template);

}  // namespace zeb
