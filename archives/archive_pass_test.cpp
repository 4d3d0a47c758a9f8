// The archive pass with the real archivers and scanner of the machine: the
// archives are made by arj and zip in the test, the pass runs them.
#include "archives/archive_pass.h"

#include "archives/archive_types.h"
#include "archives/linux_tables.h"
#include "core/crc.h"
#include "files/area_pass.h"
#include "platform/process.h"
#include "platform/scratch_tree.h"
#include "tests/support/fault_loop.h"
#include "tests/support/area_pass_fixture.h"

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Runs a program in a host directory (making the test's archives).
void run_in(const fs::path& dir, std::vector<std::string> argv, const std::string& input = {}) {
    host::process_options o;
    o.directory = dir.string();
    o.input = input;
    host::process_result r = host::run_process(argv, o);
    ASSERT_TRUE(r.started) << argv[0] << ": " << r.error;
    ASSERT_EQ(r.exit_code, 0) << argv[0] << ": " << r.output << r.errors;
}

// A stored ZIP of the members, made byte by byte (for names no archiver
// would write).
std::vector<uint8_t> stored_zip(const std::vector<std::pair<std::string, std::string>>& members,
                                uint32_t claimed_size = 0) {
    std::vector<uint8_t> out, central;
    auto u16 = [](std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
    auto u32 = [&](std::vector<uint8_t>& v, uint32_t x) { u16(v, x & 0xFFFF); u16(v, x >> 16); };
    for (const auto& [name, data] : members) {
        uint32_t crc = crc32_update(0, data.data(), data.size());
        uint32_t offset = uint32_t(out.size());
        u32(out, 0x04034B50); u16(out, 10); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0x21);
        const uint32_t unpacked = claimed_size ? claimed_size : uint32_t(data.size());
        u32(out, crc); u32(out, uint32_t(data.size())); u32(out, unpacked);
        u16(out, uint32_t(name.size())); u16(out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        u32(central, 0x02014B50); u16(central, 20); u16(central, 10); u16(central, 0); u16(central, 0);
        u16(central, 0); u16(central, 0x21); u32(central, crc); u32(central, uint32_t(data.size()));
        u32(central, unpacked); u16(central, uint32_t(name.size())); u16(central, 0); u16(central, 0);
        u16(central, 0); u16(central, 0); u32(central, 0); u32(central, offset);
        central.insert(central.end(), name.begin(), name.end());
    }
    uint32_t cd = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    u32(out, 0x06054B50); u16(out, 0); u16(out, 0); u16(out, uint32_t(members.size()));
    u16(out, uint32_t(members.size())); u32(out, uint32_t(central.size())); u32(out, cd); u16(out, 0);
    return out;
}

class ArchivePass : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        fs::create_directories(drive() / "TEMP");
        fs::create_directories(drive() / "SRC");
        put_linux_tables(config.ref());
        config.ref().set_text(config_f::temp_path, "C:\\TEMP\\");
        add_area("Uploads", "FILES/A").set(filearea_f::rearc_type, archive_type::zip);
    }
    record_ref area() { return area_rec(1); }
    void on(const char* word) { set_option(area(), word, 1); }

    // An archive in the area made by the real archiver from files of SRC.
    void make_arj(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> argv{"arj", "a", "-e", "-y", (drive() / "FILES/A" / name).string()};
        for (const auto& [n, content] : files) {
            test::write_file(drive() / "SRC" / n, content);
            argv.push_back(n);
        }
        run_in(drive() / "SRC", argv);
        for (const auto& f : files) fs::remove(drive() / "SRC" / f.first);
    }
    void make_zip(const fs::path& target, const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> argv{"zip", "-q", "-j", target.string()};
        for (const auto& [n, content] : files) {
            test::write_file(drive() / "SRC" / n, content);
            argv.push_back(n);
        }
        run_in(drive() / "SRC", argv);
        for (const auto& f : files) fs::remove(drive() / "SRC" / f.first);
    }
    void listing(const std::string& text) { test::write_file(drive() / "FILES/A/FILES.BBS", text); }
    void stamp(const std::string& name, uint16_t date) {
        host::forget_directory_cache(host);
        ASSERT_TRUE(host::set_file_stamp(host, (drive() / "FILES/A" / name).string(), {date, dos_time(12, 0, 0)}));
    }
    // The file area pass over the area, as a run without arguments does it.
    void pass() {
        host::forget_directory_cache(host);
        command_line line;
        run_services run{ctx, *log, con, line};
        // As message posting does: its record files make C:\ZEB current.
        run.virus_alert = [this](int scanner, const std::string& archive) {
            alerts.push_back(std::to_string(scanner) + " " + archive);
            (void)host::change_to_directory(host, "C:\\ZEB");
        };
        file_area a(ctx, *log);
        file_area_pass(a, run, 1, records.at(0));
    }
    std::string members(const fs::path& zip) {
        host::process_result r = host::run_process({"unzip", "-Z1", zip.string()});
        return r.output;
    }
    bool has_line(const std::string& text) {
        for (const std::string& l : log_texts())
            if (l == text) return true;
        return false;
    }

    // The upload of the fault loops: an ARJ with a FILE_ID.DIZ that a run
    // of REARC IMPORTDIZ converts and describes. A run after a failure may
    // find the ZIP done and work on it no more (not repeatable).
    test::fault_loop rearc_loop() {
        on("REARC");
        on("IMPORTDIZ");
        make_arj("TEST.ARJ", {{"FILE_ID.DIZ", "Imported text\r\n"}, {"A.TXT", "alpha\r\n"}});
        stamp("TEST.ARJ", dos_date(1995, 3, 4));
        listing("TEST.ARJ     A test upload\r\n");
        start();
        log.reset();
        loop_steps.file_area_pass = run_file_area_pass;
        test::fault_loop l;
        l.tree = drive();
        l.prepare = test::drive_c_host(drive(), host::make_local_time(1996, 10, 26, 14, 5, 0));
        l.repeatable = false;
        l.run = [this](host::system& h) {
            return test::run_zeb_in_process(h, loop_steps, {"REARC", "IMPORTDIZ"}, zeb_dir() / "ZEB.LOG");
        };
        return l;
    }

    host::console screen{false};
    status_console con{screen};
    std::vector<std::string> alerts;
    run_steps loop_steps;
};

TEST_F(ArchivePass, ArjUploadBecomesZipWithItsDateAndASecondRunDoesNothing) {
    on("REARC");
    make_arj("TEST.ARJ", {{"README.TXT", "read me\r\n"}, {"PROG.EXE", std::string(3000, 'x')}});
    stamp("TEST.ARJ", dos_date(1995, 3, 4));
    listing("TEST.ARJ     A test upload\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line("[REARC] Converting 'C:\\FILES\\A\\TEST.ARJ' to 'C:\\FILES\\A\\TEST.ZIP'")) << all_lines();
    EXPECT_FALSE(exists("FILES/A/TEST.ARJ"));
    ASSERT_TRUE(exists("FILES/A/TEST.ZIP"));
    EXPECT_EQ(members(drive() / "FILES/A/TEST.ZIP"), "PROG.EXE\nREADME.TXT\n");
    host::dos_stamp st;
    host::forget_directory_cache(host);
    ASSERT_TRUE(host::get_file_stamp(host, (drive() / "FILES/A/TEST.ZIP").string(), st));
    EXPECT_EQ(st.date, dos_date(1995, 3, 4));
    auto a = read_listing(1);
    ASSERT_NE(find(*a, "TEST.ZIP"), nullptr);
    EXPECT_EQ(find(*a, "TEST.ZIP")->size, int32_t(fs::file_size(drive() / "FILES/A/TEST.ZIP")));
    EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
    EXPECT_FALSE(exists("TEMP/TMPARC.ZEB"));
    // Two records: the ARJ and the ZIP it became, both done.
    EXPECT_EQ(fs::file_size(zeb_dir() / "TRACKING.ZEB"), 20u);

    auto before = test::read_bytes(drive() / "FILES/A/TEST.ZIP");
    size_t lines = log_texts().size();
    pass();
    EXPECT_EQ(test::read_bytes(drive() / "FILES/A/TEST.ZIP"), before);
    auto texts = log_texts();
    for (size_t i = lines; i < texts.size(); ++i) EXPECT_EQ(texts[i].find("[REARC]"), std::string::npos) << texts[i];
}

TEST_F(ArchivePass, ZipIntoZipIsRestoredFromTheCopyWhenThePackerFails) {
    on("REARC");
    config.ref().set(config_f::rearc_same_type, 1);
    config.ref().entry(config_f::archiver_table, 6).entry(archiver_entry_f::set1, 0).set_text(archiver_set_f::packer, "false");
    make_zip(drive() / "FILES/A/OLD.ZIP", {{"A.TXT", "alpha\n"}});
    auto original = test::read_bytes(drive() / "FILES/A/OLD.ZIP");
    listing("OLD.ZIP      An old zip\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line(" - false returned errorlevel 1 on [false -q -j -X " + (drive() / "FILES/A/OLD.ZIP").string() +
                         " ./A.TXT]"))
        << all_lines();
    EXPECT_EQ(test::read_bytes(drive() / "FILES/A/OLD.ZIP"), original);
    EXPECT_FALSE(exists("TEMP/TMPARC.ZEB"));
    EXPECT_NE(find(*read_listing(1), "OLD.ZIP"), nullptr);
}

// A run that stopped while an archive was moved aside for its same-name
// re-archive left it in TMPARC.ZEB, named in TMPARC.PTH: the next pass puts
// it back where it is listed (over a new one that may be cut short) and
// re-packs it. A note whose copy is gone (the stop came before the move,
// or after the copy was removed) is only cleared.
TEST_F(ArchivePass, AnArchiveMovedAsideByAStoppedRunIsPutBack) {
    on("REARC");
    config.ref().set(config_f::rearc_same_type, 1);
    listing("OLD.ZIP      An old zip\r\n");
    struct stop {
        const char* listed;   // what is at the listed place: "" for nothing
        bool kept;            // TMPARC.ZEB is there
        const char* fill;     // after the name in the note
    };
    for (const stop& st : {stop{"", true, ""}, stop{"PK torn", true, "    "}, stop{"", false, ""}}) {
        SCOPED_TRACE(std::string(st.listed) + (st.kept ? " kept" : " not kept"));
        fs::remove(drive() / "FILES/A/OLD.ZIP");
        fs::remove(zeb_dir() / "TRACKING.ZEB");
        fs::remove(zeb_dir() / "ZEB.L$G");
        const fs::path into = st.kept ? drive() / "TEMP/TMPARC.ZEB" : drive() / "FILES/A/OLD.ZIP";
        make_zip(into, {{"A.TXT", "alpha\n"}});
        if (*st.listed) test::write_file(drive() / "FILES/A/OLD.ZIP", st.listed);
        test::write_file(drive() / "TEMP/TMPARC.PTH", std::string("C:\\FILES\\A\\OLD.ZIP") + st.fill);
        start();
        pass();
        EXPECT_EQ(has_line("[REARC] 'C:\\FILES\\A\\OLD.ZIP' restored from 'C:\\TEMP\\TMPARC.ZEB', left by a run "
                           "that stopped"),
                  st.kept)
            << all_lines();
        EXPECT_EQ(members(drive() / "FILES/A/OLD.ZIP"), "A.TXT\n");
        EXPECT_TRUE(has_line("[REARC] Converting 'C:\\FILES\\A\\OLD.ZIP' to 'C:\\FILES\\A\\OLD.ZIP'")) << all_lines();
        EXPECT_FALSE(exists("TEMP/TMPARC.ZEB"));
        EXPECT_FALSE(exists("TEMP/TMPARC.PTH"));
    }
}

// The same-name re-archive under every failing write, rename and removal:
// the listed archive is its old version or its new one, and what a failure
// left in TEMP the next run puts right.
TEST_F(ArchivePass, SameNameReArchiveUnderFaultsLeavesTheOldOrTheNewArchive) {
    test::fault_loop l = rearc_loop();
    config.ref().set(config_f::rearc_same_type, 1);
    make_zip(drive() / "FILES/A/OLD.ZIP", {{"A.TXT", "alpha\n"}, {"B.TXT", "beta\n"}});
    listing("OLD.ZIP      An old zip\r\n");
    start();
    log.reset();
    l.ignore = [](const std::string& rel) { return test::is_run_log(rel) || rel.rfind("TEMP/", 0) == 0; };
    l.kinds = host::kind_bit(host::call_kind::write) | host::kind_bit(host::call_kind::rename) |
              host::kind_bit(host::call_kind::remove);
    l.between = [](const std::string& rel, const std::string&, const std::string&) { return rel == "ZEB/TRACKING.ZEB"; };
    EXPECT_GT(test::run_fault_loop(l), 5);
}

TEST_F(ArchivePass, SecureArchivesAndNoRearcNamesAreNotReArchived) {
    on("REARC");
    on("COMMENT");
    config.ref().set(config_f::log_level, 1);
    make_arj("SEALED.ARJ", {{"A.TXT", "alpha\n"}});
    make_arj("KEEP.ARJ", {{"B.TXT", "beta\n"}});
    {   // The main header flags of an ARJ sealed by its maker.
        auto bytes = test::read_bytes(drive() / "FILES/A/SEALED.ARJ");
        bytes[8] |= 0x02;
        test::write_bytes(drive() / "FILES/A/SEALED.ARJ", bytes);
    }
    test::write_file(zeb_dir() / "NOREARC.CTL", "keep.arj\r\n");
    // The listing macros expand in comments too.
    test::write_file(zeb_dir() / "COMMENT.TXT", "Uploaded to @AREANAME@ of the test BBS\n");
    listing("SEALED.ARJ   Sealed\r\nKEEP.ARJ     Kept\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line("[ARCS] Note - Not modifying secure file 'C:\\FILES\\A\\SEALED.ARJ'")) << all_lines();
    EXPECT_TRUE(has_line("[REARC] 'KEEP.ARJ' found in NOREARC.CTL, skipping"));
    EXPECT_TRUE(exists("FILES/A/SEALED.ARJ"));
    EXPECT_TRUE(exists("FILES/A/KEEP.ARJ"));
    EXPECT_FALSE(exists("FILES/A/KEEP.ZIP"));
    // Not re-archived, but commented.
    EXPECT_TRUE(has_line("[COMMENT] Adding comment to 'KEEP.ARJ'"));
    host::process_result r = host::run_process({"arj", "l", (drive() / "FILES/A/KEEP.ARJ").string()});
    EXPECT_NE(r.output.find("Uploaded to Uploads of the test BBS"), std::string::npos) << r.output;
    EXPECT_FALSE(exists("ZEB/ZEBTMP.CMT"));
}

TEST_F(ArchivePass, ScanFindsTheTestSignatureAndRaisesTheAlert) {
    on("SCAN");
    on("EXPORTDIZ");
    const std::string sample = "ZEB harmless scanner test file\n";
    {   // Our own signature database: the MD5 of the harmless sample.
        test::write_file(drive() / "SRC/SAMPLE.TXT", sample);
        host::process_result r = host::run_process({"sigtool", "--md5", (drive() / "SRC/SAMPLE.TXT").string()});
        ASSERT_TRUE(r.started && r.exit_code == 0);
        test::write_file(zeb_dir() / "ZEBTEST.HDB", r.output);
        fs::remove(drive() / "SRC/SAMPLE.TXT");
    }
    record_ref scanner = config.ref().entry(config_f::scanner_table, 0).entry(scanner_entry_f::set1, 0);
    scanner.set_text(scanner_set_f::switches, "--no-summary -d C:\\ZEB\\ZEBTEST.HDB");
    make_zip(drive() / "FILES/A/BAD.ZIP", {{"SAMPLE.TXT", sample}});
    make_zip(drive() / "FILES/A/GOOD.ZIP", {{"CLEAN.TXT", "nothing here\n"}});
    stamp("GOOD.ZIP", dos_date(1994, 1, 2));
    listing("BAD.ZIP      Infected\r\nGOOD.ZIP     A clean archive that gets a FILE_ID.DIZ\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line("[VIRUS] Scanning 'C:\\FILES\\A\\BAD.ZIP'"));
    EXPECT_TRUE(has_line("! [VIRUS] Scanner 0 reports virus in 'C:\\FILES\\A\\BAD.ZIP'")) << all_lines();
    EXPECT_FALSE(has_line("! [VIRUS] Scanner 0 reports virus in 'C:\\FILES\\A\\GOOD.ZIP'"));
    EXPECT_EQ(alerts, std::vector<std::string>{"0 C:\\FILES\\A\\BAD.ZIP"});
    // The alert changed the current directory; the pass went on in its own.
    EXPECT_TRUE(fs::exists(zeb_dir() / "CONFIG.ZEB"));
    EXPECT_TRUE(fs::exists(zeb_dir() / "ZEBTEST.HDB"));
    EXPECT_TRUE(exists("FILES/A/BAD.ZIP"));
    // Scanning alone keeps the archive; the export adds FILE_ID.DIZ to it.
    EXPECT_EQ(members(drive() / "FILES/A/GOOD.ZIP"), "CLEAN.TXT\nFILE_ID.DIZ\n");
    host::dos_stamp st;
    host::forget_directory_cache(host);
    ASSERT_TRUE(host::get_file_stamp(host, (drive() / "FILES/A/GOOD.ZIP").string(), st));
    EXPECT_EQ(st.date, dos_date(1994, 1, 2));
}

TEST_F(ArchivePass, DescriptionIsImportedFromTheArchive) {
    on("IMPORTDIZ");
    make_zip(drive() / "FILES/A/DOC.ZIP", {{"file_id.diz", "Line one\r\nLine two\r\n"}, {"X.TXT", "x"}});
    listing("DOC.ZIP      old text\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line("[IMPORT] Description imported for 'DOC.ZIP'")) << all_lines();
    auto a = read_listing(1);
    ASSERT_NE(find(*a, "DOC.ZIP"), nullptr);
    EXPECT_NE(find(*a, "DOC.ZIP")->description.joined("\n").find("Line one"), std::string::npos);
    EXPECT_NE(find(*a, "DOC.ZIP")->description.joined("\n").find("Line two"), std::string::npos);
    EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
}

// A picture is no archive: its size and colours reach the listing without
// an unpacker, once.
TEST_F(ArchivePass, GifUploadGetsItsSizeInTheListing) {
    on("IMPORTDIZ");
    config.ref().set(config_f::gif_info, 1);
    std::string gif = "GIF89a";
    gif += std::string("\x80\x02\xE0\x01\xF7\x00\x00", 7);
    test::write_file(drive() / "FILES/A/SUNSET.GIF", gif + std::string(100, '\0'));
    test::write_file(drive() / "FILES/A/SMALL.GIF", gif);
    listing("SUNSET.GIF   A sunset\r\nSMALL.GIF    640 by 480, 256 colours\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line("[IMPORT] Imported GIF information for 'SUNSET.GIF'")) << all_lines();
    EXPECT_FALSE(has_line("[IMPORT] Imported GIF information for 'SMALL.GIF'"));
    const std::string listed = test::read_file(drive() / "FILES/A/FILES.BBS");
    EXPECT_NE(listed.find("SUNSET.GIF   [00] A sunset (640x480x256)\r\nSMALL.GIF    [00] 640 by 480, 256 colours\r\n"),
              std::string::npos) << listed;
    EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
    log.reset();
    start();
    pass();
    EXPECT_EQ(test::read_file(drive() / "FILES/A/FILES.BBS"), listed);
}

// Reads that fail (an archive, the listing, a control file, the unpacked
// members) leave the listing whole, say so, and leave no work directory.
TEST_F(ArchivePass, FailedReadsAreToldAndLeaveTheListingAndNoWorkDirectory) {
    test::fault_loop l = rearc_loop();
    l.ignore = [](const std::string& rel) { return test::is_run_log(rel); };
    l.kinds = host::kind_bit(host::call_kind::open) | host::kind_bit(host::call_kind::read) |
              host::kind_bit(host::call_kind::directory_read);
    // A FILE_ID.DIZ that cannot be read leaves the converted archive listed
    // with its old description, for the next run to import.
    l.between = [](const std::string& rel, const std::string& bytes, const std::string&) {
        if (rel == "FILES/A/FILES.BBS")
            return bytes.find("TEST.ZIP") != std::string::npos && bytes.find("A test upload") != std::string::npos &&
                   bytes.find("TEST.ARJ") == std::string::npos;
        return rel == "ZEB/TRACKING.ZEB";
    };
    l.run = [this, pass = l.run](host::system& h) {
        test::fault_run r = pass(h);
        EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB")) << h.faults.fail_at;
        return r;
    };
    EXPECT_GT(test::run_fault_loop(l), 5);
}

// One work directory serves the whole pass: each archive gets its own
// members only, into another type or under its own name, and the
// directory and the same-name copy are gone at the end.
TEST_F(ArchivePass, ArchivesOfOnePassEachGetTheirOwnMembers) {
    on("REARC");
    config.ref().set(config_f::rearc_same_type, 1);
    make_arj("ONE.ARJ", {{"ONE.TXT", "one\n"}});
    make_arj("TWO.ARJ", {{"TWO.TXT", "two\n"}, {"BOTH.TXT", "of two\n"}});
    make_zip(drive() / "FILES/A/SAME.ZIP", {{"SAME.TXT", "same\n"}, {"BOTH.TXT", "of same\n"}});
    make_zip(drive() / "FILES/A/LONGNAME.ZIP", {{"LONG.TXT", "long\n"}});
    listing("ONE.ARJ      First\r\nTWO.ARJ      Second\r\nLONGNAME.ZIP Third\r\nSAME.ZIP     Fourth\r\n");
    start();
    pass();
    EXPECT_EQ(members(drive() / "FILES/A/ONE.ZIP"), "ONE.TXT\n");
    EXPECT_EQ(members(drive() / "FILES/A/TWO.ZIP"), "BOTH.TXT\nTWO.TXT\n");
    EXPECT_EQ(members(drive() / "FILES/A/LONGNAME.ZIP"), "LONG.TXT\n");
    EXPECT_EQ(members(drive() / "FILES/A/SAME.ZIP"), "BOTH.TXT\nSAME.TXT\n");
    EXPECT_TRUE(has_line("[REARC] Converting 'C:\\FILES\\A\\SAME.ZIP' to 'C:\\FILES\\A\\SAME.ZIP'")) << all_lines();
    EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
    EXPECT_FALSE(exists("TEMP/TMPARC.ZEB"));
    EXPECT_FALSE(exists("TEMP/TMPARC.PTH"));
}

TEST_F(ArchivePass, NestedArjInsideAZipIsReArchivedToo) {
    on("REARC");
    config.ref().set(config_f::rearc_same_type, 1);
    make_arj("INNER.ARJ", {{"DEEP.TXT", "deep\n"}});
    fs::rename(drive() / "FILES/A/INNER.ARJ", drive() / "SRC/INNER.ARJ");
    run_in(drive() / "SRC", {"zip", "-q", "-j", (drive() / "FILES/A/OUTER.ZIP").string(), "INNER.ARJ"});
    listing("OUTER.ZIP    Holds an ARJ\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line("[REARC] Converting nested file '..\\INNER.ARJ' to '..\\INNER.ZIP'")) << all_lines();
    EXPECT_EQ(members(drive() / "FILES/A/OUTER.ZIP"), "INNER.ZIP\n");
    EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
}

TEST_F(ArchivePass, MembersThatClimbOutOrLinksOutAreRefusedAndNothingOutsideIsTouched) {
    on("SCAN");
    config.ref().set(config_f::remove_bad_archives, 1);
    test::write_bytes(drive() / "FILES/A/EVIL.ZIP", stored_zip({{"../../ESCAPED.TXT", "gotcha"}}));
    listing("EVIL.ZIP     Climbs out\r\n");
    start();
    pass();
    EXPECT_FALSE(exists("ESCAPED.TXT"));
    EXPECT_FALSE(exists("TEMP/ESCAPED.TXT"));
    EXPECT_TRUE(has_line("! [ARCS] Removing bad archive 'C:\\FILES\\A\\EVIL.ZIP'")) << all_lines();
    EXPECT_FALSE(exists("FILES/A/EVIL.ZIP"));
    EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
}

// Members that claim more unpacked bytes in all than the drive has free (a
// decompression bomb) refuse the archive before the unpacker runs.
TEST_F(ArchivePass, MembersLargerThanTheFreeSpaceRefuseTheArchive) {
    on("SCAN");
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 4000; ++i) members.push_back({"M" + std::to_string(i) + ".TXT", "x"});
    test::write_bytes(drive() / "FILES/A/BOMB.ZIP", stored_zip(members, 0xFFFFFFF0u));
    listing("BOMB.ZIP     Thousands of members that claim 4 GB each\r\n");
    start();
    pass();
    EXPECT_TRUE(has_line("! [ARCS] Refusing to unpack 'C:\\FILES\\A\\BOMB.ZIP' - (its members need more space than is free)"))
        << all_lines();
    EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
    EXPECT_TRUE(exists("FILES/A/BOMB.ZIP"));
}

TEST_F(ArchivePass, EmptyingTheWorkDirectoryRemovesLinksAsLinks) {
    fs::create_directories(drive() / "PRECIOUS");
    test::write_file(drive() / "PRECIOUS/KEEP.TXT", "keep");
    fs::create_directories(drive() / "TEMP/TMPDIR.ZEB/SUB");
    test::write_file(drive() / "TEMP/TMPDIR.ZEB/SUB/X.TXT", "x");
    fs::create_directory_symlink(drive() / "PRECIOUS", drive() / "TEMP/TMPDIR.ZEB/LINK");
    fs::create_directory_symlink(drive() / "PRECIOUS", drive() / "TEMP/TMPDIR.ZEB/SUB/LINK2");
    start();
    command_line line;
    run_services run{ctx, *log, con, line};
    ASSERT_TRUE(host::change_to_directory(host, "C:\\TEMP\\TMPDIR.ZEB"));
    std::string which;
    EXPECT_TRUE(host::tree_has_escaping_link(host, (drive() / "TEMP/TMPDIR.ZEB").string(), &which));
    empty_current_directory(run);
    EXPECT_TRUE(fs::is_empty(drive() / "TEMP/TMPDIR.ZEB"));
    EXPECT_EQ(test::read_file(drive() / "PRECIOUS/KEEP.TXT"), "keep");
}

// Archivers that are missing or fail with 255: the failure's line, the
// archive and the listing as they were, no work directory left.
TEST_F(ArchivePass, MissingOrFailingArchiversLeaveTheArchiveAndTheListing) {
    on("REARC");
    fs::create_directories(drive() / "BIN");
    test::write_file(drive() / "BIN/F255", "#!/bin/sh\nexit 255\n");
    fs::permissions(drive() / "BIN/F255", fs::perms::owner_all);
    struct { const char* unpacker; const char* packer; const char* line; } cases[] = {
        {"zeb-nounarj", "zip", "! Error executing 'zeb-nounarj' - (No such file or directory)"},
        {"arj", "C:\\BIN\\F255", nullptr},
    };
    make_arj("TEST.ARJ", {{"A.TXT", "alpha\n"}});
    const auto original = test::read_bytes(drive() / "FILES/A/TEST.ARJ");
    listing("TEST.ARJ     A test upload\r\n");
    for (auto c : cases) {
        record_ref arj = config.ref().entry(config_f::archiver_table, 1).entry(archiver_entry_f::set1, 0);
        arj.set_text(archiver_set_f::unpacker, c.unpacker);
        config.ref().entry(config_f::archiver_table, 6).entry(archiver_entry_f::set1, 0).set_text(archiver_set_f::packer, c.packer);
        fs::remove(zeb_dir() / "TRACKING.ZEB");
        start();
        pass();
        if (c.line) EXPECT_TRUE(has_line(c.line)) << all_lines();
        else EXPECT_NE(all_lines().find("returned errorlevel 255 on ["), std::string::npos) << all_lines();
        EXPECT_EQ(test::read_bytes(drive() / "FILES/A/TEST.ARJ"), original);
        EXPECT_FALSE(exists("FILES/A/TEST.ZIP"));
        EXPECT_NE(find(*read_listing(1), "TEST.ARJ"), nullptr);
        EXPECT_FALSE(exists("TEMP/TMPDIR.ZEB"));
    }
}

// FILES.BBS into the file database and back out of it.
TEST_F(ArchivePass, ImportAndExportOfFilesBbsForADatabaseArea) {
    add_area("Database", "FILES/D", 0);
    set_option(area_rec(2), "IMPORTBBS", 1);
    put("FILES/D/ONE.TXT", "1", dos_date(1996, 5, 6));
    put("FILES/D/TWO.TXT", "22", dos_date(1996, 5, 7));
    test::write_file(drive() / "FILES/D/FILES.BBS", "ONE.TXT      The first file\r\n"
                                                    "                   | and its second line\r\n"
                                                    "TWO.TXT      The second file\r\n");
    start();
    host::forget_directory_cache(host);
    command_line line;
    run_services run{ctx, *log, con, line};
    auto pass_area = [&] {
        file_area a(ctx, *log);
        file_area_pass(a, run, 2, records.at(1));
    };
    pass_area();
    EXPECT_TRUE(has_line("[IMPORTBBS] Importing FILES.BBS to FDB")) << all_lines();
    auto db = read_listing(2);
    EXPECT_EQ(names(*db), "ONE.TXT,TWO.TXT");
    EXPECT_EQ(find(*db, "ONE.TXT")->description.joined("\r\n"), "The first file\r\n and its second line\r\n");

    set_option(area_rec(2), "IMPORTBBS", 0);
    set_option(area_rec(2), "EXPORTBBS", 1);
    fs::remove(drive() / "FILES/D/FILES.BBS");
    pass_area();
    EXPECT_TRUE(has_line("[EXPORTBBS] Exporting FDB to FILES.BBS")) << all_lines();
    std::string bbs = test::read_file(drive() / "FILES/D/FILES.BBS");
    EXPECT_NE(bbs.find("ONE.TXT"), std::string::npos) << bbs;
    EXPECT_NE(bbs.find("and its second line"), std::string::npos) << bbs;
    EXPECT_NE(bbs.find("TWO.TXT"), std::string::npos) << bbs;
    EXPECT_EQ(area_rec(2).get(filearea_f::storage_type), storage_type::filedb);

    // A FILES.BBS area has nothing to import or export; a CD-ROM area
    // refuses the export.
    set_option(area_rec(1), "IMPORTBBS", 1);
    set_option(area_rec(1), "EXPORTBBS", 1);
    listing("A.TXT        text\r\n");
    const std::string before = test::read_file(drive() / "FILES/A/FILES.BBS");
    pass();
    EXPECT_EQ(test::read_file(drive() / "FILES/A/FILES.BBS"), before);
    area_rec(2).set(filearea_f::area_flags, uint32_t(area_flag::cdrom));
    pass_area();
    EXPECT_TRUE(has_line("! [EXPORTBBS] This option not for use on CD areas"));
}

// Every host call of a re-archiving run failed in turn: each file is its old
// or its new version, a failure is reported, and the next run finishes the
// work.
TEST_F(ArchivePass, FailedHostCallsLeaveWholeFilesAndTheNextRunFinishes) {
    test::fault_loop l = rearc_loop();
    // TEMP is scratch: what a failed removal leaves there is reported, and
    // the next run empties it first.
    l.ignore = [](const std::string& rel) { return test::is_run_log(rel) || rel.rfind("TEMP/", 0) == 0; };
    l.kinds = host::kind_bit(host::call_kind::write) | host::kind_bit(host::call_kind::rename) |
              host::kind_bit(host::call_kind::remove) | host::kind_bit(host::call_kind::attribute) |
              host::kind_bit(host::call_kind::lock);
    // TRACKING.ZEB with the first record written and not the second.
    l.between = [](const std::string& rel, const std::string&, const std::string&) { return rel == "ZEB/TRACKING.ZEB"; };
    EXPECT_GT(test::run_fault_loop(l), 5);
}

}  // namespace
}  // namespace zeb
