// The maintenance records with real list files and shell scripts: which
// records a day and a command line make due, what the lines run and where,
// and last_run of interval records under failing writes.
#include "maint/maintenance.h"

#include <gtest/gtest.h>

#include "core/dates.h"
#include "driver/run.h"
#include "tests/support/config_dir.h"
#include "tests/support/fault_loop.h"

namespace zeb {
namespace {

class Maintenance : public test::config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        fs::create_directories(drive() / "BBS");
        // Wednesday 22 May 1996.
        host::set_clock(host, host::make_local_time(1996, 5, 22, 3, 0, 0));
        today = days_since_1970(host);
        // The mark of every program run: its arguments and where it ran.
        script("BBS/mark.sh", "echo \"$* $(pwd)\" >> " + ran_path().string() + "\n");
    }
    void script(const std::string& rel, const std::string& body) {
        test::write_file(drive() / rel, "#!/bin/sh\n" + body);
        fs::permissions(drive() / rel, fs::perms::owner_all);
    }
    fs::path ran_path() const { return tmp.path() / "ran.txt"; }
    // The first word of every mark, in order.
    std::vector<std::string> ran() const {
        std::vector<std::string> out;
        if (!fs::exists(ran_path())) return out;
        for (const std::string& l : test::read_lines(ran_path())) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }
    std::vector<uint8_t>& add(maint_kind kind, const std::string& list_text) {
        recs.push_back(test::default_record(maint_layout()));
        record_ref r = ref(recs.back());
        const std::string list = "C:\\ZEB\\R" + std::to_string(recs.size()) + ".LST";
        r.set(maint_f::kind, kind);
        r.set_text(maint_f::list_file, list);
        r.set(maint_f::active, 1);
        if (!list_text.empty()) test::write_file(zeb_dir() / ("R" + std::to_string(recs.size()) + ".LST"), list_text);
        return recs.back();
    }
    // A record whose list marks its own number.
    std::vector<uint8_t>& marking(maint_kind kind) {
        return add(kind, "C:\\BBS MARK.SH R" + std::to_string(recs.size() + 1) + "\r\n");
    }
    static const record_schema& maint_layout() { return *record_schema_for(MAINT_FILE); }
    static record_ref ref(std::vector<uint8_t>& r) { return record_ref(maint_layout(), r.data(), r.size()); }
    std::vector<std::vector<uint8_t>> stored() const { return test::read_records(zeb_dir(), maint_layout()); }

    void run_step(std::vector<std::string> args = {}) {
        test::write_records(zeb_dir(), maint_layout(), recs);
        fs::remove(ran_path());
        load();
        host::forget_directory_cache(host);
        activity_log log(ctx);
        command_line line{std::move(args)};
        run_services run{ctx, log, con, line};
        maintenance_step(run);
        log.close_files();
    }

    host::console screen{false};
    status_console con{screen};
    std::vector<std::vector<uint8_t>> recs;
    int32_t today = 0;
};

TEST_F(Maintenance, SchedulesDecideWithoutWordsAndWordsDecideAlone) {
    marking(maint_kind::daily);                                            // R1
    ref(marking(maint_kind::weekly)).set(maint_f::weekday, weekday::wed);  // R2
    ref(marking(maint_kind::weekly)).set(maint_f::weekday, weekday::tue);  // R3
    ref(marking(maint_kind::monthly)).set(maint_f::month_day, 22);         // R4
    ref(marking(maint_kind::monthly)).set(maint_f::month_day, 23);         // R5
    record_ref week_ago = ref(marking(maint_kind::interval));              // R6
    week_ago.set(maint_f::interval_days, 7);
    week_ago.set(maint_f::last_run, today - 7);
    record_ref six_days = ref(marking(maint_kind::interval));              // R7
    six_days.set(maint_f::interval_days, 7);
    six_days.set(maint_f::last_run, today - 6);
    ref(marking(maint_kind::daily)).set(maint_f::active, 0);               // R8
    ref(marking(maint_kind::weekly)).set(maint_f::active, 0);              // R9
    ref(marking(maint_kind(7))).set(maint_f::weekday, weekday::mon);       // R10: no word, always due
    const auto before = recs;

    run_step();
    EXPECT_EQ(ran(), (std::vector<std::string>{"R1", "R2", "R4", "R6", "R10"}));
    EXPECT_TRUE(logged("[MAINT] Processing record #2 - 'C:\\ZEB\\R2.LST'"));
    EXPECT_TRUE(logged("[MAINT] Executing 'C:\\BBS\\MARK.SH R2'"));
    // The interval record ran and carries today; the other kept its day.
    auto after = stored();
    EXPECT_EQ(ref(after[5]).get(maint_f::last_run), today);
    EXPECT_EQ(ref(after[6]).get(maint_f::last_run), today - 6);
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) EXPECT_EQ(after[i], before[i]) << i;

    // With words the schedule is not looked at, and last_run stays.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"WEEKLY_MAINT"}, {"R2", "R3", "R10"}},
        {{"interval_maint"}, {"R6", "R7", "R10"}},
        {{"MONTHLY_MAINT", "DAILY_MAINT"}, {"R1", "R4", "R5", "R10"}},
        {{"SORT"}, {"R10"}},
    };
    for (const auto& [words, expected] : cases) {
        SCOPED_TRACE(words[0]);
        recs = stored();
        run_step(words);
        EXPECT_EQ(ran(), expected);
        EXPECT_EQ(stored(), recs);
    }
}

TEST_F(Maintenance, ListLinesRunInTheirDirectoryAndFindTheirProgramInAnyCase) {
    script("BBS/nightly", "echo \"NIGHTLY $* $(pwd)\" >> " + ran_path().string() + "\n");
    fs::create_directories(drive() / "BBS/UTIL");
    script("BBS/UTIL/Pack.Sh", "echo \"PACK $*\" >> " + ran_path().string() + "\nexit 3\n");
    fs::create_directories(tmp.path() / "host'dir");
    script("../host'dir/tidy", "echo \"TIDY $(pwd)\" >> " + ran_path().string() + "\n");
    add(maint_kind::daily,
        "; the nightly jobs\r\n"
        "\r\n"
        "   C:\\BBS\tNIGHTLY   /X  \"two words\"  \r\n"
        "C:\\BBS\\UTIL\\ PACK\r\n"
        "C:\\BBS echo ECHO 'quoted text' >> " + ran_path().string() + "\r\n"
        + (tmp.path() / "host'dir").string() + " tidy\r\n"
        "C:\\BBS zeb-no-such-program\r\n"
        "C:\\GONE mark.sh GONE\r\n"
        "C:\\BBS mark.sh LAST\r\n");
    run_step();
    std::vector<std::string> lines = test::read_lines(ran_path());
    const std::string bbs = (drive() / "BBS").string();
    ASSERT_EQ(lines.size(), 5u) << test::read_file(zeb_dir() / "ZEB.L$G");
    EXPECT_EQ(lines[0], "NIGHTLY /X two words " + bbs);
    EXPECT_EQ(lines[1], "PACK ");
    EXPECT_EQ(lines[2], "ECHO quoted text");
    EXPECT_EQ(lines[3], "TIDY " + (tmp.path() / "host'dir").string());
    EXPECT_EQ(lines[4], "LAST " + bbs);
    EXPECT_TRUE(logged("[MAINT] Executing 'C:\\BBS\\NIGHTLY /X  \"two words\"'"));
    EXPECT_TRUE(logged("[MAINT] Executing 'C:\\BBS\\UTIL\\\\PACK '"));
    EXPECT_TRUE(logged("[MAINT] Executing '" + (tmp.path() / "host'dir").string() + "/tidy '"));
    // Exit codes are the runner's to report, and the list goes on.
    const std::string pack = (drive() / "BBS/UTIL/Pack.Sh").string();
    EXPECT_TRUE(logged(" - /bin/sh returned errorlevel 3 on [/bin/sh -c " + pack + " ]"));
    EXPECT_TRUE(logged(" - /bin/sh returned errorlevel 127 on [/bin/sh -c zeb-no-such-program ]"));
    EXPECT_TRUE(logged("! [MAINT] Unable to change to 'C:\\GONE', 'mark.sh' not run"));
    // The system directory is current again.
    EXPECT_EQ(host::current_directory(host).host, zeb_dir().string());
}

TEST_F(Maintenance, FailuresAreLinesAndTheNextRecordRuns) {
    record_ref missing = ref(add(maint_kind::interval, ""));
    missing.set(maint_f::interval_days, 7);
    missing.set(maint_f::last_run, today - 9);
    marking(maint_kind::daily);
    run_step();
    EXPECT_TRUE(logged("! [MAINT] Unable to open 'C:\\ZEB\\R1.LST'"));
    EXPECT_EQ(ran(), std::vector<std::string>{"R2"});
    // The day is taken before the list is opened.
    EXPECT_EQ(ref(stored()[0]).get(maint_f::last_run), today);
}

// last_run is written through the record file: a write that fails leaves
// the old record or the new one, never a mix, and is reported.
TEST_F(Maintenance, IntervalRecordWritesUnderFaults) {
    for (int i = 0; i < 3; ++i) {
        record_ref r = ref(marking(maint_kind::interval));
        r.set(maint_f::interval_days, 2);
        r.set(maint_f::last_run, today - 3);
    }
    test::write_records(zeb_dir(), maint_layout(), recs);
    config.write(zeb_dir());
    run_steps steps;
    steps.maintenance = maintenance_step;
    test::fault_loop l;
    l.tree = drive();
    l.prepare = test::drive_c_host(drive(), host::make_local_time(1996, 5, 22, 3, 0, 0));
    l.ignore = [](const std::string& rel) { return test::is_run_log(rel); };
    // Records are written one by one: each is its old or its new self.
    const std::string old_bytes = test::read_file(zeb_dir() / "MAINT.ZEB");
    l.between = [old_bytes](const std::string& rel, const std::string& bytes, const std::string& new_bytes) {
        if (rel != "ZEB/MAINT.ZEB" || bytes.size() != old_bytes.size() || bytes.size() != new_bytes.size())
            return false;
        for (size_t at = 0; at < bytes.size(); at += 107) {
            std::string r = bytes.substr(at, 107);
            if (r != old_bytes.substr(at, 107) && r != new_bytes.substr(at, 107)) return false;
        }
        return true;
    };
    l.kinds = host::kind_bit(host::call_kind::write) | host::kind_bit(host::call_kind::rename);
    l.repeatable = false;   // once done, the records are not due again the same day
    l.run = [&](host::system& h) {
        return test::run_zeb_in_process(h, steps, {}, zeb_dir() / "ZEB.LOG");
    };
    EXPECT_GT(test::run_fault_loop(l), 3);
}

}  // namespace
}  // namespace zeb
