#include "core/config_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    void SetUp() override {
        fs::create_directories(tmp.path() / "c" / "ZEB");
        test::make_config("C:\\ZEB\\").write(dir());
    }
    fs::path dir() const { return tmp.path() / "c" / "ZEB"; }
    temp_dir tmp;
    test::test_host host{tmp.path() / "c", "C:\\ZEB\\"};
    run_context ctx{host};
};

TEST_F(ConfigStore, LoadsSettingsAndSoftwareName) {
    auto cfg = test::make_config("C:\\ZEB\\");
    cfg.ref().set("bbs_type", 12);
    cfg.ref().set_text("continuation_chars", "+-;!");
    cfg.write(dir());
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    ASSERT_EQ(load_configuration(ctx), load_status::loaded);
    EXPECT_EQ(ctx.bbs_software_name(), "Maximus 3.01");
    EXPECT_EQ(ctx.text("continuation_chars"), "+-");
    EXPECT_EQ(ctx.text("system_path"), "C:\\ZEB\\");
    EXPECT_EQ(ctx.text("adopt_description"), "No description available");
    EXPECT_EQ(ctx.last_path, "C:\\ZEB\\CONFIG.ZEB");
    // A drive letter in ZEB makes it the current directory.
    EXPECT_EQ(host::current_directory(host).drive, 'C');
}

TEST_F(ConfigStore, WrongVersionEmptyAndShortFilesFailTheCheck) {
    std::vector<uint8_t> cfg = test::default_record(config_schema());
    cfg[0] = 7;
    const std::vector<std::vector<uint8_t>> bad = {cfg, {}, {8, 0, 1, 2}};
    for (const auto& bytes : bad) {
        test::write_bytes(dir() / "CONFIG.ZEB", bytes);
        ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_configuration(ctx), load_status::wrong_version);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("! 'C:\\ZEB\\CONFIG.ZEB' is for an older version.  Aborting.\n"), std::string::npos);
        EXPECT_NE(out.find("Run 'ZEBCFG -UPGRADE' to upgrade the configuration.\n"), std::string::npos);
        EXPECT_FALSE(ctx.config_stream.is_open());
    }
}

TEST_F(ConfigStore, ConfigurationIsNeverCreated) {
    fs::remove(dir() / "CONFIG.ZEB");
    EXPECT_FALSE(open_record_file(ctx, CONFIG_FILE));
    EXPECT_FALSE(fs::exists(dir() / "CONFIG.ZEB"));
}

TEST_F(ConfigStore, MissingRecordFileIsCreatedWithOneDefaultRecord) {
    ASSERT_TRUE(open_record_file(ctx, FILEAREA_FILE));
    EXPECT_EQ(ctx.record_count(FILEAREA_FILE), 1);
    close_record_file(ctx, FILEAREA_FILE);
    EXPECT_EQ(test::read_bytes(dir() / "FILEAREA.ZEB"), std::vector<uint8_t>(197, 0));

    ASSERT_TRUE(open_record_file(ctx, LISTS_FILE));
    close_record_file(ctx, LISTS_FILE);
    auto lists = test::read_bytes(dir() / "LISTS.ZEB");
    ASSERT_EQ(lists.size(), 1377u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&lists[248])), "@FN @SIZE @DATE @DLS @DESC");
    EXPECT_EQ(lists[295], 30);
    EXPECT_FALSE(open_record_file(ctx, 6));
}

TEST_F(ConfigStore, HeldRecordFileIsNotTruncated) {
    test::write_bytes(dir() / "FILEAREA.ZEB", std::vector<uint8_t>(197 * 3, 0x41));
    host::file holder = host::file::open(host, "C:\\ZEB\\FILEAREA.ZEB", host::open_mode::update, host::share_mode::exclusive);
    ASSERT_TRUE(holder);
    std::string why;
    EXPECT_FALSE(open_record_file(ctx, FILEAREA_FILE, &why));
    EXPECT_FALSE(why.empty());
    holder.close();
    EXPECT_EQ(fs::file_size(dir() / "FILEAREA.ZEB"), 197u * 3);
}

TEST_F(ConfigStore, RecordsReadWriteAppendAndPartialTail) {
    std::vector<uint8_t> bytes(197 * 2 + 50, 0);
    bytes[0] = 'A';
    bytes[197] = 'B';
    bytes[197 * 2] = 'Z';   // the partial tail
    test::write_bytes(dir() / "FILEAREA.ZEB", bytes);
    ASSERT_TRUE(open_record_file(ctx, FILEAREA_FILE));
    EXPECT_EQ(ctx.record_count(FILEAREA_FILE), 2);
    ASSERT_TRUE(read_record(ctx, FILEAREA_FILE, 2));
    EXPECT_EQ(ctx.record(FILEAREA_FILE).text("area_name"), "B");
    // Beyond the end and record numbers below 1 leave the buffer alone.
    read_record(ctx, FILEAREA_FILE, 3);
    EXPECT_EQ(ctx.record(FILEAREA_FILE).text("area_name"), "B");
    EXPECT_FALSE(read_record(ctx, FILEAREA_FILE, 0));
    EXPECT_FALSE(write_record(ctx, FILEAREA_FILE, -1));

    ctx.record(FILEAREA_FILE).set_text("area_name", "Third");
    ASSERT_TRUE(append_record(ctx, FILEAREA_FILE, true));
    EXPECT_EQ(ctx.record_count(FILEAREA_FILE), 3);
    ctx.record(FILEAREA_FILE).set_text("area_name", "First");
    ASSERT_TRUE(write_record(ctx, FILEAREA_FILE, 1));
    close_record_file(ctx, FILEAREA_FILE);

    auto after = test::read_bytes(dir() / "FILEAREA.ZEB");
    ASSERT_EQ(after.size(), 197u * 3);   // the new record replaced the partial tail
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&after[0])), "First");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&after[197 * 2])), "Third");
}

TEST_F(ConfigStore, AreaSetFollowsTheLastSplitRecordRead) {
    auto list = test::default_record(*record_schema_for(LISTS_FILE));
    record_ref(*record_schema_for(LISTS_FILE), list.data(), list.size()).set_area("area_set", 7, true);
    auto bull = test::default_record(*record_schema_for(BULLETIN_FILE));
    record_ref(*record_schema_for(BULLETIN_FILE), bull.data(), bull.size()).set_area("area_set", 8191, true);
    test::write_records(dir(), *record_schema_for(LISTS_FILE), {list});
    test::write_records(dir(), *record_schema_for(BULLETIN_FILE), {bull});
    ASSERT_TRUE(open_record_file(ctx, LISTS_FILE));
    ASSERT_TRUE(open_record_file(ctx, BULLETIN_FILE));
    read_record(ctx, LISTS_FILE, 1);
    EXPECT_TRUE(ctx.area_in_set(7));
    EXPECT_FALSE(ctx.area_in_set(8191));
    read_record(ctx, BULLETIN_FILE, 1);
    EXPECT_FALSE(ctx.area_in_set(7));
    EXPECT_TRUE(ctx.area_in_set(8191));
    EXPECT_FALSE(ctx.area_in_set(8192));
    EXPECT_FALSE(ctx.area_in_set(-1));
}

TEST_F(ConfigStore, CompactionDropsDeletedRecordsAndWritesSettings) {
    const record_schema& fa = *record_schema_for(FILEAREA_FILE);
    std::vector<std::vector<uint8_t>> recs;
    for (int i = 1; i <= 6; ++i) {
        auto r = test::default_record(fa);
        record_ref ref(fa, r.data(), r.size());
        ref.set_text("area_name", "Area " + std::to_string(i));
        if (i == 4 || i == 5) ref.set("deleted", 1);
        recs.push_back(r);
    }
    test::write_records(dir(), fa, recs);
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    ASSERT_EQ(load_configuration(ctx), load_status::loaded);
    ctx.config().set("file_areas_date", 0x1234);
    compact_record_files(ctx, false);
    close_record_file(ctx, CONFIG_FILE);

    auto after = test::read_bytes(dir() / "FILEAREA.ZEB");
    ASSERT_EQ(after.size(), 197u * 4);
    const char* names[] = {"Area 1", "Area 2", "Area 3", "Area 6"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(reinterpret_cast<char*>(&after[197 * i])), names[i]);
    auto cfg = test::read_bytes(dir() / "CONFIG.ZEB");
    EXPECT_EQ(cfg[12] | cfg[13] << 8, 0x1234);
    EXPECT_FALSE(fs::exists(dir() / "NEWCFG.$$$"));
}

TEST_F(ConfigStore, ZebWithoutDriveLetterKeepsTheCurrentDirectory) {
    host.sys.zeb_variable = dir().string();
    host::current_dir before = host::current_directory(host);
    ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
    EXPECT_EQ(host::current_directory(host).host, before.host);
    EXPECT_EQ(ctx.last_path, dir().string() + "\\CONFIG.ZEB");
}

}  // namespace
}  // namespace zeb
