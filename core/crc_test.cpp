#include "core/crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zeb {
namespace {

TEST(Crc32, StandardCheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, check, std::strlen(check)) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(crc32_upper(check), 0xCBF43926u);
    // The raw variant hands back the register before the final inversion.
    EXPECT_EQ(crc32_lower_raw(check), ~0xCBF43926u);
}

TEST(Crc32, UpdateCanBeChained) {
    uint32_t crc = crc32_update(0xFFFFFFFFu, "1234", 4);
    crc = crc32_update(crc, "56789", 5);
    EXPECT_EQ(~crc, 0xCBF43926u);
}

TEST(Crc32, UpperFoldsCaseBeforeHashing) {
    EXPECT_EQ(crc32_upper("abc"), ~crc32_update(0xFFFFFFFFu, "ABC", 3));
    EXPECT_EQ(crc32_upper("John Doe"), crc32_upper("JOHN DOE"));
    EXPECT_EQ(crc32_upper("c:\\bbs\\files.bbs"), crc32_upper("C:\\BBS\\FILES.BBS"));
    EXPECT_NE(crc32_upper("JOHN DOE"), crc32_upper("JOHN DOE "));
}

TEST(Crc32, LowerRawFoldsCaseAndSkipsInversion) {
    // CRC-32 of "abc" is 0x352441C2; the raw register is its complement.
    EXPECT_EQ(crc32_lower_raw("abc"), ~0x352441C2u);
    EXPECT_EQ(crc32_lower_raw("ABC"), ~0x352441C2u);
    EXPECT_EQ(crc32_lower_raw("Sysop Name"), crc32_lower_raw("sysop name"));
}

TEST(Crc32, EmptyTextAndEmbeddedNul) {
    EXPECT_EQ(crc32_upper(""), 0u);
    EXPECT_EQ(crc32_lower_raw(""), 0xFFFFFFFFu);
    // A key made from a C text ends at its NUL.
    EXPECT_EQ(crc32_upper(std::string_view("ABC\0DEF", 7)), crc32_upper("ABC"));
    EXPECT_EQ(crc32_lower_raw(std::string_view("abc\0def", 7)), crc32_lower_raw("abc"));
}

}  // namespace
}  // namespace zeb
