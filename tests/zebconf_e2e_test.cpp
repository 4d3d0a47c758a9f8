// The zebconf binary end to end: a new configuration, dump and load back to
// the same bytes, single fields by key, mistakes that write nothing, and
// zeb running on what zebconf wrote.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// Every test runs a built binary and judges it by exit code, printed text and the bytes left on
// disk. run_zebconf puts the binary's path before the arguments. The fixture below gives it a
// temporary directory whose "c" subdirectory stands for drive C:, so C:\ZEB is c/ZEB there. Most
// tests make a configuration with init first, since the other commands need one, then take files()
// before and after a command to see what was written. Tests that need another environment or -C
// call run_zebconf themselves.
host::process_result run_zebconf(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                 const std::string& cwd, const std::string& input = {}) {
    std::vector<std::string> argv{ZEBCONF_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run_program(std::move(argv), env, cwd, {}, input);
}

// gtest builds a new fixture object for each test, so each has its own tmp and no test sees the
// files of another.
class Zebconf : public ::testing::Test {
protected:
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    // ZEB names the directory as a DOS name on drive C:.
    std::map<std::string, std::string> env() const {
        return {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}};
    }
    // The working directory is tmp, so a bare name such as part.toml in args means the file a test
    // has just written there.
    host::process_result run(const std::vector<std::string>& args, const std::string& input = {}) {
        return run_zebconf(args, env(), tmp.str(), input);
    }
    // Comparing two of these maps shows a changed byte and also a file added or gone, so "nothing
    // was written" covers leftovers of a broken-off write too.
    std::map<std::string, std::vector<uint8_t>> files(const path& dir) const {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto& e : test::fs::directory_iterator(dir)) out[e.path().filename().string()] = test::read_bytes(e.path());
        return out;
    }
    // Makes only the directory that stands for the drive. The ZEB directory under it is left for
    // zebconf to create.
    void init() {
        test::fs::create_directories(drive());
        auto r = run({"init"});
        ASSERT_EQ(r.exit_code, 0) << r.errors;
    }
    test::temp_dir tmp;
};

// The round trip is init, dump, load, dump. The bytes must agree as well as the text, because a
// field that dump leaves out could be lost without any difference between the two texts.
TEST_F(Zebconf, InitDumpLoadGiveTheSameBytesAndText) {
    init();   // makes C:\ZEB\ as well
    auto made = files(zeb_dir());
    // CONFIG.ZEB is counted along with the record files, so a new kind of record file changes this
    // number.
    ASSERT_EQ(made.size(), 10u);
    EXPECT_EQ(made["CONFIG.ZEB"].size(), 8279u);
    // One default record of 197 bytes. GetAndSetSingleFields adds a second and expects 2 * 197.
    EXPECT_EQ(made["FILEAREA.ZEB"].size(), 197u);
    EXPECT_EQ(made["LISTS.ZEB"].size(), 1377u);

    // A second init must not overwrite settings. It fails and names the option that would.
    auto again = run({"init"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.errors.find("CONFIG.ZEB exists; zebconf init --force replaces it"), std::string::npos);
    // --force writes the same defaults again, so the map in made still describes this directory
    // when the copy is compared with it.
    EXPECT_EQ(run({"init", "--force"}).exit_code, 0);

    auto dump = run({"dump"});
    ASSERT_EQ(dump.exit_code, 0) << dump.errors;
    // TOML takes a string in single quotes literally, so the backslashes of a DOS path stand
    // undoubled.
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
    // After init there is one filearea record, so naming filearea.2 appends another, and the file
    // size at the end shows it.
    auto set = run({"set", "filearea.1.sort_order=NEWEST", "filearea.1.options.SORT=1", "lists.1.area_set=1-20, 25",
                    "config.log_level=1", "filearea.2.area_name=Second area"});
    ASSERT_EQ(set.exit_code, 0) << set.errors;
    auto get = run({"get", "filearea.1.sort_order", "filearea.1.options.SORT", "filearea.1.options", "lists.1.area_set",
                    "config.log_level", "filearea.2.area_name", "config.archiver_table.ZIP.set2.packer"});
    ASSERT_EQ(get.exit_code, 0) << get.errors;
    // One line for each key, in the order asked. A word with names prints its name, a single
    // option prints 1, and the whole options field prints the names of the options set, here only
    // SORT. ZIP.EXE was never set and comes from the defaults.
    EXPECT_EQ(get.output, "NEWEST\n1\nSORT\n1-20, 25\n1\nSecond area\nZIP.EXE\n");
    EXPECT_EQ(test::read_bytes(zeb_dir() / "FILEAREA.ZEB").size(), 2u * 197);
}

// A document that names a few fields changes those and keeps the rest;
// --replace makes it the whole configuration. Both say what changed.
TEST_F(Zebconf, LoadKeepsWhatTheDocumentDoesNotNameAndTellsWhatChanged) {
    init();
    auto set = run({"set", "config.log_level=3", "filearea.1.options.SORT=1", "filearea.2.area_name=Second"});
    ASSERT_EQ(set.exit_code, 0) << set.errors;
    // The report gives old and new value, with text in quotes and numbers bare. A new record is
    // announced on its own line before those of its fields that differ from the defaults.
    EXPECT_EQ(set.output, "config.log_level: 0 -> 3\nfilearea.1.options.SORT: 0 -> 1\nfilearea.2: new record\n"
                          "filearea.2.area_name: \"\" -> \"Second\"\n");
    // Bytes that no field names stay too.
    auto config = test::read_bytes(zeb_dir() / "CONFIG.ZEB");
    // The mark is not zero, so it can be told from the 0 that load --replace leaves in this place
    // at the end of the test.
    config[3481] = 0xB5;
    test::write_bytes(zeb_dir() / "CONFIG.ZEB", config);
    // part.toml does not name the lists, so this file must come through the load byte for byte.
    const auto lists = test::read_bytes(zeb_dir() / "LISTS.ZEB");

    // The table entry gives no archiver name and lands on ARC, the first row. It names only the
    // packer, so the unpacker of the same set must stay PKUNPAK.EXE.
    test::write_file(tmp.path() / "part.toml",
                     "[config]\nsysop_name = 'Joe Sysop'\n[[config.archiver_table]]\nset1.packer = 'PKARC.EXE'\n");
    auto load = run({"load", "part.toml"});
    ASSERT_EQ(load.exit_code, 0) << load.errors;
    EXPECT_EQ(load.output, "config.sysop_name: \"\" -> \"Joe Sysop\"\n"
                           "config.archiver_table.ARC.set1.packer: \"PKPAK.EXE\" -> \"PKARC.EXE\"\n");
    auto get = run({"get", "config.log_level", "filearea.2.area_name", "filearea.1.options.SORT",
                    "config.archiver_table.ARC.set1.unpacker"});
    EXPECT_EQ(get.output, "3\nSecond\n1\nPKUNPAK.EXE\n");
    EXPECT_EQ(test::read_bytes(zeb_dir() / "CONFIG.ZEB")[3481], 0xB5);
    EXPECT_EQ(test::read_bytes(zeb_dir() / "LISTS.ZEB"), lists);
    // The second load finds the values already there, so old and new configuration are equal and
    // there is nothing to report.
    EXPECT_EQ(run({"load", "part.toml"}).output, "no change\n");
    EXPECT_EQ(run({"set", "config.log_level=3"}).output, "no change\n");

    // A record file that the document lists is replaced by its records.
    test::write_file(tmp.path() / "areas.toml", "[[filearea]]\narea_name = 'Only'\n");
    // Records behave differently from [config]. The one listed record starts from the defaults, so
    // SORT falls from 1 to 0 though the document does not mention it, and record 2 goes because
    // the document lists only one.
    auto areas = run({"load", "areas.toml"});
    ASSERT_EQ(areas.exit_code, 0) << areas.errors;
    EXPECT_EQ(areas.output, "filearea.1.area_name: \"\" -> \"Only\"\nfilearea.1.options.SORT: 1 -> 0\n"
                            "filearea.2: removed\n");
    // areas.toml has no [config] table, so the settings loaded before it are kept.
    EXPECT_EQ(run({"get", "config.sysop_name"}).output, "Joe Sysop\n");

    // With --replace the defaults are the starting point instead of the files on disk. log_level
    // goes back to 0 and the area name to empty, while sysop_name keeps its value because
    // part.toml names it.
    auto replace = run({"load", "--replace", "part.toml"});
    ASSERT_EQ(replace.exit_code, 0) << replace.errors;
    EXPECT_NE(replace.output.find("config.log_level: 3 -> 0\n"), std::string::npos) << replace.output;
    EXPECT_NE(replace.output.find("filearea.1.area_name: \"Only\" -> \"\"\n"), std::string::npos) << replace.output;
    EXPECT_EQ(run({"get", "config.sysop_name", "config.log_level"}).output, "Joe Sysop\n0\n");
    EXPECT_EQ(test::read_bytes(zeb_dir() / "CONFIG.ZEB")[3481], 0);
}

// Values the program cannot use are refused with their range; nothing is
// written.
TEST_F(Zebconf, ValuesOutsideTheirRangeAreRefused) {
    init();
    auto before = files(zeb_dir());
    test::write_file(tmp.path() / "bad.toml", "[config]\ndl_counter_digits = 300\ndate_format = 9\n"
                                              "description_column = 0\ndl_counter_open = ''\n");
    auto load = run({"load", "bad.toml"});
    EXPECT_EQ(load.exit_code, 1);
    for (const char* line : {"zebconf: bad.toml:2: config.dl_counter_digits: out of range: 300 is not in 0..5\n",
                             "zebconf: bad.toml:3: config.date_format: out of range: 9 is not in -1..5\n",
                             "zebconf: bad.toml:4: config.description_column: out of range: 0 is not in 1..255\n",
                             "zebconf: bad.toml:5: config.dl_counter_open: the download counter needs a character "
                             "here (an empty one would eat descriptions)\n",
                             "zebconf: nothing was written\n"})
        EXPECT_NE(load.errors.find(line), std::string::npos) << line << load.errors;
    // set has no document behind it, so its message starts at the key, with no file name and line.
    auto set = run({"set", "config.date_format=-2"});
    EXPECT_EQ(set.exit_code, 1);
    EXPECT_NE(set.errors.find("config.date_format: out of range: -2 is not in -1..5"), std::string::npos) << set.errors;
    EXPECT_EQ(files(zeb_dir()), before);
    // -1 is the lowest value of the range and is taken. It has no name, so the report shows the
    // old value as "MDY" and the new one as a bare number.
    EXPECT_EQ(run({"set", "config.date_format=-1"}).output, "config.date_format: \"MDY\" -> -1\n");
}

// A word with named values holds one of them: another number is refused
// with the names and their numbers, by load and by set; nothing is written.
TEST_F(Zebconf, WordsWithNamesAreClosedToThem) {
    init();
    const std::string sort_names = "NAME (0), NAME_DESC (1), NEWEST (2), OLDEST_NAME (3), NEWEST_NAME_DESC (4), OLDEST (5)";
    // The 2 for listing_columns lies in a gap: 0, 1, 3 and 4 have names. A check of lowest and
    // highest alone would let it through.
    test::write_file(tmp.path() / "bad.toml", "[[filearea]]\narea_name = 'Files'\nsort_order = 9\nlisting_columns = 2\n");
    auto load = run({"load", "bad.toml"});
    EXPECT_EQ(load.exit_code, 1);
    for (const std::string& line : {"zebconf: bad.toml:3: filearea.1.sort_order: out of range: 9 is not one of " + sort_names,
                                   std::string("zebconf: bad.toml:4: filearea.1.listing_columns: out of range: 2 is not "
                                               "one of SIZE_DATE (0), SIZE (1), DATE_SIZE (3), DATE (4)"),
                                   std::string("zebconf: nothing was written")})
        EXPECT_NE(load.errors.find(line + "\n"), std::string::npos) << line << "\n" << load.errors;

    struct set_case {
        const char* assignment;
        // Only the start of the message is compared, so a string that ends in "(0), " or "one of "
        // leaves the rest of the list of names open.
        const char* refusal;   // nullptr: taken
    };
    // The refused cases are answered with the list of names, save maint.1.kind=-1, which already
    // fails the 0..65535 of a 16-bit word. The accepted ones include numbers above a gap, such as
    // 3 for listing_columns.
    const set_case cases[] = {
        {"config.bbs_type=13", "config.bbs_type: out of range: 13 is not one of RA_202 (0), "},
        {"config.area_import_mode=3", "config.area_import_mode: out of range: 3 is not one of ABORT (0), OLD (1), IMPORT (2)"},
        {"lists.1.list_type=2", "lists.1.list_type: out of range: 2 is not one of ALLFILES (0), NEWFILES (1)"},
        {"msgarea.1.base_type=5", "msgarea.1.base_type: out of range: 5 is not one of HUDSON (0), "},
        {"bulletin.1.bulletin_kind=9", "bulletin.1.bulletin_kind: out of range: 9 is not one of "},
        {"maint.1.kind=-1", "maint.1.kind: out of range: -1 is not in 0..65535"},
        {"filearea.1.listing_columns=3", nullptr},
        {"msgarea.1.base_type=10", nullptr},
        {"bulletin.1.bulletin_kind=60", nullptr},
        // A range of its own comes before the names: -1 writes dates as 0.
        {"archives.1.name_date_format=-1", nullptr},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Taken anew for each case, because the accepted cases do change the files.
        auto before = files(zeb_dir());
        auto set = run({"set", c.assignment});
        if (!c.refusal) {
            EXPECT_EQ(set.exit_code, 0) << set.errors;
            continue;
        }
        EXPECT_EQ(set.exit_code, 1);
        EXPECT_NE(set.errors.find(std::string("zebconf: ") + c.refusal), std::string::npos) << set.errors;
        EXPECT_EQ(files(zeb_dir()), before);
    }
}

// A CONFIG.ZEB that is not of its size is damaged for zebconf as for zeb.
TEST_F(Zebconf, AConfigurationNotOfItsSizeIsDamagedForBoth) {
    init();
    const std::vector<uint8_t> whole = test::read_bytes(zeb_dir() / "CONFIG.ZEB");
    // One byte too many, many too many, and one too few: 8280, 8579 and 8278 bytes against the
    // 8279 of a whole file.
    for (int extra : {1, 300, -1}) {
        SCOPED_TRACE(extra);
        std::vector<uint8_t> bytes = whole;
        // The sum is made in int so that -1 shortens the file. The fill byte matters only when the
        // file grows.
        bytes.resize(size_t(int(whole.size()) + extra), 0x1a);
        test::write_bytes(zeb_dir() / "CONFIG.ZEB", bytes);
        const std::string damaged = "'C:\\ZEB\\CONFIG.ZEB' is damaged: it holds " + std::to_string(bytes.size()) +
                                    " bytes where a configuration holds 8279";
        // get and set receive a valid argument, so the only thing left for them to fail on is the
        // damaged file.
        for (const char* command : {"dump", "get", "set"}) {
            std::vector<std::string> args{command};
            if (args[0] == "get") args.push_back("config.log_level");
            if (args[0] == "set") args.push_back("config.log_level=1");
            auto r = run(args);
            EXPECT_EQ(r.exit_code, 1) << command;
            EXPECT_NE(r.errors.find("zebconf: " + damaged + "; restore it"), std::string::npos) << r.errors;
        }
        // The damaged file must stay as it was, above all after set, which would otherwise write
        // it back.
        EXPECT_EQ(test::read_bytes(zeb_dir() / "CONFIG.ZEB"), bytes);
        auto zeb = test::run_zeb({}, env(), tmp.str());
        // Both programs use the same words for the damage, but zebconf prints them as an error and
        // exits with 1, while zeb prints them in its output and exits with 2.
        EXPECT_EQ(zeb.exit_code, 2);
        EXPECT_NE(zeb.output.find("! " + damaged + ".  Aborting."), std::string::npos) << zeb.output;
    }
}

TEST_F(Zebconf, MistakesWriteNothing) {
    init();
    auto before = files(zeb_dir());
    // The first assignment is good and the second is not. Unchanged files afterwards show that set
    // takes all of its assignments or none.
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

    // An unknown key is an error of its own, so a misspelt name cannot pass for an empty value.
    auto get = run({"get", "config.nothing"});
    EXPECT_EQ(get.exit_code, 1);
    EXPECT_NE(get.errors.find("config.nothing: unknown key"), std::string::npos);
}

TEST_F(Zebconf, WithoutAConfigurationOrACommand) {
    // The drive exists but ZEB on it does not, so the name can be resolved and the complaint is
    // about the missing configuration, not about the drive.
    test::fs::create_directories(drive());
    auto dump = run({"dump"});
    EXPECT_EQ(dump.exit_code, 1);
    EXPECT_NE(dump.errors.find("no configuration in 'C:\\ZEB' (CONFIG.ZEB not found; zebconf init makes one)"),
              std::string::npos)
        << dump.errors;
    // A missing or unknown command exits with 2, against the 1 of a known command that could not
    // do its work.
    EXPECT_EQ(run({}).exit_code, 2);
    EXPECT_EQ(run({"frobnicate"}).exit_code, 2);
    auto help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("Usage: zebconf [-C DIR] COMMAND"), std::string::npos);
    // A drive variable that names no directory is named.
    auto nodrive = run_zebconf({"init"}, {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", (tmp.path() / "none").string()}}, tmp.str());
    EXPECT_EQ(nodrive.exit_code, 1);
    EXPECT_NE(nodrive.errors.find("ZEB_DRIVE_C names " + (tmp.path() / "none").string() + ", which is no directory"),
              std::string::npos)
        << nodrive.errors;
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
    // With its backslash the directory takes 36 characters, within the 40 allowed, but ZEB.LOG
    // makes it 43. Only the log path may be blamed, so the next check wants no word about
    // system_path.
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
    // An empty document is enough for demo, since fields that are not named keep their defaults.
    test::write_file(src / "zeb.toml", "");
    test::write_file(src / "stamps.txt", "FILE.TXT today-2 12:00:00\n");
    path out = tmp.path() / "out";
    // The hour is chosen to tell days from hours. 48 hours before 00:30 summer time is 23:30
    // winter time on 30 March, so taking off 2 * 24 hours would land on the wrong date.
    auto r = test::run_program({ZEBCONF_BINARY, "demo", src.string(), out.string()}, {{"TZ", "Europe/Berlin"}},
                               tmp.str(), "2024-04-02 00:30:00");
    ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find("\nrun: ZEB='C:\\ZEB' ZEB_DRIVE_C=" + out.string() + " zeb\n"), std::string::npos) << r.output;
    // The epoch of file_clock is left to the implementation, so the time is converted to the
    // system clock before it is compared with Unix seconds.
    auto written = std::chrono::file_clock::to_sys(test::fs::last_write_time(out / "FILE.TXT"));
    // 2024-03-31 12:00 in Berlin (summer time) is 10:00 UTC.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count(), 1711879200);
}

TEST_F(Zebconf, ZebRunsOnWhatZebconfWrote) {
    init();
    ASSERT_EQ(run({"set", "config.bbs_type=NONE", "config.sysop_name=Sam Sysop"}).exit_code, 0);
    auto r = test::run_zeb({}, env(), tmp.str(), "2026-12-20 10:00:00");
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    // Read as one string and not by lines, so that the CR LF at the line ends can be checked as
    // well.
    std::string log = test::read_file(zeb_dir() / "ZEB.LOG");
    EXPECT_NE(log.find("  ---- ZEB 3.01 (Windows Version) : Oct 26 1996\r\n"), std::string::npos) << log;
    // A fresh configuration lists no log yet, and the run says so.
    EXPECT_NE(log.find("  ! No logfiles enabled, some options may not run properly\r\n"), std::string::npos) << log;
    // The log counts two failed operations, yet the exit code above is 0, so such failures alone
    // do not make the run fail.
    EXPECT_NE(log.find("  ---- Elapsed time: 00:00:00; Failed operations: 2\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace zeb
