#include "core/activity_log.h"

#include "tests/support/config_dir.h"

namespace zeb {
namespace {

class ActivityLog : public test::config_dir_test {
protected:
    std::vector<std::string> working() { return test::read_lines(zeb_dir() / "ZEB.L$G"); }
};

TEST_F(ActivityLog, LineFormatDateOrderAndLineBreaks) {
    config.ref().set(config_f::date_format, date_order::dmy);
    load();
    activity_log log(ctx);
    log.write("Beginning file area operations", -1);
    log.write("two\nwords\r", 0);
    log.write("", -1);
    log.printf(0, "[STARTUP] Processing '%s'", "X");
    EXPECT_EQ(working(), (std::vector<std::string>{"26-10-96 14:05  Beginning file area operations",
                                                   "26-10-96 14:05  twowords",
                                                   "26-10-96 14:05  [STARTUP] Processing 'X'"}));
}

TEST_F(ActivityLog, LevelsDecideWhatIsWritten) {
    struct row {
        int log_level;
        std::vector<std::string> expected;
    };
    const row rows[] = {{-1, {"A"}}, {0, {"A", "B"}}, {1, {"A", "B", "C"}}};
    for (const row& r : rows) {
        config.ref().set(config_f::log_level, uint16_t(int16_t(r.log_level)));
        load();
        fs::remove(zeb_dir() / "ZEB.L$G");
        activity_log log(ctx);
        log.write("A", -1);
        log.write("B", 0);
        log.write("C", 1);
        log.close_files();
        std::vector<std::string> texts;
        for (const auto& l : working())
            if (!l.empty()) texts.push_back(l.substr(16));
        EXPECT_EQ(texts, r.expected) << "log_level " << r.log_level;
    }
}

TEST_F(ActivityLog, FailureLinesAreCountedAndCopied) {
    load();
    activity_log log(ctx);
    log.write("? [GET_DIZ] doubtful", 0);
    log.write("[STARTUP] progress", 0);
    log.write("! failed", -1);
    log.write("! not written at this level", 1);
    EXPECT_EQ(log.failed_operations, 2);
    EXPECT_EQ(test::read_lines(zeb_dir() / "ERRORS.ZEB"),
              (std::vector<std::string>{"10-26-96 14:05  ? [GET_DIZ] doubtful", "10-26-96 14:05  ! failed"}));
}

TEST_F(ActivityLog, FinishRunAppendsToTheRealLogAndCleansUp) {
    load();
    test::write_file(zeb_dir() / "ZEB.LOG", "old line\r\n");
    test::write_file(zeb_dir() / "TMPUSERS.ZEB", "x");
    activity_log log(ctx);
    log.write("! one", -1);
    log.write(std::string(300, 'x'), 0);   // longer than one read piece
    finish_run(log);
    EXPECT_EQ(test::read_file(zeb_dir() / "ZEB.LOG"),
              "old line\r\n10-26-96 14:05  ! one\r\n10-26-96 14:05  " + std::string(300, 'x') + "\r\n\r\n");
    EXPECT_FALSE(fs::exists(zeb_dir() / "ZEB.L$G"));
    EXPECT_FALSE(fs::exists(zeb_dir() / "ERRORS.ZEB"));
    EXPECT_FALSE(fs::exists(zeb_dir() / "TMPUSERS.ZEB"));
}

// A file of the run's own that does not go is a failure: during the run a
// line of the log, at its end (the log closed) a line on standard error; a
// working log that stays is emptied, so that the next run does not append
// its lines to the real log a second time.
TEST_F(ActivityLog, FailedRemovalsOfTheRunsFilesAreTold) {
    load();
    {
        test::write_file(drive() / "TEMP.$$$", "x");
        activity_log log(ctx);
        host::plan_fault(host, 1, host::kind_bit(host::call_kind::remove));
        EXPECT_FALSE(remove_run_file(log, "C:\\TEMP.$$$", "[ALLNEW] "));
        host::clear_faults(host);
        EXPECT_TRUE(remove_run_file(log, "C:\\NONE.$$$"));   // not there: nothing to remove
        EXPECT_EQ(working().size(), 1u);
        EXPECT_EQ(working().at(0).substr(16).rfind("! [ALLNEW] Unable to delete 'C:\\TEMP.$$$' - (", 0), 0u)
            << working().at(0);
        log.close_files();
        fs::remove(zeb_dir() / "ZEB.L$G");
        fs::remove(zeb_dir() / "ERRORS.ZEB");
    }
    // The run's end removes the working log, ERRORS.ZEB and TMPUSERS.ZEB in
    // that order.
    const char* told[] = {nullptr, "the error report", "the user index"};
    for (int n = 1; n <= 3; ++n) {
        test::write_file(zeb_dir() / "TMPUSERS.ZEB", "x");
        test::write_file(zeb_dir() / "ZEB.LOG", "");
        activity_log log(ctx);
        log.write("! run " + std::to_string(n), -1);
        host::plan_fault(host, n, host::kind_bit(host::call_kind::remove));
        testing::internal::CaptureStderr();
        finish_run(log);
        const std::string err = testing::internal::GetCapturedStderr();
        host::clear_faults(host);
        if (told[n - 1]) {
            EXPECT_NE(err.find(std::string("zeb: cannot delete ") + told[n - 1]), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(test::read_file(zeb_dir() / "ZEB.LOG").size(), 16u + 7 + 2 + 2) << n;
        if (n == 1) {
            EXPECT_EQ(test::read_file(zeb_dir() / "ZEB.L$G"), "");
        }
        fs::remove(zeb_dir() / "ZEB.L$G");
        fs::remove(zeb_dir() / "ERRORS.ZEB");
        fs::remove(zeb_dir() / "TMPUSERS.ZEB");
    }
}

TEST_F(ActivityLog, UnopenableRealLogKeepsTheWorkingLogForTheNextRun) {
    config.ref().set_text(config_f::activity_log_path, "Q:\\LOGS\\ZEB.LOG");   // drive Q: is not mapped
    load();
    {
        activity_log log(ctx);
        log.write("first run", 0);
        testing::internal::CaptureStderr();
        finish_run(log);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ZEB_DRIVE_Q"), std::string::npos) << err;
        EXPECT_NE(err.find("ZEB.L$G"), std::string::npos) << err;
    }
    ASSERT_TRUE(fs::exists(zeb_dir() / "ZEB.L$G"));
    // The next run with a reachable log takes both runs' lines.
    config.ref().set_text(config_f::activity_log_path, "C:\\ZEB\\ZEB.LOG");
    load();
    activity_log log(ctx);
    log.write("second run", 0);
    finish_run(log);
    auto lines = test::read_lines(zeb_dir() / "ZEB.LOG");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(16), "first run");
    EXPECT_EQ(lines[1].substr(16), "second run");
}

TEST_F(ActivityLog, UnopenableWorkingLogIsReportedOnce) {
    config.ref().set_text(config_f::system_path, "Q:\\ZEB\\");
    load();
    activity_log log(ctx);
    testing::internal::CaptureStderr();
    log.write("! lost", -1);
    log.write("! lost again", -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Q:\\ZEB\\ZEB.L$G"), std::string::npos) << err;
    EXPECT_NE(err.find("ZEB_DRIVE_Q"), std::string::npos) << err;
    EXPECT_EQ(err.find("working log", err.find("working log") + 1), std::string::npos) << "reported twice: " << err;
    // The failures count all the same: a summary written later must not
    // say that all went well.
    EXPECT_EQ(log.failed_operations, 2);
}

// The disk fills up at every write of a run in turn: the run says so on
// standard error with the reason, once for each log, and the real log is
// either the old one with the whole run appended or the old one untouched,
// with the working log kept for the next run, which appends it once.
TEST_F(ActivityLog, FullDiskIsReportedOnceAndTheNextRunAppendsTheLogOnce) {
    load();
    auto run = [&](const std::string& text) {
        activity_log log(ctx);
        log.write(text + " begins", 0);
        log.write("! " + text + " failed", -1);
        log.write(text + " ends", 0);
        finish_run(log);
    };
    auto count = [](const std::string& hay, const std::string& needle) {
        size_t n = 0;
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
        return n;
    };
    const std::string old_log = "old line\r\n";
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        test::write_file(zeb_dir() / "ZEB.LOG", old_log);
        fs::remove(zeb_dir() / "ZEB.L$G");
        host::plan_fault(host, n, host::kind_bit(host::call_kind::write), EIO, true);
        testing::internal::CaptureStderr();
        run("first run");
        std::string err = testing::internal::GetCapturedStderr();
        bool full = host.sys.faults.failed > 0;
        host::clear_faults(host);
        std::string real = test::read_file(zeb_dir() / "ZEB.LOG");
        if (!full) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(count(real, "first run begins"), 1u);
            EXPECT_GT(n, 3);
            break;
        }
        EXPECT_NE(err.find("(No space left on device)"), std::string::npos) << err;
        EXPECT_LE(count(err, "working log"), 1u) << err;
        EXPECT_LE(count(err, "activity log"), 1u) << err;
        bool kept = fs::exists(zeb_dir() / "ZEB.L$G");
        if (kept) {
            EXPECT_EQ(real, old_log);   // nothing of the run half appended
            EXPECT_NE(err.find("the run's log stays in 'C:\\ZEB\\ZEB.L$G'"), std::string::npos) << err;
        } else {
            EXPECT_EQ(real.substr(0, old_log.size()), old_log);
        }
        // The next run, with room again, appends what was kept and its own.
        run("second run");
        real = test::read_file(zeb_dir() / "ZEB.LOG");
        EXPECT_EQ(real.substr(0, old_log.size()), old_log);
        EXPECT_LE(count(real, "first run begins"), 1u) << real;
        EXPECT_EQ(count(real, "second run begins"), 1u) << real;
        EXPECT_EQ(count(real, "second run ends"), 1u) << real;
        EXPECT_FALSE(fs::exists(zeb_dir() / "ZEB.L$G"));
    }
}

}  // namespace
}  // namespace zeb
