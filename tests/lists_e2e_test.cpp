// Download counters, header lines and the Allfiles list by the zeb binary
// end to end: the logs of the night on disk, the listings and the list
// checked as the BBS and its callers see them.
#include <gtest/gtest.h>

#include "core/config_store.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// The fixture keeps the configuration and the area records in memory, where a test may change
// them; run() puts them on disk just before zeb starts. Logs, listings and the other record files
// are written by the tests directly.
class ListsRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Parent directories are made along the way, so FILES needs no entry of its own.
        for (const char* d : {"ZEB", "LOGS", "TEMP", "FILES/UTILS", "FILES/MAIL", "FILES/OFF"})
            test::fs::create_directories(drive() / d);
        config = test::make_config("C:\\ZEB\\");
        config.ref().set(config_f::bbs_type, bbs_type::none);
        config.ref().set_text(config_f::temp_path, "C:\\TEMP\\");
        config.ref().set_text(config_f::bbs_name, "Zebra BBS");
    }
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    // Areas are numbered from 1 in the order of these calls, and the list's area set relies on
    // that. The record is built on the bytes of the inner vector; when areas grows, the inner
    // vectors are moved but their buffers stay in place.
    record_ref area(const std::string& name, const std::string& dir, std::initializer_list<const char*> options) {
        areas.push_back(test::default_record(*record_schema_for(FILEAREA_FILE)));
        record_ref r(*record_schema_for(FILEAREA_FILE), areas.back().data(), areas.back().size());
        r.set_text(filearea_f::area_name, name);
        r.set_text(filearea_f::area_path, "C:\\FILES\\" + dir + "\\");
        r.set(filearea_f::storage_type, storage_type::filesbbs);
        for (const char* o : options) test::set_area_option(r, o, 1);
        return r;
    }
    // The files named in the listing are put on disk beside it, 1500 bytes each, so that the
    // entries have files behind them.
    void listing(const std::string& dir, const std::string& text) {
        test::write_file(drive() / "FILES" / dir / "FILES.BBS", text);
        for (const char* f : {"CLS.COM", "BEEP.COM", "JOKES.TXT"})
            test::write_file(drive() / "FILES" / dir / f, std::string(1500, 'x'));
    }
    // Configuration and areas are written anew for each run, while LOGS.ZEB is left as the last
    // run left it. That lets a second run know how far the logs were read. The clock is set to the
    // day of the log entries, 26 October.
    host::process_result run(const std::vector<std::string>& args) {
        config.write(zeb_dir());
        test::write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), areas);
        return test::run_zeb(args, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}}, tmp.str(),
                             "1996-10-26 14:05:00");
    }
    // Carriage returns are dropped so that expected texts can be written with plain line feeds; a
    // comparison through this helper says nothing about line ends.
    std::string text(const path& p) {
        std::string out;
        for (char c : test::read_file(p))
            if (c != '\r') out += c;
        return out;
    }

    test::temp_dir tmp;
    test::config_fixture config;
    std::vector<std::vector<uint8_t>> areas;
};

// The record comes back as a string so that several can be joined with + into one file, where they
// lie end to end without a separator.
std::string logs_record(std::string_view log_path, int type) {
    std::vector<uint8_t> r = test::default_record(*record_schema_for(LOGS_FILE));
    record_ref l(*record_schema_for(LOGS_FILE), r.data(), r.size());
    l.set_text(logs_f::log_path, log_path);
    l.set(logs_f::log_type, type);
    l.set(logs_f::enabled, 1);
    return std::string(r.begin(), r.end());
}

// The night's BBS log downloads CLS.COM twice and takes JOKES.TXT as an
// upload; the mailer sends BEEP.COM. Each area counts the logs its options
// name; the statistics are gone afterwards, also for the area that counts
// nothing, and the next night counts nothing again.
TEST_F(ListsRun, CountersFromTheBbsAndMailerLogsHeadersAndTheList) {
    // CLS.COM is downloaded twice and JOKES.TXT uploaded once, so a count that took uploads for
    // downloads would show as [01] at JOKES.TXT.
    test::write_file(drive() / "LOGS/BBS.LOG",
                     "+ 26 Oct 08:00:00  Sam on-line at 2400 baud\r\n"
                     "+ 26 Oct 08:01:00  Download [Zmodem] C:\\FILES\\UTILS\\CLS.COM\r\n"
                     "+ 26 Oct 08:02:00  Upload [Zmodem] C:\\FILES\\UTILS\\JOKES.TXT\r\n"
                     "+ 26 Oct 08:03:00  Download [Zmodem] C:\\FILES\\UTILS\\CLS.COM\r\n");
    test::write_file(drive() / "LOGS/MAIL.LOG", "+ 02:00 Sent BEEP.COM 100 cps\r\n");
    // Type 0 has the file read as a BBS log and type 8 as a mailer log; the area options below
    // choose between these two sources.
    test::write_file(zeb_dir() / "LOGS.ZEB", logs_record("C:\\LOGS\\BBS.LOG", 0) + logs_record("C:\\LOGS\\MAIL.LOG", 8));
    // For the first area the template becomes "Utilities: 3 files, 2 downloads, most CLS.COM":
    // three entries, counters 2 + 0 + 0, and the entry with the highest counter.
    test::write_file(zeb_dir() / "ZEB1.HDR", " @AREANAME@: @FILES@ files, @DLS@ downloads, most @TOPFILE@\r\n");
    // All three areas get the same entries with counters at zero, so differences afterwards come
    // from the area options alone.
    const std::string three = "CLS.COM      [00] Clears\r\nBEEP.COM     [00] Beeps\r\nJOKES.TXT    [00] Jokes\r\n";
    // BBSDL counts downloads from the BBS log, and HEADERS asks for the header line.
    area("Utilities", "UTILS", {"BBSDL", "HEADERS"});
    listing("UTILS", three);
    // MAILERDL counts what the mailer sent. The mailer log gives no directory, so BEEP.COM is
    // found here by its name.
    area("Mailed", "MAIL", {"MAILERDL"});
    listing("MAIL", three);
    area("Neither", "OFF", {"SORT"});
    listing("OFF", three);
    std::vector<uint8_t> list = test::default_record(*record_schema_for(LISTS_FILE));
    record_ref l(*record_schema_for(LISTS_FILE), list.data(), list.size());
    l.set_text(lists_f::list_path, "C:\\FILES\\ALLFILES.TXT");
    l.set_text(lists_f::line_template, "@FN @DLS @DESC");
    l.set(lists_f::list_enabled, 1);
    // Only areas 1 and 2 are in the set; the third, "Neither", must not appear in the list.
    l.set_area(lists_f::area_set, 1, true);
    l.set_area(lists_f::area_set, 2, true);
    test::write_records(zeb_dir(), *record_schema_for(LISTS_FILE), {list});

    // Without option words the one run does the whole chain: it reads the logs, updates the
    // counters, writes the headers and makes the list.
    auto r = run({});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    const std::string log = text(zeb_dir() / "ZEB.LOG");
    EXPECT_NE(log.find("[UPDATE] Updating counter for 'CLS.COM'"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed operations: 0\n"), std::string::npos) << log;
    // Only CLS.COM has moved, from [00] to [02]. BEEP.COM stays at [00] because the mailer's
    // transfer does not count under BBSDL.
    EXPECT_EQ(text(drive() / "FILES/UTILS/FILES.BBS"),
              "  \b Utilities: 3 files, 2 downloads, most CLS.COM\n"
              "CLS.COM      [02] Clears\nBEEP.COM     [00] Beeps\nJOKES.TXT    [00] Jokes\n");
    // The reverse holds here: BEEP.COM has the one mailer transfer, the two BBS downloads of
    // CLS.COM are left out, and without HEADERS no line is put on top.
    EXPECT_EQ(text(drive() / "FILES/MAIL/FILES.BBS"),
              "CLS.COM      [00] Clears\nBEEP.COM     [01] Beeps\nJOKES.TXT    [00] Jokes\n");
    // The statistics have to go once they are counted, or the next run would add the same
    // transfers again.
    EXPECT_FALSE(test::fs::exists(zeb_dir() / "XUPDINFO.ZEB"));
    // The bulletins' copy of the transfers goes at the end of the run too.
    EXPECT_FALSE(test::fs::exists(zeb_dir() / "XBULINFO.ZEB"));
    // The names take one column more than in the listings: @FN fills 13 and the blank of the
    // template follows, so the counter starts after 14. The counters are the updated ones, which
    // shows that the list is made after the update, and the header line of the first area is not
    // carried over.
    const std::string all = "CLS.COM       [02] Clears\nBEEP.COM      [00] Beeps\nJOKES.TXT     [00] Jokes\n"
                            "CLS.COM       [00] Clears\nBEEP.COM      [01] Beeps\nJOKES.TXT     [00] Jokes\n";
    EXPECT_EQ(text(drive() / "FILES/ALLFILES.TXT"), all);

    // Nothing new in the logs: the counters stay, one block of headers.
    r = run({});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    // A log read from its start again would give [04] here, and a header added without removing
    // the old one would give two lines.
    EXPECT_EQ(text(drive() / "FILES/UTILS/FILES.BBS"),
              "  \b Utilities: 3 files, 2 downloads, most CLS.COM\n"
              "CLS.COM      [02] Clears\nBEEP.COM     [00] Beeps\nJOKES.TXT    [00] Jokes\n");
    EXPECT_EQ(text(drive() / "FILES/ALLFILES.TXT"), all);
}

}  // namespace
}  // namespace zeb
