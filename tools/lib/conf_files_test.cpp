// Reading and writing a configuration directory: what is read back is what
// was written, and a write that cannot be completed replaces nothing.
#include "tools/lib/conf_files.h"

#include <gtest/gtest.h>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "tests/support/zeb_test.h"

namespace zeb::conf {
namespace {

namespace fs = std::filesystem;

// Checks a configuration directory from end to end on real files. The fixture builds a default
// configuration in memory, writes it under a temporary directory that the host sees as drive C,
// and leaves both for the test body to alter. The tests then read the directory back, damage a
// file, change bytes with or without marking them, or block a target, and compare what is on the
// disk before and after. The two ConfFileNames tests need no files: they check how directory names
// are joined and which field is named when a path is too long.
class ConfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(host_dir());
        // The temporary directory becomes the root of drive C, so the DOS name C:\ZEB of dir() and
        // the host path of host_dir() are the same place. Tests write through the first and
        // inspect through the second.
        host::map_drive(host, 'C', tmp.str());
        std::string error;
        ASSERT_TRUE(default_configuration(dir(), c, error)) << error;
        ASSERT_TRUE(write_configuration(host, dir(), c, true, error)) << error;
    }
    std::string dir() const { return "C:\\ZEB"; }
    fs::path host_dir() const { return tmp.path() / "ZEB"; }
    // Keyed by file name, so comparing two snapshots catches a file that was added or lost, such
    // as a leftover temporary file, as well as changed bytes.
    std::map<std::string, std::vector<uint8_t>> snapshot() const {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& e : fs::directory_iterator(host_dir())) files[e.path().filename().string()] = test::read_bytes(e.path());
        return files;
    }
    test::temp_dir tmp;
    host::system host;
    configuration c;
};

TEST_F(ConfFiles, ReadsBackWhatWasWritten) {
    configuration back;
    std::string error;
    ASSERT_TRUE(read_configuration(host, dir(), back, error)) << error;
    EXPECT_EQ(back.config, c.config);
    for (size_t i = 0; i < c.files.size(); ++i) {
        EXPECT_TRUE(back.files[i].exists);
        EXPECT_EQ(back.files[i].bytes, c.files[i].bytes);
        EXPECT_EQ(back.files[i].count(), 1u);
    }
    record_ref ref(config_schema(), back.config.data(), back.config.size());
    EXPECT_EQ(ref.get(config_f::version), 8);
    EXPECT_EQ(ref.text(config_f::system_path), "C:\\ZEB\\");
    EXPECT_EQ(ref.text(config_f::activity_log_path), "C:\\ZEB\\ZEB.LOG");
    EXPECT_EQ(snapshot().size(), 10u);   // no temporary file left behind
}

TEST_F(ConfFiles, MissingOrShortConfigurationIsRefused) {
    configuration back;
    std::string error;
    EXPECT_FALSE(read_configuration(host, "C:\\NOWHERE", back, error));
    EXPECT_NE(error.find("no configuration in 'C:\\NOWHERE' (CONFIG.ZEB not found"), std::string::npos) << error;
    // CONFIG.ZEB exists here but is cut to 118 bytes, so it is the length that gets refused, not a
    // missing file.
    test::write_bytes(host_dir() / "CONFIG.ZEB", std::vector<uint8_t>(118, 0));
    EXPECT_FALSE(read_configuration(host, dir(), back, error));
    EXPECT_NE(error.find("it holds 118 bytes where a configuration holds 8279"), std::string::npos) << error;
}

TEST_F(ConfFiles, OnlyChangedFilesAreWritten) {
    // The byte differs from the disk while config_changed stays false. With all = false the flag
    // decides and not the content, so CONFIG.ZEB has to come out untouched.
    c.config[200] = 'X';   // not marked changed
    // Nothing here sets the changed flag by hand; append_default has to do it. The default record
    // and the new one make 2 * 197 = 394 bytes.
    c.file(*record_schema_named("filearea"))->append_default();
    auto before = snapshot();
    std::string error;
    ASSERT_TRUE(write_configuration(host, dir(), c, false, error)) << error;
    auto after = snapshot();
    EXPECT_EQ(after["CONFIG.ZEB"], before["CONFIG.ZEB"]);
    EXPECT_EQ(after["FILEAREA.ZEB"].size(), 2u * 197);
    EXPECT_EQ(after["LISTS.ZEB"], before["LISTS.ZEB"]);
}

TEST_F(ConfFiles, AFileInUseOrReadOnlyStopsTheWholeWrite) {
    c.config[118] = 'Z';
    // Every record file now differs from its copy on the disk, so replacing even one of them
    // before the write stops would show in the snapshot.
    for (record_file& f : c.files) f.bytes[0] ^= 0xFF;
    auto before = snapshot();
    std::string error;
    {
        // A running zeb holds its record files against other writers.
        host::file held = host::file::open(host, dir() + "\\MSGAREA.ZEB", host::open_mode::read, host::share_mode::deny_write);
        ASSERT_TRUE(held.is_open());
        EXPECT_FALSE(write_configuration(host, dir(), c, true, error));
        EXPECT_NE(error.find("MSGAREA.ZEB: cannot be replaced (sharing violation"), std::string::npos) << error;
        EXPECT_NE(error.find("nothing was written"), std::string::npos);
        EXPECT_EQ(snapshot(), before);
    }
    // The block above has closed its handle, so the read-only mark is now the one obstacle. It is
    // taken off again below, and the same configuration then goes through.
    ASSERT_TRUE(host::set_read_only(host, dir() + "\\MAINT.ZEB", true));
    EXPECT_FALSE(write_configuration(host, dir(), c, true, error));
    EXPECT_NE(error.find("MAINT.ZEB: cannot be replaced"), std::string::npos) << error;
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(host::set_read_only(host, dir() + "\\MAINT.ZEB", false));
    EXPECT_TRUE(write_configuration(host, dir(), c, true, error)) << error;
    EXPECT_EQ(test::read_bytes(host_dir() / "CONFIG.ZEB")[118], 'Z');
}

TEST(ConfFileNames, DirectoriesTakeTheirOwnSeparator) {
    // Each pair is a directory and its expected form. "C:" gains a backslash, a name without any
    // separator is taken as a DOS name, surplus slashes shrink to one, and the empty name stays
    // empty.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\ZEB", "C:\\ZEB\\"}, {"C:\\ZEB\\", "C:\\ZEB\\"}, {"C:", "C:\\"},         {"/srv/zeb", "/srv/zeb/"},
        {"/srv/zeb//", "/srv/zeb/"}, {"", ""},              {"ZEB", "ZEB\\"},       {"/", "/"},
    };
    for (const auto& [dir, expected] : cases) EXPECT_EQ(with_separator(dir), expected) << dir;
    EXPECT_EQ(join_name("C:\\ZEB", "CONFIG.ZEB"), "C:\\ZEB\\CONFIG.ZEB");
    EXPECT_EQ(join_name("", "CONFIG.ZEB"), "CONFIG.ZEB");
}

TEST(ConfFileNames, ADirectoryTooLongForSystemPathIsNamed) {
    configuration c;
    std::string error;
    EXPECT_FALSE(default_configuration("/a/very/long/host/directory/of/the/configuration", c, error));
    EXPECT_NE(error.find("too long for system_path"), std::string::npos);
    // The failure is confined to the path: the record files are still filled with their default
    // record.
    EXPECT_EQ(c.files[0].count(), 1u);   // everything else is there

    // system_path fits, ZEB.LOG after it does not: the error names the log.
    error.clear();
    EXPECT_FALSE(default_configuration("C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS", c, error));
    EXPECT_NE(error.find("too long for activity_log_path (40 characters, C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS\\ZEB.LOG)"),
              std::string::npos)
        << error;
    record_ref ref(config_schema(), c.config.data(), c.config.size());
    EXPECT_EQ(ref.text(config_f::system_path), "C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS\\");
    EXPECT_EQ(ref.text(config_f::activity_log_path), "");
}

}  // namespace
}  // namespace zeb::conf
