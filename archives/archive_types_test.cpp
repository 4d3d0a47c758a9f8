// Archive types, seals, names, TRACKING.ZEB, control lists, the runner and
// the description import, on files made in the test.
#include "archives/archive_types.h"

#include "archives/descriptions.h"
#include "archives/linux_tables.h"
#include "archives/runner.h"
#include "core/crc.h"
#include "tests/support/area_pass_fixture.h"
#include "tests/support/cut_flip.h"

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Runs the seal test on bytes in memory, standing in for a file. The reader keeps the contract of
// `read_at_fn`: a read that runs past the end is shortened, and one that starts at or past the end
// returns 0, so a cut archive looks to the test just like a short file.
bool sealed(const std::vector<uint8_t>& b) {
    return sealed_archive(
        [&](uint64_t off, uint8_t* out, size_t n) -> size_t {
            // Must come before the subtraction below: the values are unsigned, so an offset past
            // the end would wrap to a huge count and the copy would run outside the vector.
            if (off >= b.size()) return 0;
            size_t k = std::min(n, size_t(b.size() - off));
            std::copy_n(b.begin() + std::ptrdiff_t(off), k, out);
            return k;
        },
        b.size());
}

// A ZIP of one stored member whose central entry carries the extra field.
std::vector<uint8_t> zip_with_extra(std::vector<uint8_t> extra) {
    // Local header of 30 bytes. The size fields stay zero, so the member has no data and the
    // central entry starts right after the one-letter name, at offset 31.
    std::vector<uint8_t> b(30, 0);
    b[0] = 'P', b[1] = 'K', b[2] = 3, b[3] = 4;
    b[26] = 1;   // name length
    b.push_back('A');
    std::vector<uint8_t> c(46, 0);
    c[0] = 'P', c[1] = 'K', c[2] = 1, c[3] = 2;
    c[28] = 1;
    // Low byte of the little-endian length at 30; the high byte stays 0, so `extra` has to be
    // shorter than 256 bytes.
    c[30] = uint8_t(extra.size());
    c.push_back('A');
    c.insert(c.end(), extra.begin(), extra.end());
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

TEST(ArchiveSeal, ArjZipAndRarSealsAsTheirHeadersSay) {
    std::vector<uint8_t> arj(40, 0);
    arj[0] = 0x60;
    arj[1] = 0xEA;
    struct { uint8_t flags; bool secure; } arj_cases[] = {{0x00, false}, {0x02, true}, {0x40, true}, {0x01, false}};
    for (auto c : arj_cases) {
        // The main header's flags are at offset 8, after the two id bytes, the two-byte size and
        // four one-byte fields. The 0x01 case shows that a set bit alone is not enough: it has to
        // be 0x02 or 0x40.
        arj[8] = c.flags;
        EXPECT_EQ(sealed(arj), c.secure) << int(c.flags);
    }
    // Header ids are little-endian: 7, 0 is id 7 with an empty body. The next two cases, no extra
    // field and an extra field of id 1 with four bytes of data, must not count as seals.
    EXPECT_TRUE(sealed(zip_with_extra({7, 0, 0, 0})));
    EXPECT_FALSE(sealed(zip_with_extra({})));
    EXPECT_FALSE(sealed(zip_with_extra({1, 0, 4, 0, 0, 0, 0, 0})));
    // The signature takes 7 bytes, then come a two-byte checksum and the block type, which puts
    // the low byte of the flags at index 10.
    std::vector<uint8_t> rar = {'R', 'a', 'r', '!', 0x1A, 7, 0, 0, 0, 0, 0x20, 0, 0};
    EXPECT_TRUE(sealed(rar));
    rar[10] = 0;
    EXPECT_FALSE(sealed(rar));
    EXPECT_FALSE(sealed({'M', 'Z', 0}));
}

TEST(ArchiveSeal, DamagedZipsEndTheWalkWithoutAResult) {
    // Sizes that point past the end, and every cut of a sealed one: never a
    // read beyond the bytes, never a seal found in what is not there.
    std::vector<uint8_t> past = zip_with_extra({7, 0, 0, 0});
    // Bytes 18 to 21 are the member's compressed size. With 0xFFFFFF there, the next header would
    // be at 30 + 1 + 16777215, far beyond the 82 bytes that exist, so the walk has to stop without
    // finding the seal that is really at the end.
    past[18] = 0xFF;
    past[19] = 0xFF;
    past[20] = 0xFF;
    EXPECT_FALSE(sealed(past));
    std::vector<uint8_t> good = zip_with_extra({7, 0, 0, 0});
    test::for_each_cut(good, [&](const std::vector<uint8_t>& cut) {
        // The sealed file is 82 bytes long and its extra field starts at 78, so the two id bytes
        // are complete from a length of 80 on. Cuts of 80 and 81 bytes still hold the id and are
        // left unjudged; each shorter one must be unsealed.
        if (cut.size() < good.size() - 2) {
            EXPECT_FALSE(sealed(cut)) << cut.size();
        }
    });
}

TEST(ArchiveNames, TypesExtensionsAndNames) {
    // The extension counts in either case, and a dot in a directory name does not:
    // "C:\A.ARJ\NOEXT" has no type although ".ARJ" is in its path.
    struct { const char* path; int type; } cases[] = {
        {"C:\\FILES\\X.ZIP", 6}, {"readme.rar", 9}, {"X.EXE", -1}, {"C:\\A.ARJ\\NOEXT", -1},
        {"GAME.lzh", 3}, {"OLD.ARC", 0}, {"NAME", -1},
    };
    for (auto c : cases) EXPECT_EQ(archive_type_of(c.path), c.type) << c.path;
    std::string p = "C:\\FILES\\TEST.ARJ";
    with_type_extension(p, 6);
    EXPECT_EQ(p, "C:\\FILES\\TEST.ZIP");
    // Type -1 leaves the path as it is here, while `name_for_type` with -1 drops the extension, as
    // the "FILES" case below shows.
    with_type_extension(p, -1);
    EXPECT_EQ(p, "C:\\FILES\\TEST.ZIP");
    EXPECT_EQ(name_for_type("FILES.BBS", 6), "FILES.ZIP");
    EXPECT_EQ(name_for_type("FILES.BBS", -1), "FILES");
    EXPECT_LE(name_for_type(std::string(200, 'N'), 1).size(), 80u);
}

TEST(DizText, SeparatorsLimitsAndCleaningByStorageType) {
    // Storage type 0 ends lines with CR LF, 1 with CR, 2 with LF. Without `keep_lines` a blank
    // takes the place of each line end, the last one included. A `lines` value of 0 sets no limit.
    const std::string three = "One\r\nTwo\r\nThree\r\n";
    struct { int storage; bool keep; int lines; const char* expected; } cases[] = {
        {0, true, 0, "One\r\nTwo\r\nThree\r\n"},
        {1, true, 0, "One\rTwo\rThree\r"},
        {2, true, 0, "One\nTwo\nThree\n"},
        {2, false, 0, "One Two Three "},
        {0, true, 2, "One\r\nTwo\r\n"},
    };
    for (auto c : cases) {
        diz_settings s;
        s.storage_type = c.storage;
        s.keep_lines = c.keep;
        s.max_lines = c.lines;
        bool cut = false;
        EXPECT_EQ(diz_text(three, s, cut), c.expected) << c.storage;
        // `cut` stays false even for the case where `max_lines` drops "Three"; of the texts here,
        // it is the oversized one below that sets it.
        EXPECT_FALSE(cut);
    }
    diz_settings s;
    bool cut = false;
    // A last line without a line end still gets one, so text appended later starts on its own
    // line.
    EXPECT_EQ(diz_text("last line", s, cut), "last line\r\n");
    s.strip_high = true;
    // 0xB0, 0xDB and the backspace go, while 0x82 stays, so stripping does not remove every byte
    // above 0x7F. The literal is split before "b" because the compiler would otherwise read that
    // letter as another hex digit of the escape.
    EXPECT_EQ(diz_text("a\xB0\xDB" "b\x82\b", s, cut), "ab\x82\r\n");
    // A megabyte of long lines and NUL bytes: cut at the limit, never past it.
    std::string big(1 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 3000) big[i] = '\0';
    // Resets all settings, so that `strip_high` from the case above does not carry over.
    s = {};
    s.storage_type = 1;
    EXPECT_EQ(diz_text(big, s, cut).size(), 1024u);
    EXPECT_TRUE(cut);
}

TEST(GifInfo, HeaderGivesSizeAndColours) {
    std::string h = "GIF89a";
    // Little-endian width 0x0280 = 640 and height 0x01E0 = 480. The low three bits of 0xF7 are 7,
    // which gives 2 to the power 7 + 1 = 256 colours.
    h += std::string("\x80\x02\xE0\x01\xF7", 5);
    EXPECT_EQ(gif_info_from_header(h, "A picture"), " (640x480x256)");
    // A description that already tells the size and colours gets no addition.
    EXPECT_EQ(gif_info_from_header(h, "640 by 480 in 256 colours"), "");
    // Header and fields make 11 bytes; every shorter prefix, from 0 to 10 bytes, must give an
    // empty text.
    for (size_t n = 0; n < h.size(); ++n) EXPECT_EQ(gif_info_from_header(h.substr(0, n), ""), "");
}

class ArchiveCommands : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        // The tables go into the configuration before `start()`, so that the context the tests run
        // with is built from them.
        put_linux_tables(config.ref());
        start();
    }
    run_services run_for() { return run_services{ctx, *log, con, line}; }
    host::console screen{false};
    // Declared after `screen`, which it is constructed from: members are initialised in the order
    // of declaration.
    status_console con{screen};
    command_line line;
};

TEST_F(ArchiveCommands, RunnerResultsAndLines) {
    run_services run = run_for();
    con.redraw_enabled = 0;
    // An empty program name returns 1 without running or logging anything, whereas a program that
    // cannot be started gives -1 and an error line.
    EXPECT_EQ(run_program(run, {"", {}, {}, {}, {}}, true), 1);
    EXPECT_TRUE(log_texts().empty());
    EXPECT_EQ(run_program(run, {"zeb-no-such-program", {"x"}, {}, {}, {}}, true), -1);
    ASSERT_EQ(log_texts().size(), 1u);
    EXPECT_EQ(log_texts()[0].rfind("! Error executing 'zeb-no-such-program' - (", 0), 0u) << log_texts()[0];
    EXPECT_EQ(run_program(run, {"sh", {"-c", "exit 1"}, {}, {}, {}}, true), 1);
    EXPECT_EQ(log_texts().back(), " - sh returned errorlevel 1 on [sh -c exit 1]");
    // The last argument decides whether a non-zero exit code is logged: with false, 255 comes back
    // to the caller but the log stays at two lines. The screen still shows the command.
    EXPECT_EQ(run_program(run, {"sh", {"-c", "exit 255"}, {}, {}, {}}, false), 255);
    EXPECT_EQ(log_texts().size(), 2u);
    EXPECT_NE(screen.row_text(0).find("Executing: 'sh -c exit 255'"), std::string::npos);
    // The interpreter's exit code 1 is never reported; its 2 is.
    unsetenv("COMSPEC");
    EXPECT_EQ(run_maintenance_program(run, "", "exit 1"), 1);
    EXPECT_EQ(log_texts().size(), 2u);
    EXPECT_EQ(run_maintenance_program(run, "", "exit 2"), 2);
    EXPECT_EQ(log_texts().size(), 3u);
    // A long argument is passed whole.
    std::string long_arg(400, 'a');
    // The word after the `-c` script becomes the shell's `$0`, so `${#0}` measures the argument as
    // it arrived.
    EXPECT_EQ(run_program(run, {"sh", {"-c", "[ ${#0} -eq 400 ]", long_arg}, {}, {}, {}}, false), 0);
}

// A DOS program name of a maintenance list names a file of its directory
// in any case, with or without its extension; the interpreter runs it by
// its host path.
TEST_F(ArchiveCommands, MaintenanceProgramNamedTheDosWay) {
    run_services run = run_for();
    unsetenv("COMSPEC");
    fs::create_directories(drive() / "BBS");
    const fs::path out = drive() / "BBS/out.txt";
    // The script appends its arguments to a file and exits with 4, so the file shows how often the
    // tool really ran, apart from what the log says.
    test::write_file(drive() / "BBS/tool.exe", "#!/bin/sh\necho \"tool $*\" >> " + out.string() + "\nexit 4\n");
    fs::permissions(drive() / "BBS/tool.exe", fs::perms::owner_all);
    // The bare "TOOL.EXE" case is looked up in the current directory.
    ASSERT_TRUE(host::change_to_directory(host, "C:\\BBS"));
    const std::string tool = (drive() / "BBS/tool.exe").string();
    struct { const char* program; int code; std::string line; } cases[] = {
        {"C:\\BBS\\TOOL.EXE", 4, " - /bin/sh returned errorlevel 4 on [/bin/sh -c " + tool + " /X]"},
        {"C:\\BBS\\TOOL", 4, " - /bin/sh returned errorlevel 4 on [/bin/sh -c " + tool + " /X]"},
        {"TOOL.EXE", 4, " - /bin/sh returned errorlevel 4 on [/bin/sh -c " + tool + " /X]"},
        {"C:\\BBS\\OTHER.EXE", 127, " - /bin/sh returned errorlevel 127 on [/bin/sh -c OTHER.EXE /X]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(run_maintenance_program(run, c.program, "/X"), c.code);
        EXPECT_EQ(log_texts().back(), c.line);
    }
    // Three lines for four cases: "OTHER.EXE" matches no file, is handed to the shell by its bare
    // name and ends with the shell's 127 for a command not found.
    EXPECT_EQ(test::read_file(out), "tool /X\ntool /X\ntool /X\n");
}

// An unpack asks for three times the archive's size in free space first.
TEST_F(ArchiveCommands, UnpackAsksForThreeTimesTheArchivesSize) {
    run_services run = run_for();
    fs::create_directories(drive() / "WORK");
    uint64_t free = 0;
    ASSERT_TRUE(host::free_space(host, "C:\\", free));
    ASSERT_TRUE(host::change_to_directory(host, "C:\\WORK"));
    const std::string refused = "! Not enough free space to decompress 'C:\\BIG.ZIP'";
    // A fifth of the free space needs 3/5 of it and passes the check; a half needs 3/2 and is
    // refused. Both lie well away from the limit of one third, so small changes in free space
    // during the test do not matter.
    for (auto [divisor, told] : {std::pair{5u, false}, std::pair{2u, true}}) {
        SCOPED_TRACE(divisor);
        const fs::path big = drive() / "BIG.ZIP";
        fs::remove(big);
        test::write_file(big, "");
        fs::resize_file(big, free / divisor);   // sparse: it takes no space
        host::forget_directory_cache(host);
        // Fails in both rounds, since a file of zero bytes is no ZIP; the log line is what tells
        // the two apart.
        EXPECT_NE(unpack_archive(run, "C:\\BIG.ZIP", 6), 0);
        EXPECT_EQ(logged(refused), told) << all_lines();
    }
    fs::remove(drive() / "BIG.ZIP");
}

TEST_F(ArchiveCommands, TrackingKeepsOneRecordPerPath) {
    run_services run = run_for();
    tracking_record a = tracking_lookup(run, "C:\\FILES\\A.ZIP");
    EXPECT_EQ(a.record_number, 1u);
    EXPECT_EQ(a.path_crc, crc32_upper("C:\\FILES\\A.ZIP"));
    tracking_record b = tracking_lookup(run, "C:\\FILES\\B.ZIP");
    EXPECT_EQ(b.record_number, 2u);
    a.done_flags = track_scanned | track_rearc_done;
    tracking_update(run, a);
    // The CRC is taken over the upper-cased path, so another spelling of the same path finds
    // record 1 again, with the flags stored by the update.
    tracking_record again = tracking_lookup(run, "c:\\files\\a.zip");
    EXPECT_EQ(again.record_number, 1u);
    EXPECT_EQ(again.done_flags, track_scanned | track_rearc_done);
    EXPECT_EQ(fs::file_size(zeb_dir() / "TRACKING.ZEB"), 20u);
    // A cut last record is written over, on the 10-byte step.
    fs::resize_file(zeb_dir() / "TRACKING.ZEB", 25);
    EXPECT_EQ(tracking_lookup(run, "C:\\FILES\\C.ZIP").record_number, 3u);
    EXPECT_EQ(fs::file_size(zeb_dir() / "TRACKING.ZEB"), 30u);
}

TEST_F(ArchiveCommands, ControlListsCopyInAndDelete) {
    run_services run = run_for();
    fs::create_directories(drive() / "WORK");
    fs::create_directories(drive() / "ADS");
    test::write_file(drive() / "ADS/BBS.NFO", "call us");
    test::write_file(drive() / "WORK/JUNK.BAK", "junk");
    test::write_file(drive() / "WORK/KEEP.TXT", "keep");
    test::write_file(zeb_dir() / "ADD.CTL", "; adverts\r\n\r\nC:\\ADS\\*.NFO\r\n");
    test::write_file(zeb_dir() / "TRASH.CTL", "   *.BAK\t\r\n");
    // The files were made behind the host layer's back, so its cached directory listings have to
    // be dropped before DOS names are looked up.
    host::forget_directory_cache(host);
    ASSERT_TRUE(host::change_to_directory(host, "C:\\WORK"));
    apply_control_list(run, "C:\\ZEB\\ADD.CTL", 0);
    apply_control_list(run, "C:\\ZEB\\TRASH.CTL", 1);
    // A list that does not exist is passed over: nothing is deleted for it, and KEEP.TXT is still
    // there below.
    apply_control_list(run, "C:\\ZEB\\MISSING.CTL", 1);
    EXPECT_EQ(test::read_file(drive() / "WORK/BBS.NFO"), "call us");
    EXPECT_FALSE(fs::exists(drive() / "WORK/JUNK.BAK"));
    EXPECT_TRUE(fs::exists(drive() / "WORK/KEEP.TXT"));
}

TEST_F(ArchiveCommands, PackFromListGivesArjItsBangAndZipItsStandardInput) {
    run_services run = run_for();
    fs::create_directories(drive() / "WORK");
    test::write_file(drive() / "WORK/ONE.LOG", "1");
    test::write_file(drive() / "WORK/TWO.LOG", "2");
    test::write_file(drive() / "WORK/LOGS.LST", "C:\\WORK\\ONE.LOG\r\nC:\\WORK\\TWO.LOG\r\n");
    host::forget_directory_cache(host);
    ASSERT_TRUE(host::change_to_directory(host, "C:\\WORK"));
    EXPECT_EQ(pack_from_list(run, "C:\\WORK\\LOGS.ARJ", "@C:\\WORK\\LOGS.LST", 1), 0) << all_lines();
    record_ref zip = config.ref().entry(config_f::archiver_table, 6).entry(archiver_entry_f::set1, 0);
    // "-@" switches the list to standard input, and "-j" stores the names without directories,
    // which is why the listing below shows bare names.
    zip.set_text(archiver_set_f::add_switches, "-q -j -@");
    // Loads the changed table into the context; `run`, made earlier, is used on with it.
    load();
    EXPECT_EQ(pack_from_list(run, "C:\\WORK\\LOGS.ZIP", "@C:\\WORK\\LOGS.LST", 6), 0) << all_lines();
    host::process_result l = host::run_process({"unzip", "-Z1", (drive() / "WORK/LOGS.ZIP").string()});
    EXPECT_EQ(l.output, "ONE.LOG\nTWO.LOG\n");
    host::process_result a = host::run_process({"arj", "l", (drive() / "WORK/LOGS.ARJ").string()});
    EXPECT_NE(a.output.find("TWO.LOG"), std::string::npos) << a.output << all_lines();
    EXPECT_FALSE(fs::exists(drive() / "WORK/LOGS.LST.HST"));
}

// The Debian tables pack and unpack every type they name a packer for.
TEST_F(ArchiveCommands, LinuxTablesPackAndUnpackEachType) {
    run_services run = run_for();
    for (int type : {0, 1, 3, 6}) {
        SCOPED_TRACE(type);
        fs::remove_all(drive() / "WORK");
        fs::remove_all(drive() / "OUT");
        fs::create_directories(drive() / "WORK");
        fs::create_directories(drive() / "OUT");
        test::write_file(drive() / "WORK/DATA.TXT", "some data\r\n");
        host::forget_directory_cache(host);
        ASSERT_TRUE(host::change_to_directory(host, "C:\\WORK"));
        std::string archive = "C:\\OUT\\T";
        with_type_extension(archive, type);
        EXPECT_EQ(pack_files(run, archive, "*.*", type), 0) << all_lines();
        ASSERT_TRUE(host::change_to_directory(host, "C:\\OUT"));
        // With the source gone, the data read below can only have come out of the archive.
        fs::remove(drive() / "WORK/DATA.TXT");
        EXPECT_EQ(unpack_archive(run, archive, type), 0) << all_lines();
        host::forget_directory_cache(host);
        // Looked up by DOS rules and then read by the name found, since an unpacker may write the
        // name in another case than the one packed.
        auto found = host::find_files(host, "C:\\OUT\\DATA.TXT");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(test::read_file(drive() / "OUT" / found[0].name), "some data\r\n");
    }
}

TEST_F(ArchiveCommands, CommentsReachZipAndNamesThatCannotPassAreRefused) {
    run_services run = run_for();
    fs::create_directories(drive() / "WORK");
    test::write_file(drive() / "WORK/A.TXT", "a");
    test::write_file(drive() / "ZEB/ZEBTMP.CMT", "A comment for the zip\n");
    host::process_options o;
    o.directory = (drive() / "WORK").string();
    ASSERT_EQ(host::run_process({"zip", "-q", "T.ZIP", "A.TXT"}, o).exit_code, 0);
    host::forget_directory_cache(host);
    EXPECT_EQ(comment_archive(run, "C:\\WORK\\T.ZIP", 6, "C:\\ZEB\\ZEBTMP.CMT"), 0) << all_lines();
    EXPECT_NE(host::run_process({"unzip", "-z", (drive() / "WORK/T.ZIP").string()}).output.find("A comment for the zip"),
              std::string::npos);
    // A name with a wildcard could be taken by the archiver as a mask for other files, so the call
    // returns -1 and logs the refusal.
    EXPECT_EQ(comment_archive(run, "C:\\WORK\\T*.ZIP", 6, "C:\\ZEB\\ZEBTMP.CMT"), -1);
    EXPECT_EQ(log_texts().back(), "! [COMMENT] 'C:\\WORK\\T*.ZIP' cannot be passed to the archiver as it is, not commented");
}

}  // namespace
}  // namespace zeb
