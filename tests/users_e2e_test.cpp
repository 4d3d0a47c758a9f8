// The users of the sample BBS through the zeb binary: a run with CLEAN reads
// USERS.BBS, puts capitals at the start of the locations' words and leaves
// every other byte of the file as the BBS wrote it; the user index is gone
// when the run ends, and a second run finds nothing to write.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "tests/support/zeb_test.h"
#include "users/user_file.h"

namespace zeb {
namespace {

constexpr const char* when = "2026-12-20 10:00:00";

TEST(SampleUsers, CleanWritesBackOnlyTheLocations) {
    test::temp_dir tmp;
    const test::fs::path bbs = tmp.path() / "demo-bbs";
    auto built = test::run_program({ZEBCONF_BINARY, "demo", ZEB_SOURCE_DIR "/demo", bbs.string()}, {}, tmp.str(), when);
    ASSERT_EQ(built.exit_code, 0) << built.output << built.errors;
    EXPECT_NE(built.output.find("RA/USERS.BBS: 4 records of ra2_users_bbs"), std::string::npos) << built.output;
    const test::fs::path users = bbs / "RA" / "USERS.BBS";
    const std::vector<uint8_t> before = test::read_bytes(users);
    ASSERT_EQ(before.size(), 4u * 1016);

    const std::map<std::string, std::string> env = {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs.string()}};
    auto r = test::run_zeb({"CLEAN", "TOPUSERS"}, env, bbs.string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    std::string log;
    for (const std::string& line : test::read_lines(bbs / "ZEB" / "ZEB.LOG")) log += line + "\n";
    EXPECT_NE(log.find("  Cleaning user records\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed operations: 0\n"), std::string::npos) << log;
    EXPECT_FALSE(test::fs::exists(bbs / "ZEB" / "TMPUSERS.ZEB"));

    std::vector<uint8_t> want = before;
    const char* cleaned[] = {"The Striped Bbs", "Oslo, Norway", "St. Louis-Park", "New York City"};
    for (size_t i = 0; i < 4; ++i) put_chars(want.data(), want.size(), i * 1016 + 37, cleaned[i]);
    EXPECT_EQ(test::read_bytes(users), want);

    auto stamp = test::fs::last_write_time(users);
    r = test::run_zeb({"CLEAN"}, env, bbs.string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    EXPECT_EQ(test::fs::last_write_time(users), stamp);
    EXPECT_EQ(test::read_bytes(users), want);
}

}  // namespace
}  // namespace zeb
