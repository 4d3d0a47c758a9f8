// The run order with recording steps in place of the subsystems.
#include "driver/run.h"

#include <algorithm>
#include <csignal>
#include <functional>

#include "platform/stop_signal.h"
#include "tests/support/config_dir.h"

namespace zeb {
namespace {

// Fixture for whole passes of run_zeb with a steps table that only records. Each step appends a
// word to calls, so a test compares the order of the run as one list of strings, while the area
// step also copies what the driver had put in the context and on the screen by then.
class RunOrder : public test::config_dir_test {
protected:
    // Steps that record their calls; the area check answers `changed`.
    run_steps recording(bool changed) {
        run_steps s;
        s.read_logs = [this](run_services&) { calls.push_back("logs"); };
        s.process_users = [this](run_services&) { calls.push_back("users"); };
        // The file check answers as the test asks and the message check always says no, so a
        // missing "msg_changed?" in calls shows that the first yes ended the question.
        s.file_areas_changed = [this, changed](run_services&) {
            calls.push_back("file_changed?");
            return changed;
        };
        s.msg_areas_changed = [this](run_services&) {
            calls.push_back("msg_changed?");
            return false;
        };
        s.import_file_areas = [this](run_services&) { calls.push_back("import_files"); return true; };
        s.import_msg_areas = [this](run_services&) { calls.push_back("import_msgs"); return true; };
        s.write_okfile = [this](run_services&) { calls.push_back("okfile"); };
        s.lists = [this](run_services&, int mode) { calls.push_back("lists" + std::to_string(mode)); };
        s.file_area_pass = [this](run_services& run, int area, const record& rec) {
            // Number and record name go into one entry, such as "area2:Two", so a record handed
            // over with the wrong area number shows up in the comparison.
            calls.push_back("area" + std::to_string(area) + ":" + rec.text(filearea_f::area_name));
            // These values are copied during the pass because the context belongs to the run and
            // is out of the test's reach once run_zeb returns. After several areas they hold what
            // the last one saw.
            continuation = run.ctx.text(config_f::continuation_chars);
            column = run.ctx.number(config_f::description_column);
            area_text = screen.row_text(12).substr(28, 20);
            // Stands in for a pass that used up the download counters. The test with XUPDINFO.ZEB
            // expects the file to be gone after a run in which this flag was set.
            if (area == 2) run.ctx.download_stats_consumed = true;
            // Called after the area is recorded, so a test can disturb the run in the middle of an
            // area and still find that area in calls.
            if (during_pass) during_pass(area);
        };
        s.bulletins = [this](run_services&) { calls.push_back("bulletins"); };
        s.maintenance = [this](run_services&) { calls.push_back("maint"); };
        s.dated_archives = [this](run_services&) { calls.push_back("archives"); };
        s.random_switch = [this](run_services&) { calls.push_back("switch"); };
        return s;
    }
    // Writes the configuration and FILEAREA.ZEB afresh before running, so settings changed through
    // config.ref() between two calls take effect and a file cut short by an earlier run is whole
    // again. It does not clear calls; a test that runs twice does that itself.
    int run(std::vector<std::string> args, bool changed = false) {
        config.write(zeb_dir());
        std::vector<std::vector<uint8_t>> areas;
        for (int n = 1; n <= area_count; ++n) {
            auto r = test::default_record(*record_schema_for(FILEAREA_FILE));
            std::string name = n == 1 ? "One" : n == 2 ? "Two" : "Area " + std::to_string(n);
            record_ref(*record_schema_for(FILEAREA_FILE), r.data(), r.size()).set_text(filearea_f::area_name, name);
            areas.push_back(r);
        }
        test::write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), areas);
        command_line line{std::move(args)};
        return run_zeb(host, line, recording(changed), screen);
    }
    std::vector<std::string> log_texts() {
        std::vector<std::string> texts;
        // Drops the first 16 characters of each log line, the part before the message. A non-empty
        // line shorter than that would make substr throw and fail the test.
        for (const auto& l : test::read_lines(zeb_dir() / "ZEB.LOG"))
            if (!l.empty()) texts.push_back(l.substr(16));
        return texts;
    }

    host::console screen{false};
    std::vector<std::string> calls;
    std::string continuation, area_text;
    int64_t column = -1;
    // Empty unless a test sets it; receives the number of the area being passed.
    std::function<void(int area)> during_pass;
    int area_count = 2;
};

// With no words the settings decide. No "okfile" and no imports appear, because nothing asked for
// the first and neither definition changed.
TEST_F(RunOrder, EmptyCommandLineRunsEverythingTheConfigurationEnables) {
    config.ref().set(config_f::switch_enabled, 1);
    config.ref().set(config_f::semicolon_continuation, 1);
    config.ref().set(config_f::description_column, 0);
    test::write_file(zeb_dir() / "XUPDINFO.ZEB", "x");
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"logs", "users", "file_changed?", "msg_changed?", "lists0",
                                               "area1:One", "area2:Two", "lists2", "bulletins", "maint",
                                               "archives", "switch"}));
    // The semicolon setting has added ";" to the continuation characters, and the configured
    // column 0 has reached the pass as 1.
    EXPECT_EQ(continuation, "+-!|;");
    EXPECT_EQ(column, 1);
    EXPECT_EQ(area_text, "Beginning operations");
    EXPECT_FALSE(fs::exists(zeb_dir() / "XUPDINFO.ZEB"));   // the counters consumed it
}

TEST_F(RunOrder, WordsSelectTheirSteps) {
    // The words replace the configured selection: "okfile" comes in before the areas, while the
    // lists and the archives drop out. Bulletins and maintenance still run.
    EXPECT_EQ(run({"OKFILE100", "SORT"}), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"logs", "users", "file_changed?", "msg_changed?", "okfile",
                                               "area1:One", "area2:Two", "bulletins", "maint"}));
    calls.clear();
    config.ref().set(config_f::switch_enabled, 1);   // the setting counts only without arguments
    run({"SWITCH", "LISTS"});
    EXPECT_EQ(calls.back(), "switch");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "lists0"), calls.end());
    calls.clear();
    // switch_enabled is still 1 from the run before, yet an argument is present, so the switch
    // step must stay out.
    run({"SORT[]"});
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "switch"), calls.end());
}

TEST_F(RunOrder, AnAreaRecordThatCannotBeReadIsSkippedNotPassedWithAnotherAreasSettings) {
    // Another program cuts FILEAREA.ZEB to 30 and a half records while the
    // first area is worked on (far enough that no read buffer still holds
    // the records cut away).
    area_count = 40;
    during_pass = [this](int area) {
        // Records are 197 bytes, so 197 * 30 + 100 = 6010 bytes leave records 1 to 30 whole and
        // 100 bytes of record 31.
        if (area == 1) fs::resize_file(zeb_dir() / "FILEAREA.ZEB", 197 * 30 + 100);
    };
    EXPECT_EQ(run({"SORT"}), 0);
    std::vector<std::string> passed;
    for (const std::string& c : calls)
        if (c.rfind("area", 0) == 0) passed.push_back(c);
    // Asserted rather than expected, since back() on an empty list would be undefined.
    ASSERT_EQ(passed.size(), 30u);
    EXPECT_EQ(passed.back(), "area30:Area 30");
    auto texts = log_texts();
    for (int n = 31; n <= 40; ++n) {
        std::string line =
            "! Unable to read record " + std::to_string(n) + " of 'C:\\ZEB\\FILEAREA.ZEB' - (the record is cut short)";
        EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
    }
    // Areas 31 to 40 each count as one failed operation, which gives 10.
    EXPECT_EQ(texts.back(), "---- Elapsed time: 00:00:00; Failed operations: 10");
}

TEST_F(RunOrder, AreaImportModes) {
    struct row {
        int mode;
        std::vector<std::string> lines;   // after the header and before the summary
        bool pass;
        int failed;
    };
    // What a changed definition leads to in each mode: 0 refuses the area work, 1 warns and goes
    // on with the old data, 2 imports first, 3 goes on without a word. The two modes that warn
    // count one failure.
    const row rows[] = {
        {0, {"! Run ZEBCFG to update BBS file/msg area information"}, false, 1},
        {1, {"! Using old data, run ZEBCFG to update BBS file/msg area information", "Beginning file area operations"},
         true, 1},
        {2, {"Importing new BBS file/msg area information", "Beginning file area operations"}, true, 0},
        {3, {"Beginning file area operations"}, true, 0},
    };
    for (const row& r : rows) {
        calls.clear();
        // A log left by the previous mode would shift the lines compared below; on the first round
        // there is nothing to remove, which is no error.
        fs::remove(zeb_dir() / "ZEB.LOG");
        config.ref().set(config_f::area_import_mode, zeb::area_import_mode(r.mode));
        run({"SORT"}, true);
        auto texts = log_texts();
        // The slice below skips three header lines and the summary. With fewer than four lines its
        // begin would lie past its end.
        ASSERT_GE(texts.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end() - 1), r.lines) << "mode " << r.mode;
        char summary[80];
        std::snprintf(summary, sizeof summary, "---- Elapsed time: 00:00:00; Failed operations: %d", r.failed);
        EXPECT_EQ(texts.back(), summary);
        bool passed = std::find(calls.begin(), calls.end(), "area1:One") != calls.end();
        EXPECT_EQ(passed, r.pass) << "mode " << r.mode;
        bool imported = std::find(calls.begin(), calls.end(), "import_files") != calls.end() &&
                        std::find(calls.begin(), calls.end(), "import_msgs") != calls.end();
        EXPECT_EQ(imported, r.mode == 2);
        EXPECT_EQ(calls.back(), "maint");   // scheduled work runs in every mode
    }
    // The changed file check stops at the first definition that changed.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "msg_changed?"), calls.end());
}

// Ctrl-C in the middle of the areas: the area under way is finished, the
// rest of the run is not started, the shutdown runs as at any end.
TEST_F(RunOrder, AStopSignalEndsTheRunAtTheNextSafePoint) {
    // The handler has to be in place before the raise, or SIGINT would end the test program
    // itself.
    host::catch_stop_signals();
    area_count = 3;
    during_pass = [](int area) {
        // raise returns after the handler has run, so the stop is already noted while area 2 is
        // still under way. Area 3 exists to show that it is not started.
        if (area == 2) std::raise(SIGINT);
    };
    test::write_file(zeb_dir() / "SEMAPHOR.CTL", "C:\\ZEB\\BUSY.FLG\r\n");
    // 130 is 128 plus signal number 2, the usual shell status for an interrupted program.
    EXPECT_EQ(run({"SORT", "LISTS"}), 130);
    // The noted signal and the handlers belong to the process, not to the fixture; left as they
    // are, they would reach later tests.
    host::clear_stop_signal();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(calls, (std::vector<std::string>{"logs", "users", "file_changed?", "msg_changed?", "lists0",
                                               "area1:One", "area2:Two"}));
    auto texts = log_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "! Run interrupted by signal 2"), texts.end());
    // The interruption itself is the one failed operation.
    EXPECT_EQ(texts.back(), "---- Elapsed time: 00:00:00; Failed operations: 1");
    EXPECT_FALSE(fs::exists(zeb_dir() / "BUSY.FLG"));
    EXPECT_FALSE(fs::exists(zeb_dir() / "ZEB.L$G"));
}

}  // namespace
}  // namespace zeb
