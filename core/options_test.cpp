/*
 * Tests for the option words of the command line: whether a word selects an area, and which
 * arguments are reported as useless. The selection tests go through one helper that builds a fresh
 * command line for each check, so upper-casing by one check cannot reach the next. The in-place
 * change has a test of its own, and the problem reports are compared as whole lines.
 */
#include "core/options.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

// Takes the arguments by value, so the row it is called with keeps its own spelling for the
// failure text.
int selected(std::vector<std::string> args, const char* word, int area) {
    command_line line{std::move(args)};
    return option_selected(line, word, area);
}

TEST(OptionSelected, NoArgumentsSelectsEverything) {
    EXPECT_EQ(selected({}, "SORT", 3), 1);
    EXPECT_EQ(selected({}, "OKFILE", 0), 1);
}

TEST(OptionSelected, WordsAndAreaLists) {
    struct row {
        std::vector<std::string> args;
        const char* word;
        int area;
        int expected;
    };
    // In "sort[2,5-7]" the 2 counts because "," follows it, and the range holds both its ends: 5
    // and 7 give 1, 3 and 8 give 0.
    const row rows[] = {
        {{"SORT"}, "SORT", 0, 1},
        {{"SORT"}, "SORT", 4, -1},
        {{"ADOPT"}, "SORT", 4, 0},
        {{"sort[2,5-7]"}, "SORT", 2, 1},
        {{"sort[2,5-7]"}, "SORT", 3, 0},
        {{"sort[2,5-7]"}, "SORT", 5, 1},
        {{"sort[2,5-7]"}, "SORT", 7, 1},
        {{"sort[2,5-7]"}, "SORT", 8, 0},
        {{"SORT[3"}, "SORT", 3, 0},        // a number counts only before "," or "]"
        {{"SORT[2-4"}, "SORT", 4, 1},      // a range counts at the end of the text
        {{"SORT[]"}, "SORT", 1, 0},
        {{"SORT[5-"}, "SORT", 5, 0},
        {{"SORT[x,3]"}, "SORT", 3, 1},     // stray characters are skipped
        {{"SORT[x,3]"}, "SORT", 4, 0},
        {{"SORT]"}, "SORT", 2, -1},        // "]" without "[" is a plain word
        {{"SORTADOPT"}, "ADOPT", 1, -1},   // one argument, two words
        {{"BBSDLS"}, "BBSDL", 0, 1},
        {{"NEWUSER_MSG"}, "_MSG", 0, 1},
        {{"SORT[2]", "SORT[3]"}, "SORT", 3, 0},   // the first argument that holds the word decides
        {{"OKFILE100"}, "OKFILE", 0, 1},
    };
    for (const row& r : rows) {
        std::string shown;
        for (const auto& a : r.args) shown += a + " ";
        EXPECT_EQ(selected(r.args, r.word, r.area), r.expected) << shown << r.word << " area " << r.area;
    }
}

TEST(OptionSelected, UpperCasesArgumentsInPlace) {
    command_line line{{"sort", "adopt"}};
    // The word stands in the second argument, so the scan must pass "sort" first and upper-cases
    // it on the way.
    option_selected(line, "ADOPT", 0);
    EXPECT_EQ(line.args[0], "SORT");
    EXPECT_EQ(line.args[1], "ADOPT");
}

TEST(OptionSelected, HugeArgumentsAndNumbersAreBounded) {
    // Ten thousand nines must not wrap round to a small number such as 5.
    std::string huge = "SORT[" + std::string(10000, '9') + "]";
    EXPECT_EQ(selected({huge}, "SORT", 5), 0);
    std::string long_word(10000, 'A');
    EXPECT_EQ(selected({long_word}, "SORT", 1), 0);
    // Here the bounded end of the range must still lie at or above 8000.
    EXPECT_EQ(selected({"SORT[1-" + std::string(5000, '9') + "]"}, "SORT", 8000), 1);
}

TEST(CommandLineProblems, WordsThatSelectNothingAndUnreadableLists) {
    // An empty second text means that no line is expected.
    const std::pair<const char*, const char*> cases[] = {
        {"SROT", "? Unknown option 'SROT': it holds no option word and selects nothing"},
        {"SORT[abc]", "? Unreadable area list in 'SORT[abc]': the character 'A' is no part of an area list"},
        {"sort[3-2]", "? Unreadable area list in 'sort[3-2]': the range 3-2 ends below its start"},
        {"SORT[1-]", "? Unreadable area list in 'SORT[1-]': the range 1- has no end"},
        {"SORT[2,x", "? Unreadable area list in 'SORT[2,x': the character 'X' is no part of an area list"},
        // Lists with a meaning, and words found inside longer arguments.
        {"SORT[3", ""}, {"SORT[]", ""}, {"sort[2, 5-7]", ""}, {"SORT[2]x", ""}, {"SORTADOPT", ""},
        {"OKFILE00100", ""}, {"BBSDLS", ""}, {"_MSG", ""}, {"SORT[4-4]", ""},
    };
    for (const auto& [arg, expected] : cases) {
        SCOPED_TRACE(arg);
        std::vector<std::string> lines = command_line_problems(command_line{{arg}});
        if (*expected) {
            // ASSERT leaves the test on a wrong count, before lines[0] could be read from an empty
            // vector.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], expected);
        } else {
            EXPECT_TRUE(lines.empty()) << lines[0];
        }
    }
}

}  // namespace
}  // namespace zeb
