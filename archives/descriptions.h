// Descriptions that travel inside archives: FILE_ID.DIZ (or DESC.SDI) taken
// into a listing entry, cleaned and cut to the limits of the area's storage
// type, and the size and colour text of a GIF picture.
//
// Storage limits of an imported description (separator after each line):
//   file database   CR LF   4096 characters
//   Concord base    CR      1024
//   FILES.BBS       LF      2049        (diz_keep_lines on)
//   FILES.BBS       blank   diz_joined_limit (diz_keep_lines off: one line)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/run_services.h"
#include "files/listing.h"

namespace zeb {

// The description text made from a description file's bytes for a storage
// type, with the settings of the configuration. `truncated` tells that the
// text was cut at the storage limit.
struct diz_settings {
    int storage_type = 0;
    int max_lines = 0, max_width = 0;
    bool strip_high = false, keep_lines = true;
    int joined_limit = 1024;
};
std::string diz_text(std::string_view file_bytes, const diz_settings& s, bool& truncated);
diz_settings diz_settings_for(run_services& run, file_area& area);

// The line end of the area's stored descriptions (CR LF, CR, LF), and an
// entry's description as its storage holds it.
std::string_view storage_line_end(file_area& area);
std::string stored_description(file_area& area, const file_entry& entry);

// Replaces the entry's description by the FILE_ID.DIZ (else DESC.SDI) of the
// current directory; with `extract` the two are first taken out of the
// entry's archive and deleted afterwards. 1 when the description was
// replaced, 0 when there was none, -1 when one was there but could not be
// read (logged; the import is to be tried again).
int get_diz(run_services& run, file_area& area, bool extract, file_entry& entry);

// " (640x480x256)" for a GIF picture, empty when the path holds no ".GIF",
// the file does not open or is too short, or the description already holds
// all three numbers. The reader works on the header bytes alone.
std::string gif_info_from_header(std::string_view header, std::string_view description);
std::string gif_info_text(run_services& run, const std::string& path, std::string_view description);

// IMPORTBBS: the area's FILES.BBS listing replaces its file database or
// Concord base whole (nothing for a FILES.BBS area). Logged as
// "[IMPORTBBS] Importing FILES.BBS to FDB".
void import_bbs(file_area& area, run_services& run);

// EXPORTBBS: the database or Concord base written out as FILES.BBS in the
// area's directory, whatever listing_path names (refused for a CD-ROM
// area, nothing for a FILES.BBS area). Logged as
// "[EXPORTBBS] Exporting FDB to FILES.BBS".
void export_bbs(file_area& area, run_services& run);

}  // namespace zeb
