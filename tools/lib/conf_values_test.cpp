// Values of single fields: code page 437 text both ways, and what a field
// refuses before it touches a byte.
#include "tools/lib/conf_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace zeb::conf {
namespace {

// Exercises the value helpers from the bottom up: first text conversion, then integer parsing,
// then apply_field on a whole filearea record. The first two tests feed literals straight to
// from_utf8 and parse_integer and compare the outputs. The last one sends three bad values through
// one applier, which gathers their problems in order, and then compares the record with a copy
// taken beforehand.
TEST(ConfValues, CodePage437BothWays) {
    for (int b = 1; b < 256; ++b) {
        std::string back, bad;
        ASSERT_TRUE(from_utf8(to_utf8(std::string(1, char(b))), back, bad)) << b;
        EXPECT_EQ(back, std::string(1, char(b)));
    }
    std::string out, bad;
    EXPECT_FALSE(from_utf8("5 \xe2\x82\xac", out, bad));   // the euro sign
    EXPECT_EQ(bad, "\xe2\x82\xac");
    // Bytes that are no UTF-8 are named by their value, not printed raw.
    const std::pair<const char*, const char*> broken[] = {
        {"J\xfcrgen", "\\xfc"},        // code page 437 itself, not UTF-8
        {"A\xc3(", "\\xc3"},           // a lead byte without its continuation
        {"\x81", "\\x81"},             // a continuation byte alone
        {"ab\xe2\x82", "\\xe2"},        // cut short at the end
        {"\xc0\xaf", "\\xc0"},          // an overlong "/"
        {"\xed\xa0\x80", "\\xed"},      // a surrogate
    };
    // `bad` is carried over from case to case, so a failing call has to replace the old text, not
    // append to it.
    for (const auto& [text, named] : broken) {
        EXPECT_FALSE(from_utf8(text, out, bad)) << named;
        EXPECT_EQ(bad, named);
    }
}

TEST(ConfValues, IntegersWithSeparatorsSignsAndOverflow) {
    struct integer_case {
        const char* text;
        bool ok;
        int64_t value;
        bool too_large;
    };
    // INT64_MAX and the number one above it both give INT64_MAX, so only `too_large` tells them
    // apart. The value column of a refused text is a filler that is not compared.
    const integer_case cases[] = {
        {"1_024", true, 1024, false},  {" -5 ", true, -5, false},    {"+0x7F", true, 127, false},
        {"0xff_ff", true, 65535, false}, {"_", false, 0, false},     {"_1", false, 0, false},
        {"1_", false, 0, false},       {"1__0", false, 0, false},    {"0x_1", false, 0, false},
        {"-", false, 0, false},        {"0x", false, 0, false},      {"", false, 0, false},
        {"12a", false, 0, false},      {"-9223372036854775808", true, INT64_MIN, false},
        {"9223372036854775807", true, INT64_MAX, false},
        {"9223372036854775808", true, INT64_MAX, true},
        {"-99999999999999999999", true, INT64_MIN, true},
        {"0x1_0000_0000_0000_0000", true, INT64_MAX, true},
    };
    for (const integer_case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t n = 0;
        bool too_large = false;
        ASSERT_EQ(parse_integer(c.text, n, &too_large), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(n, c.value);
        EXPECT_EQ(too_large, c.too_large);
    }
}

TEST(ConfValues, ARefusedValueLeavesTheRecordAlone) {
    const record_schema& s = *record_schema_named("filearea");
    // A non-zero fill makes a stray clearing of bytes show up in the final comparison.
    std::vector<uint8_t> rec(s.size, 0x55), before = rec;
    std::vector<problem> problems;
    applier a{"t.toml", &problems};
    val name = val::string(std::string(41, 'x'));
    name.line = 7;
    apply_field(a, s, *s.find("area_name"), name, rec.data(), rec.size(), "filearea.1.area_name");
    apply_field(a, s, *s.find("sort_order"), val::integer(70000), rec.data(), rec.size(), "filearea.1.sort_order");
    apply_field(a, s, *s.find("options"), val::string("SORT"), rec.data(), rec.size(), "filearea.1.options");
    // Stops the test here on a wrong count, since the lines below index three entries.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].text(), "t.toml:7: filearea.1.area_name: text too long: 41 characters, the field holds 40");
    EXPECT_EQ(problems[1].text(), "t.toml: filearea.1.sort_order: out of range: 70000 is not in 0..65535");
    EXPECT_EQ(problems[2].text(), "t.toml: filearea.1.options: wrong type: expected a list of option names, found a text");
    EXPECT_EQ(rec, before);
}

}  // namespace
}  // namespace zeb::conf
