/*
 * Drives the record file store against real files in a temporary directory and checks both the
 * values handed to the run and the bytes left on disk. The configuration takes two steps, opening
 * CONFIG.ZEB and then loading it into the run context, and a load that fails closes the stream
 * again. Record files are reached through the context by number, read into separate record objects
 * and written back by record number. The tests plant files as raw bytes, run the store over them
 * and compare the raw bytes afterwards, so a mistake shared by the reading and writing code still
 * shows up.
 */
#include "core/config_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/activity_log.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

// A configuration directory at C:\ZEB\ with drive C: mapped to a
// temporary directory.
class ConfigStore : public ::testing::Test {
protected:
    // Each test starts with a loadable CONFIG.ZEB on disk but with nothing opened or loaded; a
    // test that needs settings in the context opens and loads the file itself.
    void SetUp() override {
        fs::create_directories(tmp.path() / "c" / "ZEB");
        test::make_config("C:\\ZEB\\").write(dir());
    }
    fs::path dir() const { return tmp.path() / "c" / "ZEB"; }
    // The order of these three members matters: host takes its path from tmp and ctx is built on
    // host, so tmp must come first and is destroyed last.
    temp_dir tmp;
    test::test_host host{tmp.path() / "c", "C:\\ZEB\\"};
    run_context ctx{host};
};

TEST_F(ConfigStore, LoadsSettingsAndSoftwareName) {
    auto cfg = test::make_config("C:\\ZEB\\");
    cfg.ref().set(config_f::bbs_type, bbs_type::max_301);
    cfg.ref().set_text(config_f::continuation_chars, "+-;!");
    cfg.write(dir());
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    ASSERT_EQ(load_configuration(ctx).status, load_status::loaded);
    EXPECT_EQ(ctx.bbs_software_name(), "Maximus 3.01");
    // Four characters were stored, but the run sees only the first two.
    EXPECT_EQ(ctx.text(config_f::continuation_chars), "+-");
    // The cut is the run's alone: the stamps written back after an import
    // leave the sysop's characters as they were.
    ctx.config().set(config_f::file_areas_date, 0x2d5a);
    ASSERT_TRUE(write_settings(ctx));
    // The file is read back as raw bytes, past the context, because the context holds the
    // shortened text and could not show what was really written.
    std::vector<uint8_t> written = test::read_bytes(dir() / "CONFIG.ZEB");
    record_ref on_disk(config_schema(), written.data(), written.size());
    EXPECT_EQ(on_disk.text(config_f::continuation_chars), "+-;!");
    EXPECT_EQ(on_disk.get(config_f::file_areas_date), 0x2d5a);
    EXPECT_EQ(ctx.text(config_f::continuation_chars), "+-");
    EXPECT_EQ(ctx.text(config_f::system_path), "C:\\ZEB\\");
    EXPECT_EQ(ctx.text(config_f::adopt_description), "No description available");
    EXPECT_EQ(ctx.config_path, "C:\\ZEB\\CONFIG.ZEB");
    // A drive letter in ZEB makes it the current directory.
    EXPECT_EQ(host::current_directory(host).drive, 'C');
}

// The version is judged before the size. A file of the two bytes 7, 0 is reported as an older
// version, while the next test expects two bytes of the present version to be reported as damaged.
TEST_F(ConfigStore, WrongVersionFailsTheCheckWhateverItsSize) {
    std::vector<uint8_t> cfg = test::default_record(config_schema());
    // The version is the word in the first two bytes, low byte first, so changing this one byte
    // turns a good configuration into one of version 7.
    cfg[0] = 7;
    std::vector<uint8_t> longer = cfg;
    longer.resize(cfg.size() + 100);
    const std::vector<std::vector<uint8_t>> bad = {cfg, {7, 0}, {7, 0, 1, 2}, longer};
    for (const auto& bytes : bad) {
        test::write_bytes(dir() / "CONFIG.ZEB", bytes);
        // The same context is opened again in each round, which relies on the failed load of the
        // round before having closed the stream.
        ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
        // The store reports; the lines are the run driver's to print.
        testing::internal::CaptureStdout();
        load_report report = load_configuration(ctx);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(report.status, load_status::wrong_version);
        EXPECT_EQ(report.message,
                  "\n\n! 'C:\\ZEB\\CONFIG.ZEB' is for an older version.  Aborting.\n"
                  "Run 'ZEBCFG -UPGRADE' to upgrade the configuration.\n");
        EXPECT_FALSE(ctx.config_stream.is_open());
    }
}

TEST_F(ConfigStore, ConfigurationOfThisVersionWithAnotherSizeIsDamaged) {
    std::vector<uint8_t> cfg = test::default_record(config_schema());
    struct shape {
        size_t size;
        const char* holds;
    };
    // Empty and one byte hold no version; the others are version 8 cut
    // short or with bytes after the body.
    for (shape s : {shape{0, "0"}, shape{1, "1"}, shape{2, "2"}, shape{100, "100"}, shape{118, "118"},
                    shape{8278, "8278"}, shape{8280, "8280"}, shape{9000, "9000"}}) {
        std::vector<uint8_t> bytes = cfg;
        // Shorter sizes cut the body and longer ones pad it with 0x41. 8278 and 8280 lie one byte
        // either side of the right size, 8279, so a check that is off by one fails here.
        bytes.resize(s.size, 0x41);
        test::write_bytes(dir() / "CONFIG.ZEB", bytes);
        ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
        // The comparison is with the bytes held just before the load, so a load that copies the
        // body first and checks the size afterwards is caught.
        const auto before = ctx.config_bytes;
        load_report report = load_configuration(ctx);
        EXPECT_EQ(report.status, load_status::damaged) << s.size;
        EXPECT_EQ(report.message, std::string("\n\n! 'C:\\ZEB\\CONFIG.ZEB' is damaged: it holds ") + s.holds +
                                      " bytes where a configuration holds 8279.  Aborting.\n"
                                      "Restore it from a backup or write it again with ZEBCFG.\n");
        EXPECT_FALSE(ctx.config_stream.is_open());
        EXPECT_EQ(ctx.config_bytes, before);   // nothing of it is taken
    }
}

// Record files that are missing get a default record, but the configuration must not: a run on
// made-up settings would hide that the real ones are gone.
TEST_F(ConfigStore, ConfigurationIsNeverCreated) {
    fs::remove(dir() / "CONFIG.ZEB");
    EXPECT_FALSE(open_record_file(ctx, CONFIG_FILE));
    EXPECT_FALSE(fs::exists(dir() / "CONFIG.ZEB"));
}

TEST_F(ConfigStore, MissingRecordFileIsCreatedWithOneDefaultRecord) {
    record_file& areas = ctx.file(FILEAREA_FILE);
    ASSERT_TRUE(areas.open());
    EXPECT_EQ(areas.count(), 1);
    EXPECT_EQ(areas.path(), "C:\\ZEB\\FILEAREA.ZEB");
    areas.close();
    // The default FILEAREA record is 197 zero bytes, so this alone would not tell defaults from a
    // blank record; the LISTS file below has defaults that are not zero.
    EXPECT_EQ(test::read_bytes(dir() / "FILEAREA.ZEB"), std::vector<uint8_t>(197, 0));

    ASSERT_TRUE(ctx.file(LISTS_FILE).open());
    ctx.file(LISTS_FILE).close();
    auto lists = test::read_bytes(dir() / "LISTS.ZEB");
    ASSERT_EQ(lists.size(), 1377u);
    // The text is read from its offset up to the first NUL, so this also checks that the stored
    // field is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&lists[248])), "@FN @SIZE @DATE @DLS @DESC");
    EXPECT_EQ(lists[295], 30);
    EXPECT_FALSE(ctx.file(6).open());
    EXPECT_FALSE(ctx.file(10).open());
}

// An open that fails because another holder has the file must not be taken for a missing file.
// Creating the default record then would cut three records down to one.
TEST_F(ConfigStore, HeldRecordFileIsNotTruncated) {
    test::write_bytes(dir() / "FILEAREA.ZEB", std::vector<uint8_t>(197 * 3, 0x41));
    host::file holder = host::file::open(host, "C:\\ZEB\\FILEAREA.ZEB", host::open_mode::update, host::share_mode::exclusive);
    ASSERT_TRUE(holder);
    std::string why;
    EXPECT_FALSE(ctx.file(FILEAREA_FILE).open(&why));
    EXPECT_FALSE(why.empty());
    holder.close();
    EXPECT_EQ(fs::file_size(dir() / "FILEAREA.ZEB"), 197u * 3);
}

TEST_F(ConfigStore, RecordsAreOwnedCopiesAndAPartialTailIsNoRecord) {
    // 444 bytes are two whole records and 50 bytes over, so the count is 444 / 197 = 2 and the
    // tail begins at offset 394.
    std::vector<uint8_t> bytes(197 * 2 + 50, 0);
    bytes[0] = 'A';
    bytes[197] = 'B';
    bytes[197 * 2] = 'Z';   // the partial tail
    test::write_bytes(dir() / "FILEAREA.ZEB", bytes);
    record_file& areas = ctx.file(FILEAREA_FILE);
    ASSERT_TRUE(areas.open());
    EXPECT_EQ(areas.count(), 2);
    record second, first;
    // Record 2 is read before record 1 and both are kept. If read handed out a view of one shared
    // buffer, the second read would change the first record.
    ASSERT_TRUE(areas.read(2, second));
    ASSERT_TRUE(areas.read(1, first));
    // A later read is another record: the first one kept stays as it was.
    EXPECT_EQ(second.text(filearea_f::area_name), "B");
    EXPECT_EQ(first.text(filearea_f::area_name), "A");
    // Outside the file nothing is read and the record is left alone.
    for (int32_t n : {0, -1, 3}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(areas.read(n, second));
        EXPECT_EQ(second.text(filearea_f::area_name), "B");
    }
    EXPECT_FALSE(areas.write(0, first));
    EXPECT_FALSE(areas.write(1, record(*record_schema_for(LISTS_FILE))));   // another kind

    record third = areas.blank();
    third.set_text(filearea_f::area_name, "Third");
    // The new record goes to offset 2 * 197 = 394, over the 50 stray bytes, and not to the end of
    // the file at 444, where it would lie off the record grid.
    ASSERT_TRUE(areas.append(third));
    EXPECT_EQ(areas.count(), 3);
    first.set_text(filearea_f::area_name, "First");
    ASSERT_TRUE(areas.write(1, first));
    areas.close();

    auto after = test::read_bytes(dir() / "FILEAREA.ZEB");
    ASSERT_EQ(after.size(), 197u * 3);   // the new record replaced the partial tail
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&after[0])), "First");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&after[197 * 2])), "Third");
}

// The count taken at open is no promise that the bytes are still there. Of the 297 bytes left,
// record 1 is whole and record 2 has only 100, so reading 2 must fail even though the count was 2.
TEST_F(ConfigStore, ARecordThatShrankAwayIsNotRead) {
    test::write_bytes(dir() / "FILEAREA.ZEB", std::vector<uint8_t>(197 * 2, 'x'));
    record_file& areas = ctx.file(FILEAREA_FILE);
    ASSERT_TRUE(areas.open());
    ASSERT_EQ(areas.count(), 2);
    // Another program cuts the file after it was counted.
    fs::resize_file(dir() / "FILEAREA.ZEB", 197 + 100);
    record rec;
    EXPECT_FALSE(areas.read(2, rec));
    // The failed read leaves the record as it was constructed, with no bytes, and does not hand
    // over the 100 it could get.
    EXPECT_EQ(rec.size(), 0u);
    EXPECT_TRUE(areas.read(1, rec));
}

// Another editor's values, as every record read brings them: a range to
// its nearest value, a word with names kept; each told once a run however
// often the record is read, and nothing told before the run has its log.
TEST_F(ConfigStore, RecordsReadAreBroughtIntoRangeAndToldOnce) {
    std::vector<uint8_t> rec = test::default_record(layouts::archives_layout);
    record_ref r(layouts::archives_layout, rec.data(), rec.size());
    // The values are set by field number, as plain integers, because the typed fields are meant
    // for values that have a name and neither 7 nor 9 has one here.
    r.set(archives_f::name_date_format.number, 7);
    r.set(archives_f::archive_kind.number, 9);
    test::write_records(dir(), layouts::archives_layout, {rec, rec});
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    ASSERT_EQ(load_configuration(ctx).status, load_status::loaded);
    activity_log log(ctx);
    record_file& f = ctx.file(ARCHIVES_FILE);
    ASSERT_TRUE(f.open());
    record got;
    // This early read must not mark the values of record 1 as told, or its two lines would be
    // absent from the log below.
    ASSERT_TRUE(f.read(1, got));   // before the log: mended, not told
    EXPECT_EQ(int(got.get(archives_f::name_date_format)), 5);
    ctx.values_told.log = &log;
    // Each record is read twice with the log in place. Two odd values in each of two records make
    // four lines, where telling on every read would make eight.
    for (int32_t n : {1, 2, 1, 2}) {
        ASSERT_TRUE(f.read(n, got));
        EXPECT_EQ(int(got.get(archives_f::name_date_format)), 5);
        EXPECT_EQ(int(got.get(archives_f::archive_kind)), 9);
    }
    f.close();
    log.close_files();
    std::vector<std::string> told;
    // The first 16 characters of each log line are dropped so that only the message is compared. A
    // shorter line would make substr throw, which also fails the test.
    for (const std::string& l : test::read_lines(dir() / "ZEB.L$G")) told.push_back(l.substr(16));
    const std::string kinds = "DATE_ARCHIVE (0), DATED_COPIES (1), DAY_ARCHIVE (2), TRIM (3); it is left as it is";
    EXPECT_EQ(told, (std::vector<std::string>{
                        "? ARCHIVES.ZEB record 1: name_date_format 7 is not in -1..5; 5 is used",
                        "? ARCHIVES.ZEB record 1: archive_kind 9 is not one of " + kinds,
                        "? ARCHIVES.ZEB record 2: name_date_format 7 is not in -1..5; 5 is used",
                        "? ARCHIVES.ZEB record 2: archive_kind 9 is not one of " + kinds,
                    }));
    EXPECT_EQ(log.failed_operations, 4);
    // The file keeps the sysop's values, also through a record written
    // back; a field the step set itself is written as set.
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.read(1, got));
    // The record in memory says 5 for name_date_format, yet the file must get its 7 back: a mended
    // value that the step did not set is not written.
    ASSERT_TRUE(f.write(1, got));
    ASSERT_TRUE(f.read(2, got));
    got.set(archives_f::name_date_format, date_order::dmy);
    ASSERT_TRUE(f.write(2, got));
    f.close();
    // The expected second record differs from the planted one in the date order alone; its
    // archive_kind stays 9 although the record was written back.
    std::vector<uint8_t> set_here = rec;
    record_ref(layouts::archives_layout, set_here.data(), set_here.size())
        .set(archives_f::name_date_format, date_order::dmy);
    EXPECT_EQ(test::read_records(dir(), layouts::archives_layout), (std::vector<std::vector<uint8_t>>{rec, set_here}));
}

// A lease closes at the end of its scope only a file that it opened itself. Without that rule, a
// nested lease would close the file under the code that already had it open.
TEST_F(ConfigStore, LeaseOpensForTheStepOnlyWhatIsNotOpen) {
    {
        record_file_lease lease(ctx, FILEAREA_FILE);
        ASSERT_TRUE(lease);
        EXPECT_TRUE(ctx.file(FILEAREA_FILE).is_open());
    }
    EXPECT_FALSE(ctx.file(FILEAREA_FILE).is_open());   // it opened the file, it closed it

    ASSERT_TRUE(ctx.file(FILEAREA_FILE).open());
    {
        record_file_lease lease(ctx, FILEAREA_FILE);
        EXPECT_TRUE(lease);
    }
    EXPECT_TRUE(ctx.file(FILEAREA_FILE).is_open());   // the holder's, left open
    ctx.file(FILEAREA_FILE).close();

    test::write_bytes(dir() / "LISTS.ZEB", std::vector<uint8_t>(1377, 0));
    host::file holder = host::file::open(host, "C:\\ZEB\\LISTS.ZEB", host::open_mode::update, host::share_mode::exclusive);
    std::string why;
    record_file_lease held(ctx, LISTS_FILE, &why);
    EXPECT_FALSE(held);
    EXPECT_FALSE(why.empty());
    // A lease that failed still gives access to its record file, so the caller can name the path
    // when it reports the reason.
    EXPECT_EQ(held->path(), "C:\\ZEB\\LISTS.ZEB");
}

TEST_F(ConfigStore, AreaSetIsAskedOfTheRecord) {
    record list = record::with_defaults(*record_schema_for(LISTS_FILE));
    // Area 7 is set only in the LISTS record and area 8191 only in the BULLETIN record, so each
    // answer below shows which record was asked.
    list.ref().set_area(lists_f::area_set, 7, true);
    record bull = record::with_defaults(*record_schema_for(BULLETIN_FILE));
    bull.ref().set_area(bulletin_f::area_set, 8191, true);
    test::write_records(dir(), *record_schema_for(LISTS_FILE), {{list.bytes().begin(), list.bytes().end()}});
    test::write_records(dir(), *record_schema_for(BULLETIN_FILE), {{bull.bytes().begin(), bull.bytes().end()}});
    ASSERT_TRUE(ctx.file(LISTS_FILE).open());
    ASSERT_TRUE(ctx.file(BULLETIN_FILE).open());
    record l, b;
    ASSERT_TRUE(ctx.file(LISTS_FILE).read(1, l));
    ASSERT_TRUE(ctx.file(BULLETIN_FILE).read(1, b));
    // Reading the BULLETIN record did not change what the LISTS record says.
    EXPECT_TRUE(l.area_in_set(7));
    EXPECT_FALSE(l.area_in_set(8191));
    EXPECT_FALSE(b.area_in_set(7));
    EXPECT_TRUE(b.area_in_set(8191));
    // 8191 is the last area a set can hold. The numbers just outside, 8192 and -1, answer no and
    // do not index beyond the set.
    for (int n : {8192, -1}) EXPECT_FALSE(b.area_in_set(n)) << n;
    EXPECT_FALSE(record(*record_schema_for(FILEAREA_FILE)).area_in_set(0));   // a kind without a set
}

TEST_F(ConfigStore, CompactionDropsDeletedRecordsAndWritesSettings) {
    const record_schema& fa = *record_schema_for(FILEAREA_FILE);
    std::vector<std::vector<uint8_t>> recs;
    for (int i = 1; i <= 6; ++i) {
        auto r = test::default_record(fa);
        record_ref ref(fa, r.data(), r.size());
        ref.set_text(filearea_f::area_name, "Area " + std::to_string(i));
        // Two neighbouring records in the middle are deleted. The four that remain must close up
        // in their old order, so Area 6 moves from the sixth place to the fourth.
        if (i == 4 || i == 5) ref.set(filearea_f::deleted, 1);
        recs.push_back(r);
    }
    test::write_records(dir(), fa, recs);
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    ASSERT_EQ(load_configuration(ctx).status, load_status::loaded);
    // The stamp is changed only in memory, and the test does not call write_settings, so finding
    // it on disk later shows that the settings were written along the way.
    ctx.config().set(config_f::file_areas_date, 0x1234);
    EXPECT_TRUE(compact_record_files(ctx, false));
    close_record_file(ctx, CONFIG_FILE);

    auto after = test::read_bytes(dir() / "FILEAREA.ZEB");
    ASSERT_EQ(after.size(), 197u * 4);
    const char* names[] = {"Area 1", "Area 2", "Area 3", "Area 6"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(reinterpret_cast<char*>(&after[197 * i])), names[i]);
    auto cfg = test::read_bytes(dir() / "CONFIG.ZEB");
    // The date is stored low byte first at offset 12: 0x34 | 0x12 << 8 gives 0x1234.
    EXPECT_EQ(cfg[12] | cfg[13] << 8, 0x1234);
    // No temporary configuration may stay behind once the compaction is done.
    EXPECT_FALSE(fs::exists(dir() / "NEWCFG.$$$"));
}

TEST_F(ConfigStore, ZebWithoutDriveLetterKeepsTheCurrentDirectory) {
    host.sys.zeb_variable = dir().string();
    // Taken before the open, since opening the configuration is the step that changes the current
    // directory when ZEB has a drive letter.
    host::current_dir before = host::current_directory(host);
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    EXPECT_EQ(host::current_directory(host).host, before.host);
    // A host path is joined with "/", as the sysop wrote it.
    EXPECT_EQ(ctx.config_path, dir().string() + "/CONFIG.ZEB");
    close_record_file(ctx, CONFIG_FILE);
    // With a trailing slash already in ZEB, the path must come out the same as before, without a
    // doubled separator.
    host.sys.zeb_variable = dir().string() + "/";
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    EXPECT_EQ(ctx.config_path, dir().string() + "/CONFIG.ZEB");
}

}  // namespace
}  // namespace zeb
