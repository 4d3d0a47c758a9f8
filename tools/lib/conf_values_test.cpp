// Values of single fields: code page 437 text both ways, and what a field
// refuses before it touches a byte.
#include "tools/lib/conf_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace zeb::conf {
namespace {

TEST(ConfValues, CodePage437BothWays) {
    for (int b = 1; b < 256; ++b) {
        std::string back, bad;
        ASSERT_TRUE(from_utf8(to_utf8(std::string(1, char(b))), back, bad)) << b;
        EXPECT_EQ(back, std::string(1, char(b)));
    }
    std::string out, bad;
    EXPECT_FALSE(from_utf8("5 \xe2\x82\xac", out, bad));   // the euro sign
    EXPECT_EQ(bad, "\xe2\x82\xac");
}

TEST(ConfValues, ARefusedValueLeavesTheRecordAlone) {
    const record_schema& s = *record_schema_named("filearea");
    std::vector<uint8_t> rec(s.size, 0x55), before = rec;
    std::vector<problem> problems;
    applier a{"t.toml", &problems};
    val name = val::string(std::string(41, 'x'));
    name.line = 7;
    apply_field(a, s, *s.find("area_name"), name, rec.data(), rec.size(), "filearea.1.area_name");
    apply_field(a, s, *s.find("sort_order"), val::integer(70000), rec.data(), rec.size(), "filearea.1.sort_order");
    apply_field(a, s, *s.find("options"), val::string("SORT"), rec.data(), rec.size(), "filearea.1.options");
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].text(), "t.toml:7: filearea.1.area_name: text too long: 41 characters, the field holds 40");
    EXPECT_EQ(problems[1].text(), "t.toml: filearea.1.sort_order: out of range: 70000 is not in 0..65535");
    EXPECT_EQ(problems[2].text(), "t.toml: filearea.1.options: wrong type: expected a list of option names, found a text");
    EXPECT_EQ(rec, before);
}

}  // namespace
}  // namespace zeb::conf
