// The binary records of the BBS listings: the file database header and
// index records and the Concord header record. Each layout is one table of
// fields; the storage modules, the test fixtures and the benchmarks reach
// every field through a handle taken from that table when the program is
// compiled (a name the table does not hold does not compile), so the
// offsets and widths are written down once, here.
//
// File database, one set per area ("HDR\FDB<n>.HDR", "IDX\FDB<n>.IDX",
// "TXT\FDB<n>.TXT" under file_base_path), little-endian, strings a length
// byte followed by the characters:
//
//   header record, 194 bytes            index record, 41 bytes
//     0  13  name                         0  13  name
//    13   4  size (int32)                13   4  upload date
//    17   4  CRC-32 of the file (0)      17  20  five keyword checksums (uint32)
//    21  36  uploader                    37   4  description offset
//    57   4  upload date
//    61   4  file date                  text file: the descriptions one after
//    65   4  last download              another, each ended by a NUL; a record's
//    69   2  times downloaded           offset points at its first byte, -1 is
//    71   1  attributes: 1 deleted,     "no description".
//              16 locked
//    72  16  password
//    88  80  five keywords of 16
//   168   2  cost
//   170   4  description offset (int32)
//   174  20  reserved (written as zero)
//
// Dates are packed date-times: the DOS date in the high 16 bits, the DOS time
// in the low 16 bits.
//
// Concord file base ("<base>.HDR" and "<base>.TXT" under file_base_path):
//
//   header record, 30 bytes
//     0  11  name: 8 + 3 characters, space-padded, no dot
//    11   4  size (int32)
//    15   4  date (packed date-time)
//    19   2  times downloaded
//    21   2  attributes
//    23   4  offset of the entry's text block
//    27   2  description length with its NUL
//    29   1  uploader length with its NUL
//
//   text block: description and NUL, uploader and NUL, a 16-bit word kept
//   as it is, the 16-bit cost. Blocks follow each other in record order.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/schema.h"

namespace zeb {

namespace listing_layout {

using ft = field_type;

constexpr field pstr(const char* name, uint32_t off, uint32_t width, const char* note) {
    return {name, off, width, ft::pstring, nullptr, nullptr, 1, {}, note};
}
constexpr field num(const char* name, uint32_t off, uint32_t width, ft type, const char* note) {
    return {name, off, width, type, nullptr, nullptr, 1, {}, note};
}
constexpr field tab(const char* name, uint32_t off, const record_schema& sub, uint32_t count, const char* note) {
    return {name, off, sub.size, ft::table, nullptr, &sub, count, {}, note};
}

inline constexpr field keyword_fields[] = {pstr("keyword", 0, 16, "keyword")};
inline constexpr record_schema keyword_entry = {"fdb_keyword", nullptr, -2, 16, -1, keyword_fields};

inline constexpr field crc_fields[] = {num("crc", 0, 4, ft::u32, "keyword checksum")};
inline constexpr record_schema crc_entry = {"fdb_keyword_crc", nullptr, -2, 4, -1, crc_fields};

inline constexpr value_name fdb_attribute_names[] = {{"DELETED", 1}, {"LOCKED", 16}};

inline constexpr field fdb_header_fields[] = {
    pstr("name", 0, 13, "file name"),
    num("size", 13, 4, ft::i32, "size in bytes"),
    num("crc", 17, 4, ft::u32, "CRC-32 of the file; written as 0"),
    pstr("uploader", 21, 36, "uploader's name"),
    num("upload_date", 57, 4, ft::u32, "packed date-time of the upload"),
    num("file_date", 61, 4, ft::u32, "packed date-time of the file"),
    num("last_download", 65, 4, ft::u32, "packed date-time of the last download"),
    num("times_downloaded", 69, 2, ft::u16, "download counter"),
    {"attributes", 71, 1, ft::bits, nullptr, nullptr, 1, fdb_attribute_names, "1 deleted, 16 locked"},
    pstr("password", 72, 16, "download password"),
    tab("keywords", 88, keyword_entry, 5, "five keywords"),
    num("cost", 168, 2, ft::u16, "download cost"),
    num("description_offset", 170, 4, ft::i32, "offset in the text file; -1 none"),
};
inline constexpr record_schema fdb_header_layout = {"fdb_header", nullptr, -2, 194, -1, fdb_header_fields};

inline constexpr field fdb_index_fields[] = {
    pstr("name", 0, 13, "file name"),
    num("upload_date", 13, 4, ft::u32, "packed date-time of the upload"),
    tab("keyword_crcs", 17, crc_entry, 5, "checksums of the five keywords"),
    num("description_offset", 37, 4, ft::i32, "offset in the text file"),
};
inline constexpr record_schema fdb_index_layout = {"fdb_index", nullptr, -2, 41, -1, fdb_index_fields};

inline constexpr field concord_fields[] = {
    {"name", 0, 11, ft::bytes, nullptr, nullptr, 1, {}, "8 + 3 characters, space-padded, no dot"},
    num("size", 11, 4, ft::i32, "size in bytes"),
    num("date", 15, 4, ft::u32, "packed date-time"),
    num("times_downloaded", 19, 2, ft::u16, "download counter"),
    num("attributes", 21, 2, ft::u16, "attribute word"),
    num("text_offset", 23, 4, ft::i32, "offset of the text block"),
    num("description_length", 27, 2, ft::u16, "description length with its NUL"),
    num("uploader_length", 29, 1, ft::u8, "uploader length with its NUL"),
};
inline constexpr record_schema concord_layout = {"concord_record", nullptr, -2, 30, -1, concord_fields};

// The last byte a field covers lies inside its record.
consteval bool fields_fit(const record_schema& layout) {
    for (const field& f : layout.fields)
        if (f.offset + f.width * f.count > layout.size) return false;
    return true;
}
static_assert(fields_fit(fdb_header_layout) && fields_fit(fdb_index_layout) && fields_fit(concord_layout));

}  // namespace listing_layout

// Field handles of the three records.
namespace fdb_header_f {
using listing_layout::fdb_header_fields;
inline constexpr field name = *zeb::field_named(fdb_header_fields, "name");
inline constexpr field size = *zeb::field_named(fdb_header_fields, "size");
inline constexpr field crc = *zeb::field_named(fdb_header_fields, "crc");
inline constexpr field uploader = *zeb::field_named(fdb_header_fields, "uploader");
inline constexpr field upload_date = *zeb::field_named(fdb_header_fields, "upload_date");
inline constexpr field file_date = *zeb::field_named(fdb_header_fields, "file_date");
inline constexpr field last_download = *zeb::field_named(fdb_header_fields, "last_download");
inline constexpr field times_downloaded = *zeb::field_named(fdb_header_fields, "times_downloaded");
inline constexpr field attributes = *zeb::field_named(fdb_header_fields, "attributes");
inline constexpr field password = *zeb::field_named(fdb_header_fields, "password");
inline constexpr field keywords = *zeb::field_named(fdb_header_fields, "keywords");   // table
inline constexpr field cost = *zeb::field_named(fdb_header_fields, "cost");
inline constexpr field description_offset = *zeb::field_named(fdb_header_fields, "description_offset");
}  // namespace fdb_header_f

namespace fdb_index_f {
using listing_layout::fdb_index_fields;
inline constexpr field name = *zeb::field_named(fdb_index_fields, "name");
inline constexpr field upload_date = *zeb::field_named(fdb_index_fields, "upload_date");
inline constexpr field keyword_crcs = *zeb::field_named(fdb_index_fields, "keyword_crcs");   // table
inline constexpr field description_offset = *zeb::field_named(fdb_index_fields, "description_offset");
}  // namespace fdb_index_f

namespace concord_f {
using listing_layout::concord_fields;
inline constexpr field name = *zeb::field_named(concord_fields, "name");
inline constexpr field size = *zeb::field_named(concord_fields, "size");
inline constexpr field date = *zeb::field_named(concord_fields, "date");
inline constexpr field times_downloaded = *zeb::field_named(concord_fields, "times_downloaded");
inline constexpr field attributes = *zeb::field_named(concord_fields, "attributes");
inline constexpr field text_offset = *zeb::field_named(concord_fields, "text_offset");
inline constexpr field description_length = *zeb::field_named(concord_fields, "description_length");
inline constexpr field uploader_length = *zeb::field_named(concord_fields, "uploader_length");
}  // namespace concord_f

constexpr size_t fdb_header_size = listing_layout::fdb_header_layout.size;
constexpr size_t fdb_index_size = listing_layout::fdb_index_layout.size;
constexpr size_t concord_record_size = listing_layout::concord_layout.size;

// Attribute bits of a database header record.
constexpr unsigned fdb_deleted = zeb::value_named(listing_layout::fdb_attribute_names, "DELETED");
constexpr unsigned fdb_locked = zeb::value_named(listing_layout::fdb_attribute_names, "LOCKED");

// The entries of a table field (the keywords, the keyword checksums), each
// as a field of its own at its place in the record.
template <size_t N>
constexpr std::array<field, N> table_fields(const field& table, const field& entry) {
    std::array<field, N> fields{};
    for (uint32_t k = 0; k < N; ++k) {
        fields[k] = entry;
        fields[k].offset += table.offset + k * table.width;
    }
    return fields;
}
inline constexpr std::array<field, 5> fdb_keyword_f =
    table_fields<5>(fdb_header_f::keywords, listing_layout::keyword_fields[0]);
inline constexpr std::array<field, 5> fdb_keyword_crc_f =
    table_fields<5>(fdb_index_f::keyword_crcs, listing_layout::crc_fields[0]);
static_assert(fdb_header_f::keywords.count == 5 && fdb_index_f::keyword_crcs.count == 5);

const record_schema& fdb_header_schema();
const record_schema& fdb_index_schema();
const record_schema& concord_record_schema();

}  // namespace zeb
