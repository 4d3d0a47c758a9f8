// The zebconf binary end to end: a new configuration, dump and load back to
// the same bytes, single fields by key, mistakes that write nothing, and
// zeb running on what zebconf wrote.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

host::process_result run_zebconf(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                 const std::string& cwd, const std::string& input = {}) {
    std::vector<std::string> argv{ZEBCONF_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run_program(std::move(argv), env, cwd, {}, input);
}

class Zebconf : public ::testing::Test {
protected:
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    // ZEB names the directory as a DOS name on drive C:.
    std::map<std::string, std::string> env() const {
        return {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}};
    }
    host::process_result run(const std::vector<std::string>& args, const std::string& input = {}) {
        return run_zebconf(args, env(), tmp.str(), input);
    }
    std::map<std::string, std::vector<uint8_t>> files(const path& dir) const {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto& e : test::fs::directory_iterator(dir)) out[e.path().filename().string()] = test::read_bytes(e.path());
        return out;
    }
    void init() {
        test::fs::create_directories(drive());
        auto r = run({"init"});
        ASSERT_EQ(r.exit_code, 0) << r.errors;
    }
    test::temp_dir tmp;
};

TEST_F(Zebconf, InitDumpLoadGiveTheSameBytesAndText) {
    init();   // makes C:\ZEB\ as well
    auto made = files(zeb_dir());
    ASSERT_EQ(made.size(), 10u);
    EXPECT_EQ(made["CONFIG.ZEB"].size(), 8279u);
    EXPECT_EQ(made["FILEAREA.ZEB"].size(), 197u);
    EXPECT_EQ(made["LISTS.ZEB"].size(), 1377u);

    auto again = run({"init"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.errors.find("CONFIG.ZEB exists; zebconf init --force replaces it"), std::string::npos);
    EXPECT_EQ(run({"init", "--force"}).exit_code, 0);

    auto dump = run({"dump"});
    ASSERT_EQ(dump.exit_code, 0) << dump.errors;
    EXPECT_NE(dump.output.find("system_path = 'C:\\ZEB\\' "), std::string::npos);
    test::write_file(tmp.path() / "zeb.toml", dump.output);

    // Into another directory, by -C with a host path, and back out.
    test::fs::create_directories(tmp.path() / "copy");
    std::string copy = (tmp.path() / "copy").string();
    auto load = run_zebconf({"-C", copy, "load", "zeb.toml"}, {}, tmp.str());
    ASSERT_EQ(load.exit_code, 0) << load.errors;
    EXPECT_EQ(files(tmp.path() / "copy"), made);
    auto dump2 = run_zebconf({"-C", copy, "dump"}, {}, tmp.str());
    EXPECT_EQ(dump2.output, dump.output);

    // From standard input, and into a file.
    EXPECT_EQ(run({"load", "-"}, dump.output).exit_code, 0);
    EXPECT_EQ(run({"dump", "again.toml"}).exit_code, 0);
    EXPECT_EQ(test::read_file(tmp.path() / "again.toml"), dump.output);
}

TEST_F(Zebconf, GetAndSetSingleFields) {
    init();
    auto set = run({"set", "filearea.1.sort_order=NEWEST", "filearea.1.options.SORT=1", "lists.1.area_set=1-20, 25",
                    "config.log_level=1", "filearea.2.area_name=Second area"});
    ASSERT_EQ(set.exit_code, 0) << set.errors;
    auto get = run({"get", "filearea.1.sort_order", "filearea.1.options.SORT", "filearea.1.options", "lists.1.area_set",
                    "config.log_level", "filearea.2.area_name", "config.archiver_table.ZIP.set2.packer"});
    ASSERT_EQ(get.exit_code, 0) << get.errors;
    EXPECT_EQ(get.output, "NEWEST\n1\nSORT\n1-20, 25\n1\nSecond area\nZIP.EXE\n");
    EXPECT_EQ(test::read_bytes(zeb_dir() / "FILEAREA.ZEB").size(), 2u * 197);
}

TEST_F(Zebconf, MistakesWriteNothing) {
    init();
    auto before = files(zeb_dir());
    auto set = run({"set", "config.log_level=2", "filearea.1.sort_order=NEWES"});
    EXPECT_EQ(set.exit_code, 1);
    EXPECT_NE(set.errors.find("zebconf: filearea.1.sort_order: unknown value \"NEWES\""), std::string::npos) << set.errors;
    EXPECT_NE(set.errors.find("zebconf: nothing was written"), std::string::npos);
    EXPECT_EQ(files(zeb_dir()), before);

    test::write_file(tmp.path() / "bad.toml",
                     "[config]\nlog_level = 1\n\n[[filearea]]\narea_name = 'Files'\nsort_order = 'NEWES'\n"
                     "[[msgarea]]\narea_path = 'C:\\X\\'\n");
    auto load = run({"load", "bad.toml"});
    EXPECT_EQ(load.exit_code, 1);
    EXPECT_NE(load.errors.find("zebconf: bad.toml:6: filearea.1.sort_order: unknown value \"NEWES\""), std::string::npos)
        << load.errors;
    EXPECT_NE(load.errors.find("zebconf: bad.toml:8: msgarea.1.area_path: a field of the wrong kind of record"),
              std::string::npos);
    EXPECT_EQ(files(zeb_dir()), before);

    auto get = run({"get", "config.nothing"});
    EXPECT_EQ(get.exit_code, 1);
    EXPECT_NE(get.errors.find("config.nothing: unknown key"), std::string::npos);
}

TEST_F(Zebconf, WithoutAConfigurationOrACommand) {
    test::fs::create_directories(drive());
    auto dump = run({"dump"});
    EXPECT_EQ(dump.exit_code, 1);
    EXPECT_NE(dump.errors.find("no configuration in 'C:\\ZEB' (CONFIG.ZEB not found; zebconf init makes one)"),
              std::string::npos)
        << dump.errors;
    EXPECT_EQ(run({}).exit_code, 2);
    EXPECT_EQ(run({"frobnicate"}).exit_code, 2);
    auto help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("Usage: zebconf [-C DIR] COMMAND"), std::string::npos);
    // An unmapped drive says which variable to set.
    auto unmapped = run_zebconf({"-C", "D:\\ZEB", "dump"}, {}, tmp.str());
    EXPECT_EQ(unmapped.exit_code, 1);
    EXPECT_NE(unmapped.errors.find("ZEB_DRIVE_D"), std::string::npos) << unmapped.errors;
}

TEST_F(Zebconf, InitIntoADirectoryTooLongForTheActivityLog) {
    test::fs::create_directories(drive());
    // 35 characters: system_path fits, "ZEB.LOG" after it does not.
    auto r = run_zebconf({"-C", "C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS", "init"}, env(), tmp.str());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.errors.find("too long for activity_log_path"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("too long for system_path"), std::string::npos) << r.errors;
    EXPECT_TRUE(test::fs::is_empty(drive()));   // no directory made for nothing
}

// "today-N" in the sample's stamps counts calendar days: two days before
// 2024-04-02 00:30 in Berlin is 2024-03-31, summer time having begun between.
TEST_F(Zebconf, DemoStampsCountCalendarDaysAndTellHowToRun) {
    path src = tmp.path() / "src";
    test::fs::create_directories(src / "drive_c");
    test::write_file(src / "drive_c" / "FILE.TXT", "text\n");
    test::write_file(src / "zeb.toml", "");
    test::write_file(src / "stamps.txt", "FILE.TXT today-2 12:00:00\n");
    path out = tmp.path() / "out";
    auto r = test::run_program({ZEBCONF_BINARY, "demo", src.string(), out.string()}, {{"TZ", "Europe/Berlin"}},
                               tmp.str(), "2024-04-02 00:30:00");
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find("\nrun: ZEB='C:\\ZEB' ZEB_DRIVE_C=" + out.string() + " zeb\n"), std::string::npos) << r.output;
    auto written = std::chrono::file_clock::to_sys(test::fs::last_write_time(out / "FILE.TXT"));
    // 2024-03-31 12:00 in Berlin (summer time) is 10:00 UTC.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count(), 1711879200);
}

TEST_F(Zebconf, ZebRunsOnWhatZebconfWrote) {
    init();
    ASSERT_EQ(run({"set", "config.bbs_type=NONE", "config.sysop_name=Sam Sysop"}).exit_code, 0);
    auto r = test::run_zeb({}, env(), tmp.str(), "2026-12-20 10:00:00");
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    std::string log = test::read_file(zeb_dir() / "ZEB.LOG");
    EXPECT_NE(log.find("  ---- ZEB 3.01 (Windows Version) : Oct 26 1996\r\n"), std::string::npos) << log;
    // A fresh configuration lists no log yet, and the run says so.
    EXPECT_NE(log.find("  ! No logfiles enabled, some options may not run properly\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  ---- Elapsed time: 00:00:00; Failed operations: 2\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace zeb
