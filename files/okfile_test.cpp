/*
 * Runs write_okfile over six areas and compares the resulting list with the expected lines. The
 * areas' levels lie on both sides of the requested one and one area has no name, so the list shows
 * which records are let through. Config values are set before start(), which comes ahead of the
 * first write_okfile in each test.
 */
#include "files/okfile.h"

#include "tests/support/area_pass_fixture.h"

namespace zeb {
namespace {

class OkFile : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        config.ref().set_text("okfile_path", "C:\\MAILER\\OKFILE.LST");
        test::fs::create_directories(drive() / "MAILER");
        // At level 100 the records with 0, 100 and -5 pass and 101 is one too high. The unnamed
        // area passes on level but is dropped for its empty name.
        add_area("Public", "FILES/PUB").set("download_security", 0);
        add_area("Members", "FILES/MEM").set("download_security", 100);
        add_area("Sysop", "FILES/SYS").set("download_security", 101);
        add_area("", "FILES/NONAME").set("download_security", 0);
        add_area("Negative", "FILES/NEG").set("download_security", -5);
        add_area("Multi", "FILES/M").set_text("area_path", "C:\\FILES\\M\\FA_6.CTL");
        area_rec(6).set("download_security", 100);
    }
    std::vector<std::string> list() { return test::read_lines(drive() / "MAILER/OKFILE.LST"); }
};

TEST_F(OkFile, LevelFromTheArgumentAndTheLineFormOfTheBbs) {
    struct row {
        int bbs_type;
        const char* suffix;
    } rows[] = {{3, "*.*"}, {5, "*.*"}, {8, "*.*"}, {9, "*.*"}, {0, ""}, {4, ""}, {12, ""}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.bbs_type);
        config.ref().set("bbs_type", r.bbs_type);
        start();
        // The first argument that holds the word wins: level 100 lists four areas, where OKFILE5
        // would leave only PUB and NEG.
        command_line line{{"SORT", "okfile100", "OKFILE5"}};
        ASSERT_TRUE(write_okfile(ctx, *log, line));
        const std::string s = r.suffix;
        // Record order, the last record included, the list file name as it stands.
        std::vector<std::string> want = {"C:\\FILES\\PUB\\" + s, "C:\\FILES\\MEM\\" + s, "C:\\FILES\\NEG\\" + s,
                                         "C:\\FILES\\M\\FA_6.CTL" + s};
        EXPECT_EQ(list(), want);
        EXPECT_EQ(line.args[1], "OKFILE100");
    }
    EXPECT_TRUE(logged("[OKFILE] Generating list of requestable directories"));
    // The last row has no suffix, so the file starts with 13 characters of path and then CR LF, 15
    // together.
    EXPECT_EQ(test::read_file(drive() / "MAILER/OKFILE.LST").substr(0, 15), "C:\\FILES\\PUB\\\r\n");
}

TEST_F(OkFile, WithoutDigitsOnlyLevelZeroAndBelowWithoutTheWordNothing) {
    start();
    // No digits give level 0, which admits 0 and -5 but not 100.
    command_line bare{{"OKFILE"}};
    ASSERT_TRUE(write_okfile(ctx, *log, bare));
    EXPECT_EQ(list(), (std::vector<std::string>{"C:\\FILES\\PUB\\", "C:\\FILES\\NEG\\"}));

    command_line none{{"SORT"}};
    EXPECT_FALSE(write_okfile(ctx, *log, none));
    EXPECT_TRUE(logged("! [OKFILE] No parameter passed on command line"));
    EXPECT_EQ(list().size(), 2u);   // the old list stays

    config.ref().set_text("okfile_path", "C:\\NOWHERE\\OKFILE.LST");
    start();
    EXPECT_FALSE(write_okfile(ctx, *log, bare));
    EXPECT_EQ(log_texts().back().rfind("! [OKFILE] Unable to create 'C:\\NOWHERE\\OKFILE.LST'", 0), 0u);
}

}  // namespace
}  // namespace zeb
