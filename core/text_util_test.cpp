/*
 * Checks the text routines on small inputs whose results can be worked out by hand, with the
 * weight on the edges: empty text, width 0, text longer than its field, numbers too large to hold.
 * Most of the routines change their argument, so the table tests copy the input into a fresh
 * string for each case. Other tests call several routines on one string in turn, where the result
 * of one step is the input of the next.
 */
#include "core/text_util.h"

#include <gtest/gtest.h>


namespace zeb {
namespace {

// One row for the routines that take a text and a width and change the text in place.
struct in_place_case {
    const char* input;
    size_t width;
    const char* expected;
};

TEST(TextUtil, PadRightFillsOrCuts) {
    const in_place_case cases[] = {
        {"ABC", 6, "ABC   "}, {"ABCDEF", 6, "ABCDEF"}, {"ABCDEFGH", 6, "ABCDEF"}, {"", 3, "   "}, {"AB", 0, ""},
    };
    for (const auto& c : cases) {
        std::string t = c.input;
        pad_right(t, c.width);
        EXPECT_EQ(t, c.expected) << c.input << " / " << c.width;
    }
}

TEST(TextUtil, PadLeftAlignsRightAndKeepsTheEndOfLongerTexts) {
    // Seven digits in a width of 5 lose the first two, so a number keeps its low digits, unlike
    // pad_right, which cuts the end.
    const in_place_case cases[] = {
        {"42", 5, "   42"}, {"12345", 5, "12345"}, {"1234567", 5, "34567"}, {"", 2, "  "}, {"AB", 0, ""},
    };
    for (const auto& c : cases) {
        std::string t = c.input;
        pad_left(t, c.width);
        EXPECT_EQ(t, c.expected) << c.input << " / " << c.width;
    }
}

TEST(TextUtil, Backslashes) {
    std::string t = "C:\\BBS";
    add_backslash(t);
    EXPECT_EQ(t, "C:\\BBS\\");
    add_backslash(t);
    EXPECT_EQ(t, "C:\\BBS\\");
    // Two trailing backslashes in the text: add_backslash strips the whole run before it appends
    // one.
    t = "C:\\BBS\\\\";
    add_backslash(t);
    EXPECT_EQ(t, "C:\\BBS\\");
    remove_backslash(t);
    EXPECT_EQ(t, "C:\\BBS");
    remove_backslash(t);
    EXPECT_EQ(t, "C:\\BBS");
    t = "A\\\\";
    remove_backslash(t);   // only one goes
    EXPECT_EQ(t, "A\\");
    t.clear();
    remove_backslash(t);
    EXPECT_EQ(t, "");
}

TEST(TextUtil, TrimBlanksAndTabs) {
    std::string t = " \t x y \t ";
    trim_leading(t);
    EXPECT_EQ(t, "x y \t ");
    trim_trailing(t);
    EXPECT_EQ(t, "x y");
    // A text of nothing but blanks and tabs is used up by the trailing pass, and the leading pass
    // then meets an empty string.
    t = "\t \t";
    trim_both(t);
    EXPECT_EQ(t, "");
    t = "\nA\n";   // line ends are not blanks
    trim_both(t);
    EXPECT_EQ(t, "\nA\n");
}

TEST(TextUtil, CentreInLeavesRoomForTheFrame) {
    // Width 12 leaves a field of 10. Fourteen letters get no blanks in front and are cut to 10;
    // width 1 would give a field of -1, which is taken as 0 and empties the text.
    const in_place_case cases[] = {
        {"TEXT", 12, "   TEXT   "},
        {"  TEXT \t", 12, "   TEXT   "},   // trimmed first
        {"ODD", 12, "   ODD    "},         // (10 - 3) / 2 = 3 blanks before
        {"ABCDEFGHIJ", 12, "ABCDEFGHIJ"},
        {"ABCDEFGHIJKLMN", 12, "ABCDEFGHIJ"},   // too long: the beginning stays
        {"AB", 1, ""},
    };
    for (const auto& c : cases) {
        std::string t = c.input;
        centre_in(t, c.width);
        EXPECT_EQ(t, c.expected) << '"' << c.input << "\" / " << c.width;
    }
}

TEST(TextUtil, Centre78) {
    std::string t = " TITLE ";
    centre_78(t);
    ASSERT_EQ(t.size(), 78u);
    // 73 blanks are left over for 5 letters; halving rounds down, so 36 go before and the odd one
    // joins the 37 behind.
    EXPECT_EQ(t, std::string(36, ' ') + "TITLE" + std::string(37, ' '));
    t = std::string(80, 'X');
    centre_78(t);
    EXPECT_EQ(t, std::string(78, 'X'));
}

TEST(TextUtil, CutLineBreak) {
    // The LF cut runs first. In "a\rb\nc" it leaves "a\rb", which the CR cut shortens to "a"; in
    // "a\nb\rc" the CR is already gone with the LF cut.
    const std::pair<const char*, const char*> cases[] = {
        {"line\r\n", "line"}, {"line\n", "line"}, {"a\rb\nc", "a"}, {"a\nb\rc", "a"}, {"plain", "plain"}, {"\n", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string t = in;
        cut_line_break(t);
        EXPECT_EQ(t, out);
    }
}

TEST(TextUtil, CopyCountIsBoundedBySource) {
    EXPECT_EQ(copy_count("ABCDEF", 3), "ABC");
    EXPECT_EQ(copy_count("AB", 10), "AB");
    EXPECT_EQ(copy_count("AB", 0), "");
}

TEST(TextUtil, NumberTextGroupsOfThree) {
    // Commas fall where the digits still to come are a multiple of three: 1234567 gets them before
    // its second and fifth digit.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
        {-1, "2,147,483,647+"},
        {int64_t(int32_t(0x80000000u)), "2,147,483,647+"},   // a 32-bit count that ran over
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

TEST(TextUtil, DigitsValueSkipsEverythingElse) {
    EXPECT_EQ(digits_value("1,234,567"), 1234567);
    EXPECT_EQ(digits_value("a1b2c3"), 123);
    // The minus sign is skipped like a letter, so the result is not negative.
    EXPECT_EQ(digits_value("-42"), 42);
    EXPECT_EQ(digits_value("none"), 0);
    // Eighteen nines still fit; the nineteenth would pass the largest 64-bit value, so the result
    // stops there and the other digits are not looked at.
    EXPECT_EQ(digits_value(std::string(40, '9')), INT64_MAX);
}

TEST(TextUtil, BlanksAndUnderscores) {
    std::string t = " A B_C ";
    blanks_to_underscores(t);
    EXPECT_EQ(t, "_A_B_C_");
    underscores_to_blanks(t);
    EXPECT_EQ(t, " A B C ");
}

TEST(TextUtil, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(dos_upper('a'), 'A');
    EXPECT_EQ(dos_upper('z'), 'Z');
    EXPECT_EQ(dos_upper('1'), '1');
    EXPECT_EQ(dos_lower('Q'), 'q');
    EXPECT_EQ(dos_lower('['), '[');
    // Code page 437 letters stay as they are (0x81 is u-umlaut, 0x9A U-umlaut).
    EXPECT_EQ(dos_upper(char(0x81)), char(0x81));
    EXPECT_EQ(dos_lower(char(0x9A)), char(0x9A));
    EXPECT_EQ(upper_copy("files.bbs"), "FILES.BBS");
    std::string t = "Mixed Case 1";
    make_upper(t);
    EXPECT_EQ(t, "MIXED CASE 1");
    EXPECT_TRUE(equal_nocase("Files.Bbs", "FILES.BBS"));
    EXPECT_FALSE(equal_nocase("FILES.BBS", "FILES.BB"));
    // The two code page 437 letters are a lower and upper case pair, yet they compare as different
    // because just a to z is folded.
    EXPECT_FALSE(equal_nocase(std::string_view("\x81", 1), std::string_view("\x9A", 1)));
    EXPECT_TRUE(starts_with_nocase("Download [c:\\x]", "DOWNLOAD ["));
    // A text shorter than the prefix fails on its length, before a character is compared.
    EXPECT_FALSE(starts_with_nocase("Down", "DOWNLOAD"));
    EXPECT_TRUE(starts_with_nocase("anything", ""));
}

}  // namespace
}  // namespace zeb
