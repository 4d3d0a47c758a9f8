// The binary records of the BBS listings: the file database header and
// index records and the Concord header record. Offsets are named here once;
// the readers and writers use them, and the schemas below describe the same
// layouts for fixtures and dumps.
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

#include <cstddef>

#include "core/schema.h"

namespace zeb {

namespace fdb_header_at {
constexpr size_t name = 0, size = 13, crc = 17, uploader = 21, upload_date = 57, file_date = 61,
                 last_download = 65, times_downloaded = 69, attributes = 71, password = 72, keywords = 88,
                 cost = 168, description_offset = 170, reserved = 174;
constexpr size_t name_width = 13, uploader_width = 36, password_width = 16, keyword_width = 16;
}  // namespace fdb_header_at

namespace fdb_index_at {
constexpr size_t name = 0, upload_date = 13, keyword_crcs = 17, description_offset = 37;
}  // namespace fdb_index_at

namespace concord_at {
constexpr size_t name = 0, size = 11, date = 15, times_downloaded = 19, attributes = 21, text_offset = 23,
                 description_length = 27, uploader_length = 29;
constexpr size_t name_width = 11;
}  // namespace concord_at

constexpr size_t fdb_header_size = 194;
constexpr size_t fdb_index_size = 41;
constexpr size_t concord_record_size = 30;

// Attribute bits of a database header record.
constexpr unsigned fdb_deleted = 1;
constexpr unsigned fdb_locked = 16;

const record_schema& fdb_header_schema();
const record_schema& fdb_index_schema();
const record_schema& concord_record_schema();

}  // namespace zeb
