// The random switch: the groups of SWITCH.CTL and the copies it makes.
#include "maint/random_switch.h"

#include <gtest/gtest.h>

#include <map>

#include "core/dates.h"
#include "tests/support/config_dir.h"

namespace zeb {
namespace {

// Checks the parser of SWITCH.CTL on texts held in memory, then runs the whole step against files
// in a test directory tree. The fixture loads a configuration before a test calls step(), which
// builds a fresh run_services and does one run. The tests then judge that run by the files it
// leaves and by the lines in the log.
TEST(SwitchGroups, HeadersCandidatesAndTheStop) {
    std::string text = "C:\\IGNORED.MNU\r\n-C:\\BBS\\MAIN.MNU\r\n";
    // Sixty candidates, ten over the limit, each with blanks before it and a tab behind it, so
    // that both the cut at 50 and the trimming show.
    for (int i = 1; i <= 60; ++i) text += "  C:\\BBS\\MAIN" + std::to_string(i) + ".MNU\t\r\n";
    text += "-C:\\BBS\\EMPTY.MNU\r\n"
            "\r\n"
            "- C:\\BBS\\NEWS.ANS\r\n"
            "C:\\BBS\\NEWS1.ANS\n"
            "C:\\BBS\\NEWS2.ANS";   // the last line without its line end
    std::vector<switch_group> g = switch_groups(text);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].target, "C:\\BBS\\MAIN.MNU");
    ASSERT_EQ(g[0].candidates.size(), 50u);
    EXPECT_EQ(g[0].candidates.front(), "C:\\BBS\\MAIN1.MNU");
    EXPECT_EQ(g[0].candidates.back(), "C:\\BBS\\MAIN50.MNU");
    EXPECT_EQ(g[1].target, "C:\\BBS\\EMPTY.MNU");
    EXPECT_TRUE(g[1].candidates.empty());
    EXPECT_EQ(g[2].header, "- C:\\BBS\\NEWS.ANS");
    EXPECT_EQ(g[2].target, "C:\\BBS\\NEWS.ANS");
    EXPECT_EQ(g[2].candidates, (std::vector<std::string>{"C:\\BBS\\NEWS1.ANS", "C:\\BBS\\NEWS2.ANS"}));
    // With its line end the last line gives the same two candidates, and no empty one after them.
    EXPECT_EQ(switch_groups(text + "\r\n").at(2).candidates.size(), 2u);

    // "-" alone ends the file, even before more groups.
    g = switch_groups("-A.MNU\r\nA1.MNU\r\n  -  \r\n-B.MNU\r\nB1.MNU\r\n");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].candidates, std::vector<std::string>{"A1.MNU"});
    // A line longer than 78 characters arrives in pieces, each a line.
    g = switch_groups("-T.MNU\r\n" + std::string(78, 'x') + "yy\r\n");
    // The first piece stops after 78 x's without meeting a line end, so the next one starts at
    // "yy".
    ASSERT_EQ(g.at(0).candidates.size(), 2u);
    EXPECT_EQ(g[0].candidates[1], "yy");
}

class RandomSwitch : public test::config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        fs::create_directories(drive() / "BBS/MENU");
        load();
        log = std::make_unique<activity_log>(ctx);
    }
    void step() {
        // The tests write files straight to the disk, past the host, so names it remembers from an
        // earlier look are dropped first.
        host::forget_directory_cache(host);
        command_line line;
        run_services run{ctx, *log, con, line};
        random_switch_step(run);
    }
    std::unique_ptr<activity_log> log;
    host::console screen{false};
    // Declared after screen, which it is built on: members are constructed in this order.
    status_console con{screen};
};

TEST_F(RandomSwitch, EachCandidateIsPickedAboutEquallyAndKeepsItsStamp) {
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "BBS/MENU/MAIN" + std::to_string(i) + ".MNU";
        test::write_file(drive() / name, "menu " + std::to_string(i));
        // The day of the month is the menu's number, so a copy's date tells which candidate it
        // came from.
        ASSERT_TRUE(host::set_file_stamp(host, (drive() / name).string(), {dos_date(1995, 1, i), dos_time(10, 0, 0)}));
    }
    test::write_file(zeb_dir() / "SWITCH.CTL",
                     "-C:\\BBS\\MENU\\MAIN.MNU\r\nC:\\BBS\\MENU\\MAIN1.MNU\r\nC:\\BBS\\MENU\\MAIN2.MNU\r\n"
                     "C:\\BBS\\MENU\\MAIN3.MNU\r\n-C:\\BBS\\MENU\\HEADER.MNU\r\n-C:\\BBS\\MENU\\GONE.MNU\r\n"
                     "C:\\BBS\\MENU\\NONE.MNU\r\n");
    test::write_file(drive() / "BBS/MENU/GONE.MNU", "kept");
    std::map<std::string, int> picks;
    for (int run = 0; run < 300; ++run) {
        step();
        const std::string text = test::read_file(drive() / "BBS/MENU/MAIN.MNU");
        ++picks[text];
        host::dos_stamp st;
        ASSERT_TRUE(host::get_file_stamp(host, (drive() / "BBS/MENU/MAIN.MNU").string(), st));
        EXPECT_EQ(st.date, dos_date(1995, 1, text.back() - '0'));
    }
    ASSERT_EQ(picks.size(), 3u);
    // Each menu is expected about 100 times in 300 runs, with a standard deviation near 8, so
    // bounds 40 away hardly ever fail by chance.
    for (const auto& [text, n] : picks) EXPECT_TRUE(n > 60 && n < 140) << text << ": " << n;
    EXPECT_TRUE(logged("Picking random menus/textfiles"));
    EXPECT_TRUE(logged("[SWITCH] Copying C:\\BBS\\MENU\\MAIN2.MNU  --->  'C:\\BBS\\MENU\\MAIN.MNU'"));
    // A header without candidates leaves its target alone; a missing
    // candidate leaves the target as it was.
    EXPECT_FALSE(fs::exists(drive() / "BBS/MENU/HEADER.MNU"));
    EXPECT_EQ(test::read_file(drive() / "BBS/MENU/GONE.MNU"), "kept");
    EXPECT_TRUE(logged("! [COPYFILE] Could not open source file 'C:\\BBS\\MENU\\NONE.MNU' - (No such file or directory)"));
}

// The step returns before it logs that it is picking, so the failure is the log's one line.
TEST_F(RandomSwitch, MissingControlFileIsOneLine) {
    step();
    std::vector<std::string> lines = log_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "! [SWITCH] Could not open 'C:\\ZEB\\SWITCH.CTL'");
}

}  // namespace
}  // namespace zeb
