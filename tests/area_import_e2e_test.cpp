// The area-definition check of a whole run: each area_import_mode against
// changed BBS definitions, with the log lines, the area records and the
// stamps in CONFIG.ZEB afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "areas/bbs_layouts.h"
#include "core/dates.h"
#include "core/schema.h"
#include "platform/files.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// Checks how a whole run of zeb reacts when the BBS definition files differ from the stamps stored
// in its configuration. SetUp() lays out a drive C in a temporary directory with definition files,
// a configuration and three old area records; a test then picks a mode and calls run(). That
// writes the configuration, starts the program and reads the configuration back, so a second run()
// in the same test starts from the stamps the first one stored. The tests compare the log texts,
// the records on disk and the header fields.
constexpr host::dos_stamp files_stamp{0x2156 /* 1996-10-22 */, 0x6000 /* 12:00 */};
// One day after files_stamp, as the day sits in the low five bits (0x16 is 22, 0x17 is 23). The
// differing dates reveal a mix-up of the two stored dates; the times are equal and would not.
constexpr host::dos_stamp msgs_stamp{0x2157, 0x6000};

class AreaImportRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::fs::create_directories(zeb_dir());
        test::fs::create_directories(bbs_dir());
        test::fs::create_directories(drive() / "FILES" / "ONE");
        test::fs::create_directories(drive() / "FILES" / "TWO");
        config = test::make_config("C:\\ZEB\\");
        config.ref().set_text(config_f::bbs_path, "C:\\BBS\\");
        config.ref().set_text(config_f::temp_path, "C:\\ZEB\\");
        config.ref().set(config_f::bbs_type, bbs_type::ra_202);

        // The second path is relative, in lower case and without a final backslash, to test how
        // the import completes it.
        write_bbs("ra2_files_ra", {{"Uploads", "C:\\FILES\\ONE\\"}, {"Utilities", "files\\two"}});
        write_bbs("ra2_messages_ra", {{"Local mail", ""}, {"Netmail", "C:\\MSG\\NET"}}, 0x80);
        // Stamping has to follow write_bbs(), because writing a file sets its time to the present.
        stamp("FILES.RA", files_stamp);
        stamp("MESSAGES.RA", msgs_stamp);

        // Three old records, each with a sysop setting; the BBS has two areas.
        const record_schema& fa = *record_schema_for(4);
        std::vector<std::vector<uint8_t>> recs;
        for (int i = 1; i <= 3; ++i) {
            recs.push_back(test::default_record(fa));
            record_ref r(fa, recs.back().data(), recs.back().size());
            r.set_text(filearea_f::area_name, "Old " + std::to_string(i));
            // The values 10, 20 and 30 tell the records apart, so a test can see whose setting
            // survived an import.
            r.set(filearea_f::old_days, 10 * i);
        }
        test::write_records(zeb_dir(), fa, recs);
    }
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    path bbs_dir() const { return drive() / "BBS"; }
    std::map<std::string, std::string> env() const {
        // faketime would also fake the files' stamps, which the check compares.
        return {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}, {"NO_FAKE_STAT", "1"}};
    }

    struct area {
        std::string name, path;
    };
    // Text fields by the layout's names: file layouts have area_name and
    // area_path, message layouts msg_area_name and msg_base_path.
    void write_bbs(const char* layout_name, const std::vector<area>& areas, int jam_kind = 0) {
        const record_schema& layout = *bbs_layout(layout_name);
        // The layout itself tells the kind: only message layouts have this field, and it decides
        // which names are used below.
        bool msg = layout.find("msg_area_name") != nullptr;
        std::vector<uint8_t> all;
        for (const area& a : areas) {
            std::vector<uint8_t> rec = test::default_record(layout);
            record_ref r(layout, rec.data(), rec.size());
            r.set_text(msg ? "msg_area_name" : "area_name", a.name);
            r.set_text(msg ? "msg_base_path" : "area_path", a.path);
            // A message area without a path keeps the default area_kind, so one call can write
            // both kinds of area.
            if (msg && !a.path.empty()) r.set("area_kind", jam_kind);
            // Records follow each other directly, with no header or separator, in the order of the
            // areas given.
            all.insert(all.end(), rec.begin(), rec.end());
        }
        test::write_bytes(bbs_dir() / layout.file_name, all);
    }
    void stamp(const std::string& name, host::dos_stamp s) {
        // A failed assertion leaves only this helper, not the test that called it. The member host
        // does not get in the way of host::, since lookup before :: ignores variables.
        ASSERT_TRUE(host::set_file_stamp(host, (bbs_dir() / name).string(), s));
    }

    // Runs zeb with the configuration and returns the texts of the real
    // log's lines of that run, without date and time.
    std::vector<std::string> run() {
        // Without this, lines of an earlier run in the same test could be read as lines of this
        // one.
        test::fs::remove(zeb_dir() / "ZEB.LOG");
        config.write(zeb_dir());
        // The fixed clock keeps the elapsed time in the summary line at 00:00:00, which the tests
        // compare literally.
        auto r = test::run_zeb({"SORT[]"}, env(), tmp.str(), "2026-12-20 10:00:00");
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        std::vector<std::string> texts;
        for (const auto& l : test::read_lines(zeb_dir() / "ZEB.LOG"))
            if (!l.empty()) texts.push_back(l.size() > 16 ? l.substr(16) : l);
        // Keep the configuration as the run left it (stamps), for the next run.
        config.bytes = test::read_bytes(zeb_dir() / "CONFIG.ZEB");
        return texts;
    }
    // The lines between the header and the summary.
    static std::vector<std::string> body(const std::vector<std::string>& texts) {
        // Three header lines and one summary line are cut off, so six lines give two. With fewer
        // than four, the start of the range could pass its end.
        if (texts.size() < 4) return {};
        return {texts.begin() + 3, texts.end() - 1};
    }

    std::vector<std::vector<uint8_t>> records(int number) const {
        return test::read_records(zeb_dir(), *record_schema_for(number));
    }
    // The record is taken by non-const reference because record_ref is built on its writable
    // bytes; callers therefore keep records() in a non-const variable.
    static std::string text(int number, std::vector<uint8_t>& rec, const char* field) {
        return record_ref(*record_schema_for(number), rec.data(), rec.size()).text(field);
    }
    static int64_t num(int number, std::vector<uint8_t>& rec, const char* field) {
        return record_ref(*record_schema_for(number), rec.data(), rec.size()).get(field);
    }
    // Reads the copy in memory, which matches CONFIG.ZEB only after run() has loaded it back.
    int64_t header(const char* field) { return config.ref().get(field); }

    test::temp_dir tmp;
    test::test_host host;
    test::config_fixture config;
};

TEST_F(AreaImportRun, ImportModeImportsCompactsAndStoresTheStamps) {
    config.ref().set(config_f::area_import_mode, area_import_mode::import_areas);
    auto texts = run();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(body(texts), (std::vector<std::string>{"Importing new BBS file/msg area information",
                                                     "Beginning file area operations"}));
    EXPECT_EQ(texts.back(), "---- Elapsed time: 00:00:00; Failed operations: 0");

    auto files = records(4);
    ASSERT_EQ(files.size(), 2u) << "the third record was compacted away";
    EXPECT_EQ(text(4, files[0], "area_name"), "Uploads");
    EXPECT_EQ(text(4, files[0], "area_path"), "C:\\FILES\\ONE\\");
    EXPECT_EQ(text(4, files[1], "area_name"), "Utilities");
    // The relative "files\\two" is completed with the BBS directory, put in upper case and closed
    // with a backslash.
    EXPECT_EQ(text(4, files[1], "area_path"), "C:\\BBS\\FILES\\TWO\\");
    // The value 20 comes from old record 2: the import overwrites name and path in place and
    // leaves other settings alone.
    EXPECT_EQ(num(4, files[1], "old_days"), 20) << "the sysop's settings stay";
    EXPECT_EQ(num(4, files[1], "fdb_number"), 2);
    auto msgs = records(8);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(text(8, msgs[0], "msg_area_name"), "Local mail");
    // The area without a path gets 0, the one written with area_kind 0x80 gets 1.
    EXPECT_EQ(num(8, msgs[0], "base_type"), 0);
    EXPECT_EQ(num(8, msgs[1], "base_type"), 1);
    EXPECT_EQ(text(8, msgs[1], "msg_base_path"), "C:\\MSG\\NET");
    EXPECT_EQ(num(8, msgs[1], "board"), 2);

    EXPECT_EQ(header("file_areas_date"), files_stamp.date);
    EXPECT_EQ(header("file_areas_time"), files_stamp.time);
    EXPECT_EQ(header("msg_areas_date"), msgs_stamp.date);
    EXPECT_EQ(header("msg_areas_time"), msgs_stamp.time);
    EXPECT_EQ(header("version"), 8);

    // Nothing changed: the next run does not import again.
    texts = run();
    EXPECT_EQ(body(texts), (std::vector<std::string>{"Beginning file area operations"}));

    // A changed message definition alone is enough.
    write_bbs("ra2_messages_ra", {{"Local mail", ""}});
    // The rewritten file needs a known stamp again. One step of DOS time is two seconds, the
    // smallest change the format can show; FILES.RA keeps its stamp.
    stamp("MESSAGES.RA", {msgs_stamp.date, uint16_t(msgs_stamp.time + 1)});
    texts = run();
    EXPECT_EQ(body(texts), (std::vector<std::string>{"Importing new BBS file/msg area information",
                                                     "Beginning file area operations"}));
    // The second message record is gone too, so a shorter definition also shrinks the message
    // areas.
    EXPECT_EQ(records(8).size(), 1u);
}

TEST_F(AreaImportRun, AbortModeSkipsTheFileAreaWork) {
    config.ref().set(config_f::area_import_mode, area_import_mode::abort);
    auto texts = run();
    EXPECT_EQ(body(texts), (std::vector<std::string>{"! Run ZEBCFG to update BBS file/msg area information"}));
    // EXPECT_EQ goes on after a failure, so this guards the back() below, which is undefined on an
    // empty vector.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "---- Elapsed time: 00:00:00; Failed operations: 1");
    auto files = records(4);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(text(4, files[0], "area_name"), "Old 1");
    // No stamp is stored without an import; storing one would make the next run take the
    // definitions as unchanged.
    EXPECT_EQ(header("file_areas_date"), 0);
}

TEST_F(AreaImportRun, OldDataModeGoesOnWithTheOldRecords) {
    config.ref().set(config_f::area_import_mode, area_import_mode::old);
    auto texts = run();
    EXPECT_EQ(body(texts), (std::vector<std::string>{
                               "! Using old data, run ZEBCFG to update BBS file/msg area information",
                               "Beginning file area operations"}));
    ASSERT_FALSE(texts.empty());
    // The warning counts as a failed operation although the run carries on.
    EXPECT_EQ(texts.back(), "---- Elapsed time: 00:00:00; Failed operations: 1");
    EXPECT_EQ(records(4).size(), 3u);
    EXPECT_EQ(header("file_areas_date"), 0);
}

TEST_F(AreaImportRun, OtherModeGoesOnWithoutALine) {
    // A value other than the three modes tested above: no import, no warning and no failure
    // counted.
    config.ref().set(config_f::area_import_mode, zeb::area_import_mode(3));
    auto texts = run();
    EXPECT_EQ(body(texts), (std::vector<std::string>{"Beginning file area operations"}));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "---- Elapsed time: 00:00:00; Failed operations: 0");
    EXPECT_EQ(records(4).size(), 3u);
}

TEST_F(AreaImportRun, MaximusDefinitionsCountAsUnchangedOnceImported) {
    config.ref().set(config_f::bbs_type, bbs_type::max_301);
    // The second area is reached only through the Include line, whose lower-case name must find
    // MORE.CTL.
    test::write_file(bbs_dir() / "FILEAREA.CTL", "FileArea 1\r\n  Desc\tUploads\r\n  Download\tC:\\FILES\\ONE\r\n"
                                                 "End FileArea\r\nInclude more.ctl\r\n");
    test::write_file(bbs_dir() / "MORE.CTL", "FileArea 2\r\n  Desc\tMore\r\n  Acs\tSysop\r\nEnd FileArea\r\n");
    test::write_file(bbs_dir() / "MSGAREA.CTL", "MsgArea 1\r\n  Style\tSquish Local\r\n  Path\tC:\\MSG\\ONE\r\n"
                                                "  Desc\tLocal\r\nEnd MsgArea\r\n");
    config.ref().set(config_f::area_import_mode, area_import_mode::import_areas);
    auto texts = run();
    EXPECT_EQ(body(texts), (std::vector<std::string>{"Importing new BBS file/msg area information",
                                                     "Beginning file area operations"}));
    auto files = records(4);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(text(4, files[1], "area_name"), "More");
    // The word Sysop after Acs has to arrive as the number 10.
    EXPECT_EQ(num(4, files[1], "download_security"), 10);
    EXPECT_FALSE(test::fs::exists(zeb_dir() / "MAXTMP.ZEB"));

    // With the abort mode the file area work still runs: nothing changed.
    config.ref().set(config_f::area_import_mode, area_import_mode::abort);
    texts = run();
    EXPECT_EQ(body(texts), (std::vector<std::string>{"Beginning file area operations"}));
}

TEST_F(AreaImportRun, MissingDefinitionFilesAreReportedAndNothingIsImported) {
    test::fs::remove(bbs_dir() / "FILES.RA");
    test::fs::remove(bbs_dir() / "MESSAGES.RA");
    config.ref().set(config_f::area_import_mode, area_import_mode::import_areas);
    auto texts = run();
    auto b = body(texts);
    // Stops the test before b[0] to b[2] are read from a shorter vector.
    ASSERT_EQ(b.size(), 3u);
    // rfind() from position 0 tests for a prefix; the error text after the bracket is left open.
    EXPECT_EQ(b[0].rfind("! Unable to open 'C:\\BBS\\FILES.RA' - (", 0), 0u) << b[0];
    EXPECT_EQ(b[1].rfind("! Unable to open 'C:\\BBS\\MESSAGES.RA' - (", 0), 0u) << b[1];
    EXPECT_EQ(b[2], "Beginning file area operations");
    // A failed open must not be taken for an empty definition, which would remove the old records.
    EXPECT_EQ(records(4).size(), 3u);
}

}  // namespace
}  // namespace zeb
