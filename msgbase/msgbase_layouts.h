// The on-disk records of the five message base formats, as field tables
// (core/schema.h) with a handle for every field the writers use. All
// numbers are little-endian; bytes no field names are kept as read.
//
// JAM (base.JHR, .JDT, .JDX): the .JHR opens with the 1024-byte header
// info; every message is a 76-byte header followed by its subfields (8-byte
// subfield header: id, high id, data length; then the data) in the .JHR,
// its text in the .JDT, and an 8-byte index record (receiver CRC, header
// offset) in the .JDX. Message numbers are base number + index position.
//
//   header info            message header
//     0 4 signature "JAM\0"  0 4 signature   36 4 date written
//     4 4 date created       4 2 revision    40 4 date received
//     8 4 modification count 8 4 subfield len 44 4 date processed
//    12 4 active messages   12 4 times read  48 4 message number
//    16 4 password CRC      16 4 MSGID CRC   52 4 attribute
//    20 4 base msg number   20 4 REPLY CRC   56 4 attribute 2
//                           24 4 reply to    60 4 text offset
//                           28 4 first reply 64 4 text length
//                           32 4 next reply  68 4 password CRC, 72 4 cost
//
// Squish (base.SQD, .SQI): the .SQD is a 256-byte base header and a chain of
// frames; a frame is a 28-byte frame header, a 238-byte message header, the
// control information and the text. The .SQI holds a 12-byte record per
// message (frame offset, unique id, hash of the addressee).
//
// Hudson (*.BBS) and GoldBase (*.DAT) in message_base_path: MSGINFO (base
// information: lowest, highest and total numbers and the per-board counts),
// MSGIDX (number and board per message), MSGTOIDX (addressee, String[35]),
// MSGHDR (header per message) and MSGTXT (256-byte blocks: length byte and
// 255 characters). GoldBase widens the numbers and the board count.
//
// Fido *.MSG: one file per message, a 190-byte header, the text and a NUL.
#pragma once

#include <cstdint>

#include "core/record_schemas.h"
#include "core/schema.h"

namespace zeb {

namespace msgbase_layouts {

using layouts::ft;
using layouts::num;
using layouts::text;

// The three short forms fix the type, so a table row gives just name, offset and note. Offsets are
// written out by hand and nothing here adds them up, so inserting or widening a field means moving
// every later offset in that table.
constexpr field u32(const char* name, uint32_t off, const char* note) { return num(name, off, ft::u32, note); }
constexpr field u16(const char* name, uint32_t off, const char* note) { return num(name, off, ft::u16, note); }
constexpr field u8(const char* name, uint32_t off, const char* note) { return num(name, off, ft::u8, note); }
// A String[n]: the length byte and n characters.
constexpr field pstr(const char* name, uint32_t off, uint32_t characters, const char* note) {
    // The caller passes the number of characters and the field takes one byte more. A post_time of
    // 5 characters at offset 27 therefore covers bytes 27 to 32, and post_date can begin at 33.
    // Passing the byte width instead would make the field overlap its neighbour.
    return {name, off, characters + 1, ft::pstring, nullptr, nullptr, 1, {}, note};
}

// ---- JAM ----------------------------------------------------------------
inline constexpr field jam_info_fields[] = {
    u32("signature", 0, "\"JAM\" and a NUL"),
    u32("date_created", 4, "seconds since 1970"),
    u32("mod_counter", 8, "raised by every change"),
    u32("active_msgs", 12, "messages not deleted"),
    u32("password_crc", 16, "0xFFFFFFFF: none"),
    u32("base_msg_num", 20, "number of the first index record"),
};
// The named fields end at byte 24 while the record is 1024 bytes long. The remaining 1000 bytes
// still belong to it, so the first message header cannot start before offset 1024.
inline constexpr record_schema jam_info_layout = {"jam_header_info", nullptr, -2, 1024, -1, jam_info_fields};

// Bytes 6 and 7, between revision and subfield_len, have no field. From offset 8 on the fields are
// four bytes each without a gap, the last ending at 76.
inline constexpr field jam_header_fields[] = {
    u32("signature", 0, "\"JAM\" and a NUL"),
    u16("revision", 4, "1"),
    u32("subfield_len", 8, "bytes of the subfields after the header"),
    u32("times_read", 12, ""),
    u32("msgid_crc", 16, ""),
    u32("reply_crc", 20, ""),
    u32("reply_to", 24, ""),
    u32("reply_1st", 28, ""),
    u32("reply_next", 32, ""),
    u32("date_written", 36, "local time as seconds since 1970"),
    u32("date_received", 40, ""),
    u32("date_processed", 44, ""),
    u32("message_number", 48, ""),
    u32("attribute", 52, "1 local, 4 private"),
    u32("attribute2", 56, ""),
    u32("text_offset", 60, "in the .JDT"),
    u32("text_len", 64, ""),
    u32("password_crc", 68, ""),
    u32("cost", 72, ""),
};
// The size covers the fixed part only. The subfields that follow vary in length, so a reader needs
// subfield_len to know where they stop.
inline constexpr record_schema jam_header_layout = {"jam_header", nullptr, -2, 76, -1, jam_header_fields};

// The data follows the 8 bytes directly. A sender name of 10 characters takes 8 + 10 = 18 bytes in
// the .JHR, while its data_len is 10.
inline constexpr field jam_subfield_fields[] = {
    u16("lo_id", 0, "2 sender, 3 receiver, 6 subject"),
    u16("hi_id", 2, "0"),
    u32("data_len", 4, "bytes that follow"),
};
inline constexpr record_schema jam_subfield_layout = {"jam_subfield", nullptr, -2, 8, -1, jam_subfield_fields};

// The record does not hold the message number; its position implies it. With a base number of 1,
// the record at byte 16 is the third and belongs to message 3. Taking a record out of the middle
// would renumber all that follow.
inline constexpr field jam_index_fields[] = {
    u32("user_crc", 0, "CRC of the receiver in lower case, not inverted"),
    u32("header_offset", 4, "in the .JHR"),
};
inline constexpr record_schema jam_index_layout = {"jam_index", nullptr, -2, 8, -1, jam_index_fields};

namespace jam_info_f {
// A handle is found by its name in the field table, as a constant expression, so the offset is
// written down in one place. The string must match the table's name exactly; renaming a field
// means changing both.
inline constexpr number_field signature = number_handle(jam_info_fields, "signature");
inline constexpr number_field mod_counter = number_handle(jam_info_fields, "mod_counter");
inline constexpr number_field active_msgs = number_handle(jam_info_fields, "active_msgs");
inline constexpr number_field base_msg_num = number_handle(jam_info_fields, "base_msg_num");
}  // namespace jam_info_f
namespace jam_header_f {
inline constexpr number_field signature = number_handle(jam_header_fields, "signature");
inline constexpr number_field revision = number_handle(jam_header_fields, "revision");
inline constexpr number_field subfield_len = number_handle(jam_header_fields, "subfield_len");
inline constexpr number_field date_written = number_handle(jam_header_fields, "date_written");
// The number is stored here and also follows from the index position plus base_msg_num. The two
// have to agree, or a message answers to different numbers depending on which file is read.
inline constexpr number_field message_number = number_handle(jam_header_fields, "message_number");
inline constexpr number_field attribute = number_handle(jam_header_fields, "attribute");
// Offset and length together mark out the text in the .JDT, so both must describe the same stretch
// of bytes; a wrong length would run into the next message's text or cut this one short.
inline constexpr number_field text_offset = number_handle(jam_header_fields, "text_offset");
inline constexpr number_field text_len = number_handle(jam_header_fields, "text_len");
inline constexpr number_field password_crc = number_handle(jam_header_fields, "password_crc");
}  // namespace jam_header_f
namespace jam_subfield_f {
// There is no handle for hi_id, which is 0 for the subfields named in the table, so the low half
// alone tells sender, receiver and subject apart.
inline constexpr number_field lo_id = number_handle(jam_subfield_fields, "lo_id");
inline constexpr number_field data_len = number_handle(jam_subfield_fields, "data_len");
}  // namespace jam_subfield_f
namespace jam_index_f {
// The name has to be lowered before the CRC is taken, since "John Doe" and "JOHN DOE" would
// otherwise give different values and a search by receiver would miss messages.
inline constexpr number_field user_crc = number_handle(jam_index_fields, "user_crc");
inline constexpr number_field header_offset = number_handle(jam_index_fields, "header_offset");
}  // namespace jam_index_f

// Stored low byte first, the value becomes 4A 41 4D 00, which reads as the three letters and the
// NUL. Comparing it as a number therefore checks all four bytes at once.
constexpr uint32_t jam_signature = 0x004D414A;   // "JAM\0"
// Bits of the attribute field, to be combined: a private message written locally has 0x1 | 0x4 =
// 0x5.
constexpr uint32_t jam_local = 0x1, jam_private = 0x4;

// ---- Squish -------------------------------------------------------------
inline constexpr field sq_base_fields[] = {
    u16("len", 0, "size of the base header"),
    u32("num_msg", 4, "messages in the base"),
    u32("high_msg", 8, "highest message number"),
    u32("skip_msg", 12, ""),
    u32("high_water", 16, ""),
    u32("uid", 20, "next unique message id"),
    text("base", 24, 80, "base name"),
    u32("begin_frame", 104, "first message frame, 0 when empty"),
    u32("last_frame", 108, "last message frame"),
    u32("free_frame", 112, ""),
    u32("last_free_frame", 116, ""),
    u32("end_frame", 120, "length of the .SQD"),
    u32("max_msg", 124, ""),
    u16("keep_days", 128, ""),
    u16("sz_sqhdr", 130, "size of a frame header"),
};
// The last named field ends at byte 132, and the rest up to 256 is unnamed. Since this header
// fills the start of the .SQD, no frame can lie at offset 0, which leaves 0 free to mean that
// there is no first frame.
inline constexpr record_schema sq_base_layout = {"squish_base", nullptr, -2, 256, -1, sq_base_fields};

// Lengths in a frame leave out its own 28 bytes. With 10 bytes of control information and 100 of
// text, clen is 10 and msg_length is 238 + 10 + 100 = 348. The frame_length may be larger than
// that, but never smaller, as the used bytes must fit inside.
inline constexpr field sq_frame_fields[] = {
    u32("id", 0, "0xAFAE4453"),
    u32("next_frame", 4, ""),
    u32("prev_frame", 8, ""),
    u32("frame_length", 12, "bytes after the frame header"),
    u32("msg_length", 16, "bytes used of them"),
    u32("clen", 20, "control information"),
    u16("frame_type", 24, "0 normal"),
};
inline constexpr record_schema sq_frame_layout = {"squish_frame", nullptr, -2, 28, -1, sq_frame_fields};

// The table is not gapless: 36 bytes between replyto and umsgid have no field, and neither do the
// last 20 bytes of the record. Dates and times are packed 16-bit DOS values, which count years
// from 1980 and seconds in steps of two.
inline constexpr field sq_msg_fields[] = {
    u32("attr", 0, "0x1 private, 0x100 local, 0x20000 uid valid"),
    text("from", 4, 36, ""),
    text("to", 40, 36, ""),
    text("subject", 76, 72, ""),
    u16("orig_zone", 148, ""), u16("orig_net", 150, ""), u16("orig_node", 152, ""), u16("orig_point", 154, ""),
    u16("dest_zone", 156, ""), u16("dest_net", 158, ""), u16("dest_node", 160, ""), u16("dest_point", 162, ""),
    num("date_written", 164, ft::dos_date, ""),
    num("time_written", 166, ft::dos_time, ""),
    num("date_arrived", 168, ft::dos_date, ""),
    num("time_arrived", 170, ft::dos_time, ""),
    num("utc_ofs", 172, ft::i16, ""),
    u32("replyto", 174, ""),
    u32("umsgid", 214, "unique message id"),
};
inline constexpr record_schema sq_msg_layout = {"squish_message", nullptr, -2, 238, -1, sq_msg_fields};

inline constexpr field sq_index_fields[] = {
    u32("offset", 0, "frame"),
    u32("umsgid", 4, ""),
    u32("hash", 8, "hash of the addressee"),
};
// The umsgid repeats the one in the message header and offset leads to the frame, so both have to
// follow when a message is moved or given another id.
inline constexpr record_schema sq_index_layout = {"squish_index", nullptr, -2, 12, -1, sq_index_fields};

namespace sq_base_f {
inline constexpr number_field num_msg = number_handle(sq_base_fields, "num_msg");
inline constexpr number_field high_msg = number_handle(sq_base_fields, "high_msg");
// A new message takes this value as its umsgid. It must be raised afterwards, or two messages
// would share one id.
inline constexpr number_field uid = number_handle(sq_base_fields, "uid");
inline constexpr number_field begin_frame = number_handle(sq_base_fields, "begin_frame");
inline constexpr number_field last_frame = number_handle(sq_base_fields, "last_frame");
// As the length of the .SQD this is also where an appended frame starts. Such a frame moves it on
// by 28 plus its frame_length.
inline constexpr number_field end_frame = number_handle(sq_base_fields, "end_frame");
}  // namespace sq_base_f
namespace sq_frame_f {
inline constexpr number_field id = number_handle(sq_frame_fields, "id");
// With prev_frame this links the frames both ways by file offset. Adding a frame at the end
// touches the old last frame too, whose next_frame must then point to the new one.
inline constexpr number_field next_frame = number_handle(sq_frame_fields, "next_frame");
inline constexpr number_field prev_frame = number_handle(sq_frame_fields, "prev_frame");
inline constexpr number_field frame_length = number_handle(sq_frame_fields, "frame_length");
inline constexpr number_field msg_length = number_handle(sq_frame_fields, "msg_length");
}  // namespace sq_frame_f
namespace sq_msg_f {
inline constexpr number_field attr = number_handle(sq_msg_fields, "attr");
// post_msg cuts names and subject to 35 characters before a writer sees them, so they fit the
// 36-byte name fields with a byte to spare.
inline constexpr text_field from = text_handle(sq_msg_fields, "from");
inline constexpr text_field to = text_handle(sq_msg_fields, "to");
inline constexpr text_field subject = text_handle(sq_msg_fields, "subject");
inline constexpr number_field date_written = number_handle(sq_msg_fields, "date_written");
inline constexpr number_field time_written = number_handle(sq_msg_fields, "time_written");
inline constexpr number_field date_arrived = number_handle(sq_msg_fields, "date_arrived");
inline constexpr number_field time_arrived = number_handle(sq_msg_fields, "time_arrived");
// The id counts only when the sq_uid_valid bit is set in attr, so the two are to be written
// together.
inline constexpr number_field umsgid = number_handle(sq_msg_fields, "umsgid");
// The date as text has no entry in the field table and is reached by these numbers instead. 218 +
// 20 = 238, so it fills the record to its very end and one character more would spill into the
// control information.
constexpr uint32_t date_text_offset = 218, date_text_width = 20;
}  // namespace sq_msg_f
namespace sq_index_f {
inline constexpr number_field offset = number_handle(sq_index_fields, "offset");
inline constexpr number_field umsgid = number_handle(sq_index_fields, "umsgid");
inline constexpr number_field hash = number_handle(sq_index_fields, "hash");
}  // namespace sq_index_f

constexpr uint32_t sq_frame_id = 0xAFAE4453;
// Bits of attr. A private local message with a valid id has 0x1 + 0x100 + 0x20000 = 0x20101.
constexpr uint32_t sq_private = 0x1, sq_local = 0x100, sq_uid_valid = 0x20000;

// ---- Hudson and GoldBase ----------------------------------------------------
inline constexpr field board_count_fields[] = {u16("count", 0, "messages on the board")};
// A record of a single field, so that the board counts can be described as a table of records.
// Both designs share it, and a board's count stays 16 bits wide even in GoldBase, where the total
// has 32.
inline constexpr record_schema board_count_layout = {"board_count", nullptr, -2, 2, -1, board_count_fields};

inline constexpr field hmb_info_fields[] = {
    u16("low_msg", 0, "lowest message number"),
    u16("high_msg", 2, "highest message number"),
    u16("total_msgs", 4, "messages in the base"),
    layouts::table("board_counts", 6, board_count_layout, 200, "messages on boards 1 to 200"),
};
// 6 bytes of totals and 200 counts of 2 bytes make 406. Boards count from 1 and entries from the
// start of the table, so board 1 lies at offset 6 and board 200 at 6 + 199 * 2 = 404.
inline constexpr record_schema hmb_info_layout = {"hudson_info", nullptr, -2, 406, -1, hmb_info_fields};
inline constexpr field gold_info_fields[] = {
    u32("low_msg", 0, "lowest message number"),
    u32("high_msg", 4, "highest message number"),
    u32("total_msgs", 8, "messages in the base"),
    layouts::table("board_counts", 12, board_count_layout, 500, "messages on boards 1 to 500"),
};
// The same sum with wider totals: 12 + 500 * 2 = 1012.
inline constexpr record_schema gold_info_layout = {"goldbase_info", nullptr, -2, 1012, -1, gold_info_fields};

inline constexpr field hmb_index_fields[] = {u16("msg_num", 0, ""), u8("board", 2, "")};
// Three bytes without padding, so record n starts at n * 3 and the 16-bit number often lies on an
// odd offset. A plain C++ struct of these two members would normally take four.
inline constexpr record_schema hmb_index_layout = {"hudson_index", nullptr, -2, 3, -1, hmb_index_fields};
inline constexpr field gold_index_fields[] = {u32("msg_num", 0, ""), u16("board", 4, "")};
inline constexpr record_schema gold_index_layout = {"goldbase_index", nullptr, -2, 6, -1, gold_index_fields};

inline constexpr field to_index_fields[] = {pstr("to", 0, 35, "addressee")};
// One layout serves both designs, which is why hmb_design carries no pointer to it. A full
// 35-character name uses all 36 bytes.
inline constexpr record_schema to_index_layout = {"hudson_to_index", nullptr, -2, 36, -1, to_index_fields};

inline constexpr field hmb_header_fields[] = {
    u16("msg_num", 0, ""), u16("prev_reply", 2, ""), u16("next_reply", 4, ""), u16("times_read", 6, ""),
    u16("start_block", 8, "first text block"), u16("num_blocks", 10, ""),
    u16("dest_net", 12, ""), u16("dest_node", 14, ""), u16("orig_net", 16, ""), u16("orig_node", 18, ""),
    u8("dest_zone", 20, ""), u8("orig_zone", 21, ""), u16("cost", 22, ""),
    u8("msg_attr", 24, "0x08 private, 0x40 local"), u8("net_attr", 25, ""), u8("board", 26, ""),
    pstr("post_time", 27, 5, "hh:mm"), pstr("post_date", 33, 8, "mm-dd-yy"),
    pstr("who_to", 42, 35, ""), pstr("who_from", 78, 35, ""), pstr("subject", 114, 72, ""),
};
// The strings lie end to end, each one byte longer than its character count; the subject at 114
// takes 73 bytes and closes the record at 187.
inline constexpr record_schema hmb_header_layout = {"hudson_header", nullptr, -2, 187, -1, hmb_header_fields};
inline constexpr field gold_header_fields[] = {
    u32("msg_num", 0, ""), u32("prev_reply", 4, ""), u32("next_reply", 8, ""), u16("times_read", 12, ""),
    u32("start_block", 14, "first text block"), u16("num_blocks", 18, ""),
    u16("dest_net", 20, ""), u16("dest_node", 22, ""), u16("orig_net", 24, ""), u16("orig_node", 26, ""),
    u8("dest_zone", 28, ""), u8("orig_zone", 29, ""), u16("cost", 30, ""),
    u16("msg_attr", 32, "0x08 private, 0x40 local"), u16("net_attr", 34, ""), u16("board", 36, ""),
    pstr("post_time", 38, 5, "hh:mm"), pstr("post_date", 44, 8, "mm-dd-yy"),
    pstr("who_to", 53, 35, ""), pstr("who_from", 89, 35, ""), pstr("subject", 125, 72, ""),
};
// Eleven bytes longer than Hudson's: three message numbers and start_block grow by two bytes each,
// the two attributes and the board by one each, and 187 + 11 = 198.
inline constexpr record_schema gold_header_layout = {"goldbase_header", nullptr, -2, 198, -1, gold_header_fields};

// The handles of one of the two designs.
struct hmb_design {
    const char* tag;             // "HMB_POST" / "GOLD_POST"
    const char* info_tag;        // "HMB_INFO" / "GOLD_INFO"
    const char* extension;       // ".BBS" / ".DAT"
    bool open_error_text;        // the open failure line names the reason
    // Not derived from the layouts. Hudson's value equals the size of its information record, but
    // GoldBase's has no such tie to its 1012 bytes, so it must not be computed from the record
    // size.
    uint32_t lock_offset;        // 406 / 407
    // Must equal the number of entries in the design's board_counts table, as a higher board has
    // no count there. post_msg turns away boards below 1 before any writer is called, and this
    // gives the upper end.
    uint32_t boards;             // 200 / 500
    // Follows from the width of msg_num: Hudson's 16 bits end at 65535, and one more would wrap to
    // 0.
    uint32_t max_number;         // highest message number the fields hold
    // The three layouts are constants that live as long as the program, so nothing here owns or
    // frees them.
    const record_schema* info;
    const record_schema* index;
    const record_schema* header;
    // Code written against these handles serves both designs, since each handle comes from its own
    // design's table with that table's offset and width.
    number_field low_msg, high_msg, total_msgs;
    table_field board_counts;
    number_field idx_msg_num, idx_board;
    // Text length is counted in blocks of 255 characters, not in bytes: 600 characters need three
    // blocks, holding 255, 255 and 90.
    number_field msg_num, start_block, num_blocks, msg_attr, board;
    text_field post_time, post_date, who_to, who_from, subject;
};

// The offset is relative to one entry of the table, not to the information record, so the entry
// has to be located through board_counts first.
inline constexpr number_field board_count = number_handle(board_count_fields, "count");
inline constexpr text_field to_index_to = text_handle(to_index_fields, "to");

// Each of the last three arguments is a name stem to which _layout and _fields are pasted, so a
// design's pointers and handles cannot come from different tables. The values are matched to the
// members of hmb_design by position alone. Many neighbours are of type number_field, so swapping
// two of them would still compile and read the wrong field.
#define ZEB_HMB_DESIGN(tag, info_tag, ext, err, lock, boards, maxnum, info, index, header)                  \
    hmb_design {                                                                                          \
        tag, info_tag, ext, err, lock, boards, maxnum, &info##_layout, &index##_layout, &header##_layout,     \
            number_handle(info##_fields, "low_msg"), number_handle(info##_fields, "high_msg"),            \
            number_handle(info##_fields, "total_msgs"), table_handle(info##_fields, "board_counts"),       \
            number_handle(index##_fields, "msg_num"), number_handle(index##_fields, "board"),             \
            number_handle(header##_fields, "msg_num"), number_handle(header##_fields, "start_block"),     \
            number_handle(header##_fields, "num_blocks"), number_handle(header##_fields, "msg_attr"),     \
            number_handle(header##_fields, "board"), text_handle(header##_fields, "post_time"),           \
            text_handle(header##_fields, "post_date"), text_handle(header##_fields, "who_to"),            \
            text_handle(header##_fields, "who_from"), text_handle(header##_fields, "subject")             \
    }
inline constexpr hmb_design hudson_design =
    ZEB_HMB_DESIGN("HMB_POST", "HMB_INFO", ".BBS", true, 406, 200, 0xFFFF, hmb_info, hmb_index, hmb_header);
// Differs from Hudson in its limits, lock offset and tables, not in the meaning of any member.
inline constexpr hmb_design goldbase_design = ZEB_HMB_DESIGN("GOLD_POST", "GOLD_INFO", ".DAT", false, 407, 500,
                                                             0xFFFFFFFF, gold_info, gold_index, gold_header);
#undef ZEB_HMB_DESIGN

// The same bits serve both designs, though msg_attr is one byte in Hudson and two in GoldBase.
// Private and local together give 0x48.
constexpr uint32_t hmb_private = 0x08, hmb_local = 0x40;
// Kept outside hmb_design, so it does not vary with the design. It lies below even Hudson's
// highest message number of 65535.
constexpr uint32_t hmb_max_headers = 32766;

// ---- Fido *.MSG ---------------------------------------------------------
inline constexpr field fido_msg_fields[] = {
    text("from", 0, 36, ""),
    text("to", 36, 36, ""),
    text("subject", 72, 72, ""),
    text("date_time", 144, 20, "\"05 Mar 96 14:07:33\""),
    u16("times_read", 164, ""), u16("dest_node", 166, ""), u16("orig_node", 168, ""), u16("cost", 170, ""),
    u16("orig_net", 172, ""), u16("dest_net", 174, ""),
    u16("dest_zone", 176, ""), u16("orig_zone", 178, ""), u16("dest_point", 180, ""), u16("orig_point", 182, ""),
    u16("reply_to", 184, ""),
    u16("attribute", 186, "0x0001 private, 0x0100 local"),
    u16("next_reply", 188, ""),
};
// Four texts fill 164 bytes and thirteen 16-bit numbers the other 26, which makes 190. The message
// text starts right at that offset.
inline constexpr record_schema fido_msg_layout = {"fido_msg", nullptr, -2, 190, -1, fido_msg_fields};

namespace fido_msg_f {
inline constexpr text_field from = text_handle(fido_msg_fields, "from");
inline constexpr text_field to = text_handle(fido_msg_fields, "to");
inline constexpr text_field subject = text_handle(fido_msg_fields, "subject");
// The form in the table has 18 characters, which leaves two of the 20 bytes over. The month is a
// name here, unlike the all-digit post_date of Hudson and GoldBase.
inline constexpr text_field date_time = text_handle(fido_msg_fields, "date_time");
inline constexpr number_field attribute = number_handle(fido_msg_fields, "attribute");
}  // namespace fido_msg_f

// The values match sq_private and sq_local, but this attribute has 16 bits, so Squish's 0x20000
// bit could not be stored in it.
constexpr uint32_t fido_private = 0x0001, fido_local = 0x0100;

}  // namespace msgbase_layouts

}  // namespace zeb
