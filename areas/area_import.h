// The BBS area import: keeps FILEAREA.ZEB and MSGAREA.ZEB in step with the
// file and message area definitions of the BBS package that bbs_type names
// (the file layouts are in areas/bbs_layouts.h), and tells the run driver
// whether those definitions changed since the last import by their DOS date
// and time, stored in the CONFIG.ZEB header (file_areas_time/date,
// msg_areas_time/date).
//
// An import refreshes, record by record in the BBS's order, the fields the
// BBS gives (names, paths, security, storage or base type, fdb number or
// board) and keeps the sysop's own settings; new areas are appended with
// everything else zero, records beyond the BBS's last area are marked
// deleted for the compaction that follows.
//
// Maximus keeps its areas in FILEAREA.CTL / MSGAREA.CTL, with Include lines;
// those are merged into MAXTMP.ZEB in temp_path for the time the source is
// open. Its stamps are the newest among the control file and the files it
// includes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/bbs_layouts.h"
#include "areas/maximus.h"
#include "core/run_services.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

// ---- the run driver's steps -------------------------------------------------

// True when the definition file's stamps differ from those of the last
// import; false when they are equal or the file does not open (logged).
bool file_areas_changed(run_services& run);
bool msg_areas_changed(run_services& run);
// True when done; false when the definition file did not open or read, or
// the record file could not be written (nothing is changed then: the record
// file is replaced whole). The caller compacts the record files afterwards.
bool import_file_areas(run_services& run);
bool import_msg_areas(run_services& run);

// ---- the reader of one definition file --------------------------------------

enum class area_kind { file, msg };

// One pass over a BBS definition file (binary records, or the merged
// Maximus control file read as text).
struct area_source {
    area_kind kind = area_kind::file;
    zeb::bbs_type bbs_type = zeb::bbs_type::none;
    bbs_definition def;
    std::string path;           // the definition file as a DOS name
    std::string merged_path;    // MAXTMP.ZEB while it exists
    activity_log* log = nullptr;   // the run's, for what closing finds
    host::file stream;          // binary definition files
    host::text_reader text;     // Maximus
    host::dos_stamp stamp;      // taken when opened
    int32_t count = 0;          // areas read so far
    bool failed = false;        // a read error: the areas read are not all there are
    std::vector<uint8_t> record;
};

// Opens the definition file of the kind for the configured bbs_type. A
// failure is logged ("! Unable to open '%s' - (%s)"); a package without such
// a file fails without a line.
bool open_area_source(run_services& run, area_kind kind, area_source& src);
// Reads the next area into a FILEAREA.ZEB (197 bytes) or MSGAREA.ZEB (180
// bytes) record buffer, cleared first; false when no area is left.
bool read_file_area(run_services& run, area_source& src, uint8_t* buffer);
bool read_msg_area(run_services& run, area_source& src, uint8_t* buffer);
// Closes the file and removes MAXTMP.ZEB; a MAXTMP.ZEB that stays is logged
// with a "?" line (the next merge writes it anew).
void close_area_source(run_context& ctx, area_source& src);

}  // namespace zeb
