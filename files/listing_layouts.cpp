// Field tables of the database and Concord records, built from the offsets
// of listing_layouts.h.
#include "files/listing_layouts.h"

namespace zeb {

namespace {

using ft = field_type;

constexpr field pstr(const char* name, size_t off, size_t width, const char* note) {
    return {name, uint32_t(off), uint32_t(width), ft::pstring, nullptr, nullptr, 1, {}, note};
}
constexpr field num(const char* name, size_t off, size_t width, ft type, const char* note) {
    return {name, uint32_t(off), uint32_t(width), type, nullptr, nullptr, 1, {}, note};
}
constexpr field tab(const char* name, size_t off, const record_schema& sub, uint32_t count, const char* note) {
    return {name, uint32_t(off), sub.size, ft::table, nullptr, &sub, count, {}, note};
}

constexpr field keyword_fields[] = {pstr("keyword", 0, fdb_header_at::keyword_width, "keyword")};
constexpr record_schema keyword_entry = {"fdb_keyword", nullptr, -2, 16, -1, keyword_fields};

constexpr field crc_fields[] = {num("crc", 0, 4, ft::u32, "keyword checksum")};
constexpr record_schema crc_entry = {"fdb_keyword_crc", nullptr, -2, 4, -1, crc_fields};

constexpr value_name fdb_attribute_names[] = {{"DELETED", fdb_deleted}, {"LOCKED", fdb_locked}};

namespace h = fdb_header_at;
constexpr field fdb_header_fields[] = {
    pstr("name", h::name, h::name_width, "file name"),
    num("size", h::size, 4, ft::i32, "size in bytes"),
    num("crc", h::crc, 4, ft::u32, "CRC-32 of the file; written as 0"),
    pstr("uploader", h::uploader, h::uploader_width, "uploader's name"),
    num("upload_date", h::upload_date, 4, ft::u32, "packed date-time of the upload"),
    num("file_date", h::file_date, 4, ft::u32, "packed date-time of the file"),
    num("last_download", h::last_download, 4, ft::u32, "packed date-time of the last download"),
    num("times_downloaded", h::times_downloaded, 2, ft::u16, "download counter"),
    {"attributes", uint32_t(h::attributes), 1, ft::bits, nullptr, nullptr, 1, fdb_attribute_names,
     "1 deleted, 16 locked"},
    pstr("password", h::password, h::password_width, "download password"),
    tab("keywords", h::keywords, keyword_entry, 5, "five keywords"),
    num("cost", h::cost, 2, ft::u16, "download cost"),
    num("description_offset", h::description_offset, 4, ft::i32, "offset in the text file; -1 none"),
};
constexpr record_schema fdb_header_layout = {"fdb_header", nullptr, -2, uint32_t(fdb_header_size), -1,
                                             fdb_header_fields};

namespace x = fdb_index_at;
constexpr field fdb_index_fields[] = {
    pstr("name", x::name, 13, "file name"),
    num("upload_date", x::upload_date, 4, ft::u32, "packed date-time of the upload"),
    tab("keyword_crcs", x::keyword_crcs, crc_entry, 5, "checksums of the five keywords"),
    num("description_offset", x::description_offset, 4, ft::i32, "offset in the text file"),
};
constexpr record_schema fdb_index_layout = {"fdb_index", nullptr, -2, uint32_t(fdb_index_size), -1,
                                            fdb_index_fields};

namespace c = concord_at;
constexpr field concord_fields[] = {
    {"name", uint32_t(c::name), uint32_t(c::name_width), ft::bytes, nullptr, nullptr, 1, {},
     "8 + 3 characters, space-padded, no dot"},
    num("size", c::size, 4, ft::i32, "size in bytes"),
    num("date", c::date, 4, ft::u32, "packed date-time"),
    num("times_downloaded", c::times_downloaded, 2, ft::u16, "download counter"),
    num("attributes", c::attributes, 2, ft::u16, "attribute word"),
    num("text_offset", c::text_offset, 4, ft::i32, "offset of the text block"),
    num("description_length", c::description_length, 2, ft::u16, "description length with its NUL"),
    num("uploader_length", c::uploader_length, 1, ft::u8, "uploader length with its NUL"),
};
constexpr record_schema concord_layout = {"concord_record", nullptr, -2, uint32_t(concord_record_size), -1,
                                          concord_fields};

}  // namespace

const record_schema& fdb_header_schema() { return fdb_header_layout; }
const record_schema& fdb_index_schema() { return fdb_index_layout; }
const record_schema& concord_record_schema() { return concord_layout; }

}  // namespace zeb
