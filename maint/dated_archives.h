// Dated archives: files that grow or pile up day by day (logs, reports)
// are put away by the records of ARCHIVES.ZEB, each on its weekday. Kind 0
// packs the source into an archive named by today's date, kind 2 into one
// named by the day of the year, kind 1 copies each file to a name that ends
// in the day of the year, kind 3 cuts a text file down to its last
// kilobytes. Kinds 0 to 2 may also gather the day's result into a monthly
// archive.
//
// ARCHIVES.ZEB: 153-byte records (core/record_schemas.h): source_spec (a
// file or mask, or "@" and a list file naming one a line), dest_dir,
// name_prefix, archive_type, name_date_format, delete_source, monthly,
// delete_after_monthly, active, archive_kind, run_weekday (7: every day),
// keep_kb. Nothing is written back.
//
// Names (d the day of the year as "%03d", m the month, y the year - 1900):
//   kind 0 daily     dest_dir prefix MMDDYY.EXT  (MM-DD-YY.EXT without prefix)
//   kind 2 daily     dest_dir prefix -ddd.EXT
//   monthly          dest_dir prefix -mmyy.EXT   (LG-0596.ZIP, LG-01101.ZIP)
//   kind 1 copy      dest_dir NAME.ddd; of a list's file: its own path NAME.ddd
// A daily archive that exists already is not added to: its extension's
// last character becomes 0, 1, ... 9 (free_archive_name).
//
// Work file: ZEBTGT.TXT in the current directory, the list of the dated
// copies made from a list source, removed at the end of the record.
#pragma once

#include <string>

#include "core/run_services.h"

namespace zeb {

// When the path exists, the last character of its extension replaced by 0
// to 9 in turn until a name that does not exist is found; after 9 the name
// ending in 9 is kept even when it exists. A path that does not exist, or
// one without an extension, is left alone.
void free_archive_name(run_services& run, std::string& path);

// The names of a record for today, as the table above gives them.
std::string daily_archive_name(run_services& run, const record& rec);
std::string monthly_archive_name(run_services& run, const record& rec);
std::string dated_copy_name(run_services& run, const record& rec, const std::string& file, bool list_source);

// Cuts a text file down to the complete lines of its last keep_kb
// kilobytes (the line the cut falls into is dropped, and so is a last line
// without a line end). The file is replaced whole, so a crash leaves the
// old text or the new. True when nothing was wrong (also when the file was
// short enough to stay as it is); false after a logged failure.
bool trim_text_file(run_services& run, const std::string& path, int64_t keep_kb);

void dated_archives_step(run_services& run);

}  // namespace zeb
