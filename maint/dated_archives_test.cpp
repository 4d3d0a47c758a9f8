// Dated archives with the real archivers of the machine (zip, arj): the
// names a day gives, what each kind packs, copies, trims and deletes, and
// the trimmed log under failing writes.
#include "maint/dated_archives.h"

#include <gtest/gtest.h>

#include "archives/linux_tables.h"
#include "driver/run.h"
#include "platform/process.h"
#include "tests/support/config_dir.h"
#include "tests/support/fault_loop.h"

namespace zeb {
namespace {

// These tests play the dated archive records against a temporary drive C: and then look at the
// files and log lines left behind. A test fills recs through add, puts source files on the drive
// and calls run_step, which writes the records, loads the configuration, opens a fresh log and
// runs the step from C:\ZEB. Tests of names stop at start and call the naming functions
// themselves, while the fault test writes its records by hand and runs on other hosts. recs
// outlives run_step, so a second call runs the same records again unless the test clears them
// first.
class DatedArchives : public test::config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        fs::create_directories(drive() / "LOGS");
        fs::create_directories(drive() / "SAVE");
        put_linux_tables(config.ref());
        // Thursday 23 May 1996.
        set_day(1996, 5, 23);
    }
    // The hour is fixed at four in the morning, so only the date differs between cases.
    void set_day(int y, int m, int d) { host::set_clock(host, host::make_local_time(y, m, d, 4, 0, 0)); }
    static const record_schema& layout() { return *record_schema_for(ARCHIVES_FILE); }
    // The reference works on the bytes of r itself, so a set on it changes what start later writes
    // to disk.
    static record_ref ref(std::vector<uint8_t>& r) { return record_ref(layout(), r.data(), r.size()); }
    record_ref add(archive_kind kind, const std::string& source, int type = 6) {
        recs.push_back(test::default_record(layout()));
        record_ref r = ref(recs.back());
        r.set(archives_f::archive_kind, kind);
        r.set_text(archives_f::source_spec, source);
        r.set_text(archives_f::dest_dir, "C:\\SAVE\\");
        r.set_text(archives_f::name_prefix, "LG");
        r.set(archives_f::archive_type, zeb::archive_type(type));
        r.set(archives_f::name_date_format, date_order(0));
        r.set(archives_f::active, 1);
        r.set(archives_f::run_weekday, run_weekday(7));
        return r;
    }
    // The order matters: the records must be on disk before load, and the log is built on the
    // loaded ctx. The directory cache is dropped because tests write files straight to the drive,
    // past the host that remembers its listings.
    void start() {
        test::write_records(zeb_dir(), layout(), recs);
        load();
        host::forget_directory_cache(host);
        log = std::make_unique<activity_log>(ctx);
    }
    // Needs start first, since log is empty until then. Call it again after another start, which
    // replaces the log the earlier services were built on.
    run_services services() { return run_services{ctx, *log, con, line}; }
    void run_step() {
        start();
        run_services run = services();
        // The step keeps its work file in the current directory, so this decides where ZEBTGT.TXT
        // would turn up. A failed assertion leaves run_step only; the calling test goes on.
        ASSERT_TRUE(host::change_to_directory(host, "C:\\ZEB"));
        dated_archives_step(run);
        log->close_files();
    }
    // For a zip the output is one bare member name a line, so tests compare it whole. The arj
    // listing is a table with more text around the names, so tests search it instead. For an
    // archive that is not there the output is the tool's complaint, which fails either check.
    std::string members(const std::string& rel) {
        const fs::path p = drive() / rel;
        host::process_result r = rel.ends_with(".ARJ") ? host::run_process({"arj", "l", p.string()})
                                                       : host::run_process({"unzip", "-Z1", p.string()});
        return r.output;
    }
    // With -p unzip writes nothing but the member's contents, so the result can be compared with
    // the file's text, line ends included.
    std::string unzipped(const std::string& rel, const std::string& member) {
        return host::run_process({"unzip", "-p", (drive() / rel).string(), member}).output;
    }
    bool exists(const std::string& rel) const { return fs::exists(drive() / rel); }

    // Must stand before con, which is built on it: members are initialised in the order of their
    // declaration.
    host::console screen{false};
    status_console con{screen};
    command_line line;
    // A pointer because the log can be made only after load, and each start needs a new one.
    std::unique_ptr<activity_log> log;
    std::vector<std::vector<uint8_t>> recs;
};

TEST_F(DatedArchives, NamesOfTheDay) {
    struct name_case {
        int y, m, d;
        archive_kind kind;
        const char* prefix;
        int type;
        const char* dest;
        const char* daily;
        const char* monthly;
    };
    // The cases pair a date with each form of name. 1 February is day 31 + 1 = 032; 31 December
    // 1996 is day 366, a leap year; 2001 gives 2001 - 1900 = 101, so January's monthly name ends
    // in 01101. Without a prefix the daily name gains dashes, while the monthly one just begins
    // with its dash.
    const name_case cases[] = {
        {1996, 5, 23, archive_kind::date_archive, "LG", 6, "C:\\SAVE\\", "C:\\SAVE\\LG052396.ZIP", "C:\\SAVE\\LG-0596.ZIP"},
        {1996, 5, 23, archive_kind::date_archive, "", 6, "C:\\SAVE\\", "C:\\SAVE\\05-23-96.ZIP", "C:\\SAVE\\-0596.ZIP"},
        {1996, 2, 1, archive_kind::day_archive, "LG", 1, "C:\\SAVE\\", "C:\\SAVE\\LG-032.ARJ", "C:\\SAVE\\LG-0296.ARJ"},
        {2001, 1, 9, archive_kind::day_archive, "LG", 6, "C:\\SAVE\\", "C:\\SAVE\\LG-009.ZIP", "C:\\SAVE\\LG-01101.ZIP"},
        // A dot in the directory is not the name's.
        {1996, 12, 31, archive_kind::day_archive, "LG", 3, "C:\\BBS.2\\", "C:\\BBS.2\\LG-366.LZH", "C:\\BBS.2\\LG-1296.LZH"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.daily);
        // Leaves this case's record as recs[0], the one copied into rec below.
        recs.clear();
        record_ref r = add(c.kind, "C:\\LOGS\\*.LOG", c.type);
        r.set_text(archives_f::name_prefix, c.prefix);
        r.set_text(archives_f::dest_dir, c.dest);
        set_day(c.y, c.m, c.d);
        start();
        run_services run = services();
        record rec(layout());
        std::copy(recs[0].begin(), recs[0].end(), rec.data());
        EXPECT_EQ(daily_archive_name(run, rec), c.daily);
        EXPECT_EQ(monthly_archive_name(run, rec), c.monthly);
    }
    record rec(layout());
    std::copy(recs[0].begin(), recs[0].end(), rec.data());
    run_services run = services();
    EXPECT_EQ(dated_copy_name(run, rec, "C:\\LOGS\\BBS.LOG", false), "C:\\BBS.2\\BBS.366");
    EXPECT_EQ(dated_copy_name(run, rec, "D:\\MAIL\\FD.LOG", true), "D:\\MAIL\\FD.366");
}

TEST_F(DatedArchives, FreeArchiveNameCountsTheLastCharacterUpToNine) {
    start();
    run_services run = services();
    std::string name = "C:\\SAVE\\LG052396.ZIP";
    // Nothing is in SAVE yet, so the name must come back unchanged.
    free_archive_name(run, name);
    EXPECT_EQ(name, "C:\\SAVE\\LG052396.ZIP");
    test::write_file(drive() / "SAVE/LG052396.ZIP", "x");
    host::forget_directory_cache(host);
    free_archive_name(run, name);
    EXPECT_EQ(name, "C:\\SAVE\\LG052396.ZI0");
    test::write_file(drive() / "SAVE/LG052396.ZI0", "x");
    // The call before changed name in place, so each round starts again from the .ZIP name.
    name = "C:\\SAVE\\LG052396.ZIP";
    host::forget_directory_cache(host);
    free_archive_name(run, name);
    EXPECT_EQ(name, "C:\\SAVE\\LG052396.ZI1");
    // Together with the .ZIP and .ZI0 files from above this takes all ten digits. The search then
    // ends on .ZI9 although that file exists.
    for (char c = '1'; c <= '9'; ++c) test::write_file(drive() / "SAVE" / (std::string("LG052396.ZI") + c), "x");
    name = "C:\\SAVE\\LG052396.ZIP";
    host::forget_directory_cache(host);
    free_archive_name(run, name);
    EXPECT_EQ(name, "C:\\SAVE\\LG052396.ZI9");
}

TEST_F(DatedArchives, DailyZipGoesIntoTheMonthlyOneAndASecondRunMakesZi0) {
    record_ref r = add(archive_kind::date_archive, "C:\\LOGS\\*.LOG");
    r.set(archives_f::delete_source, 1);
    r.set(archives_f::monthly, 1);
    r.set(archives_f::delete_after_monthly, 1);
    test::write_file(drive() / "LOGS/BBS.LOG", "first run\r\n");
    test::write_file(drive() / "LOGS/MAIL.LOG", "mail\r\n");
    test::write_file(drive() / "LOGS/KEEP.TXT", "not a log\r\n");
    run_step();
    EXPECT_TRUE(logged("[ARCHIVES] Processing dated archive records"));
    EXPECT_TRUE(logged("Processing archive entry #1 - 'C:\\LOGS\\*.LOG'"));
    // The monthly archive holds the daily archive itself, not the logs in it, and under its bare
    // name without a directory.
    EXPECT_EQ(members("SAVE/LG-0596.ZIP"), "LG052396.ZIP\n") << all_lines();
    EXPECT_FALSE(exists("SAVE/LG052396.ZIP"));
    EXPECT_FALSE(exists("LOGS/BBS.LOG"));
    EXPECT_FALSE(exists("LOGS/MAIL.LOG"));
    EXPECT_TRUE(exists("LOGS/KEEP.TXT"));

    // Without the monthly step the daily archives stay; the second of the
    // day does not add to the first.
    recs.clear();
    // The first run's daily archive was deleted after the monthly packing, so the second run gets
    // the .ZIP name again and only the third has to move on to .ZI0.
    add(archive_kind::date_archive, "C:\\LOGS\\*.LOG").set(archives_f::delete_source, 1);
    test::write_file(drive() / "LOGS/BBS.LOG", "second run\r\n");
    run_step();
    test::write_file(drive() / "LOGS/BBS.LOG", "third run\r\n");
    run_step();
    EXPECT_EQ(members("SAVE/LG052396.ZIP"), "BBS.LOG\n") << all_lines();
    EXPECT_EQ(unzipped("SAVE/LG052396.ZIP", "BBS.LOG"), "second run\r\n");
    EXPECT_EQ(unzipped("SAVE/LG052396.ZI0", "BBS.LOG"), "third run\r\n");
}

TEST_F(DatedArchives, ArjFromAListSourceAndAFailingPackerDeletesNothing) {
    test::write_file(drive() / "LOGS/ONE.LOG", "1\r\n");
    test::write_file(drive() / "LOGS/TWO.LOG", "2\r\n");
    // The empty line names nothing to delete.
    test::write_file(drive() / "LOGS/LOGS.LST", "C:\\LOGS\\ONE.LOG\r\n\r\nC:\\LOGS\\TWO.LOG\r\n");
    // Makes the daily name end in -032 and the monthly one in -0296.
    set_day(1996, 2, 1);
    // delete_source applies to the files the list names; the list file itself stays, as checked
    // below.
    add(archive_kind::day_archive, "@C:\\LOGS\\LOGS.LST", 1).set(archives_f::delete_source, 1);
    // HAP has no packer on this machine: the archive is not made, so the
    // source stays.
    test::write_file(drive() / "LOGS/KEEP.LOG", "kept\r\n");
    record_ref hap = add(archive_kind::date_archive, "C:\\LOGS\\KEEP.LOG", 2);
    hap.set(archives_f::delete_source, 1);
    // Monthly is switched on as well, to show that a daily archive that failed leaves no monthly
    // one behind either.
    hap.set(archives_f::monthly, 1);
    run_step();
    std::string listed = members("SAVE/LG-032.ARJ");
    EXPECT_NE(listed.find("ONE.LOG"), std::string::npos) << listed << all_lines();
    EXPECT_NE(listed.find("TWO.LOG"), std::string::npos) << listed;
    EXPECT_FALSE(exists("LOGS/ONE.LOG"));
    EXPECT_FALSE(exists("LOGS/TWO.LOG"));
    EXPECT_TRUE(exists("LOGS/LOGS.LST"));
    EXPECT_TRUE(exists("LOGS/KEEP.LOG"));
    EXPECT_FALSE(exists("SAVE/LG-0296.HAP"));
}

TEST_F(DatedArchives, DatedCopiesAndTheirMonthlyArchives) {
    // A single file: copied, the original goes, the copy into the month.
    record_ref single = add(archive_kind::dated_copies, "C:\\LOGS\\BBS.LOG");
    single.set(archives_f::monthly, 1);
    test::write_file(drive() / "LOGS/BBS.LOG", "today\r\n");
    // A list: copies beside the files, packed from the list of copies and
    // deleted once packed.
    fs::create_directories(drive() / "MAIL");
    test::write_file(drive() / "MAIL/FD.LOG", "fd\r\n");
    test::write_file(drive() / "MAIL/BT.LOG", "bt\r\n");
    // NONE.LOG does not exist: its copy fails with a log line, and the two files before it must
    // still be packed and deleted.
    test::write_file(drive() / "ZEB/COPY.LST", "C:\\MAIL\\FD.LOG\r\nC:\\MAIL\\BT.LOG\r\nC:\\MAIL\\NONE.LOG\r\n");
    record_ref list = add(archive_kind::dated_copies, "@C:\\ZEB\\COPY.LST");
    // A prefix of its own keeps this record's monthly archive apart from the LG one, so the
    // members of each can be compared exactly.
    list.set_text(archives_f::name_prefix, "ML");
    list.set(archives_f::monthly, 1);
    list.set(archives_f::delete_after_monthly, 1);
    run_step();
    // 23 May 1996 is day 31 + 29 + 31 + 30 + 23 = 144.
    EXPECT_EQ(test::read_file(drive() / "SAVE/BBS.144"), "today\r\n") << all_lines();
    EXPECT_FALSE(exists("LOGS/BBS.LOG"));
    EXPECT_EQ(members("SAVE/LG-0596.ZIP"), "BBS.144\n");
    EXPECT_TRUE(exists("SAVE/BBS.144"));
    EXPECT_EQ(members("SAVE/ML-0596.ZIP"), "FD.144\nBT.144\n") << all_lines();
    for (const char* gone : {"MAIL/FD.LOG", "MAIL/BT.LOG", "MAIL/FD.144", "MAIL/BT.144", "ZEB/ZEBTGT.TXT"})
        EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(logged("! [COPYFILE] Could not open source file 'C:\\MAIL\\NONE.LOG' - (No such file or directory)"))
        << all_lines();

    // A second run on the same day finds today's copy made: the new log
    // waits instead of writing over it.
    test::write_file(drive() / "LOGS/BBS.LOG", "later today\r\n");
    // The clock has not moved, so the copy would again be named BBS.144.
    run_step();
    EXPECT_EQ(test::read_file(drive() / "SAVE/BBS.144"), "today\r\n");
    EXPECT_EQ(test::read_file(drive() / "LOGS/BBS.LOG"), "later today\r\n");
    EXPECT_TRUE(logged("? [ARCHIVES] 'C:\\SAVE\\BBS.144' exists already, 'C:\\LOGS\\BBS.LOG' is kept for the next run"));
}

// Makes the lines from up to but not including to, each padded with dots to width characters and
// ended by CR LF, so a line takes width + 2 bytes. Because a line depends only on its number, the
// expected rest of a trimmed log can be made by asking for its last lines.
std::string log_lines(int from, int to, size_t width) {
    std::string text;
    for (int i = from; i < to; ++i) {
        std::string l = "line " + std::to_string(i) + " ";
        l.resize(width, '.');
        text += l + "\r\n";
    }
    return text;
}

TEST_F(DatedArchives, TrimKeepsTheCompleteLinesOfTheLastKilobytes) {
    // 200 lines of 1022 characters and CR LF: 200 KB, and an unfinished
    // line after them.
    const std::string big = log_lines(0, 200, 1022) + "unfinished";
    test::write_file(drive() / "LOGS/BIG.LOG", big);
    // 50 lines of 1024 bytes are 50 KB, less than the 64 KB to keep, so this file must stay as it
    // is.
    const std::string small = log_lines(0, 50, 1022);
    test::write_file(drive() / "LOGS/SMALL.LOG", small);
    // LF line ends are read as well; the kept text is written in CR LF.
    std::string unix_text, unix_kept;
    for (int i = 0; i < 20; ++i) {
        std::string l(99, char('a' + i));
        unix_text += l + "\n";
        if (i >= 10) unix_kept += l + "\r\n";
    }
    test::write_file(drive() / "LOGS/UNIX.LOG", unix_text);
    add(archive_kind::trim, "C:\\LOGS\\BIG.LOG").set(archives_f::keep_kb, 64);
    add(archive_kind::trim, "C:\\LOGS\\SMALL.LOG").set(archives_f::keep_kb, 64);
    add(archive_kind::trim, "C:\\LOGS\\UNIX.LOG").set(archives_f::keep_kb, 1);
    // A log that is not there must neither be created nor reported as an error; the loop over the
    // log lines at the end checks the latter.
    add(archive_kind::trim, "C:\\LOGS\\MISSING.LOG").set(archives_f::keep_kb, 1);
    run_step();
    // The cut falls 64 KB + 10 bytes before the end, into line 136; lines
    // 137 to 199 stay, the unfinished line goes.
    EXPECT_EQ(test::read_file(drive() / "LOGS/BIG.LOG"), log_lines(137, 200, 1022)) << all_lines();
    EXPECT_EQ(test::read_file(drive() / "LOGS/SMALL.LOG"), small);
    EXPECT_EQ(test::read_file(drive() / "LOGS/UNIX.LOG"), unix_kept);
    EXPECT_FALSE(exists("LOGS/MISSING.LOG"));
    EXPECT_FALSE(exists("ZEB/ZEBTGT.TXT"));
    for (const std::string& l : log_texts()) EXPECT_NE(l[0], '!') << l;
}

TEST_F(DatedArchives, WeekdaysAndActive) {
    // Thursday 23 May: every day (7) and Thursday (4) run, Sunday (0) and
    // an inactive record do not.
    test::write_file(drive() / "LOGS/A.LOG", "a");
    for (int day : {7, 4, 0, 7}) {
        record_ref r = add(archive_kind::dated_copies, "C:\\LOGS\\A.LOG");
        r.set(archives_f::run_weekday, run_weekday(day));
        // add has already appended the record, so size 4 means the fourth one: due every day by
        // its weekday, but switched off.
        r.set(archives_f::active, recs.size() == 4 ? 0 : 1);
    }
    run_step();
    EXPECT_TRUE(logged("Processing archive entry #1 - 'C:\\LOGS\\A.LOG'"));
    EXPECT_TRUE(logged("Processing archive entry #2 - 'C:\\LOGS\\A.LOG'"));
    EXPECT_FALSE(logged("Processing archive entry #3 - 'C:\\LOGS\\A.LOG'"));
    EXPECT_FALSE(logged("Processing archive entry #4 - 'C:\\LOGS\\A.LOG'"));
    // 26 May 1996 is a Sunday, which makes record 3 due. The log line is what counts here, whether
    // or not A.LOG is still there to copy.
    set_day(1996, 5, 26);
    run_step();
    EXPECT_TRUE(logged("Processing archive entry #3 - 'C:\\LOGS\\A.LOG'"));
}

// The trimmed log is replaced whole: a write, rename or remove that fails
// leaves the old log or the trimmed one, and the next run finishes.
TEST_F(DatedArchives, TrimUnderFaultsLeavesTheOldLogOrTheNewOne) {
    test::write_file(drive() / "LOGS/BIG.LOG", log_lines(0, 40, 200));
    add(archive_kind::trim, "C:\\LOGS\\BIG.LOG").set(archives_f::keep_kb, 2);
    // start is not used here, so the records and the configuration have to be put on disk before
    // the loop begins.
    test::write_records(zeb_dir(), layout(), recs);
    config.write(zeb_dir());
    run_steps steps;
    // Only this step is set, so the test gives the run no other step to do.
    steps.dated_archives = dated_archives_step;
    test::fault_loop l;
    l.tree = drive();
    l.prepare = test::drive_c_host(drive(), host::make_local_time(1996, 5, 23, 4, 0, 0));
    l.ignore = [](const std::string& rel) { return test::is_run_log(rel); };
    l.kinds = host::kind_bit(host::call_kind::write) | host::kind_bit(host::call_kind::rename) |
              host::kind_bit(host::call_kind::read);
    l.repeatable = false;   // a trimmed log is trimmed again by the next run
    l.run = [&](host::system& h) { return test::run_zeb_in_process(h, steps, {"ARCHIVES"}, zeb_dir() / "ZEB.LOG"); };
    EXPECT_GT(test::run_fault_loop(l), 3);
}

}  // namespace
}  // namespace zeb
