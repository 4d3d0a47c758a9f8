// The log step of the zeb binary end to end: logs on disk, LOGS.ZEB and the
// statistics files checked byte for byte.
#include <gtest/gtest.h>

#include "core/crc.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// Little-endian fields laid out by hand, independent of the layout tables.
void put_text(std::string& rec, size_t at, std::string_view text) { rec.replace(at, text.size(), text); }
// The low byte goes first: 57600 is 0xE100 and is stored as 00 E1. The value must fit 16 bits, as
// higher bits are dropped.
void put16(std::string& rec, size_t at, unsigned v) {
    rec[at] = char(v & 0xff);
    rec[at + 1] = char((v >> 8) & 0xff);
}
// Byte i holds bits 8*i to 8*i + 7, so the lowest byte comes first here too.
void put32(std::string& rec, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) rec[at + i] = char((v >> (8 * i)) & 0xff);
}
// The record is 42 bytes: 36 for the name, filled up with zeros, and three 16-bit fields at 36, 38
// and 40. The text replaces as many bytes as it has, so the length stays 42 as long as the name
// fits its field.
std::string caller(std::string_view name, int new_user, int uploaded, int lost) {
    std::string r(42, '\0');
    put_text(r, 0, name);
    put16(r, 36, new_user);
    put16(r, 38, uploaded);
    put16(r, 40, lost);
    return r;
}
// The record is 298 bytes: the user in 0 to 35, the file name in 36 to 291, then kind, source and
// speed with two bytes each.
std::string transfer(std::string_view user, std::string_view file, int kind, int source, unsigned speed) {
    std::string r(298, '\0');
    put_text(r, 0, user);
    put_text(r, 36, file);
    put16(r, 292, kind);
    put16(r, 294, source);
    put16(r, 296, speed);
    return r;
}
// The defaults of zero describe a log not read yet. Tests pass a checksum and an offset to spell
// out the record they expect after a run.
std::string logs_record(std::string_view log_path, int type, uint32_t crc = 0, uint32_t offset = 0) {
    std::string r(145, '\0');
    put_text(r, 0, log_path);
    put16(r, 41, type);
    put16(r, 43, 1);
    put32(r, 47, crc);
    put32(r, 51, offset);
    // The last byte is not zero, so a run that rewrote the record without carrying over bytes it
    // does not use would fail the comparison.
    r[144] = '\x77';   // the editor's bytes
    return r;
}

class LogsRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::fs::create_directories(zeb_dir());
        test::fs::create_directories(drive() / "LOGS");
        config = test::make_config("C:\\ZEB\\");
        config.ref().set(config_f::bbs_type, bbs_type::none);
    }
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    // Only the configuration is written again. LOGS.ZEB and the statistics stay as the last run
    // left them, and the repeated runs below depend on that.
    host::process_result run() {
        config.write(zeb_dir());
        return test::run_zeb({}, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}}, tmp.str(),
                             "2026-12-20 10:00:00");
    }
    // The bytes come back unchanged, carriage returns included, so expected log lines end in \r\n.
    std::string file(const char* name) { return test::read_file(zeb_dir() / name); }

    test::temp_dir tmp;
    test::config_fixture config;
};

TEST_F(LogsRun, StatisticsFilesByteForByte) {
    // Two calls, each opened by its "on-line at" line, which gives the caller's name and the speed
    // used for the call's transfers.
    const std::string bbs_log =
        "+ 20 Dec 08:00:00  Zoe Zebra on-line at 57600 baud\r\n"
        "+ 20 Dec 08:01:00  Completed new-user procedure\r\n"
        "+ 20 Dec 08:02:00  Upload [Zmodem] C:\\FILES\\UPLOADS\\JOKES.TXT\r\n"
        "+ 20 Dec 08:03:00  Message posted in area #2\r\n"
        "+ 20 Dec 08:04:00  DOS shell\r\n"
        "+ 20 Dec 08:05:00  Lost carrier\r\n"
        "------------------\r\n"
        "+ 20 Dec 09:00:00  Sam on-line at 2400 baud\r\n"
        "+ 20 Dec 09:01:00  Download [Zmodem] C:\\FILES\\UTILS\\CLS.COM\r\n"
        "+ 20 Dec 09:02:00  Through the hangup door\r\n"
        "+ 20 Dec 09:03:00  Lost carrier\r\n";
    test::write_file(drive() / "LOGS" / "BBS.LOG", bbs_log);
    // The second line sends a mail packet; it must leave no transfer record, so only BEEP.COM is
    // expected.
    const std::string mail_log = "+ 02:00 Sent BEEP.COM 100 cps\r\n+ 02:00 Sent 0000FFFF.PKT\r\n";
    const std::string door_log = "Area 3 scanned\r\nAREA 4 NEW MSG\r\n";
    test::write_file(drive() / "LOGS" / "MAIL.LOG", mail_log);
    test::write_file(drive() / "LOGS" / "DOOR.LOG", door_log);
    // This word excuses a lost carrier. Sam's call has "Through the hangup door" before the
    // carrier goes, so his counter stays 0, whatever the case of the letters; Zoe's call has no
    // such line and counts 1.
    test::write_file(zeb_dir() / "CARRIER.CTL", "Hangup\r\n");
    // Type 0 is read as a BBS log, 8 as a mailer log and 10 as a door log. With checksum and
    // offset at zero, all three are read from the start.
    test::write_file(zeb_dir() / "LOGS.ZEB", logs_record("C:\\LOGS\\BBS.LOG", 0) +
                                                 logs_record("C:\\LOGS\\MAIL.LOG", 8) +
                                                 logs_record("C:\\LOGS\\DOOR.LOG", 10));
    auto r = run();
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    std::string log = file("ZEB.LOG");
    EXPECT_NE(log.find("Failed operations: 0\r\n"), std::string::npos) << log;

    // Zoe went through the new-user procedure, uploaded one file and lost the carrier, which makes
    // 1, 1, 1. Sam's download is not counted in his record.
    EXPECT_EQ(file("USERINFO.ZEB"), caller("Zoe Zebra", 1, 1, 1) + caller("Sam", 0, 0, 0));
    // Kind 2 is an upload and 3 a download; source 0 is the BBS log and 1 the mailer. File names
    // are kept without their directory, and a mailer transfer has neither user nor speed.
    const std::string transfers = transfer("Zoe Zebra", "JOKES.TXT", 2, 0, 57600) +
                                  transfer("Sam", "CLS.COM", 3, 0, 2400) + transfer("", "BEEP.COM", 3, 1, 0);
    EXPECT_EQ(file("XUPDINFO.ZEB"), transfers);
    // XBULINFO.ZEB, MSGBINFO.ZEB and DOORINFO.ZEB are the bulletins' and go
    // with the bulletin step of the same run (the bulletins' end-to-end
    // test reads them through the bulletins).
    for (const char* gone : {"XBULINFO.ZEB", "MSGBINFO.ZEB", "DOORINFO.ZEB"})
        EXPECT_FALSE(test::fs::exists(zeb_dir() / gone)) << gone;
    // Each record now has the checksum of the log's first line, without its line end, and the
    // log's full size as the offset; the other bytes are as before.
    EXPECT_EQ(file("LOGS.ZEB"),
              logs_record("C:\\LOGS\\BBS.LOG", 0, crc32_upper("+ 20 Dec 08:00:00  Zoe Zebra on-line at 57600 baud"),
                          uint32_t(bbs_log.size())) +
                  logs_record("C:\\LOGS\\MAIL.LOG", 8, crc32_upper("+ 02:00 Sent BEEP.COM 100 cps"),
                                 uint32_t(mail_log.size())) +
                  logs_record("C:\\LOGS\\DOOR.LOG", 10, crc32_upper("Area 3 scanned"), uint32_t(door_log.size())));

    // The next run: the logs have not grown, so nothing new; the transfers
    // and calls of the first run wait for their readers.
    r = run();
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    // Reading the logs a second time would append the same two callers again.
    EXPECT_EQ(file("USERINFO.ZEB"), caller("Zoe Zebra", 1, 1, 1) + caller("Sam", 0, 0, 0));
    EXPECT_EQ(file("XUPDINFO.ZEB"), transfers);

    // Grown by a call: only that call is added.
    test::write_file(drive() / "LOGS" / "BBS.LOG", bbs_log + "\r\n+ 20 Dec 11:00:00  Cy on-line at 9600 baud\r\n");
    r = run();
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    // Cy's record is put after the earlier two, which are neither changed nor repeated.
    EXPECT_EQ(file("USERINFO.ZEB"), caller("Zoe Zebra", 1, 1, 1) + caller("Sam", 0, 0, 0) + caller("Cy", 0, 0, 0));
}

TEST_F(LogsRun, ALogThatDoesNotOpenIsReportedTwice) {
    // Checksum 5 and offset 6 are arbitrary but not zero, so the last check can tell a record left
    // alone from one that was reset.
    test::write_file(zeb_dir() / "LOGS.ZEB", logs_record("C:\\LOGS\\GONE.LOG", 0, 5, 6));
    auto r = run();
    // A log that cannot be opened does not fail the run; it shows in the log file and in the count
    // of failed operations only.
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    std::string log = file("ZEB.LOG");
    // Two steps try to open the log and each reports under its own name, which makes the two
    // failed operations counted below.
    EXPECT_NE(log.find("  ? [LOGS] Unable to open 'C:\\LOGS\\GONE.LOG' - (No such file or directory)\r\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("  ? [READ_LOGS] Unable to open 'C:\\LOGS\\GONE.LOG' - (No such file or directory)\r\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("Failed operations: 2\r\n"), std::string::npos) << log;
    EXPECT_EQ(file("LOGS.ZEB"), logs_record("C:\\LOGS\\GONE.LOG", 0, 5, 6));
}

}  // namespace
}  // namespace zeb
