// zeb --dry-run on the sample BBS: the night's whole run on the real data,
// nothing on the disk changed, and a report that says what a real run then
// does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

constexpr const char* when = "2026-12-20 10:00:00";

class DryRunOfTheSampleBbs : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = test::run_program({ZEBCONF_BINARY, "demo", ZEB_SOURCE_DIR "/demo", bbs().string()}, {}, tmp.str(), when);
        ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
        test::fs::create_directories(scratch());
    }
    path bbs() const { return tmp.path() / "demo-bbs"; }
    path scratch() const { return tmp.path() / "tmp"; }
    host::process_result zeb(std::vector<std::string> args) {
        return test::run_zeb(args, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}, {"TMPDIR", scratch().string()}},
                             bbs().string(), when);
    }
    const std::vector<std::string> night = {"ADOPT", "ORPHAN", "SORT", "OLD", "BACKUP", "PACK", "OKFILE100"};
    test::temp_dir tmp;
};

TEST_F(DryRunOfTheSampleBbs, ChangesNothingAndTellsWhatTheRunWouldDo) {
    const auto before = test::tree_state(bbs());
    std::vector<std::string> args = night;
    args.insert(args.begin(), "--dry-run");
    auto dry = zeb(args);
    ASSERT_EQ(dry.exit_code, 0) << dry.output << dry.errors;
    // Not a byte, mode or stamp moved, nothing was made, and the overlay is gone.
    EXPECT_EQ(test::tree_state(bbs()), before);
    EXPECT_TRUE(test::fs::is_empty(scratch()));

    const std::string& out = dry.output;
    for (const char* expected : {
             "Dry run: nothing was written. What the run would have changed:\n",
             // The listing as a unified diff under its DOS name: the orphan
             // goes, the adopted file comes.
             "--- C:\\FILES\\UPLOADS\\FILES.BBS\n+++ C:\\FILES\\UPLOADS\\FILES.BBS\n",
             "\n-GONE.ZIP     [07] An upload whose file is no longer on the disk\n",
             "\n+JOKES.TXT    [00] No description available\n",
             "\nRemoved C:\\FILES\\UPLOADS\\HELLO.COM (24 bytes)\n",
             "\nNew C:\\FILES\\ARCHIVE\\HELLO.COM: binary, 24 bytes\n",
             // A record file by its fields.
             "\nC:\\ZEB\\LOGS.ZEB: 3045 -> 3045 bytes\n  record 1 first_line_crc: 0 -> ",
             // The log gets the run's lines.
             "+++ C:\\ZEB\\ZEB.LOG\n",
             "[ORPHAN] Removing 'GONE.ZIP'\n",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n----\n" << out;

    // The real run then does what was told: the listing the dry run showed.
    auto real = zeb(night);
    ASSERT_EQ(real.exit_code, 0) << real.output << real.errors;
    std::string uploads = test::read_file(bbs() / "FILES" / "UPLOADS" / "FILES.BBS");
    EXPECT_EQ(uploads.find("GONE.ZIP"), std::string::npos);
    EXPECT_NE(uploads.find("JOKES.TXT    [00] No description available"), std::string::npos);
    EXPECT_TRUE(test::fs::exists(bbs() / "FILES" / "ARCHIVE" / "HELLO.COM"));

    // A second night finds the listings in order: a dry run of it names no
    // listing.
    const auto after = test::tree_state(bbs());
    auto again = zeb(args);
    ASSERT_EQ(again.exit_code, 0) << again.output << again.errors;
    EXPECT_EQ(test::tree_state(bbs()), after);
    EXPECT_EQ(again.output.find("FILES.BBS"), std::string::npos) << again.output;
}

}  // namespace
}  // namespace zeb
