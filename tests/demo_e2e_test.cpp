// The sample BBS: zebconf builds it from demo/ into a fresh directory, the
// BBS's definition files agree with ZEB's area records and with the stamps
// of the last import, and zeb runs on it without a failed operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "archives/linux_tables.h"
#include "areas/bbs_layouts.h"
#include "core/bytes.h"
#include "core/dates.h"
#include "core/schema.h"
#include "platform/files.h"
#include "tests/support/msgbase_readers.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// Builds the sample BBS afresh for each test, runs zeb on it and reads back what both programs
// left on disk: area records, listings, logs and message bases. A test that needs another starting
// point edits the built files before the run. Build and runs are given this same time, so ages in
// days come out exact and the posted dates can be compared as text. Drive C is mapped to the
// directory of the BBS, so a path such as C:\ZEB in a record is demo-bbs/ZEB on disk.
constexpr const char* when = "2026-12-20 10:00:00";

// The temporary directory belongs to the fixture, and gtest makes a new fixture for each test, so
// a test may delete or damage files of the BBS without touching the next one.
class SampleBbs : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = build(bbs());
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-built BBS.
        ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
        built = r.output;
    }
    path bbs() const { return tmp.path() / "demo-bbs"; }
    // The target is a parameter so that a test can build a second time into the same directory and
    // look at the result itself.
    host::process_result build(const path& out) {
        return test::run_program({ZEBCONF_BINARY, "demo", ZEB_SOURCE_DIR "/demo", out.string()}, {}, tmp.str(), when);
    }
    // Cuts a file into copies of its fixed-size records. A file of 250 bytes with records of 100
    // gives two records and a failed expectation for the 50 bytes left over; the loop never reads
    // past the end. The check has to be an EXPECT, because a fatal ASSERT cannot be used in a
    // function that returns a value.
    std::vector<std::vector<uint8_t>> records(const path& file, const record_schema& s) const {
        std::vector<uint8_t> all = test::read_bytes(file);
        EXPECT_EQ(all.size() % s.size, 0u) << file;
        std::vector<std::vector<uint8_t>> out;
        for (size_t at = 0; at + s.size <= all.size(); at += s.size) out.emplace_back(all.begin() + at, all.begin() + at + s.size);
        return out;
    }
    // A file whose stamp cannot be read fails the test but still returns a value, so the
    // comparison at the caller goes on.
    host::dos_stamp stamp(const path& file) {
        host::dos_stamp s;
        EXPECT_TRUE(host::get_file_stamp(host, file.string(), s)) << file;
        return s;
    }
    test::temp_dir tmp;
    test::test_host host;
    std::string built;
};

TEST_F(SampleBbs, DefinitionFilesAgreeWithTheAreaRecords) {
    EXPECT_NE(built.find("RA/FILES.RA: 6 records of ra2_files_ra"), std::string::npos) << built;
    const record_schema& ra = *bbs_layout("ra2_files_ra");
    const record_schema& fa = *record_schema_named("filearea");
    auto bbs_areas = records(bbs() / "RA" / "FILES.RA", ra);
    auto zeb_areas = records(bbs() / "ZEB" / "FILEAREA.ZEB", fa);
    ASSERT_EQ(bbs_areas.size(), 6u);
    // The loop below uses one index for both vectors, so unequal counts have to stop the test
    // here.
    ASSERT_EQ(zeb_areas.size(), bbs_areas.size());
    for (size_t i = 0; i < bbs_areas.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Both references point into the vectors above, which must outlive them. Record i of
        // FILES.RA belongs to record i of FILEAREA.ZEB.
        record_ref b(ra, bbs_areas[i].data(), ra.size), z(fa, zeb_areas[i].data(), fa.size);
        EXPECT_EQ(z.text(filearea_f::area_name), b.text("area_name"));
        EXPECT_EQ(z.text(filearea_f::area_path), b.text("area_path"));
        EXPECT_EQ(z.get(filearea_f::download_security), b.get("download_security"));
        // The two formats keep the mark in different bits, so each side is reduced to true or
        // false before they are compared.
        EXPECT_EQ(z.has(filearea_f::area_flags, area_flag::cdrom), (b.get("attributes") & 8) != 0);
        // Dropping three characters takes the "C:\" off the area path, and the rest is looked up
        // under the directory that stands for drive C.
        EXPECT_TRUE(host::directory_exists(host, bbs().string() + "/" + z.text(filearea_f::area_path).substr(3)));
    }
    // Indexes 3 and 4 are areas #4 and #5.
    record_ref cdrom(fa, zeb_areas[3].data(), fa.size), fdb(fa, zeb_areas[4].data(), fa.size);
    // Compared as a whole value, not with has(), so another flag set beside cdrom would fail too.
    EXPECT_EQ(cdrom.get(filearea_f::area_flags), uint32_t(area_flag::cdrom));
    EXPECT_EQ(fdb.get(filearea_f::storage_type), storage_type::filedb);
    EXPECT_EQ(fdb.get(filearea_f::fdb_number), 5);
    // The number in the file name is the fdb_number of area #5, checked above.
    EXPECT_TRUE(test::fs::exists(bbs() / "RA" / "FILEBASE" / "HDR" / "FDB5.HDR"));
    EXPECT_EQ(records(bbs() / "RA" / "MESSAGES.RA", *bbs_layout("ra2_messages_ra")).size(), 3u);
    EXPECT_EQ(records(bbs() / "ZEB" / "MSGAREA.ZEB", *record_schema_named("msgarea")).size(), 3u);

    // The definitions carry the stamps of the last import, so a run goes on
    // without importing.
    std::vector<uint8_t> config = test::read_bytes(bbs() / "ZEB" / "CONFIG.ZEB");
    record_ref c(config_schema(), config.data(), config.size());
    EXPECT_EQ(c.text(config_f::system_path), "C:\\ZEB\\");
    // Date and time lie in two separate fields of the configuration and are put together into one
    // stamp; the file areas and the message areas have a pair each.
    EXPECT_EQ(stamp(bbs() / "RA" / "FILES.RA"),
              (host::dos_stamp{uint16_t(c.get(config_f::file_areas_date)), uint16_t(c.get(config_f::file_areas_time))}));
    EXPECT_EQ(stamp(bbs() / "RA" / "MESSAGES.RA"),
              (host::dos_stamp{uint16_t(c.get(config_f::msg_areas_date)), uint16_t(c.get(config_f::msg_areas_time))}));
}

TEST_F(SampleBbs, FilesAreDosFilesWithTheirStamps) {
    std::string listing = test::read_file(bbs() / "FILES" / "UPLOADS" / "FILES.BBS");
    ASSERT_GT(listing.size(), 2u);
    EXPECT_EQ(listing.substr(0, 2), " \xcd");   // code page 437 double line
    // The first line feed must come directly after a carriage return. A listing without line ends
    // fails as well: find() gives npos on both sides, and npos + 1 wraps round to 0.
    EXPECT_EQ(listing.find("\n"), listing.find("\r\n") + 1);
    size_t lf = std::count(listing.begin(), listing.end(), '\n');
    EXPECT_EQ(lf, std::count(listing.begin(), listing.end(), '\r')) << "every line ends in CR LF";
    EXPECT_NE(listing.find("\r\n                  | the road"), std::string::npos);
    EXPECT_NE(test::read_file(bbs() / "FILES" / "CDROM" / "FILES.BBS")
                  .find("README.TXT          139 08-01-96 [14] "),
              std::string::npos);
    // The same 139 that the CD-ROM listing gives as the size of README.TXT.
    EXPECT_EQ(test::fs::file_size(bbs() / "FILES" / "CDROM" / "README.TXT"), 139u);
    EXPECT_EQ(test::read_file(bbs() / "FILES" / "UPLOADS" / "HELLO.COM"),
              std::string("\xba\x08\x01\xb4\x09\xcd\x21\xc3" "Hello, world!\r\n$"));
    // 5 November is 45 days before the day of the build, the age at which the OLD step moves this
    // file in a later test. DOS times count in steps of two seconds, so a stamp with an odd second
    // could not be met exactly.
    EXPECT_EQ(stamp(bbs() / "FILES" / "UPLOADS" / "HELLO.COM"), (host::dos_stamp{dos_date(2026, 11, 5), dos_time(21, 12, 44)}));
    // "today-1" is the day before the build.
    EXPECT_EQ(stamp(bbs() / "FILES" / "UPLOADS" / "JOKES.TXT"), (host::dos_stamp{dos_date(2026, 12, 19), dos_time(22, 41, 6)}));
    EXPECT_TRUE(test::fs::is_directory(bbs() / "TEMP"));
    EXPECT_FALSE(test::fs::exists(bbs() / "TEMP" / ".keep"));

    // A second build into the directory must be refused, so that a BBS already there is not
    // overwritten.
    auto again = build(bbs());
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.errors.find("is not empty"), std::string::npos) << again.errors;
}

TEST_F(SampleBbs, ZebRunsOnItWithoutAFailure) {
    // The words the demo runs: each area's own settings decide.
    auto r = test::run_zeb({"ADOPT", "ORPHAN", "SORT", "OLD", "BACKUP", "PACK", "OKFILE100"},
                           {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}}, bbs().string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    auto log = test::read_lines(bbs() / "ZEB" / "ZEB.LOG");
    std::string all;
    for (const std::string& line : log) {
        all += line + "\n";
        // The mark of a log line stands at index 16, after the date and time, and '!' and '?' mark
        // errors. Shorter lines, such as empty ones, have no such position and are passed over.
        if (line.size() > 16) {
            EXPECT_TRUE(line[16] != '!' && line[16] != '?') << line;
        }
    }
    EXPECT_NE(all.find("BBS Software  : RemoteAccess 2.02\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Beginning file area operations\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Failed operations: 0\n"), std::string::npos) << all;

    // The uploads of 31 and 45 days went to the archive area; 30 days is not old.
    EXPECT_NE(all.find("[OLD] 'HELLO.COM' is 45 days old, moved to area #6"), std::string::npos) << all;
    EXPECT_TRUE(test::fs::exists(bbs() / "FILES" / "ARCHIVE" / "HELLO.COM"));
    EXPECT_FALSE(test::fs::exists(bbs() / "FILES" / "UPLOADS" / "HELLO.COM"));
    EXPECT_TRUE(test::fs::exists(bbs() / "FILES" / "UPLOADS" / "BBSLIST.TXT"));
    std::string archive = test::read_file(bbs() / "FILES" / "ARCHIVE" / "FILES.BBS");
    // HELLO.COM must have been sorted in ahead of MODEM.TXT. If it were missing, find() would give
    // npos, the largest value, and the comparison would fail.
    EXPECT_LT(archive.find("HELLO.COM    [12] "), archive.find("MODEM.TXT")) << archive;
    std::string uploads = test::read_file(bbs() / "FILES" / "UPLOADS" / "FILES.BBS");
    EXPECT_EQ(uploads.find("GONE.ZIP"), std::string::npos);            // orphan
    EXPECT_NE(uploads.find("JOKES.TXT    [00] No description available"), std::string::npos);   // adopted
    EXPECT_TRUE(test::fs::exists(bbs() / "FILES" / "UPLOADS" / "FILES.BAK"));
    EXPECT_EQ(test::read_lines(bbs() / "ZEB" / "OKFILE.TXT").size(), 6u);
}

// A CONFIG.ZEB cut short or with bytes after it is refused before the run
// touches anything: zeros in place of the settings once sent a run over
// every listing of the BBS.
TEST_F(SampleBbs, DamagedConfigurationIsRefusedAndNothingIsTouched) {
    const path config = bbs() / "ZEB" / "CONFIG.ZEB";
    const std::vector<uint8_t> whole = test::read_bytes(config);
    // Maps the path of each regular file under the BBS to its contents, so a file added, removed
    // or changed makes two snapshots differ.
    auto tree = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : test::fs::recursive_directory_iterator(bbs()))
            if (e.is_regular_file()) files[e.path().string()] = test::read_file(e.path());
        return files;
    };
    // Four lengths are too short and one is too long. With the 8279 bytes of a whole configuration
    // the last two are 8278 and 8280, one byte off on either side.
    for (size_t size : {size_t(1), size_t(100), size_t(118), whole.size() - 1, whole.size() + 1}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes = whole;
        // Each round starts from the whole file; resize() cuts it, or adds a single zero byte in
        // the last round.
        bytes.resize(size, 0);
        test::write_bytes(config, bytes);
        // Taken after the damage is written, so that only what zeb does can make a difference.
        const auto before = tree();
        auto r = test::run_zeb({"ADOPT", "ORPHAN", "SORT", "PACK", "BACKUP"},
                               {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}}, bbs().string(), when);
        // Distinct from 0, which a run that went through returns even if some of its operations
        // failed.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.output.find("! 'C:\\ZEB\\CONFIG.ZEB' is damaged: it holds " + std::to_string(size) +
                                " bytes where a configuration holds 8279.  Aborting."),
                  std::string::npos)
            << r.output;
        // Equal snapshots also mean that no log was written, which is why the message is looked
        // for in the output. With EXPECT_TRUE a failure does not print the contents of the whole
        // BBS twice.
        EXPECT_TRUE(tree() == before);
    }
}

// The night's counters come from the sample's BBS and mailer logs, read by
// the same run; the lists of zeb.toml show every area, and the area with
// HEADERS gets its block from ZEB3.HDR.
TEST_F(SampleBbs, ANightRaisesTheCountersAndWritesTheHeadersAndLists) {
    auto r = test::run_zeb({"HEADERS", "BBSDL", "MAILERDL", "LISTS"}, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}},
                           bbs().string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    const std::string log = test::read_file(bbs() / "ZEB" / "ZEB.LOG");
    EXPECT_NE(log.find("Failed operations: 0\r\n"), std::string::npos) << log;
    EXPECT_FALSE(test::fs::exists(bbs() / "ZEB" / "XUPDINFO.ZEB"));
    const std::string utils = test::read_file(bbs() / "FILES" / "UTILS" / "FILES.BBS");
    // The counter has no fixed width: [23] here and [102] on the next line, each followed by one
    // blank.
    EXPECT_NE(utils.find("CLS.COM      [23] "), std::string::npos) << utils;
    EXPECT_NE(utils.find("BEEP.COM     [102] "), std::string::npos) << utils;
    const std::string texts = test::read_file(bbs() / "FILES" / "TEXTS" / "FILES.BBS");
    // The whole first line is compared, so the count of files, the size and the sum of downloads
    // must all be filled in.
    EXPECT_EQ(texts.substr(0, texts.find("\r\n")), "  \b \xC4\xC4\xC4 Texts and stories: 3 files, 0k, 139 downloads \xC4\xC4\xC4");
    const std::string all = test::read_file(bbs() / "FILES" / "ALLFILES.TXT");
    EXPECT_NE(all.find("  All files of The Zebra Crossing BBS, Sunday 20 December 2026\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("ZEBRAS.TXT          321 05-17-87 [125] How the zebra got its stripes"), std::string::npos);
    const std::string fresh = test::read_file(bbs() / "FILES" / "NEWFILES.TXT");
    EXPECT_NE(fresh.find("BBSLIST.TXT"), std::string::npos) << fresh;
    // The search cannot hit ZEBRAS.TXT by mistake, because the name it looks for has the dot
    // directly after the A.
    EXPECT_EQ(fresh.find("ZEBRA.TXT"), std::string::npos) << fresh;   // 31 days old
}

// The run's log goes to the sysop as a JAM message of the ZEB reports area,
// and jamnntpd serves it back.
TEST_F(SampleBbs, TheRunReportIsPostedIntoTheJamArea) {
    auto r = test::run_zeb({"SORT"}, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}}, bbs().string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    path base = bbs() / "RA" / "MSGBASE";
    std::string text = test::read_file(base / "ZEBREP.JDT");
    std::string log = test::read_file(bbs() / "ZEB" / "ZEB.LOG");
    // The posted text is the run's log up to its summary line.
    ASSERT_GT(log.size(), 2u);
    // The log is longer than the message by its last two bytes only. Comparing it from the start
    // works because this is the first run on a fresh BBS; later runs append to the same file.
    EXPECT_EQ(text, log.substr(0, log.size() - 2)) << text;
    // The elapsed time is zero because the clock given to the run stands still.
    EXPECT_NE(text.find("---- Elapsed time: 00:00:00; Failed operations: 0\r\n"), std::string::npos);
    // A JAM index has 8 bytes for each message, so the report base holds one message and the
    // general area none.
    EXPECT_EQ(test::fs::file_size(base / "ZEBREP.JDX"), 8u);
    EXPECT_EQ(test::fs::file_size(base / "GENERAL.JDX"), 0u);
    std::string served = test::read_with_msgbase_reader("read-jam.sh", base / "ZEBREP");
    // The checks on the files themselves have already run by now; without a reader only the part
    // below is left out.
    if (served.empty()) GTEST_SKIP() << "no reader in " << test::msgbase_readers_dir();
    // Cut off before the line count, so that the header fields are compared exactly and the length
    // of the log does not matter.
    EXPECT_EQ(served.substr(0, served.find("Text-Lines:")),
              "=== Message 1 (id 1) [ok]\nFrom: ZEB\nFrom-Address: \nTo: Sam Sysop\nTo-Address: \n"
              "Subject: Run completed\nDate: Sun, 20 Dec 2026 10:00:00 GMT\nAttributes: Local Private\n");
    EXPECT_NE(served.find("Failed operations: 0\n"), std::string::npos) << served;
}

// A run with a failed operation posts its error lines as a second message.
TEST_F(SampleBbs, TheErrorsOfARunArePostedAfterItsLog) {
    // Without the directory SORT cannot open the area's listing. That counts as a failed
    // operation, yet the run goes on and exits with 0.
    test::fs::remove_all(bbs() / "FILES" / "UTILS");
    auto r = test::run_zeb({"SORT"}, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}}, bbs().string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    path base = bbs() / "RA" / "MSGBASE";
    std::vector<uint8_t> jhr = test::read_bytes(base / "ZEBREP.JHR");
    // Two index entries of 8 bytes: the run report and the message with the errors.
    ASSERT_EQ(test::fs::file_size(base / "ZEBREP.JDX"), 16u);
    EXPECT_EQ(get_u32(jhr.data(), jhr.size(), 12), 2u);   // active messages
    std::string text = test::read_file(base / "ZEBREP.JDT");
    std::string error = "10:00  ? Error opening 'C:\\FILES\\UTILS\\FILES.BBS' - (No such file or directory)\r\n";
    // Keeps the subtraction below from wrapping round when the text is shorter than the expected
    // line.
    ASSERT_GE(text.size(), error.size());
    // The error message is posted last, so its line ends the text file. It names the DOS path, not
    // the directory on disk.
    EXPECT_EQ(text.substr(text.size() - error.size()), error);
    EXPECT_NE(std::string(jhr.begin(), jhr.end()).find("Errors from last run"), std::string::npos);
    EXPECT_FALSE(test::fs::exists(bbs() / "ZEB" / "ERRORS.ZEB"));
}

// The archive pass as the demo runs it, with Debian's archivers and
// clamscan given the sample's own signature database: the test upload is
// reported, and the virus alert goes into the sysop's area, here a Squish
// base, ahead of the run report. The bytes follow the published layout.
TEST_F(SampleBbs, TheVirusAlertGoesIntoTheSquishSysopArea) {
    if (std::system("command -v clamscan >/dev/null && command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "clamscan or unzip is not installed";
    const path zeb = bbs() / "ZEB";
    std::vector<uint8_t> config = test::read_bytes(zeb / "CONFIG.ZEB");
    record_ref cfg(config_schema(), config.data(), config.size());
    put_linux_tables(cfg);
    // Set after put_linux_tables, since it changes an entry of the tables that call fills in. The
    // path of the signature database is given as a DOS path, like the others in the configuration.
    cfg.entry(config_f::scanner_table, 0).entry(scanner_entry_f::set1, 0)
        .set_text(scanner_set_f::switches, "--no-summary -d C:\\ZEB\\ZEBTEST.HDB");
    // Message areas count from 1, so area 3 is the record msgareas[2] that is turned into a Squish
    // area below.
    cfg.set(config_f::sysop_message_area, 3);
    test::write_bytes(zeb / "CONFIG.ZEB", config);
    auto areas = test::read_records(zeb, layouts::filearea_layout);
    test::set_area_option(record_ref(layouts::filearea_layout, areas[0].data(), areas[0].size()), "SCAN", 1);
    test::write_records(zeb, layouts::filearea_layout, areas);
    auto msgareas = test::read_records(zeb, layouts::msgarea_layout);
    ASSERT_GE(msgareas.size(), 3u);
    record_ref alerts(layouts::msgarea_layout, msgareas[2].data(), msgareas[2].size());
    alerts.set(msgarea_f::base_type, base_type::squish);
    // The path has no extension; the base shows up on disk as ALERTS.SQD and ALERTS.SQI.
    alerts.set_text(msgarea_f::msg_base_path, "C:\\RA\\MSGBASE\\ALERTS");
    test::write_records(zeb, layouts::msgarea_layout, msgareas);
    test::fs::rename(bbs() / "INCOMING" / "SIGTEST.ZIP", bbs() / "FILES" / "UPLOADS" / "SIGTEST.ZIP");
    // The upload gets its line in the listing, added behind the text already there. The old text
    // is read before write_file is called, so replacing the file does not lose it.
    test::write_file(bbs() / "FILES" / "UPLOADS" / "FILES.BBS",
                     test::read_file(bbs() / "FILES" / "UPLOADS" / "FILES.BBS") + "SIGTEST.ZIP  A test upload\r\n");

    auto r = test::run_zeb({"SCAN"}, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}}, bbs().string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    std::string log = test::read_file(zeb / "ZEB.LOG");
    EXPECT_NE(log.find("! [VIRUS] Scanner 0 reports virus in 'C:\\FILES\\UPLOADS\\SIGTEST.ZIP'\r\n"), std::string::npos)
        << log;

    const std::vector<uint8_t> sqd = test::read_bytes(bbs() / "RA" / "MSGBASE" / "ALERTS.SQD");
    const std::vector<uint8_t> sqi = test::read_bytes(bbs() / "RA" / "MSGBASE" / "ALERTS.SQI");
    auto u32 = [](const std::vector<uint8_t>& b, size_t at) { return get_u32(b.data(), b.size(), at); };
    auto text = [&](size_t at, size_t width) { return get_fixed_text(sqd.data(), sqd.size(), at, width); };
    // Base header, frame header and message header come to 522 bytes. A shorter file has to stop
    // the test here, before the offsets below are used.
    ASSERT_GE(sqd.size(), 256u + 28 + 238);
    EXPECT_EQ(u32(sqd, 4), 3u);           // the alert, the run report, its errors
    EXPECT_EQ(u32(sqd, 104), 256u);       // first frame
    EXPECT_EQ(u32(sqd, 120), sqd.size()); // end of the base
    // The message header starts at 256 + 28 = 284, so its subject is at 284 + 76 = 360 and the
    // text at 284 + 238 = 522.
    const size_t frame = 256, head = frame + 28;
    EXPECT_EQ(u32(sqd, frame), 0xAFAE4453u);
    EXPECT_EQ(text(head + 4, 36), "ZEB");
    EXPECT_EQ(text(head + 40, 36), "Sam Sysop");
    EXPECT_EQ(text(head + 76, 72), "Possible virus found!");
    const std::string alert = "At the post time of this message, scanner #0 returned the\r\n"
                              "errorlevel defined to indicate a virus was found in 'C:\\FILES\\UPLOADS\\SIGTEST.ZIP'.\r\n"
                              "\r\n\r\n--- ZEB 3.01";
    // The length in the frame counts the message header and the text, with nothing between or
    // after them.
    EXPECT_EQ(u32(sqd, frame + 16), 238 + alert.size());
    EXPECT_EQ(std::string(sqd.begin() + head + 238, sqd.begin() + head + 238 + alert.size()), alert);
    // The second frame follows the first and holds the run report.
    const uint32_t second = u32(sqd, frame + 4);
    // The next frame starts at the very byte after the alert's text, so no room is left unused
    // between the two.
    EXPECT_EQ(second, head + 238 + alert.size());
    EXPECT_EQ(text(second + 28 + 76, 72), "Run completed");
    // The index has 12 bytes for each message, and an entry begins with the offset of its frame:
    // the first at 0, the second at 12.
    ASSERT_EQ(sqi.size(), 3u * 12);
    EXPECT_EQ(u32(sqi, 0), 256u);
    EXPECT_EQ(u32(sqi, 12), second);
}

TEST_F(SampleBbs, FirstRunWithoutStampsImportsTheAreas) {
    std::map<std::string, std::string> env{{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}};
    // Takes the arguments by value because it puts the program's name in front of them.
    auto conf = [&](std::vector<std::string> args) {
        args.insert(args.begin(), ZEBCONF_BINARY);
        return test::run_program(std::move(args), env);
    };
    // With its stored stamp at zero, FILES.RA no longer matches the last import. The two names are
    // emptied so that only an import can bring them back.
    ASSERT_EQ(conf({"set", "config.area_import_mode=IMPORT", "config.file_areas_date=0", "config.file_areas_time=0",
                    "filearea.6.area_name=", "msgarea.2.msg_area_name="})
                  .exit_code,
              0);
    auto r = test::run_zeb({"SORT[]"}, env, bbs().string(), when);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    std::string log = test::read_file(bbs() / "ZEB" / "ZEB.LOG");
    EXPECT_NE(log.find("Importing new BBS file/msg area information"), std::string::npos) << log;
    EXPECT_EQ(conf({"get", "filearea.6.area_name"}).output, "Archive of old uploads\n");
    // The stored stamp of the message areas was left alone, so this name shows that a changed file
    // area stamp brings in the message areas too.
    EXPECT_EQ(conf({"get", "msgarea.2.msg_area_name"}).output, "ZEB reports\n");
}

}  // namespace
}  // namespace zeb
