// The record layouts of the BBS packages' area definition files, as field
// tables (driver/schema.h), and which file each `bbs_type` keeps its file and
// message areas in. The import reads through these tables, the tests and the
// demo generator build sample definition files through the same tables.
//
// All files live in bbs_path and are fixed-size records from the start of
// the file, little-endian, no header. Texts are length-prefixed (pstring:
// a length byte and the characters) or NUL-terminated as each format has
// them; a text wider than 40 characters is cut to 40 by the import. Fields
// are named after the area record field they feed where there is one:
//
//   file areas            size  area_name    area_path    listing_path  download_security  other
//   ra2_files_ra  (0, 3)   168  pstring @4   pstring @46  -             u16 @138           area_number u16 @0 (fdb
//                                                                                          number for RA 2.50),
//                                                                                          attributes u8 @45 (8 = CD-ROM),
//                                                                                          bbs_flag u8 @91
//   ra1_files_ra  (4)      126  pstring @0   pstring @32  -             u16 @114
//   sbbs_flsearch_bbs (1)  253  pstring @0   pstring @61  pstring @155  i16 @141
//   qbbs_filecfg_dat (2,5,6) 234 pstring @0  pstring @67  pstring @134  u16 @210
//   concord_fareas_dat (8) 391  pstring @8   pstring @160 -             u16 @122           area_options u32 @4
//                                                                                          (64 CD-ROM, 512 FILES.BBS),
//                                                                                          bbs_flag u8 @144,
//                                                                                          base_name pstring @228
//   pb_filecfg_pro (9)     266  text @0      text @160    text @80      u16 @240           cdrom u8 @246 (1 = CD-ROM)
//   lora_sysfile_dat (10)  642  text @0      text @112    text @152     u8 @206            cdrom_flags u8 @534 (bit 0)
//
//   message areas         size  msg_area_name msg_base_path msg_security other
//   ra2_messages_ra (0, 3) 224  pstring @4   pstring @145 u16 @52       area_number u16 @0 (board for
//                                                                       RA 2.50), area_kind u8 @47 (0x80 JAM)
//   ra1_messages_ra (4)    128  pstring @0   -            u16 @48
//   sbbs_boards_bbs (1)     70  pstring @0   -            u16 @47
//   qbbs_msgcfg_dat (2,5,6) 148 pstring @0   -            u16 @112
//   concord_mareas_dat (8) 344  pstring @89  pstring @9   u16 @191     base_kind u8 @8 (0 Hudson, 1 JAM,
//                                                                       2 *.MSG, 3 Squish), hudson_board u8 @183
//   pb_messages_pb (9)     500  text @4      text @88     u16 @170     area_number u16 @0, hudson_board i16 @2,
//                                                                       base_kind u8 @87 (0 Hudson, 1 Squish,
//                                                                       2 *.MSG, 3 JAM)
//   lora_sysmsg_dat (10)   514  text @0      text @72     u8 @207      area_flags u8 @168 (0x40 Squish),
//                                                                       hudson_board u8 @206,
//                                                                       goldbase_board u16 @485
//
// Maximus (11, 12) keeps its areas in the text files FILEAREA.CTL and
// MSGAREA.CTL, which have no record layout.
#pragma once

#include <span>
#include <string_view>

#include "core/schema.h"

namespace zeb {

// A layout by its name ("ra2_files_ra", ...), or nullptr.
const record_schema* bbs_layout(std::string_view name);
// All of them, file-area layouts first.
std::span<const record_schema* const> bbs_layouts();

// Where a package keeps one kind of area definitions: the file name in
// bbs_path and the record layout (nullptr for the Maximus control files).
struct bbs_definition {
    const char* file_name = nullptr;        // nullptr: the package has no such file
    const record_schema* layout = nullptr;
};

bbs_definition file_area_definition(int bbs_type);
bbs_definition msg_area_definition(int bbs_type);

// The Maximus packages read control files instead of records.
inline bool is_maximus(int bbs_type) { return bbs_type == 11 || bbs_type == 12; }

}  // namespace zeb
