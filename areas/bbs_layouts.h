// The record layouts of the BBS packages' area definition files, as field
// tables (core/schema.h), and which file each `bbs_type` keeps its file and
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

#include "core/record_schemas.h"
#include "core/schema.h"

namespace zeb {

// A layout by its name ("ra2_files_ra", ...), or nullptr.
const record_schema* bbs_layout(std::string_view name);
// All of them, file-area layouts first.
std::span<const record_schema* const> bbs_layouts();

// The fields the import reads, as handles into one package's layout; a
// field the package does not have is a handle that names nothing (it reads
// as zero or empty).
struct file_area_handles {
    text_field area_name{}, area_path{}, listing_path{};
    number_field download_security{};
    number_field area_number{}, attributes{}, bbs_flag{};   // RemoteAccess 2.x
    number_field area_options{};                       // Concord; with base_name
    text_field base_name{};
    number_field cdrom{};                              // ProBoard
    number_field cdrom_flags{};                        // Lora
};
struct msg_area_handles {
    text_field msg_area_name{}, msg_base_path{};
    number_field msg_security{};
    number_field area_number{}, area_kind{};             // RemoteAccess 2.x (area_number: ProBoard too)
    number_field base_kind{}, hudson_board{};            // Concord, ProBoard (hudson_board: Lora too)
    number_field area_flags{}, goldbase_board{};         // Lora
};

// Where a package keeps one kind of area definitions: the file name in
// bbs_path, the record layout and the handles into it (nullptr for the
// Maximus control files).
struct bbs_definition {
    const char* file_name = nullptr;        // nullptr: the package has no such file
    const record_schema* layout = nullptr;
    const file_area_handles* file = nullptr;   // file area layouts
    const msg_area_handles* msg = nullptr;     // message area layouts
};

bbs_definition file_area_definition(int type);
bbs_definition msg_area_definition(int type);

// The Maximus packages read control files instead of records.
inline bool is_maximus(int type) { return type == int(bbs_type::max_202) || type == int(bbs_type::max_301); }

}  // namespace zeb
