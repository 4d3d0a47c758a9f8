// The zeb binary end to end: exit codes, the log of a run.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

class ZebRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::fs::create_directories(zeb_dir());
        config = test::make_config("C:\\ZEB\\");
        // No BBS package: these runs have no area definitions to check.
        config.ref().set(config_f::bbs_type, bbs_type::none);
    }
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    std::map<std::string, std::string> env() const {
        return {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}};
    }
    host::process_result run(const std::vector<std::string>& args, const std::string& when = "2026-12-20 10:00:00") {
        config.write(zeb_dir());
        return test::run_zeb(args, env(), tmp.str(), when);
    }
    // The log lines without their date and time.
    std::vector<std::string> log_texts(const path& p) {
        std::vector<std::string> texts;
        for (const auto& l : test::read_lines(p)) texts.push_back(l.size() > 16 ? l.substr(16) : l);
        return texts;
    }

    test::temp_dir tmp;
    test::test_host host;
    test::config_fixture config;
};

TEST_F(ZebRun, MissingConfigurationExitsTwo) {
    auto r = test::run_zeb({}, env(), tmp.str());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "Unable to open configuration\n");
    // A "?" in a later argument is no help request.
    auto later = test::run_zeb({"SORT", "?"}, {{"ZEB", (tmp.path() / "missing").string()}}, tmp.str());
    EXPECT_EQ(later.exit_code, 2);
    EXPECT_EQ(later.output, "Unable to open configuration\n");
}

TEST_F(ZebRun, ConfigurationFailuresSayWhyAndLeaveNoStrayLog) {
    // ZEB names drive C:, which this run does not map.
    auto r = test::run_zeb({}, {{"ZEB", "C:\\ZEB"}}, tmp.str());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "Unable to open configuration\n");
    EXPECT_NE(r.errors.find("ZEB_DRIVE_C"), std::string::npos) << r.errors;
    EXPECT_FALSE(test::fs::exists(tmp.path() / ".L$G"));

    // A run that holds the configuration keeps a second run out.
    config.write(zeb_dir());
    host::file held = host::file::open(host, (zeb_dir() / "CONFIG.ZEB").string(), host::open_mode::update,
                                       host::share_mode::deny_write);
    ASSERT_TRUE(held);
    test::write_file(zeb_dir() / "ZEB.L$G", "another run's line\r\n");
    r = test::run_zeb({}, env(), tmp.str());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.errors.find("sharing violation"), std::string::npos) << r.errors;
    // The run under way keeps its working log.
    EXPECT_EQ(test::read_file(zeb_dir() / "ZEB.L$G"), "another run's line\r\n");
    held.close();

    // An area file that another program holds is a failure, not no areas.
    test::fs::remove(zeb_dir() / "ZEB.L$G");
    test::write_bytes(zeb_dir() / "FILEAREA.ZEB", std::vector<uint8_t>(197, 0));
    host::file area_held = host::file::open(host, (zeb_dir() / "FILEAREA.ZEB").string(), host::open_mode::update,
                                            host::share_mode::exclusive);
    ASSERT_TRUE(area_held);
    r = test::run_zeb({"SORT"}, env(), tmp.str(), "2026-12-20 10:00:00");
    EXPECT_EQ(r.exit_code, 0);
    auto texts = log_texts(zeb_dir() / "ZEB.LOG");
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "! Unable to open 'C:\\ZEB\\FILEAREA.ZEB' - (sharing violation: the file is in use by another program)"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "---- Elapsed time: 00:00:00; Failed operations: 1"), texts.end());
}

TEST_F(ZebRun, OlderVersionExitsTwoWithoutLog) {
    config.bytes[0] = 7;
    auto r = run({});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("! 'C:\\ZEB\\CONFIG.ZEB' is for an older version.  Aborting."), std::string::npos);
    EXPECT_FALSE(test::fs::exists(zeb_dir() / "ZEB.LOG"));
    EXPECT_FALSE(test::fs::exists(zeb_dir() / "ZEB.L$G"));
}

TEST_F(ZebRun, RunWritesHeaderAndSummaryToTheRealLog) {
    config.ref().set(config_f::date_format, date_order::dmy);
    auto r = run({"sort[2,5-7]", "ADOPT"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    auto lines = test::read_lines(zeb_dir() / "ZEB.LOG");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "20-12-26 10:00  ---- ZEB 3.01 (Windows Version) : Oct 26 1996");
    EXPECT_EQ(lines[1], "20-12-26 10:00  BBS Software  : ");
    EXPECT_EQ(lines[2], "20-12-26 10:00  Command line  : 'sort[2,5-7] ADOPT'");
    EXPECT_EQ(lines[3], "20-12-26 10:00  Beginning file area operations");
    EXPECT_EQ(lines[4], "20-12-26 10:00  ---- Elapsed time: 00:00:00; Failed operations: 0");
    EXPECT_EQ(lines[5], "");
    EXPECT_FALSE(test::fs::exists(zeb_dir() / "ZEB.L$G"));
    EXPECT_FALSE(test::fs::exists(zeb_dir() / "ERRORS.ZEB"));
    // The record files the run needs are made when missing.
    EXPECT_TRUE(test::fs::exists(zeb_dir() / "FILEAREA.ZEB"));
    EXPECT_TRUE(test::fs::exists(zeb_dir() / "LISTS.ZEB"));

    // A second run appends, and an empty command line ends in two apostrophes.
    config.ref().set(config_f::date_format, date_order::ymd);
    run({}, "2027-01-03 23:59:00");
    lines = test::read_lines(zeb_dir() / "ZEB.LOG");
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[8], "27-01-03 23:59  Command line  : ''");
}

// A cron job with a typo says so every night instead of doing nothing.
TEST_F(ZebRun, WordsThatSelectNothingAreFailures) {
    run({"SROT", "SORT[abc]", "sort[3-2]", "SORT[3", "SORT[]"});
    auto texts = log_texts(zeb_dir() / "ZEB.LOG");
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[3], "? Unknown option 'SROT': it holds no option word and selects nothing");
    EXPECT_EQ(texts[4], "? Unreadable area list in 'SORT[abc]': the character 'A' is no part of an area list");
    EXPECT_EQ(texts[5], "? Unreadable area list in 'sort[3-2]': the range 3-2 ends below its start");
    EXPECT_EQ(texts[6], "Beginning file area operations");
    EXPECT_EQ(texts[7], "---- Elapsed time: 00:00:00; Failed operations: 3");
}

// Values another editor let through: the nearest in range is used, with a
// "?" line each; description_column below 1 is raised without a word.
TEST_F(ZebRun, ValuesOutsideTheirRangeAreUsedAsTheNearestInRange) {
    config.ref().set(config_f::date_format.number, 9);
    config.ref().set(config_f::dl_counter_digits, 300);
    config.ref().set(config_f::dl_counter_close, 0);
    config.ref().set(config_f::description_column, 0);
    run({});
    auto lines = test::read_lines(zeb_dir() / "ZEB.LOG");
    ASSERT_EQ(lines.size(), 9u);
    // Order 5 is year-day-month.
    EXPECT_EQ(lines[0], "26-20-12 10:00  ---- ZEB 3.01 (Windows Version) : Oct 26 1996");
    EXPECT_EQ(lines[3], "26-20-12 10:00  ? CONFIG.ZEB: date_format 9 is not in -1..5; 5 is used");
    EXPECT_EQ(lines[4], "26-20-12 10:00  ? CONFIG.ZEB: dl_counter_digits 300 is not in 0..5; 5 is used");
    EXPECT_EQ(lines[5], "26-20-12 10:00  ? CONFIG.ZEB: dl_counter_close is empty; ']' is used");
    EXPECT_EQ(lines[7], "26-20-12 10:00  ---- Elapsed time: 00:00:00; Failed operations: 3");
    // The configuration on the disk is the sysop's to mend.
    auto bytes = test::read_bytes(zeb_dir() / "CONFIG.ZEB");
    EXPECT_EQ(record_ref(config_schema(), bytes.data(), bytes.size()).get(config_f::dl_counter_digits), 300);
}

TEST_F(ZebRun, LogLevelAndSemaphoresEndToEnd) {
    test::write_file(zeb_dir() / "SEMAPHOR.CTL", "C:\\ZEBBUSY.FLG\r\n");
    config.ref().set(config_f::log_level, 1);
    run({"SORT[]"});
    auto texts = log_texts(zeb_dir() / "ZEB.LOG");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[STARTUP] Creating semaphore 'C:\\ZEBBUSY.FLG'"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[SHUTDOWN] Removing semaphore 'C:\\ZEBBUSY.FLG'"), texts.end());
    EXPECT_FALSE(test::fs::exists(drive() / "ZEBBUSY.FLG"));

    test::fs::remove(zeb_dir() / "ZEB.LOG");
    config.ref().set(config_f::log_level, uint16_t(-1));
    run({});
    texts = log_texts(zeb_dir() / "ZEB.LOG");
    ASSERT_EQ(texts.size(), 6u);   // header (3), beginning, summary, empty line
    EXPECT_EQ(texts[3], "Beginning file area operations");
}

TEST_F(ZebRun, UnreachableRealLogIsKeptAndFailuresReachStderr) {
    config.ref().set_text(config_f::activity_log_path, "Q:\\ZEB.LOG");
    auto r = run({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.errors.find("ZEB_DRIVE_Q"), std::string::npos) << r.errors;
    EXPECT_TRUE(test::fs::exists(zeb_dir() / "ZEB.L$G"));

    config.ref().set_text(config_f::system_path, "Q:\\ZEB\\");
    r = run({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.errors.find("cannot open the working log 'Q:\\ZEB\\ZEB.L$G'"), std::string::npos) << r.errors;
}

TEST_F(ZebRun, StrayDescriptionFilesInTheStartDirectoryAreRemoved) {
    test::write_file(tmp.path() / "FILE_ID.DIZ", "x");
    test::write_file(tmp.path() / "DESC.SDI", "y");
    test::fs::permissions(tmp.path() / "FILE_ID.DIZ", test::fs::perms::owner_read);
    run({});
    EXPECT_FALSE(test::fs::exists(tmp.path() / "FILE_ID.DIZ"));
    EXPECT_FALSE(test::fs::exists(tmp.path() / "DESC.SDI"));
}

}  // namespace
}  // namespace zeb
