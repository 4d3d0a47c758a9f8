// The BBS packages' area definition records as field tables. Widths of
// texts are those of the formats where known and never run into the next
// field this program reads; bytes between named fields pass through.
#include "areas/bbs_layouts.h"

namespace zeb {

namespace {

using ft = field_type;

// The width includes the length byte, so 41 means up to 40 characters. In FILES.RA of RA 2, a name
// at offset 4 with width 41 ends at 45, where the attributes start.
constexpr field pstr(const char* name, uint32_t off, uint32_t width, const char* note) {
    return {name, off, width, ft::pstring, nullptr, nullptr, 1, {}, note};
}
// A text without a length byte, used by the ProBoard and Lora tables. On reading, bbs_text ends it
// at the first NUL.
constexpr field text(const char* name, uint32_t off, uint32_t width, const char* note) {
    return {name, off, width, ft::text, nullptr, nullptr, 1, {}, note};
}
// The width follows from the type, so an entry cannot contradict itself. Types not named here get
// 2 bytes, which is right for u16 and i16; a new type of another width needs its own line.
constexpr field num(const char* name, uint32_t off, ft type, const char* note) {
    uint32_t width = 2;
    if (type == ft::u8 || type == ft::i8) width = 1;
    if (type == ft::u32 || type == ft::i32) width = 4;
    return {name, off, width, type, nullptr, nullptr, 1, {}, note};
}
// The size is the step from one record to the next and must be the full length on disk, even where
// the named fields end earlier; a wrong value would shift each record after the first. The span
// only points to the field array, which must therefore live as long as the schema.
constexpr record_schema layout(const char* name, const char* file, uint32_t size, std::span<const field> fields) {
    return {name, file, -2, size, -1, fields};
}

// ---- file areas -------------------------------------------------------------

constexpr field ra2_files_fields[] = {
    num("area_number", 0, ft::u16, "area number (RA 2.50: number of the file database files)"),
    pstr("area_name", 4, 41, "name of the area"),
    num("attributes", 45, ft::u8, "area attributes; 8 = CD-ROM"),
    pstr("area_path", 46, 41, "directory of the files"),
    num("bbs_flag", 91, ft::u8, "non-zero: second area flag"),
    num("download_security", 138, ft::u16, "security level to download"),
};
// The last named field ends at byte 140 of 168. RA 2.02 and 2.50 share this record;
// read_binary_file_area makes the difference between them.
constexpr record_schema ra2_files = layout("ra2_files_ra", "FILES.RA", 168, ra2_files_fields);
// Handles are looked up by name at compile time, so reading a record needs no search. The
// initializers follow the member order of the handle struct, not the order of the record. There is
// no listing field to point to; these areas use the file database.
constexpr file_area_handles ra2_files_at = {
    .area_name = text_handle(ra2_files_fields, "area_name"),
    .area_path = text_handle(ra2_files_fields, "area_path"),
    .download_security = number_handle(ra2_files_fields, "download_security"),
    .area_number = number_handle(ra2_files_fields, "area_number"),
    .attributes = number_handle(ra2_files_fields, "attributes"),
    .bbs_flag = number_handle(ra2_files_fields, "bbs_flag"),
};

// The name is shorter here than in the other tables with length bytes: 32 bytes, or 31 characters,
// with the path directly behind it.
constexpr field ra1_files_fields[] = {
    pstr("area_name", 0, 32, "name of the area"),
    pstr("area_path", 32, 41, "directory of the files"),
    num("download_security", 114, ft::u16, "security level to download"),
};
// The file name is the same as for RA 2, but the record has 126 bytes instead of 168. Only the
// configured BBS type tells the two apart.
constexpr record_schema ra1_files = layout("ra1_files_ra", "FILES.RA", 126, ra1_files_fields);
// With no listing handle, the listing name is built from the listing directory and the area's
// position.
constexpr file_area_handles ra1_files_at = {
    .area_name = text_handle(ra1_files_fields, "area_name"),
    .area_path = text_handle(ra1_files_fields, "area_path"),
    .download_security = number_handle(ra1_files_fields, "download_security"),
};

// The level is signed, unlike the levels in the other tables: bytes FF FF read as -1, not 65535.
constexpr field sbbs_files_fields[] = {
    pstr("area_name", 0, 41, "name of the area"),
    pstr("area_path", 61, 41, "directory of the files"),
    num("download_security", 141, ft::i16, "security level to download"),
    pstr("listing_path", 155, 41, "FILES.BBS listing"),
};
// Bytes 41 to 60 and those from 196 to the end of the record have no entry and are not used by the
// import.
constexpr record_schema sbbs_files = layout("sbbs_flsearch_bbs", "FLSEARCH.BBS", 253, sbbs_files_fields);
// No handle for a CD-ROM mark, so areas of this package come out with no flags set.
constexpr file_area_handles sbbs_files_at = {
    .area_name = text_handle(sbbs_files_fields, "area_name"),
    .area_path = text_handle(sbbs_files_fields, "area_path"),
    .listing_path = text_handle(sbbs_files_fields, "listing_path"),
    .download_security = number_handle(sbbs_files_fields, "download_security"),
};

// Name, path and listing are each 41 bytes, but with gaps between them: the name ends at 41 and
// the path starts at 67.
constexpr field qbbs_files_fields[] = {
    pstr("area_name", 0, 41, "name of the area"),
    pstr("area_path", 67, 41, "directory of the files"),
    pstr("listing_path", 134, 41, "FILES.BBS listing"),
    num("download_security", 210, ft::u16, "security level to download"),
};
// One record for all three QBBS types; whether the messages are Hudson or GoldBase has no effect
// on the file areas.
constexpr record_schema qbbs_files = layout("qbbs_filecfg_dat", "FILECFG.DAT", 234, qbbs_files_fields);
constexpr file_area_handles qbbs_files_at = {
    .area_name = text_handle(qbbs_files_fields, "area_name"),
    .area_path = text_handle(qbbs_files_fields, "area_path"),
    .listing_path = text_handle(qbbs_files_fields, "listing_path"),
    .download_security = number_handle(qbbs_files_fields, "download_security"),
};

// The options are four bytes wide and end at 8, exactly where the name starts. Bit 512 does not
// fit in one byte, so a narrower type would lose it.
constexpr field concord_files_fields[] = {
    num("area_options", 4, ft::u32, "64 = CD-ROM, 512 = FILES.BBS listing instead of a file base"),
    pstr("area_name", 8, 41, "name of the area"),
    num("download_security", 122, ft::u16, "security level to download"),
    num("bbs_flag", 144, ft::u8, "non-zero: second area flag"),
    pstr("area_path", 160, 41, "directory of the files"),
    pstr("base_name", 228, 41, "file base name"),
};
// The base name ends at 269, well before the record length of 391.
constexpr record_schema concord_files = layout("concord_fareas_dat", "FAREAS.DAT", 391, concord_files_fields);
// No listing handle is set: the reader either builds the listing from the path or takes base_name,
// depending on area_options.
constexpr file_area_handles concord_files_at = {
    .area_name = text_handle(concord_files_fields, "area_name"),
    .area_path = text_handle(concord_files_fields, "area_path"),
    .download_security = number_handle(concord_files_fields, "download_security"),
    .bbs_flag = number_handle(concord_files_fields, "bbs_flag"),
    .area_options = number_handle(concord_files_fields, "area_options"),
    .base_name = text_handle(concord_files_fields, "base_name"),
};

// The three texts fill bytes 0 to 239 without a gap, and the listing comes before the path, the
// reverse of the QBBS order. Each is 80 bytes wide, but bbs_text takes no more than 40 characters.
constexpr field pb_files_fields[] = {
    text("area_name", 0, 80, "name of the area"),
    text("listing_path", 80, 80, "FILES.BBS listing"),
    text("area_path", 160, 80, "directory of the files"),
    num("download_security", 240, ft::u16, "security level to download"),
    num("cdrom", 246, ft::u8, "1 = CD-ROM"),
};
// The record goes on to 266, though the last named byte is 246.
constexpr record_schema pb_files = layout("pb_filecfg_pro", "FILECFG.PRO", 266, pb_files_fields);
constexpr file_area_handles pb_files_at = {
    .area_name = text_handle(pb_files_fields, "area_name"),
    .area_path = text_handle(pb_files_fields, "area_path"),
    .listing_path = text_handle(pb_files_fields, "listing_path"),
    .download_security = number_handle(pb_files_fields, "download_security"),
    .cdrom = number_handle(pb_files_fields, "cdrom"),
};

// The texts join up: 112 + 40 + 54 = 206, the offset of the level. That level is a single byte, so
// it cannot exceed 255.
constexpr field lora_files_fields[] = {
    text("area_name", 0, 112, "name of the area"),
    text("area_path", 112, 40, "directory of the files"),
    text("listing_path", 152, 54, "FILES.BBS listing"),
    num("download_security", 206, ft::u8, "security level to download"),
    num("cdrom_flags", 534, ft::u8, "bit 0 = CD-ROM"),
};
// The CD-ROM byte lies far behind the other fields, at 534 of 642 bytes.
constexpr record_schema lora_files = layout("lora_sysfile_dat", "SYSFILE.DAT", 642, lora_files_fields);
// cdrom_flags is a separate handle from cdrom in the ProBoard table because the reader tests one
// bit here and the whole byte there.
constexpr file_area_handles lora_files_at = {
    .area_name = text_handle(lora_files_fields, "area_name"),
    .area_path = text_handle(lora_files_fields, "area_path"),
    .listing_path = text_handle(lora_files_fields, "listing_path"),
    .download_security = number_handle(lora_files_fields, "download_security"),
    .cdrom_flags = number_handle(lora_files_fields, "cdrom_flags"),
};

// ---- message areas ----------------------------------------------------------

constexpr field ra2_msgs_fields[] = {
    num("area_number", 0, ft::u16, "area number (RA 2.50: the board)"),
    pstr("msg_area_name", 4, 41, "name of the area"),
    num("area_kind", 47, ft::u8, "0x80 = JAM base, else Hudson"),
    num("msg_security", 52, ft::u16, "security level"),
    pstr("msg_base_path", 145, 41, "JAM base name"),
};
// Shared by RA 2.02 and 2.50, as on the file side; the last named field ends at 186 of 224.
constexpr record_schema ra2_msgs = layout("ra2_messages_ra", "MESSAGES.RA", 224, ra2_msgs_fields);
// No Hudson board handle: for RA 2.50 the area number serves as the board, and for RA 2.02 the
// position in the file does.
constexpr msg_area_handles ra2_msgs_at = {
    .msg_area_name = text_handle(ra2_msgs_fields, "msg_area_name"),
    .msg_base_path = text_handle(ra2_msgs_fields, "msg_base_path"),
    .msg_security = number_handle(ra2_msgs_fields, "msg_security"),
    .area_number = number_handle(ra2_msgs_fields, "area_number"),
    .area_kind = number_handle(ra2_msgs_fields, "area_kind"),
};

// The record is described without a base path or kind, as the reader takes each area of this
// package as Hudson.
constexpr field ra1_msgs_fields[] = {
    pstr("msg_area_name", 0, 41, "name of the area"),
    num("msg_security", 48, ft::u16, "security level"),
};
constexpr record_schema ra1_msgs = layout("ra1_messages_ra", "MESSAGES.RA", 128, ra1_msgs_fields);
// Two handles are enough, since the base type follows from the package and the board from the
// area's position.
constexpr msg_area_handles ra1_msgs_at = {
    .msg_area_name = text_handle(ra1_msgs_fields, "msg_area_name"),
    .msg_security = number_handle(ra1_msgs_fields, "msg_security"),
};

// Close to the RA 1 table, but the level is at 47 instead of 48, so the two cannot share one.
constexpr field sbbs_msgs_fields[] = {
    pstr("msg_area_name", 0, 41, "name of the area"),
    num("msg_security", 47, ft::u16, "security level"),
};
// The shortest record of all, 70 bytes, of which the named fields reach to 49.
constexpr record_schema sbbs_msgs = layout("sbbs_boards_bbs", "BOARDS.BBS", 70, sbbs_msgs_fields);
constexpr msg_area_handles sbbs_msgs_at = {
    .msg_area_name = text_handle(sbbs_msgs_fields, "msg_area_name"),
    .msg_security = number_handle(sbbs_msgs_fields, "msg_security"),
};

constexpr field qbbs_msgs_fields[] = {
    pstr("msg_area_name", 0, 41, "name of the area"),
    num("msg_security", 112, ft::u16, "security level"),
};
// Used for Hudson and GoldBase set-ups alike; the reader gets the base type from the configured
// package, not from this record.
constexpr record_schema qbbs_msgs = layout("qbbs_msgcfg_dat", "MSGCFG.DAT", 148, qbbs_msgs_fields);
constexpr msg_area_handles qbbs_msgs_at = {
    .msg_area_name = text_handle(qbbs_msgs_fields, "msg_area_name"),
    .msg_security = number_handle(qbbs_msgs_fields, "msg_security"),
};

// The kind at offset 8 is a single byte directly before the path. The board number is one byte
// too, so 255 is the highest it can give.
constexpr field concord_msgs_fields[] = {
    num("base_kind", 8, ft::u8, "0 Hudson, 1 JAM, 2 *.MSG, 3 Squish"),
    pstr("msg_base_path", 9, 41, "base name or directory"),
    pstr("msg_area_name", 89, 41, "name of the area"),
    num("hudson_board", 183, ft::u8, "Hudson board number"),
    num("msg_security", 191, ft::u16, "security level"),
};
constexpr record_schema concord_msgs = layout("concord_mareas_dat", "MAREAS.DAT", 344, concord_msgs_fields);
// base_kind has to be read first, as hudson_board is used only when the kind is 0.
constexpr msg_area_handles concord_msgs_at = {
    .msg_area_name = text_handle(concord_msgs_fields, "msg_area_name"),
    .msg_base_path = text_handle(concord_msgs_fields, "msg_base_path"),
    .msg_security = number_handle(concord_msgs_fields, "msg_security"),
    .base_kind = number_handle(concord_msgs_fields, "base_kind"),
    .hudson_board = number_handle(concord_msgs_fields, "hudson_board"),
};

// The named fields follow each other without a gap: 4 + 83 = 87 for the kind, and 88 + 82 = 170
// for the level. The Hudson board is signed so that a negative value can be told from a board
// number.
constexpr field pb_msgs_fields[] = {
    num("area_number", 0, ft::u16, "area number"),
    num("hudson_board", 2, ft::i16, "Hudson board when above 0"),
    text("msg_area_name", 4, 83, "name of the area"),
    num("base_kind", 87, ft::u8, "0 Hudson, 1 Squish, 2 *.MSG, 3 JAM"),
    text("msg_base_path", 88, 82, "base name or directory"),
    num("msg_security", 170, ft::u16, "security level"),
};
// Only the first 172 of 500 bytes are named.
constexpr record_schema pb_msgs = layout("pb_messages_pb", "MESSAGES.PB", 500, pb_msgs_fields);
// Both area_number and hudson_board are needed: the reader falls back on the first when the second
// is not above 0.
constexpr msg_area_handles pb_msgs_at = {
    .msg_area_name = text_handle(pb_msgs_fields, "msg_area_name"),
    .msg_base_path = text_handle(pb_msgs_fields, "msg_base_path"),
    .msg_security = number_handle(pb_msgs_fields, "msg_security"),
    .area_number = number_handle(pb_msgs_fields, "area_number"),
    .base_kind = number_handle(pb_msgs_fields, "base_kind"),
    .hudson_board = number_handle(pb_msgs_fields, "hudson_board"),
};

// Name and path join up at 72 and end at 168, where the flags start. Hudson boards have one byte,
// GoldBase boards two, so only the latter can go above 255.
constexpr field lora_msgs_fields[] = {
    text("msg_area_name", 0, 72, "name of the area"),
    text("msg_base_path", 72, 96, "base name or directory"),
    num("area_flags", 168, ft::u8, "0x40 = Squish, else *.MSG"),
    num("hudson_board", 206, ft::u8, "non-zero: Hudson board"),
    num("msg_security", 207, ft::u8, "security level"),
    num("goldbase_board", 485, ft::u16, "non-zero: GoldBase board"),
};
constexpr record_schema lora_msgs = layout("lora_sysmsg_dat", "SYSMSG.DAT", 514, lora_msgs_fields);
// The base type depends on three of these handles together: area_flags, hudson_board and
// goldbase_board, where a later one overrides an earlier one if it is not zero.
constexpr msg_area_handles lora_msgs_at = {
    .msg_area_name = text_handle(lora_msgs_fields, "msg_area_name"),
    .msg_base_path = text_handle(lora_msgs_fields, "msg_base_path"),
    .msg_security = number_handle(lora_msgs_fields, "msg_security"),
    .hudson_board = number_handle(lora_msgs_fields, "hudson_board"),
    .area_flags = number_handle(lora_msgs_fields, "area_flags"),
    .goldbase_board = number_handle(lora_msgs_fields, "goldbase_board"),
};

// File layouts stand in the first row, message layouts in the second. A new schema has to be
// entered here as well as in the definition function of its kind, or the lookup by name will not
// find it.
constexpr const record_schema* all_layouts[] = {
    &ra2_files, &ra1_files, &sbbs_files, &qbbs_files, &concord_files, &pb_files, &lora_files,
    &ra2_msgs,  &ra1_msgs,  &sbbs_msgs,  &qbbs_msgs,  &concord_msgs,  &pb_msgs,  &lora_msgs,
};

}  // namespace

// The name is the schema's own, such as ra2_files_ra, and not the file name, which RA 1 and RA 2
// share. The match is exact, including case; an unknown name gives nullptr, which callers have to
// test for.
const record_schema* bbs_layout(std::string_view name) {
    for (const record_schema* s : all_layouts)
        if (name == s->name) return s;
    return nullptr;
}

// A view of a constant table that lasts as long as the program; the caller owns nothing.
std::span<const record_schema* const> bbs_layouts() { return all_layouts; }

// Turns the configured number into a file name, a layout and the handles that belong to it. The
// layout and the handles in a row must be a pair, since the reader applies the one to records of
// the other.
bbs_definition file_area_definition(int type) {
    using b = bbs_type;
    switch (b(type)) {
        case b::ra_202: case b::ra_250: return {"FILES.RA", &ra2_files, &ra2_files_at};
        case b::ra_111: return {"FILES.RA", &ra1_files, &ra1_files_at};
        case b::sbbs_117: return {"FLSEARCH.BBS", &sbbs_files, &sbbs_files_at};
        case b::qbbs_276: case b::qbbs_281_hudson: case b::qbbs_281_goldbase:
            return {"FILECFG.DAT", &qbbs_files, &qbbs_files_at};
        case b::concord: return {"FAREAS.DAT", &concord_files, &concord_files_at};
        case b::proboard: return {"FILECFG.PRO", &pb_files, &pb_files_at};
        case b::lora: return {"SYSFILE.DAT", &lora_files, &lora_files_at};
        // A null layout makes open_area_source take the file as Maximus control text; both
        // versions are read alike.
        case b::max_202: case b::max_301: return {"FILEAREA.CTL", nullptr};
        // An unknown number gives an empty definition, which open_area_source answers with false
        // and no log line.
        default: return {};
    }
}

// Must cover the same packages as file_area_definition, so that a configured BBS has both kinds of
// areas. The third value in each row is the place of the file area handles, left null here; the
// message handles come fourth.
bbs_definition msg_area_definition(int type) {
    using b = bbs_type;
    switch (b(type)) {
        case b::ra_202: case b::ra_250: return {"MESSAGES.RA", &ra2_msgs, nullptr, &ra2_msgs_at};
        case b::ra_111: return {"MESSAGES.RA", &ra1_msgs, nullptr, &ra1_msgs_at};
        case b::sbbs_117: return {"BOARDS.BBS", &sbbs_msgs, nullptr, &sbbs_msgs_at};
        // The three types share one record, and read_binary_msg_area later sets GoldBase for the
        // last and Hudson for the other two.
        case b::qbbs_276: case b::qbbs_281_hudson: case b::qbbs_281_goldbase:
            return {"MSGCFG.DAT", &qbbs_msgs, nullptr, &qbbs_msgs_at};
        case b::concord: return {"MAREAS.DAT", &concord_msgs, nullptr, &concord_msgs_at};
        case b::proboard: return {"MESSAGES.PB", &pb_msgs, nullptr, &pb_msgs_at};
        case b::lora: return {"SYSMSG.DAT", &lora_msgs, nullptr, &lora_msgs_at};
        // Text again, so there are neither layout nor handles, and the reader goes by keywords
        // instead.
        case b::max_202: case b::max_301: return {"MSGAREA.CTL", nullptr};
        default: return {};
    }
}

}  // namespace zeb
