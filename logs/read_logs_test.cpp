/*
 * Checks the log reading step from outside: a test writes LOGS.ZEB and the logs it names into a
 * directory that plays drive C:, runs read_logs, and compares the statistics files and the run's
 * own log with what it expects. The fixture turns the records read back into short strings, so
 * that an expectation shows user, file, codes and order at once. State passes from one run to the
 * next through the files, which is how resume points and appended statistics are tested. Smaller
 * tests call the carrier and record helpers directly, and one runs the step under the fault loop.
 */
#include "logs/read_logs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/crc.h"
#include "logs/stats_files.h"
#include "tests/support/config_dir.h"
#include "tests/support/cut_flip.h"
#include "tests/support/fault_loop.h"

namespace zeb {
namespace {

using test::read_file;
using test::write_file;

class read_logs_test : public test::config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        fs::create_directories(drive() / "LOGS");
    }
    // LOGS.ZEB with one record per log: path, type, enabled.
    struct log_def {
        // The DOS path as read_logs opens it; log_file gives the same file's path for the test's
        // own writing.
        std::string path;
        // The number picks the class of the log: in these tests 0 is read as a BBS log, 7 and 8 as
        // mailer logs, 10 as a message-door log, and 4 belongs to no class.
        int type;
        int enabled = 1;
    };
    // Every record starts from the defaults, resume point included, so a test with several runs
    // calls this once, before the first; a second call would throw away the points that the runs
    // saved.
    void set_logs(const std::vector<log_def>& defs) {
        std::vector<std::vector<uint8_t>> recs;
        for (const log_def& d : defs) {
            auto rec = test::default_record(layouts::logs_layout);
            record_ref r(layouts::logs_layout, rec.data(), rec.size());
            r.set_text(logs_f::log_path, d.path);
            r.set(logs_f::log_type, d.type);
            r.set(logs_f::enabled, d.enabled);
            rec[100] = 0x5a;   // bytes of the editor's pass through
            recs.push_back(rec);
        }
        test::write_records(zeb_dir(), layouts::logs_layout, recs);
    }
    // Counts from 0, while the run's messages and areas count records from 1. The bytes are a
    // copy: changing them does nothing to LOGS.ZEB until they are written back.
    std::vector<uint8_t> logs_record(size_t n) { return test::read_records(zeb_dir(), layouts::logs_layout).at(n); }
    // May be called several times in a test. The configuration is loaded at the first call only,
    // so the files it comes from must be in place by then; console and run services are new each
    // time.
    void run_once() {
        if (!loaded_) {
            load();
            loaded_ = true;
        }
        host::console screen{false};
        status_console console{screen};
        command_line line;
        activity_log log{ctx};
        run_services run{ctx, log, console, line};
        read_logs(run);
    }
    // The success flag is dropped, so a statistics file that cannot be read shows up only as
    // records that are missing from the result.
    std::vector<record> stats(const char* name, const record_schema& layout) {
        std::vector<record> out;
        read_stat_records(host, std::string("C:\\ZEB\\") + name, layout, out);
        return out;
    }
    // One string per record: user|file|kind|source|speed. Kind is the event number, 2 for an
    // upload and 3 for a download; source is 0 for a BBS log and 1 for a mailer log, whose
    // transfers have no user and speed 0.
    std::vector<std::string> transfers() {
        std::vector<std::string> out;
        for (const record& t : stats(xupdinfo_name, layouts::transfer_layout))
            out.push_back(t.text(transfer_f::user_name) + "|" + t.text(transfer_f::file_name) + "|" +
                          std::to_string(t.get(transfer_f::kind)) + "|" + std::to_string(t.get(transfer_f::source)) +
                          "|" + std::to_string(t.get(transfer_f::speed)));
        return out;
    }
    // One string per call: the name, then three digits for new user, uploaded and carrier lost.
    // "Ann|001" is a call whose only mark is a lost carrier.
    std::vector<std::string> callers() {
        std::vector<std::string> out;
        for (const record& c : stats(userinfo_name, layouts::caller_layout))
            out.push_back(c.text(caller_f::user_name) + "|" + std::to_string(c.get(caller_f::new_user)) +
                          std::to_string(c.get(caller_f::uploaded)) + std::to_string(c.get(caller_f::carrier_lost)));
        return out;
    }
    // One string per record, code:area. Code 4 is an area read and 5 a message posted, so "5:2" is
    // a message posted in area 2.
    std::vector<std::string> areas() {
        std::vector<std::string> out;
        for (const record& a : stats(msgbinfo_name, layouts::area_activity_layout))
            out.push_back(std::to_string(a.get(area_activity_f::code)) + ":" +
                          std::to_string(a.get(area_activity_f::area)));
        return out;
    }
    fs::path log_file(const char* name) const { return drive() / "LOGS" / name; }
    bool loaded_ = false;
};

using strings = std::vector<std::string>;

// Four things are told apart here: logons that are a modem's and open no call, a second logon
// inside a call, a lost carrier with and without an excuse, and a call that ends with the log
// instead of a separator.
TEST_F(read_logs_test, CallsOfABbsLog) {
    set_logs({{"C:\\LOGS\\RA.LOG", 0}});
    write_file(zeb_dir() / "CARRIER.CTL", "hangup door\r\n");
    write_file(log_file("RA.LOG"),
               // events before the first logon belong to no call
               "+ 10:00  Download [Zmodem] C:\\F\\EARLY.ZIP\r\n"
               "+ 10:01  ATDT 555-1234 on-line at 2400 baud\r\n"
               "+ 10:01  +++ on-line at 2400 baud\r\n"
               "+ 10:02  Ann Lee on-line at 38400 baud\r\n"
               "+ 10:02  Completed new-user procedure\r\n"
               "+ 10:03  Upload [Zmodem] C:\\FILES\\UPLOADS\\ann.zip\r\n"
               "+ 10:04  Download [Zmodem] C:\\FILES\\UTILS\\PKZ.EXE\r\n"
               "+ 10:05  Message posted in area #2\r\n"
               "+ 10:06  Reading message area #3\r\n"
               "+ 10:07  DOS shell\r\n"
               "+ 10:08  Ann Lee-Smith on-line at 38400 baud\r\n"
               "+ 10:09  Lost carrier\r\n"
               "------------------------------------\r\n"
               "+ 11:00  Bob on-line at 2400 baud\r\n"
               "+ 11:01  Leaving via HANGUP DOOR\r\n"
               "+ 11:02  Lost carrier\r\n"
               "\r\n"
               "+ 12:00  Cy on-line at LOCAL\r\n"
               "+ 12:01  Download [Zmodem] C:\\F\\CY.TXT\r\n");
    run_once();
    // Ann's second logon comes with no separator before it, so it replaces the name but keeps the
    // marks already set. Bob's lost carrier is excused, since the line before it contains a text
    // of CARRIER.CTL in other letter case. Cy's call is closed by the end of the log.
    EXPECT_EQ(callers(), (strings{"Ann Lee-Smith|111", "Bob|000", "Cy|000"}));
    // A transfer is recorded as soon as it is met, so Ann's two carry the name she had then, not
    // the later one. Cy's logon at LOCAL gives no speed of its own, and the 2400 of Bob's logon
    // still stands.
    EXPECT_EQ(transfers(), (strings{"Ann Lee|ANN.ZIP|2|0|38400", "Ann Lee|PKZ.EXE|3|0|38400", "Cy|CY.TXT|3|0|2400"}));
    EXPECT_EQ(areas(), (strings{"5:2", "4:3"}));
    EXPECT_EQ(read_file(zeb_dir() / "DOORINFO.ZEB"), "+ 10:07  DOS shell\r\n");
    EXPECT_EQ(read_file(zeb_dir() / "XBULINFO.ZEB"), read_file(zeb_dir() / "XUPDINFO.ZEB"));
    EXPECT_TRUE(log_texts().empty());
}

// The line before a lost carrier, read just before the reader's buffer
// takes its next block, still decides after the block has come (the
// buffer grows at the first block and is read into again at the second).
TEST_F(read_logs_test, LostCarrierJudgedByTheLineBeforeItAcrossBlocks) {
    set_logs({{"C:\\LOGS\\RA.LOG", 0}});
    write_file(zeb_dir() / "CARRIER.CTL", "hangup door\r\n");
    // A whole call of 94 bytes. The line before its lost carrier is not in CARRIER.CTL, so each
    // copy must count as "Ann|001".
    const std::string call = "+ 10:00  Ann on-line at 2400 baud\r\n+ 10:01  Reading message area #1\r\n"
                             "+ 10:02  Lost carrier\r\n\r\n";
    const size_t block = size_t(1) << 20;
    std::string log;
    strings expected;
    // Adds whole calls while the log stays shorter than `end`, and notes the expected caller for
    // each, so that log and expectation grow together.
    auto calls_up_to = [&](size_t end) {
        for (; log.size() + call.size() < end; log += call) expected.push_back("Ann|001");
    };
    for (size_t boundary : {block, 2 * block}) {
        // The hangup line is 34 bytes long, so it ends 86 bytes before the boundary, with the lost
        // carrier line directly after it.
        const size_t hangup_at = boundary - 120;
        // Leaves more than 300 bytes free: Bob's logon takes 35, and the filler below needs the
        // rest to land exactly on hangup_at.
        calls_up_to(hangup_at - 300);
        log += "+ 10:00  Bob on-line at 2400 baud\r\n";
        while (hangup_at - log.size() >= 100) log += std::string(58, 'x') + "\r\n";
        // The loop above takes 60 bytes at a time and stops with 40 to 99 left, so the subtraction
        // of the line end cannot wrap below zero. No filler line is empty, as an empty line would
        // end Bob's call.
        log += std::string(hangup_at - log.size() - 2, 'y') + "\r\n";
        ASSERT_EQ(log.size(), hangup_at);
        log += "+ 10:01  Leaving via HANGUP DOOR\r\n";   // ends within the last 100 bytes before the boundary
        log += "+ 10:02  Lost carrier\r\n\r\n";
        expected.push_back("Bob|000");
    }
    // Goes on well past the second boundary, so that there is a further block to fetch there.
    calls_up_to(3 * block);
    write_file(log_file("RA.LOG"), log);
    run_once();
    EXPECT_EQ(callers(), expected);
}

TEST_F(read_logs_test, CarrierTexts) {
    std::vector<std::string> texts = {"HANGUP"};
    EXPECT_TRUE(carrier_excused(texts, ""));
    EXPECT_TRUE(carrier_excused(texts, "user chose hangup"));
    EXPECT_FALSE(carrier_excused(texts, "user chose logoff"));
    // With no texts at all, only an empty previous line excuses.
    EXPECT_FALSE(carrier_excused({}, "anything"));
    // A blank line of CARRIER.CTL is contained in every line.
    write_file(zeb_dir() / "CARRIER.CTL", "door x\r\n\r\n" + std::string(120, 'y') + "\n");
    texts = read_carrier_texts(host, "C:\\ZEB\\CARRIER.CTL");
    // Pieces hold 98 characters at most, so the line of 120 comes back as two texts of 98 and 22.
    // The blank line stays as an empty text.
    EXPECT_EQ(texts, (strings{"DOOR X", "", std::string(98, 'Y'), std::string(22, 'Y')}));
    EXPECT_TRUE(carrier_excused(texts, "anything"));
    EXPECT_TRUE(read_carrier_texts(host, "C:\\ZEB\\NONE.CTL").empty());
    std::string name = " \tNice ATdt Name ";
    // The modem command is found in any letter case, and the name is trimmed even when it is
    // refused.
    EXPECT_FALSE(is_caller_name(name));
    EXPECT_EQ(name, "Nice ATdt Name");
}

TEST_F(read_logs_test, ResumeAfterGrowthReplacementAndShrinking) {
    set_logs({{"C:\\LOGS\\BINK.LOG", 8}});
    // The checksum must skip the blank line and the indent before "Bink started", which is checked
    // below.
    const std::string first = "  \r\n\t Bink started\r\n";
    const std::string sent_a = "+ 10:00 Sent A.ZIP\r\n";
    // The last line has no line end yet. It gives no transfer, but the resume point is still the
    // full length of the file, behind it.
    write_file(log_file("BINK.LOG"), first + sent_a + "+ 10:01 Sent PARTIAL.ZIP");
    run_once();
    EXPECT_EQ(transfers(), (strings{"|A.ZIP|3|1|0"}));
    auto rec = logs_record(0);
    record_ref r(layouts::logs_layout, rec.data(), rec.size());
    EXPECT_EQ(uint32_t(r.get(logs_f::first_line_crc)), crc32_upper("Bink started"));
    EXPECT_EQ(r.get(logs_f::resume_offset), int64_t(fs::file_size(log_file("BINK.LOG"))));
    EXPECT_EQ(rec[100], 0x5a);

    // Grown: only the new lines (the unfinished line was passed over).
    std::string grown = first + sent_a + "+ 10:01 Sent PARTIAL.ZIP\r\n+ 10:02 Sent B.ZIP\r\n";
    write_file(log_file("BINK.LOG"), grown);
    // Reading goes on directly behind "PARTIAL.ZIP", so only its line end is left of that line and
    // B.ZIP is the one new transfer.
    run_once();
    EXPECT_EQ(transfers(), (strings{"|A.ZIP|3|1|0", "|B.ZIP|3|1|0"}));

    // Replaced by one with another first line: from its start.
    write_file(log_file("BINK.LOG"), "Bink restarted\r\n" + sent_a + sent_a + sent_a);
    run_once();
    // The checksum differs, so all three lines count: 2 + 3.
    EXPECT_EQ(transfers().size(), 5u);

    // Same first line, shorter: from its start.
    write_file(log_file("BINK.LOG"), "Bink restarted\r\n" + sent_a);
    run_once();
    // The checksum matches, but the log is now shorter than its resume point, so it is read from 0
    // and its one line counts: 5 + 1.
    EXPECT_EQ(transfers().size(), 6u);
    // Unchanged: nothing new.
    run_once();
    // The resume point equals the length, so start and limit meet and nothing is read.
    EXPECT_EQ(transfers().size(), 6u);
}

TEST_F(read_logs_test, MailerAndMessageDoorLogs) {
    set_logs({{"C:\\LOGS\\FD.LOG", 7}, {"C:\\LOGS\\OFF.LOG", 10}, {"C:\\LOGS\\NONE.LOG", 4}, {"C:\\LOGS\\OFF2.LOG", 12, 0}});
    write_file(log_file("FD.LOG"), "+ 10:00 -S: C:\\OUT\\N.ZIP, 99 bytes\r\n+ Sent 1 file\r\n"
                                   "+ 10:00 -S: C:\\OUT\\00AB12CD.MO1, 99 bytes\r\n+ cps\r\n");
    write_file(log_file("OFF.LOG"), "Area 3 scanned\r\nhello\r\n\r\nNEW MSG in AREA 4\r\n");
    write_file(log_file("NONE.LOG"), "Download [Zmodem] X.ZIP\r\n");
    run_once();
    // Neither the "Sent 1 file" line nor the .MO1 file counts as a transfer in this type of log.
    EXPECT_EQ(transfers(), (strings{"|N.ZIP|3|1|0"}));
    // Every line of a message-door log is a record, whatever its event.
    EXPECT_EQ(areas(), (strings{"4:3", "0:3", "100:3", "5:4"}));
    // A log of no class is only positioned.
    auto rec = logs_record(2);
    // 25 is the whole length of the log, 23 characters and the line end. Its Download line gave no
    // transfer above.
    EXPECT_EQ(record_ref(layouts::logs_layout, rec.data(), rec.size()).get(logs_f::resume_offset), 25);
    rec = logs_record(3);
    // A record that is not enabled is skipped before its log is positioned.
    EXPECT_EQ(record_ref(layouts::logs_layout, rec.data(), rec.size()).get(logs_f::resume_offset), 0);
}

TEST_F(read_logs_test, FailuresAndTheFilesOfEarlierRuns) {
    set_logs({{"C:\\LOGS\\MISSING.LOG", 0}});
    // A record cut short by a crash, and files of earlier runs.
    write_file(zeb_dir() / "USERINFO.ZEB", std::string(42, 'a') + "short");
    write_file(zeb_dir() / "XUPDINFO.ZEB", std::string(298, 'b'));
    write_file(zeb_dir() / "DOORINFO.ZEB", "old door\r\n");
    write_file(zeb_dir() / "MSGBINFO.ZEB", "1234");
    // Kept to show that a log which does not open leaves its record unchanged in every byte.
    auto before = logs_record(0);
    run_once();
    EXPECT_EQ(log_texts(), (strings{"? [LOGS] Unable to open 'C:\\LOGS\\MISSING.LOG' - (No such file or directory)",
                                    "? [READ_LOGS] Unable to open 'C:\\LOGS\\MISSING.LOG' - (No such file or directory)"}));
    // The file had 47 bytes; 47 % 42 is 5, so opening it cut off the 5 bytes of "short" and kept
    // the whole record.
    EXPECT_EQ(read_file(zeb_dir() / "USERINFO.ZEB"), std::string(42, 'a'));
    EXPECT_EQ(read_file(zeb_dir() / "XUPDINFO.ZEB"), std::string(298, 'b'));
    // The copy is made at the end of the run even when no log could be read.
    EXPECT_EQ(read_file(zeb_dir() / "XBULINFO.ZEB"), std::string(298, 'b'));
    // Door starts and message areas cover one run only, so their files are emptied at the start,
    // while callers and transfers are appended to.
    EXPECT_EQ(read_file(zeb_dir() / "DOORINFO.ZEB"), "");
    EXPECT_EQ(read_file(zeb_dir() / "MSGBINFO.ZEB"), "");
    // Its record keeps its old resume point.
    EXPECT_EQ(logs_record(0), before);
}

TEST_F(read_logs_test, NoEnabledLog) {
    set_logs({{"C:\\LOGS\\RA.LOG", 0, 0}});
    run_once();
    EXPECT_EQ(log_texts(), (strings{"! No logfiles enabled, some options may not run properly",
                                    "! Run ZEBCFG to configure logs on System -> Logfiles menu"}));
    // The statistics files are opened before LOGS.ZEB is looked at, so they exist even when no log
    // is enabled.
    EXPECT_TRUE(fs::exists(zeb_dir() / "DOORINFO.ZEB"));
    EXPECT_EQ(read_file(zeb_dir() / "XBULINFO.ZEB"), "");
}

TEST_F(read_logs_test, StatisticsFileThatDoesNotOpen) {
    set_logs({{"C:\\LOGS\\RA.LOG", 0}});
    write_file(log_file("RA.LOG"), "Ann on-line at 2400 baud\r\nDOS shell\r\nDownload [Z] C:\\X.ZIP\r\n");
    fs::create_directories(zeb_dir() / "DOORINFO.ZEB");   // a directory in its place
    run_once();
    // One message for the file, at opening: the later door event is dropped without another.
    ASSERT_EQ(log_texts().size(), 1u);
    // Only the beginning is compared, since the reason in the brackets comes from the system.
    EXPECT_EQ(log_texts()[0].rfind("! [READ_LOGS] Unable to open 'C:\\ZEB\\DOORINFO.ZEB' - (", 0), 0u);
    EXPECT_EQ(transfers(), (strings{"Ann|X.ZIP|3|0|2400"}));
    EXPECT_EQ(callers(), (strings{"Ann|000"}));
}

// The logs write the names in other letter case, and with blank and underscore exchanged. They are
// found because search_msg_areas puts the stored name in capitals and makes its blanks and
// underscores alike before it searches it.
TEST_F(read_logs_test, AreaNamesFoundInMsgAreaZeb) {
    std::vector<std::vector<uint8_t>> recs;
    for (const char* name : {"Sysop chat", "Zebra_talk"}) {
        auto rec = test::default_record(layouts::msgarea_layout);
        record_ref(layouts::msgarea_layout, rec.data(), rec.size()).set_text(msgarea_f::msg_area_name, name);
        recs.push_back(rec);
    }
    test::write_records(zeb_dir(), layouts::msgarea_layout, recs);
    set_logs({{"C:\\LOGS\\MAX.LOG", 17}, {"C:\\LOGS\\BW.LOG", 11}});
    // The first two lines are needed to open a call: area events outside a call are not counted.
    write_file(log_file("MAX.LOG"), "+ 10:00 MAX  Caller at 2400 bps\r\n+ 10:00 MAX  Joe calling\r\n"
                                    "+ 10:01 MAX  Msg to All in area zebra talk, #3\r\n"
                                    "+ 10:01 MAX  Msg to All in area sysop_chat, #3\r\n");
    write_file(log_file("BW.LOG"), "BWQB Bundled 2 messages in area zebra talk\r\n");
    run_once();
    // The number after the colon is the place in MSGAREA.ZEB, counted from 1: "Sysop chat" is 1
    // and "Zebra_talk" is 2.
    EXPECT_EQ(areas(), (strings{"5:2", "5:1", "4:2"}));
}

TEST_F(read_logs_test, LogOver2GbIsReadUpTo2Gb) {
    set_logs({{"C:\\LOGS\\BIG.LOG", 8}});
    const int64_t most = INT32_MAX;
    {
        std::string head = "Bink started\r\n";
        write_file(log_file("BIG.LOG"), head);
        // Sparse up to just before 2 GB, then lines across the mark.
        ASSERT_EQ(::truncate(log_file("BIG.LOG").c_str(), most - 40), 0);
        std::FILE* f = std::fopen(log_file("BIG.LOG").c_str(), "ab");
        // The line feed ends the run of zero bytes. A.ZIP's line is 20 bytes and ends 19 before
        // the mark, so B.ZIP's line, also 20, lacks its line feed at the limit and is not counted.
        // C.ZIP's lies wholly beyond.
        std::fputs("\n+ 10:00 Sent A.ZIP\r\n+ 10:00 Sent B.ZIP\r\n+ 10:00 Sent C.ZIP\r\n", f);
        std::fclose(f);
    }
    auto rec = logs_record(0);
    record_ref r(layouts::logs_layout, rec.data(), rec.size());
    // Checksum and resume point are set as an earlier run would have left them, so that the
    // reading starts just before the mark and not at byte 0, ahead of nearly 2 GB of zeros.
    r.set(logs_f::first_line_crc, crc32_upper("Bink started"));
    r.set(logs_f::resume_offset, most - 40);
    test::write_records(zeb_dir(), layouts::logs_layout, {rec});
    run_once();
    EXPECT_EQ(transfers(), (strings{"|A.ZIP|3|1|0"}));
    EXPECT_EQ(logs_record(0).size(), 145u);
    rec = logs_record(0);
    // The point stays at the largest 32-bit value, although the file is 21 bytes longer.
    EXPECT_EQ(record_ref(layouts::logs_layout, rec.data(), rec.size()).get(logs_f::resume_offset), most);
    ASSERT_EQ(log_texts().size(), 1u);
    EXPECT_EQ(log_texts()[0], "? [READ_LOGS] 'C:\\LOGS\\BIG.LOG' is longer than 2 GB, only its first 2 GB are read");
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// The whole step under the fault loop: LOGS.ZEB is old or new, and a
// statistics file holds the new run's records or fewer of them (the lost
// ones logged), never a record cut short that a reader would take.
TEST_F(read_logs_test, UnderTheFaultLoop) {
    set_logs({{"C:\\LOGS\\RA.LOG", 0}, {"C:\\LOGS\\BINK.LOG", 8}, {"C:\\LOGS\\OFF.LOG", 10}});
    write_file(log_file("RA.LOG"), "Ann on-line at 2400 baud\r\nDOS shell\r\nUpload [Z] C:\\UP\\A.ZIP\r\n"
                                   "Message posted in area #2\r\nLost carrier\r\n\r\nBob on-line at 9600 baud\r\n");
    write_file(log_file("BINK.LOG"), "+ Sent B.ZIP\r\n");
    write_file(log_file("OFF.LOG"), "Area 1 read\r\n");
    // One record of an earlier run, so that the loop also covers appending to a file that is not
    // empty.
    write_file(zeb_dir() / "XUPDINFO.ZEB", std::string(298, 'x'));
    config.write(zeb_dir());
    run_steps steps;
    steps.read_logs = read_logs;
    test::fault_loop l;
    l.tree = drive();
    l.prepare = test::drive_c_host(drive(), host::make_local_time(1996, 10, 26, 14, 5, 0));
    l.ignore = test::is_run_log;
    l.repeatable = false;   // a log read once is not read again
    l.goes_on = true;
    l.run = [&](host::system& h) { return test::run_zeb_in_process(h, steps, {"SORT[]"}, zeb_dir() / "ZEB.LOG"); };
    // Decides whether a file that is neither old nor new may stay so: it must be a beginning of
    // the new contents and end on a record boundary. XUPDINFO.ZEB, with three records when
    // complete, may hold 0, 298, 596 or 894 bytes, but not 300. Size 0 marks the text file, which
    // may end anywhere.
    l.between = [](const std::string& rel, const std::string& bytes, const std::string& new_bytes) {
        for (auto [name, size] : {std::pair{"USERINFO.ZEB", 42}, {"XUPDINFO.ZEB", 298}, {"XBULINFO.ZEB", 298},
                                  {"MSGBINFO.ZEB", 4}, {"DOORINFO.ZEB", 0}})
            if (rel == std::string("ZEB/") + name)
                return new_bytes.compare(0, bytes.size(), bytes) == 0 && (size == 0 || bytes.size() % size == 0);
        // For a file not in the list, LOGS.ZEB among them, no state in between is accepted.
        return false;
    };
    EXPECT_GT(test::run_fault_loop(l), 10);
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

TEST_F(read_logs_test, StatisticsRecordsCutAtEveryLength) {
    std::vector<uint8_t> two(2 * 298);
    // The pattern repeats after 256 bytes and a record has 298, so the two records differ (the
    // first starts with 0, the second with 38) and a record read from the wrong place would be
    // noticed.
    for (size_t i = 0; i < two.size(); ++i) two[i] = uint8_t(i * 7);
    test::for_each_cut(two, [&](const std::vector<uint8_t>& variant) {
        test::write_bytes(zeb_dir() / "XUPDINFO.ZEB", variant);
        std::vector<record> out;
        // A short record at the end is not an error: it is left out and the call still succeeds.
        EXPECT_TRUE(read_stat_records(host, "C:\\ZEB\\XUPDINFO.ZEB", layouts::transfer_layout, out));
        // Whole records only: 297 bytes give none, 595 give one.
        ASSERT_EQ(out.size(), variant.size() / 298);
        for (size_t n = 0; n < out.size(); ++n)
            EXPECT_TRUE(std::equal(out[n].bytes().begin(), out[n].bytes().end(), two.begin() + long(n * 298)));
    });
}

}  // namespace
}  // namespace zeb
