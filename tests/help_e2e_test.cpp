// The help of the zeb binary end to end: the paged form of "?", the plain
// text of --help, on a terminal and off it.
#include <gtest/gtest.h>

#include "tests/support/terminal.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const page_one_title = "ZEB 3.01 \u2219 Zebulite \u2219 Help screen (Page 1/3)";

TEST(ZebHelp, PagesWithoutATerminalAskForNoKey) {
    for (const char* ask : {"?", "/?", "SORT?"}) {
        auto r = test::run_zeb({ask}, {});
        EXPECT_EQ(r.exit_code, 0) << ask;
        EXPECT_TRUE(has(r.output, page_one_title)) << r.output;
        EXPECT_TRUE(has(r.output, "Usage: ZEB <options> to use selected options"));
        EXPECT_TRUE(has(r.output, "\nADOPT         Adopt missing files into the file listings\n"));
        EXPECT_TRUE(has(r.output, "\nOKFILExxxxx   Create list of directories with security <= xxxxx\n"));
        EXPECT_TRUE(has(r.output, "(Page 3/3)"));
        // No key is awaited, so none is asked for; a word as wide as the
        // name column keeps a blank before its text.
        EXPECT_FALSE(has(r.output, "Press any key")) << ask;
        EXPECT_TRUE(has(r.output, "\nINTERVAL_MAINT Perform interval maintenance\n")) << r.output;
        EXPECT_TRUE(has(r.output, "\nMONTHLY_MAINT Perform monthly maintenance\n"));
    }
    auto v = test::run_zeb({"--version"}, {});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.output, "ZEB 3.01\n");
}

TEST(ZebHelp, HelpOptionIsTheWholeTextForALinuxUser) {
    for (const char* ask : {"--help", "-h"}) {
        auto r = test::run_zeb({ask}, {});
        EXPECT_EQ(r.exit_code, 0) << ask;
        EXPECT_EQ(r.errors, "");
        for (const char* part :
             {"  ADOPT         Adopt missing files into the file listings\n", "  SORT          Sort file listings\n",
              "  TOPUSERS      Create top user bulletins\n", "  INTERVAL_MAINT Perform interval maintenance\n",
              "  RESTORE       Restore file listings from ZEB backups\n", "--version", "SORT[2,5-7]",
              "\n  ZEB ", "ZEB_DRIVE_<letter>", "COMSPEC", "Exit status"})
            EXPECT_TRUE(has(r.output, part)) << part << "\n" << r.output;
        EXPECT_FALSE(has(r.output, "Press any key"));
        EXPECT_FALSE(has(r.output, "Page 1/3"));
    }
}

TEST(ZebHelp, OnATerminalHelpOptionWaitsForNoKeyAndQuestionMarkPages) {
    auto help = test::run_on_terminal({ZEB_BINARY, "--help"});
    EXPECT_TRUE(help.finished) << help.output;
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(has(help.output, "ZEB_DRIVE_<letter>"));
    EXPECT_TRUE(has(help.output, "RESTORE       Restore file listings"));
    EXPECT_FALSE(has(help.output, "Press any key"));
    EXPECT_FALSE(has(help.output, "\x1b[?1049h")) << "no alternate screen for plain text";

    // "?" draws the pages one at a time and waits for a key between them.
    auto paged = test::run_on_terminal({ZEB_BINARY, "?"}, {"Press any key for Page 2...", "Press any key for Page 3..."});
    EXPECT_TRUE(paged.finished) << paged.output;
    EXPECT_EQ(paged.exit_code, 0);
    EXPECT_EQ(paged.keys_sent, 2);
    EXPECT_TRUE(has(paged.output, "(Page 3/3)"));
    EXPECT_TRUE(has(paged.output, "INTERVAL_MAINT Perform interval maintenance"));

    // Without the keys it is still waiting on the first page.
    auto waiting = test::run_on_terminal({ZEB_BINARY, "?"}, {}, 1);
    EXPECT_FALSE(waiting.finished);
    EXPECT_TRUE(has(waiting.output, "Press any key for Page 2..."));
    EXPECT_FALSE(has(waiting.output, "(Page 2/3)"));
}

}  // namespace
}  // namespace zeb
