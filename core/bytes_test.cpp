#include "core/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace zeb {
namespace {

TEST(Bytes, LittleEndianRoundTripAndBounds) {
    uint8_t buf[6] = {};
    put_u16(buf, sizeof buf, 0, 0x1234);
    put_u32(buf, sizeof buf, 2, 0xA1B2C3D4u);
    EXPECT_EQ(buf[0], 0x34);
    EXPECT_EQ(buf[1], 0x12);
    EXPECT_EQ(buf[2], 0xD4);
    EXPECT_EQ(buf[5], 0xA1);
    EXPECT_EQ(get_u16(buf, sizeof buf, 0), 0x1234);
    EXPECT_EQ(get_u32(buf, sizeof buf, 2), 0xA1B2C3D4u);
    // Reads that would cross the end give zero; writes do nothing.
    EXPECT_EQ(get_u32(buf, sizeof buf, 3), 0u);
    EXPECT_EQ(get_u16(buf, sizeof buf, 5), 0);
    EXPECT_EQ(get_u8(buf, sizeof buf, 6), 0);
    put_u16(buf, sizeof buf, 5, 0xFFFF);
    EXPECT_EQ(buf[5], 0xA1);
}

std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(Bytes, FixedTextStopsAtNulFieldOrBuffer) {
    auto b = bytes(std::string_view("AB\0CDxyz", 8));
    EXPECT_EQ(get_fixed_text(b.data(), b.size(), 0, 5), "AB");
    EXPECT_EQ(get_fixed_text(b.data(), b.size(), 3, 4), "CDxy");   // full field, no NUL
    EXPECT_EQ(get_fixed_text(b.data(), b.size(), 5, 10), "xyz");   // field runs past the buffer
    EXPECT_EQ(get_fixed_text(b.data(), b.size(), 8, 4), "");
    EXPECT_EQ(get_fixed_text(b.data(), b.size(), 100, 4), "");
    EXPECT_EQ(get_fixed_text(b.data(), b.size(), 0, 0), "");
}

TEST(Bytes, PutFixedTextCutsTerminatesAndClearsTheFieldOnly) {
    std::vector<uint8_t> b(10, 0xEE);
    put_fixed_text(b.data(), b.size(), 1, 6, "HELLO WORLD");
    EXPECT_EQ(b, (std::vector<uint8_t>{0xEE, 'H', 'E', 'L', 'L', 'O', 0, 0xEE, 0xEE, 0xEE}));
    put_fixed_text(b.data(), b.size(), 1, 6, "HI");
    EXPECT_EQ(b, (std::vector<uint8_t>{0xEE, 'H', 'I', 0, 0, 0, 0, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(get_fixed_text(b.data(), b.size(), 1, 6), "HI");
    // A field that runs past the buffer is written only as far as it goes.
    put_fixed_text(b.data(), b.size(), 8, 6, "LONG");
    EXPECT_EQ(b[7], 0xEE);
    EXPECT_EQ(b[8], 'L');
    EXPECT_EQ(b[9], 'O');
    // An empty view without data clears the field (the sanitizer build
    // catches a copy from nowhere).
    put_fixed_text(b.data(), b.size(), 1, 6, std::string_view());
    EXPECT_EQ(b, (std::vector<uint8_t>{0xEE, 0, 0, 0, 0, 0, 0, 0xEE, 'L', 'O'}));
    put_pstring(b.data(), b.size(), 1, 6, std::string_view());
    EXPECT_EQ(b[1], 0);
}

TEST(Bytes, PstringLengthIsBoundedByFieldAndBuffer) {
    auto b = bytes(std::string_view("\x03" "ABCDEFG", 8));
    EXPECT_EQ(get_pstring(b.data(), b.size(), 0, 8), "ABC");
    b[0] = 200;   // larger than the field
    EXPECT_EQ(get_pstring(b.data(), b.size(), 0, 5), "ABCD");
    EXPECT_EQ(get_pstring(b.data(), b.size(), 0, 50), "ABCDEFG");   // and than the buffer
    EXPECT_EQ(get_pstring(b.data(), b.size(), 8, 5), "");
    EXPECT_EQ(get_pstring(b.data(), b.size(), 0, 1), "");
}

TEST(Bytes, PutPstringCutsAndClearsTheRest) {
    std::vector<uint8_t> b(8, 0xEE);
    put_pstring(b.data(), b.size(), 0, 5, "ABCDEFG");
    EXPECT_EQ(b, (std::vector<uint8_t>{4, 'A', 'B', 'C', 'D', 0xEE, 0xEE, 0xEE}));
    put_pstring(b.data(), b.size(), 0, 5, "X");
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 'X', 0, 0, 0, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(get_pstring(b.data(), b.size(), 0, 5), "X");
    // The length byte says what was really stored when the buffer ends early.
    put_pstring(b.data(), b.size(), 5, 10, "LONGER");
    EXPECT_EQ(b[5], 2);
    EXPECT_EQ(get_pstring(b.data(), b.size(), 5, 10), "LO");
}

TEST(Bytes, PutCharsWritesNoTerminator) {
    auto b = bytes(std::string_view("\x08" "01-01-90", 9));
    put_chars(b.data(), b.size(), 1, "03-15-97");
    EXPECT_EQ(get_pstring(b.data(), b.size(), 0, 9), "03-15-97");
    put_chars(b.data(), b.size(), 7, "XYZ");   // cut at the buffer's end
    EXPECT_EQ(get_pstring(b.data(), b.size(), 0, 9), "03-15-XY");
}

}  // namespace
}  // namespace zeb
