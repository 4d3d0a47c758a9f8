// The zeb binary end to end: exit codes, the log of a run.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/terminal.h"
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

// The first words a new sysop reads: where the configuration was looked
// for on this machine, and the way out.
TEST_F(ZebRun, MissingConfigurationExitsTwoAndSaysWhereAndHow) {
    const std::string way_out = "  set ZEB to the configuration directory, or make one with zebconf init\n";
    auto r = test::run_zeb({}, env(), tmp.str());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "Unable to open configuration\n  tried " + zeb_dir().string() + "/\n" + way_out);
    // A "?" in a later argument is no help request; a host path in ZEB is
    // joined with "/".
    auto later = test::run_zeb({"SORT", "?"}, {{"ZEB", (tmp.path() / "missing").string()}}, tmp.str());
    EXPECT_EQ(later.exit_code, 2);
    EXPECT_EQ(later.output, "Unable to open configuration\n  tried " + (tmp.path() / "missing").string() + "/\n" + way_out);
    EXPECT_NE(later.errors.find("cannot open '" + (tmp.path() / "missing").string() + "/CONFIG.ZEB'"), std::string::npos)
        << later.errors;
    // Without ZEB, the directory it was started in.
    auto unset = test::run_zeb({}, {}, tmp.str());
    EXPECT_EQ(unset.output, "Unable to open configuration\n  tried " + tmp.str() + "/ (ZEB is not set)\n" + way_out);
    // A drive variable that names no directory is named.
    auto missing = test::run_zeb({}, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", (tmp.path() / "nodrive").string()}}, tmp.str());
    EXPECT_NE(missing.output.find("  ZEB_DRIVE_C names " + (tmp.path() / "nodrive").string() + ", which is no directory\n"),
              std::string::npos)
        << missing.output;
}

TEST_F(ZebRun, ConfigurationFailuresSayWhyAndLeaveNoStrayLog) {
    // ZEB names drive C:, which this run does not map.
    auto r = test::run_zeb({}, {{"ZEB", "C:\\ZEB"}}, tmp.str());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output.rfind("Unable to open configuration\n", 0), 0u) << r.output;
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
    EXPECT_NE(r.errors.find("zeb: another zeb run is under way (it holds 'C:\\ZEB\\CONFIG.ZEB')"), std::string::npos)
        << r.errors;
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
    config.ref().set(config_f::description_column, 0);
    run({});
    auto lines = test::read_lines(zeb_dir() / "ZEB.LOG");
    ASSERT_EQ(lines.size(), 9u);
    // Order 5 is year-day-month.
    EXPECT_EQ(lines[0], "26-20-12 10:00  ---- ZEB 3.01 (Windows Version) : Oct 26 1996");
    EXPECT_EQ(lines[3], "26-20-12 10:00  ? CONFIG.ZEB: date_format 9 is not in -1..5; 5 is used");
    EXPECT_EQ(lines[4], "26-20-12 10:00  ? CONFIG.ZEB: dl_counter_digits 300 is not in 0..5; 5 is used");
    EXPECT_EQ(lines[7], "26-20-12 10:00  ---- Elapsed time: 00:00:00; Failed operations: 2");
    // The configuration on the disk is the sysop's to mend.
    auto bytes = test::read_bytes(zeb_dir() / "CONFIG.ZEB");
    EXPECT_EQ(record_ref(config_schema(), bytes.data(), bytes.size()).get(config_f::dl_counter_digits), 300);
}

// The same for the record files, as the run reads them: a word with names
// that holds none of them is told once a run with a "?" line and kept (the
// area pass does with it what it does with an unknown one); of a storage
// type only the listing's open tells, when it opens one.
TEST_F(ZebRun, RecordValuesOutsideTheirNamesAreToldOnce) {
    config.ref().set(config_f::bbs_type.number, 20);
    std::vector<std::vector<uint8_t>> areas(3, test::default_record(layouts::filearea_layout));
    for (auto& a : areas) {
        record_ref r(layouts::filearea_layout, a.data(), a.size());
        r.set(filearea_f::storage_type, storage_type::filesbbs);
        r.set_text(filearea_f::area_path, "C:\\FILES\\");
        r.set_text(filearea_f::listing_path, "C:\\FILES\\FILES.BBS");
    }
    record_ref(layouts::filearea_layout, areas[0].data(), areas[0].size()).set(filearea_f::sort_order.number, 9);
    record_ref(layouts::filearea_layout, areas[1].data(), areas[1].size()).set(filearea_f::listing_columns.number, 2);
    record_ref(layouts::filearea_layout, areas[2].data(), areas[2].size()).set(filearea_f::storage_type.number, 7);
    test::write_records(zeb_dir(), layouts::filearea_layout, areas);
    test::fs::create_directories(drive() / "FILES");
    test::write_file(drive() / "FILES" / "FILES.BBS", "");
    run({"SORT"});
    std::vector<std::string> told;
    for (const std::string& t : log_texts(zeb_dir() / "ZEB.LOG"))
        if (t.rfind("? CONFIG.ZEB", 0) == 0 || t.rfind("? FILEAREA.ZEB", 0) == 0 || t.rfind("? Unknown", 0) == 0)
            told.push_back(t);
    const std::vector<std::string> expected{
        "? CONFIG.ZEB: bbs_type 20 is not one of RA_202 (0), SBBS_117 (1), QBBS_276 (2), RA_250 (3), RA_111 (4), "
        "QBBS_281_HUDSON (5), QBBS_281_GOLDBASE (6), NONE (7), CONCORD (8), PROBOARD (9), LORA (10), MAX_202 (11), "
        "MAX_301 (12); it is left as it is",
        "? FILEAREA.ZEB record 1: sort_order 9 is not one of NAME (0), NAME_DESC (1), NEWEST (2), OLDEST_NAME (3), "
        "NEWEST_NAME_DESC (4), OLDEST (5); it is left as it is",
        "? FILEAREA.ZEB record 2: listing_columns 2 is not one of SIZE_DATE (0), SIZE (1), DATE_SIZE (3), DATE (4); "
        "it is left as it is",
    };
    EXPECT_EQ(told, expected) << test::read_file(zeb_dir() / "ZEB.LOG");
    // Kept on the disk as the sysop's to mend.
    EXPECT_EQ(test::read_records(zeb_dir(), layouts::filearea_layout), areas);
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
    ASSERT_EQ(texts.size(), 7u);   // header (3), beginning, dated archives, summary, empty line
    EXPECT_EQ(texts[3], "Beginning file area operations");
    EXPECT_EQ(texts[4], "[ARCHIVES] Processing dated archive records");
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

// SIGTERM (a shutdown) and SIGINT (Ctrl-C) to the real program while it
// is held at a semaphore that is a FIFO: it ends at the next safe point,
// logs why, removes its semaphore and working log, and exits 128 + signal.
TEST_F(ZebRun, StopSignalsEndTheRunWithItsSummaryAndCleanup) {
    test::write_file(zeb_dir() / "SEMAPHOR.CTL", "C:\\BUSY.FLG\r\n");
    config.write(zeb_dir());
    for (auto [name, number] : {std::pair{"TERM", 15}, std::pair{"INT", 2}}) {
        SCOPED_TRACE(name);
        test::fs::remove(zeb_dir() / "ZEB.LOG");
        // Job control (bash has it without a terminal), so that the
        // background program does not start with SIGINT ignored.
        std::string script = "set -m; mkfifo '" + (drive() / "BUSY.FLG").string() + "' || exit 99; '" +
                             std::string(ZEB_BINARY) + "' SORT & pid=$!; sleep 1; kill -" + name + " $pid; cat '" +
                             (drive() / "BUSY.FLG").string() + "' >/dev/null; wait $pid; echo \"exit $?\"";
        auto r = test::run_program({"bash", "-c", script}, env(), tmp.str(), "2026-12-20 10:00:00");
        EXPECT_EQ(r.output, "exit " + std::to_string(128 + number) + "\n") << r.errors;
        auto texts = log_texts(zeb_dir() / "ZEB.LOG");
        ASSERT_EQ(texts.size(), 8u);
        EXPECT_EQ(texts[3], "[STARTUP] Processing 'C:\\ZEB\\SEMAPHOR.CTL'");
        EXPECT_EQ(texts[4], "! Run interrupted by signal " + std::to_string(number));
        EXPECT_EQ(texts[5], "[SHUTDOWN] Processing 'C:\\ZEB\\SEMAPHOR.CTL'");
        EXPECT_EQ(texts[6], "---- Elapsed time: 00:00:00; Failed operations: 1");
        EXPECT_FALSE(test::fs::exists(drive() / "BUSY.FLG"));
        EXPECT_FALSE(test::fs::exists(zeb_dir() / "ZEB.L$G"));
    }
}

// By hand on a terminal: once the status screen is gone, the sysop keeps
// the summary line and where the activity log is on this machine.
TEST_F(ZebRun, ARunOnATerminalEndsWithItsSummaryAndTheLogsHostPath) {
    config.write(zeb_dir());
    auto r = test::run_on_terminal({"/usr/bin/env", "ZEB=C:\\ZEB", "ZEB_DRIVE_C=" + drive().string(), ZEB_BINARY, "SROT"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    std::string tail = "; Failed operations: 1\r\nActivity log: " + (zeb_dir() / "ZEB.LOG").string() + "\r\n";
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << r.output.substr(r.output.size() - 200);
    // Left after the alternate screen: on the normal screen.
    size_t left = r.output.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(r.output.find("---- Elapsed time: ", left), std::string::npos);
}

}  // namespace
}  // namespace zeb
