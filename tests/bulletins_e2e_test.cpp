// The bulletins of the zeb binary end to end: the logs of a night read into
// the statistics files, and the bulletins of the same run made from them.
#include <gtest/gtest.h>

#include "bulletins/bulletins.h"
#include "core/crc.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// Runs the zeb binary on a small system laid out by hand in a temporary directory, then compares
// the bulletins and statistics files it leaves with the log lines it was given. The fixture keeps
// the configuration and the bulletin records in memory, so a test changes them first and run()
// writes them to disk just before zeb starts. The other input files are written by the test
// itself. Paths inside the records are DOS paths; ZEB_DRIVE_C maps drive C to the directory c
// under the temporary one.
class BulletinsRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::fs::create_directories(zeb_dir());
        test::fs::create_directories(drive() / "LOGS");
        test::fs::create_directories(drive() / "TXT");
        config = test::make_config("C:\\ZEB\\");
        config.ref().set(config_f::bbs_type, bbs_type::none);
        config.ref().set_text(config_f::sysop_name, "Sam Sysop");
    }
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    record_ref add_bulletin(int kind, const std::string& name) {
        bulletins.push_back(test::default_record(layouts::bulletin_layout));
        // The reference works on the buffer of the vector just added, so what a caller sets
        // through it later still reaches the file run() writes. It stays usable after further
        // calls: when the outer vector grows, its elements are moved and keep their buffers.
        record_ref r(layouts::bulletin_layout, bulletins.back().data(), bulletins.back().size());
        r.set(bulletin_f::bulletin_kind.number, kind);
        r.set_text(bulletin_f::output_path, "C:\\TXT\\" + name);
        r.set(bulletin_f::enabled, 1);
        r.set(bulletin_f::line_style.number, 4);
        return r;
    }
    host::process_result run(const std::vector<std::string>& args = {}) {
        // Both files are written again at each call, so a second run starts from the records in
        // memory, while the BBS log, its record and the door counts stay as the run before left
        // them.
        config.write(zeb_dir());
        test::write_records(zeb_dir(), layouts::bulletin_layout, bulletins);
        return test::run_zeb(args, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}}, tmp.str(),
                             "2026-12-20 10:00:00");
    }
    std::string bulletin(const std::string& name) { return test::read_file(drive() / "TXT" / name); }

    test::temp_dir tmp;
    test::config_fixture config;
    std::vector<std::vector<uint8_t>> bulletins;
};

TEST_F(BulletinsRun, TheNightsLogsBecomeBulletins) {
    // Zoe's session feeds the three bulletins: a download at 28800 baud, a post in area #2 and the
    // door LORD. The session under the configured sysop name adds a download that must stay out of
    // DAILYDL.
    test::write_file(drive() / "LOGS" / "BBS.LOG",
                     "+ 20 Dec 08:00:00  Zoe Zebra on-line at 28800 baud\r\n"
                     "+ 20 Dec 08:01:00  Download [Zmodem] C:\\FILES\\UTILS\\CLS.COM\r\n"
                     "+ 20 Dec 08:02:00  Message posted in area #2\r\n"
                     "+ 20 Dec 08:03:00  DOS shell LORD\r\n"
                     "+ 20 Dec 09:00:00  Sam Sysop on-line at 2400 baud\r\n"
                     "+ 20 Dec 09:01:00  Download [Zmodem] C:\\FILES\\UTILS\\BEEP.COM\r\n");
    std::vector<uint8_t> log_rec = test::default_record(layouts::logs_layout);
    record_ref lr(layouts::logs_layout, log_rec.data(), log_rec.size());
    lr.set_text(logs_f::log_path, "C:\\LOGS\\BBS.LOG");
    lr.set(logs_f::enabled, 1);
    test::write_records(zeb_dir(), layouts::logs_layout, {log_rec});
    std::vector<std::vector<uint8_t>> areas;
    // Areas count from 1 in the order of their records, so the log's area #2 is Netmail.
    for (const char* name : {"General", "Netmail"}) {
        areas.push_back(test::default_record(layouts::msgarea_layout));
        record_ref a(layouts::msgarea_layout, areas.back().data(), areas.back().size());
        a.set_text(msgarea_f::msg_area_name, name);
        a.set(msgarea_f::base_type.number, 4);
        a.set_text(msgarea_f::msg_base_path, std::string("C:\\MSG\\") + name);
        test::fs::create_directories(drive() / "MSG" / name);
    }
    test::write_records(zeb_dir(), layouts::msgarea_layout, areas);
    test::write_file(zeb_dir() / "DOORS.CTL", "LORD Legend of the Red Dragon\r\n");
    add_bulletin(50, "DAILYDL");
    add_bulletin(40, "DOORS").set_text(bulletin_f::data_file, "DOORS");
    record_ref msgovr = add_bulletin(30, "MSGOVR");
    msgovr.set_text(bulletin_f::data_file, "MSGOVR");
    msgovr.set_area(bulletin_f::area_set, 1, true);
    msgovr.set_area(bulletin_f::area_set, 2, true);
    // The user index stands for the user step's.
    std::vector<uint8_t> user(layouts::user_index_layout.size, 0);
    record_ref u(layouts::user_index_layout, user.data(), user.size());
    u.set_text(user_index_f::name, "Zoe Zebra");
    u.set_text(user_index_f::alias, "Stripes");
    test::write_bytes(zeb_dir() / "TMPUSERS.ZEB", user);

    auto r = run({"DAILYDL", "DOORS", "MSGOVR"});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    const std::string log = test::read_file(zeb_dir() / "ZEB.LOG");
    // The exit code can be 0 although operations failed, so the count in the log is checked as
    // well.
    EXPECT_NE(log.find("Failed operations: 0\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Bulletin record #3 - 'MSGOVR'\r\n"), std::string::npos) << log;

    const std::string daily = bulletin("DAILYDL.ASC");
    EXPECT_NE(daily.find("| Zoe Zebra                               | CLS.COM              | 28,800     |\r\n"),
              std::string::npos)
        << daily;
    EXPECT_EQ(daily.find("BEEP.COM"), std::string::npos) << daily;   // the sysop's own
    // The title's 24 characters fill their column, which is why no blank stands before the bar.
    EXPECT_NE(bulletin("DOORS.ASC").find("| 1    | Legend of the Red Dragon| 1     |"), std::string::npos);
    EXPECT_NE(bulletin("MSGOVR.ASC").find("| Netmail                                    | 0        | 1        | 0        |"),
              std::string::npos)
        << bulletin("MSGOVR.ASC");
    // The entry is keyed by the CRC of the log's word LORD, not by the title from DOORS.CTL.
    EXPECT_EQ(test::read_file(zeb_dir() / "DOORS.ZEB"),
              door_counts_bytes({{crc32_upper("LORD"), 1}}));
    for (const char* gone : {"XBULINFO.ZEB", "MSGBINFO.ZEB", "DOORINFO.ZEB", "TMPUSERS.ZEB"})
        EXPECT_FALSE(test::fs::exists(zeb_dir() / gone)) << gone;

    // The next night without new lines: the door counts stay as they were.
    r = run({"DAILYDL", "DOORS", "MSGOVR"});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    // BBS.LOG still holds the LORD line, so counting it a second time would give 2 here.
    EXPECT_EQ(test::read_file(zeb_dir() / "DOORS.ZEB"), door_counts_bytes({{crc32_upper("LORD"), 1}}));
}

}  // namespace
}  // namespace zeb
