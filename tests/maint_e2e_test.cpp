// Scheduled maintenance by the zeb binary end to end: a night's
// maintenance list (a shell script), the logs packed by the date with the
// real zip, and a menu switched.
#include <gtest/gtest.h>

#include "archives/linux_tables.h"
#include "core/config_store.h"
#include "platform/process.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// The fixture sets up a small drive C: in a temporary directory. The tests write the records and
// files of each maintenance step, and run() adds the configuration and the clock.
class MaintRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"ZEB", "LOGS", "SAVE", "BBS/MENU"}) test::fs::create_directories(drive() / d);
        config = test::make_config("C:\\ZEB\\");
        config.ref().set(config_f::bbs_type, bbs_type::none);
        // The archiver commands come from these tables, so the archive step calls programs of the
        // Linux system.
        put_linux_tables(config.ref());
    }
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    // The file gets this one record: the defaults of its schema, changed by fill. The ref works
    // directly on the bytes of rec, so fill has to run before the record is written.
    template <class Fill>
    void one_record(int number, Fill fill) {
        const record_schema& s = *record_schema_for(number);
        std::vector<uint8_t> rec = test::default_record(s);
        fill(record_ref(s, rec.data(), rec.size()));
        test::write_records(zeb_dir(), s, {rec});
    }
    // The time is a parameter because the date decides what is done: it names the archive and is
    // compared with the record's weekday.
    host::process_result run(const std::vector<std::string>& words, const char* when) {
        config.write(zeb_dir());
        return test::run_zeb(words, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}}, tmp.str(), when);
    }
    test::temp_dir tmp;
    test::config_fixture config;
};

TEST_F(MaintRun, NightlyListDatedLogsAndASwitchedMenu) {
    // A daily record is run by the word DAILY_MAINT on the command line.
    one_record(MAINT_FILE, [](record_ref r) {
        r.set(maint_f::kind, maint_kind::daily);
        r.set_text(maint_f::list_file, "C:\\ZEB\\NIGHTLY.LST");
        r.set(maint_f::active, 1);
    });
    // The line with the semicolon is a remark. The other gives the directory to work in, the
    // command and its arguments.
    test::write_file(zeb_dir() / "NIGHTLY.LST", "; every night\r\nC:\\BBS NIGHTLY tidy up\r\n");
    // The list says NIGHTLY, without an extension and in capitals, and this lower case script has
    // to be found for it. It writes its arguments and its directory to a relative path, so the
    // place of done.txt shows where it ran.
    test::write_file(drive() / "BBS/nightly.sh", "#!/bin/sh\necho \"$* in $(pwd)\" > done.txt\n");
    // A file just written is not executable by default, and the script is started as a program.
    test::fs::permissions(drive() / "BBS/nightly.sh", test::fs::perms::owner_all);
    // The name is made of the prefix and the date as month, day and year: LG and 23 May 1996 give
    // LG052396.ZIP. The record is due on Thursdays, which that day is.
    one_record(ARCHIVES_FILE, [](record_ref r) {
        r.set_text(archives_f::source_spec, "C:\\LOGS\\*.LOG");
        r.set_text(archives_f::dest_dir, "C:\\SAVE\\");
        r.set_text(archives_f::name_prefix, "LG");
        r.set(archives_f::archive_type, archive_type::zip);
        r.set(archives_f::delete_source, 1);
        r.set(archives_f::active, 1);
        r.set(archives_f::archive_kind, archive_kind::date_archive);
        r.set(archives_f::run_weekday, run_weekday::thu);
    });
    test::write_file(drive() / "LOGS/BBS.LOG", "a day of calls\r\n");
    // The line with the minus names the menu to be replaced, and the line after it the file copied
    // over it.
    test::write_file(zeb_dir() / "SWITCH.CTL", "-C:\\BBS\\MENU\\MAIN.MNU\r\nC:\\BBS\\MENU\\NIGHT.MNU\r\n");
    test::write_file(drive() / "BBS/MENU/NIGHT.MNU", "the night menu");

    auto r = run({"DAILY_MAINT", "ARCHIVES", "SWITCH"}, "1996-05-23 04:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    const std::string log = test::read_file(zeb_dir() / "ZEB.LOG");
    EXPECT_NE(log.find("Failed operations: 0\r\n"), std::string::npos) << log;
    // The text proves both halves of the list line: the arguments arrived, and the script ran in
    // C:\BBS.
    EXPECT_EQ(test::read_file(drive() / "BBS/done.txt"), "tidy up in " + (drive() / "BBS").string() + "\n");
    // unzip -Z1 prints bare member names, one to a line, so this shows a single file stored
    // without its directory.
    host::process_result l = host::run_process({"unzip", "-Z1", (drive() / "SAVE/LG052396.ZIP").string()});
    EXPECT_EQ(l.output, "BBS.LOG\n") << log;
    // The source goes because the record asks for it with delete_source.
    EXPECT_FALSE(test::fs::exists(drive() / "LOGS/BBS.LOG"));
    EXPECT_EQ(test::read_file(drive() / "BBS/MENU/MAIN.MNU"), "the night menu");
    EXPECT_NE(log.find("[SWITCH] Copying C:\\BBS\\MENU\\NIGHT.MNU  --->  'C:\\BBS\\MENU\\MAIN.MNU'"), std::string::npos);

    // Friday: the archive record waits for its Thursday, and a word the
    // maintenance records do not know runs none of them.
    test::fs::remove(drive() / "BBS/done.txt");
    // The first run removed the log, so it is written again; otherwise the check that it is still
    // there would have nothing to find.
    test::write_file(drive() / "LOGS/BBS.LOG", "another day\r\n");
    // The word ARCHIVES is given, so the weekday alone holds the archive back.
    r = run({"ARCHIVES"}, "1996-05-24 04:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    EXPECT_FALSE(test::fs::exists(drive() / "BBS/done.txt"));
    EXPECT_TRUE(test::fs::exists(drive() / "LOGS/BBS.LOG"));
}

}  // namespace
}  // namespace zeb
