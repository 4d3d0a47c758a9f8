// The file area pass of whole runs: option words and area lists on a small
// BBS with areas of every storage type, ADOPT, ORPHAN, SORT, OLD and OKFILE
// as the sysop sees them in the listings, the disk and the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/dates.h"
#include "files/listing.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tests/support/fault_loop.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

// The run's clock stands at 20 Dec 2026, 10:00.
const char* const run_time = "2026-12-20 10:00:00";
uint16_t nov(int day) { return dos_date(2026, 11, day); }

class AreaPassRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::fs::create_directories(zeb_dir());
        for (const char* d : {"FDB/HDR", "FDB/IDX", "FDB/TXT"}) test::fs::create_directories(drive() / d);
        config = test::make_config("C:\\ZEB\\");
        config.ref().set_text(config_f::file_base_path, "C:\\FDB\\");
        config.ref().set(config_f::bbs_type, bbs_type::none);
        config.ref().set(config_f::dl_counter_digits, 0);
        // The fixtures are built and read back through the listing code in
        // this process, on the same drive.
        host::map_drive(host, 'C', drive().string());
        host.sys.zeb_variable = "C:\\ZEB\\";
    }
    void TearDown() override {
        lib_log.reset();
        lib_ctx.reset();
    }
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }

    // A FILEAREA.ZEB record for a directory under C:\ ("FILES/A"); options
    // are given by their words.
    record_ref add_area(const std::string& name, const std::string& dir, int storage_type,
                        std::initializer_list<const char*> options = {}) {
        records.push_back(test::default_record(*record_schema_for(FILEAREA_FILE)));
        record_ref r = rec(int(records.size()));
        r.set_text(filearea_f::area_name, name);
        std::string dos = "C:\\" + dir + "\\";
        std::replace(dos.begin(), dos.end(), '/', '\\');
        r.set_text(filearea_f::area_path, dos);
        r.set(filearea_f::storage_type, zeb::storage_type(storage_type));
        if (storage_type == 1) r.set_text(filearea_f::listing_path, "CBASE" + std::to_string(records.size()));
        for (const char* o : options) test::set_area_option(r, o, 1);
        test::fs::create_directories(drive() / dir);
        return r;
    }
    record_ref rec(int n) {
        auto& r = records.at(size_t(n - 1));
        return record_ref(*record_schema_for(FILEAREA_FILE), r.data(), r.size());
    }
    void write_setup() {
        config.write(zeb_dir());
        test::write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), records);
    }

    // A file with a DOS date (noon).
    void put(const std::string& p, const std::string& content, uint16_t date) {
        test::write_file(drive() / p, content);
        host::set_file_stamp(host, (drive() / p).string(), {date, dos_time(12, 0, 0)});
    }
    bool exists(const std::string& p) { return test::fs::exists(drive() / p); }
    std::string text(const std::string& p) { return test::read_file(drive() / p); }

    // The listing code of this process, on the configuration as written.
    std::unique_ptr<file_area> area_object(int n) {
        write_setup();
        host::map_drive(host, 'C', drive().string());   // the current directory back at the start, the cache empty
        lib_log.reset();
        lib_ctx = std::make_unique<run_context>(host);
        EXPECT_TRUE(open_record_file(*lib_ctx, CONFIG_FILE));
        EXPECT_EQ(load_configuration(*lib_ctx).status, load_status::loaded);
        close_record_file(*lib_ctx, CONFIG_FILE);
        lib_log = std::make_unique<activity_log>(*lib_ctx);
        auto a = std::make_unique<file_area>(*lib_ctx, *lib_log);
        auto& r = records.at(size_t(n - 1));
        std::copy(r.begin(), r.end(), a->area_record.begin());
        a->area_number = uint32_t(n);
        return a;
    }
    // Stores a database or Concord listing of area n.
    void store(int n, const std::vector<file_entry>& entries) {
        auto a = area_object(n);
        for (const file_entry& e : entries) append_entry(a->list, copy_entry(e));
        ASSERT_TRUE(open_area(*a, area_mode::write));
        ASSERT_TRUE(write_area(*a));
        ASSERT_TRUE(close_area(*a));
        // Building the fixture logged nothing into the run's log.
        ASSERT_FALSE(test::fs::exists(zeb_dir() / "ZEB.L$G"));
    }
    static file_entry entry(const std::string& name, uint16_t date, const std::string& description,
                            uint16_t attributes = 0) {
        file_entry e;
        e.name = name;
        e.file_date = e.upload_date = pack_date_time(date, 0);
        e.description = description_text::from_lines(description);
        e.attributes = attributes;
        e.uploader = "A Caller";
        return e;
    }
    // An area of each storage type, with the options given, whose listing
    // lists Z.ZIP (two lines of description), an orphan and A.ZIP, in that
    // order, and whose directory holds the unlisted N.ZIP.
    void untidy_areas(std::initializer_list<const char*> options) {
        add_area("Bbs", "FILES/1", 2, options);
        add_area("Database", "FILES/2", 0, options);
        add_area("Concord", "FILES/3", 1, options);
        for (int n = 1; n <= 3; ++n) {
            std::string dir = "FILES/" + std::to_string(n) + "/";
            for (const char* f : {"Z.ZIP", "A.ZIP", "N.ZIP"}) put(dir + f, "x", nov(1));
            if (n > 1)
                store(n, {entry("Z.ZIP", nov(1), "Zed\nsecond line\n"), entry("GONE.ZIP", nov(1), "Orphan\n"),
                          entry("A.ZIP", nov(1), "Ay\n")});
            else
                test::write_file(drive() / (dir + "FILES.BBS"), "Z.ZIP  Zed\r\n  | second\r\nGONE.ZIP  Orphan\r\nA.ZIP  Ay\r\n");
        }
        write_setup();
    }
    // The names in the listing of area n, "-" for comment and header lines.
    std::string names(int n) {
        auto a = area_object(n);
        std::string out;
        if (!open_area(*a, area_mode::read)) return "(not opened)";
        EXPECT_TRUE(read_area(*a));
        close_area(*a);
        for (file_entry* e = a->list.head; e; e = e->next) out += (out.empty() ? "" : ",") + (e->name.empty() ? "-" : e->name);
        return out;
    }

    host::process_result run(const std::vector<std::string>& args) {
        write_setup();
        std::map<std::string, std::string> env = {
            {"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}, {"NO_FAKE_STAT", "1"}};
        auto r = test::run_zeb(args, env, tmp.str(), run_time);
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        return r;
    }
    // The texts of the run's log lines, without date and time.
    std::vector<std::string> log_texts() {
        std::vector<std::string> out;
        for (const auto& l : test::read_lines(zeb_dir() / "ZEB.LOG"))
            if (l.size() > 16) out.push_back(l.substr(16));
        return out;
    }
    bool logged(const std::string& line) {
        auto t = log_texts();
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    size_t count_logged(const std::string& prefix) {
        size_t n = 0;
        for (const auto& l : log_texts()) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    test::temp_dir tmp;
    test::test_host host;
    test::config_fixture config;
    std::vector<std::vector<uint8_t>> records;
    std::unique_ptr<run_context> lib_ctx;
    std::unique_ptr<activity_log> lib_log;
};

TEST_F(AreaPassRun, SortWithAreaSettingsAndAdoptForListedAreasOnly) {
    // Seven areas: FILES.BBS, file database, Concord, then four FILES.BBS.
    // Each lists Z.ZIP and an orphan before A.ZIP and holds the unlisted N.ZIP.
    add_area("Uploads", "FILES/1", 2, {"SORT", "ADOPT", "ORPHAN"});
    add_area("Database", "FILES/2", 0, {"SORT", "ORPHAN"});
    add_area("Concord", "FILES/3", 1, {"ORPHAN"});
    add_area("Four", "FILES/4", 2, {"ORPHAN"});
    add_area("Five", "FILES/5", 2, {"SORT"});
    add_area("Six", "FILES/6", 2);
    add_area("Seven", "FILES/7", 2, {"ORPHAN"});
    for (int n = 1; n <= 7; ++n) {
        std::string dir = "FILES/" + std::to_string(n) + "/";
        for (const char* f : {"Z.ZIP", "A.ZIP", "N.ZIP"}) put(dir + f, "x", nov(1));
        if (n == 2 || n == 3)
            store(n, {entry("Z.ZIP", nov(1), "Zed\n"), entry("GONE.ZIP", nov(1), "Orphan\n"),
                      entry("A.ZIP", nov(1), "Ay\n")});
        else
            test::write_file(drive() / (dir + "FILES.BBS"), "Z.ZIP  Zed\r\nGONE.ZIP  Orphan\r\nA.ZIP  Ay\r\n");
    }
    test::write_file(zeb_dir() / "NOADOPT.CTL", "FILES.BBS\r\n");
    const std::string four = text("FILES/4/FILES.BBS");

    run({"SORT", "adopt[2,5-7]"});
    EXPECT_EQ(names(1), "A.ZIP,GONE.ZIP,Z.ZIP");           // sorted, its own ADOPT overridden
    EXPECT_EQ(names(2), "A.ZIP,GONE.ZIP,N.ZIP,Z.ZIP");     // adopted, then sorted
    EXPECT_EQ(names(3), "Z.ZIP,GONE.ZIP,A.ZIP");           // nothing to do
    EXPECT_EQ(text("FILES/4/FILES.BBS"), four);            // not even rewritten
    EXPECT_EQ(names(5), "A.ZIP,GONE.ZIP,N.ZIP,Z.ZIP");
    EXPECT_EQ(names(6), "Z.ZIP,GONE.ZIP,A.ZIP,N.ZIP");     // adopted at the end
    EXPECT_EQ(names(7), "Z.ZIP,GONE.ZIP,A.ZIP,N.ZIP");
    EXPECT_EQ(count_logged("[ADOPT] Adopting 'N.ZIP'"), 4u);
    EXPECT_EQ(count_logged("[ORPHAN]"), 0u);
    EXPECT_EQ(count_logged("No options enabled"), 0u);     // a status text, not a log line
    EXPECT_TRUE(logged("Processing area #5"));
    EXPECT_FALSE(logged("Processing area #3"));
    EXPECT_FALSE(logged("Processing area #4"));
    EXPECT_TRUE(logged("---- Elapsed time: 00:00:00; Failed operations: 0"));
}

// A read-only listing (a CD-ROM area) is left alone; when the pass found
// its area changed, one line says that the changes were not written.
TEST_F(AreaPassRun, AReadOnlyListingWhoseAreaChangedIsTold) {
    add_area("Changed", "FILES/1", 2, {"ADOPT", "ORPHAN"});
    add_area("CD-ROM", "FILES/2", 2, {"ADOPT", "ORPHAN"});
    for (int n = 1; n <= 2; ++n) {
        std::string dir = "FILES/" + std::to_string(n) + "/";
        put(dir + "A.ZIP", "x", nov(1));
        test::write_file(drive() / (dir + "FILES.BBS"), "A.ZIP  Ay\r\n");
        test::fs::permissions(drive() / (dir + "FILES.BBS"), test::fs::perms::owner_read);
    }
    put("FILES/1/N.ZIP", "x", nov(1));
    test::write_file(zeb_dir() / "NOADOPT.CTL", "FILES.BBS\r\n");
    run({});
    EXPECT_EQ(text("FILES/1/FILES.BBS"), "A.ZIP  Ay\r\n");
    EXPECT_TRUE(logged("? [OPEN_AREA] 'C:\\FILES\\1\\FILES.BBS' is read-only, changes for area #1 not written"));
    EXPECT_EQ(count_logged("? [OPEN_AREA]"), 1u);
    EXPECT_TRUE(logged("---- Elapsed time: 00:00:00; Failed operations: 1")) << test::read_file(zeb_dir() / "ZEB.LOG");
}

TEST_F(AreaPassRun, TheCommentLineSortKeepsSectionsAndDescriptions) {
    add_area("Sections", "FILES/S", 2, {"SORT"});
    for (const char* f : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) put(std::string("FILES/S/") + f, "x", nov(1));
    test::write_file(drive() / "FILES/S/FILES.BBS",
                     " Section one\r\n"
                     "B.ZIP  Bee\r\n"
                     " +second line of bee\r\n"
                     "A.ZIP  Ay\r\n"
                     " === Section two\r\n"
                     "D.ZIP  Dee\r\n"
                     "C.ZIP  See\r\n");
    run({});   // no arguments: the area's own options
    EXPECT_EQ(text("FILES/S/FILES.BBS"),
              " Section one\r\n"
              "A.ZIP        Ay\r\n"
              "B.ZIP        Bee\r\n"
              " +second line of bee\r\n"
              " === Section two\r\n"
              "C.ZIP        See\r\n"
              "D.ZIP        Dee\r\n");
}

TEST_F(AreaPassRun, OldFilesAreMovedOrDeletedAtTheirAge) {
    // Area 1 moves its old files into the Concord area 3; area 2, a file
    // database, deletes them.
    record_ref one = add_area("Uploads", "FILES/UP", 2, {"OLD"});
    one.set(filearea_f::old_days, 30);
    one.set(filearea_f::area_flags, 4);
    one.set(filearea_f::old_target_area, 3);
    add_area("Database", "FILES/DB", 0, {"OLD"}).set(filearea_f::old_days, 30);
    add_area("Archive", "FILES/ARC", 1);
    put("FILES/UP/D30.ZIP", "30", nov(20));
    put("FILES/UP/D31.ZIP", "31", nov(19));
    put("FILES/UP/D40.ZIP", "40", nov(10));
    test::write_file(drive() / "FILES/UP/FILES.BBS", "D30.ZIP  thirty\r\nD31.ZIP  thirty-one\r\nD40.ZIP  forty\r\n");

    for (const char* f : {"D30.ZIP", "D31.ZIP", "LOCKED.ZIP", "ATTRLOCK.ZIP", "FUTURE.ZIP"})
        put(std::string("FILES/DB/") + f, "x", nov(1));
    put("FILES/S.TXT", "outside the area", nov(1));
    store(2, {entry("D30.ZIP", nov(20), "Thirty\n"), entry("D31.ZIP", nov(19), "Thirty-one\n"),
              entry("LOCKED.ZIP", nov(1), "Named in LOCKED.CTL\n"),
              entry("ATTRLOCK.ZIP", nov(1), "Locked in the database\n", 16),
              entry("FUTURE.ZIP", dos_date(2027, 6, 1), "Dated by a wrong clock\n"),
              entry("..\\S.TXT", nov(1), "Not a plain name\n")});
    store(3, {entry("KEPT.ZIP", nov(1), "Archived before\n")});
    test::write_file(zeb_dir() / "LOCKED.CTL", "locked.zip\r\n");

    run({"OLD"});
    // Moved: the 31- and 40-day-old files, in listing order, behind the target's own.
    EXPECT_EQ(names(1), "D30.ZIP");
    EXPECT_EQ(names(3), "KEPT.ZIP,D31.ZIP,D40.ZIP");
    EXPECT_EQ(text("FILES/ARC/D31.ZIP"), "31");
    EXPECT_FALSE(exists("FILES/UP/D31.ZIP"));
    EXPECT_TRUE(logged("[OLD] 'D31.ZIP' is 31 days old, moved to area #3"));
    EXPECT_TRUE(logged("[OLD] 'D40.ZIP' is 40 days old, moved to area #3"));
    auto arc = area_object(3);
    ASSERT_TRUE(open_area(*arc, area_mode::read));
    ASSERT_TRUE(read_area(*arc));
    close_area(*arc);
    ASSERT_NE(arc->list.tail, nullptr);
    EXPECT_EQ(arc->list.tail->description.line(0).rfind("forty", 0), 0u);

    // Deleted: only D31.ZIP of the database area.
    EXPECT_EQ(names(2), "D30.ZIP,LOCKED.ZIP,ATTRLOCK.ZIP,FUTURE.ZIP,..\\S.TXT");
    EXPECT_FALSE(exists("FILES/DB/D31.ZIP"));
    for (const char* f : {"D30.ZIP", "LOCKED.ZIP", "ATTRLOCK.ZIP", "FUTURE.ZIP"})
        EXPECT_TRUE(exists(std::string("FILES/DB/") + f)) << f;
    EXPECT_TRUE(logged("[OLD] 'D31.ZIP' is 31 days old, deleted"));
    EXPECT_EQ(text("FILES/S.TXT"), "outside the area");
    EXPECT_TRUE(logged("? [FILE_PATH] '..\\S.TXT' in area #2 is not a plain file name, skipped"));
    EXPECT_TRUE(logged("---- Elapsed time: 00:00:00; Failed operations: 1"));
}

TEST_F(AreaPassRun, OldRefusesWithItsMessagesAndTouchesNothing) {
    auto mover = [&](const std::string& name, const std::string& dir, int target) {
        record_ref r = add_area(name, dir, 2, {"OLD"});
        r.set(filearea_f::old_days, 30);
        r.set(filearea_f::area_flags, 4);
        r.set(filearea_f::old_target_area, target);
        put(dir + "/OLD.ZIP", "x", nov(1));
        test::write_file(drive() / (dir + "/FILES.BBS"), "OLD.ZIP  Old\r\n");
        return r;
    };
    mover("To zero", "FILES/1", 0);
    mover("To itself", "FILES/2", 2);
    mover("To a list", "FILES/3", 5);
    mover("On CD", "FILES/4", 1).set(filearea_f::area_flags, 1);
    add_area("Multi", "FILES/M", 2).set_text(filearea_f::area_path, "C:\\FILES\\M\\FA_5.CTL");
    mover("No days", "FILES/6", 1).set(filearea_f::old_days, 0);

    run({"OLD"});
    for (const char* m : {"! [OLD] Area to move to must be greater than 0", "! [OLD] Area to move to cannot be current area",
                          "! [OLD] Area to move to cannot be a multiple directory area",
                          "! [OLD] This option not for use on CD areas", "! [OLD] Days Old must be greater than 0"})
        EXPECT_TRUE(logged(m)) << m;
    for (int n : {1, 2, 3, 4, 6}) {
        EXPECT_TRUE(exists("FILES/" + std::to_string(n) + "/OLD.ZIP")) << n;
        EXPECT_EQ(names(n), "OLD.ZIP") << n;
    }
    EXPECT_TRUE(logged("---- Elapsed time: 00:00:00; Failed operations: 5"));
}

TEST_F(AreaPassRun, OkfileListsRequestableDirectoriesForTheBbs) {
    add_area("Public", "FILES/PUB", 2).set(filearea_f::download_security, 10);
    add_area("Members", "FILES/MEM", 2).set(filearea_f::download_security, 100);
    add_area("Sysop", "FILES/SYS", 2).set(filearea_f::download_security, 32000);
    add_area("", "FILES/HIDDEN", 2);
    config.ref().set_text(config_f::okfile_path, "C:\\ZEB\\OKFILE.LST");
    struct row {
        int bbs_type;
        std::string suffix;
    } rows[] = {{3, "*.*"}, {0, ""}};   // RemoteAccess 2.50, 2.02
    for (const row& r : rows) {
        config.ref().set(config_f::bbs_type, zeb::bbs_type(r.bbs_type));
        run({"OKFILE100"});
        EXPECT_EQ(text("ZEB/OKFILE.LST"), "C:\\FILES\\PUB\\" + r.suffix + "\r\nC:\\FILES\\MEM\\" + r.suffix + "\r\n");
        EXPECT_TRUE(logged("[OKFILE] Generating list of requestable directories"));
    }
    // OKFILE is never part of a run without arguments.
    test::fs::remove(zeb_dir() / "OKFILE.LST");
    run({});
    EXPECT_FALSE(exists("ZEB/OKFILE.LST"));
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// The bytes of every file of the tree outside the configuration directory
// (logs and stamps differ from run to run), and the names of leftovers.
std::map<std::string, std::string> listing_bytes(const test::fs::path& root, std::vector<std::string>& leftovers) {
    std::map<std::string, std::string> out;
    for (const auto& [rel, e] : test::snapshot_tree(root)) {
        if (e.is_dir || rel.rfind("ZEB/", 0) == 0) continue;
        if (rel.find(".zebtmp") != std::string::npos || rel.find(".zebjnl") != std::string::npos) leftovers.push_back(rel);
        out[rel] = e.bytes;
    }
    return out;
}

// A run killed at any rename or write of its own: the next run leaves every
// listing as a run that was never stopped does, and no temporary file.
TEST_F(AreaPassRun, KilledAtEveryRenameAndWriteTheNextRunFinishesTheListings) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    untidy_areas({"SORT", "ADOPT", "ORPHAN"});
    const test::tree_snapshot before = test::snapshot_tree(drive());
    const std::vector<std::string> words = {"SORT", "ADOPT", "ORPHAN", "PACK"};
    const std::map<std::string, std::string> env = {
        {"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}, {"NO_FAKE_STAT", "1"}};
    auto zeb_under_strace = [&](const std::string& call, int n) {
        std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                                          "-e", "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n),
                                          ZEB_BINARY};
        argv.insert(argv.end(), words.begin(), words.end());
        return test::run_program(argv, env, tmp.str(), run_time);
    };

    ASSERT_EQ(test::run_zeb(words, env, tmp.str(), run_time).exit_code, 0);
    std::vector<std::string> leftovers;
    const auto clean = listing_bytes(drive(), leftovers);
    ASSERT_TRUE(leftovers.empty());
    std::map<std::string, std::string> old_listings;
    for (const auto& [rel, e] : before)
        if (!e.is_dir && rel.rfind("ZEB/", 0) != 0) old_listings[rel] = e.bytes;
    ASSERT_NE(clean, old_listings);   // the run has something to write

    bool finished = false, removed = false;
    for (const std::string call : {"rename", "write"}) {
        int killed = 0;
        for (int n = 1; n < 2000; ++n) {
            test::restore_tree(drive(), before);
            auto r = zeb_under_strace(call, n);
            if (r.exit_code == 0) break;   // the run no longer reaches its Nth call
            // faketime, around strace, says so in its own way.
            ASSERT_TRUE(r.exit_code == 128 + 9 || r.errors.find("Killed") != std::string::npos)
                << call << " " << n << ": " << r.exit_code << " " << r.errors;
            ++killed;
            auto again = test::run_zeb(words, env, tmp.str(), run_time);
            EXPECT_EQ(again.exit_code, 0) << call << " " << n << again.errors;
            for (const std::string& line : log_texts()) {
                finished = finished || line.rfind("? [OPEN_AREA] Finished replacing '", 0) == 0;
                removed = removed || line.rfind("[OPEN_AREA] Note - Removed '", 0) == 0;
            }
            leftovers.clear();
            EXPECT_EQ(listing_bytes(drive(), leftovers), clean) << "killed at " << call << " " << n;
            EXPECT_TRUE(leftovers.empty()) << "killed at " << call << " " << n << ": " << leftovers.front();
        }
        EXPECT_GT(killed, 2) << call;
    }
    EXPECT_TRUE(finished);   // a database set was cut between its renames
    EXPECT_TRUE(removed);    // a run was stopped while it wrote a temporary file
}

// BACKUP over earlier backups on the three storage types, in runs of the
// zeb binary (under strace where a system call is to fail), and the files
// of the area tree as they are on the disk.
class AreaPassBackup : public AreaPassRun {
protected:
    const std::vector<std::string> words = {"SORT", "ADOPT", "ORPHAN", "PACK", "BACKUP"};

    // Three areas whose listings the run changes, each listing file with an
    // earlier backup of other bytes. Returns the tree as it then is.
    test::tree_snapshot make_areas() {
        untidy_areas({"SORT", "ADOPT", "ORPHAN", "BACKUP"});
        const test::tree_snapshot generated = test::snapshot_tree(drive());
        EXPECT_EQ(zeb({}).exit_code, 0);
        for (const auto& [rel, e] : test::snapshot_tree(drive()))
            if (!e.is_dir && rel.rfind("ZEB/", 0) != 0 && !generated.count(rel)) backups.insert(rel);
        EXPECT_EQ(backups.size(), 6u);   // FILES.BBS, three database files, two Concord files
        test::restore_tree(drive(), generated);
        for (const std::string& b : backups) test::write_file(drive() / b, "earlier backup of " + b);
        return test::snapshot_tree(drive());
    }
    // The zeb binary on the words, under strace with the options given.
    host::process_result zeb(const std::vector<std::string>& strace) {
        const std::map<std::string, std::string> env = {
            {"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", drive().string()}, {"NO_FAKE_STAT", "1"}};
        std::vector<std::string> argv;
        if (!strace.empty()) {
            argv = {"strace", "-qq", "-o", "/dev/null"};
            argv.insert(argv.end(), strace.begin(), strace.end());
        }
        argv.push_back(ZEB_BINARY);
        argv.insert(argv.end(), words.begin(), words.end());
        return test::run_program(argv, env, tmp.str(), run_time);
    }
    // Inode and link count of each file outside the configuration directory.
    std::map<std::string, std::pair<ino_t, nlink_t>> identities() {
        std::map<std::string, std::pair<ino_t, nlink_t>> out;
        for (const auto& e : test::fs::recursive_directory_iterator(drive())) {
            struct stat st;
            const std::string rel = test::fs::relative(e.path(), drive()).string();
            if (e.is_regular_file() && rel.rfind("ZEB/", 0) != 0 && ::stat(e.path().c_str(), &st) == 0)
                out[rel] = {st.st_ino, st.st_nlink};
        }
        return out;
    }
    // The listing files a backup is made from: beside it, of the same stem.
    bool backs_up(const std::string& backup, const std::string& listing) const {
        return !backups.count(listing) && listing.substr(0, listing.rfind('.')) == backup.substr(0, backup.rfind('.'));
    }

    std::set<std::string> backups;
};

// A run killed at any rename, link, flush or write of its own: each listing
// file is its old version or its new one, and each backup the listing as it
// was or the earlier backup, whole. The next run leaves the listings as a
// run never stopped does, no temporary file, and no two names on one file
// (a BBS writing its listing in place would write the backup too).
TEST_F(AreaPassBackup, KilledAnywhereEveryListingIsOldOrNewAndEveryBackupWhole) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    const test::tree_snapshot before = make_areas();
    ASSERT_EQ(zeb({}).exit_code, 0);
    std::vector<std::string> leftovers;
    const auto clean = listing_bytes(drive(), leftovers);
    ASSERT_TRUE(leftovers.empty());

    // What a file may hold: a listing file its old or new bytes (after the
    // next run: its new ones); a backup the earlier backup (not after the
    // next run) or its listing file as it was (after the next run: as it was
    // or is).
    auto check = [&](const std::string& when, bool next_run) {
        leftovers.clear();
        const auto now = listing_bytes(drive(), leftovers);
        for (const auto& [rel, e] : before) {
            if (e.is_dir || rel.rfind("ZEB/", 0) == 0) continue;
            auto it = now.find(rel);
            if (it == now.end()) {
                ADD_FAILURE() << when << ": " << rel << " is gone";
                continue;
            }
            const std::string& holds = it->second;
            bool whole = false;
            if (!backups.count(rel)) {
                whole = holds == clean.at(rel) || (!next_run && holds == e.bytes);
            } else {
                whole = !next_run && holds == e.bytes;
                for (const auto& [listing, was] : before)
                    if (backs_up(rel, listing))
                        whole = whole || holds == was.bytes || (next_run && holds == clean.at(listing));
            }
            EXPECT_TRUE(whole) << when << ": " << rel << " holds " << holds.size() << " bytes of another file";
        }
        const auto ids = identities();
        for (const std::string& b : backups)
            for (const auto& [listing, e] : before)
                if (backs_up(b, listing) && ids.count(b) && ids.count(listing)) {
                    EXPECT_NE(ids.at(b).first, ids.at(listing).first) << when << ": " << b << " is " << listing;
                }
        if (!next_run) return;
        EXPECT_TRUE(leftovers.empty()) << when << ": " << leftovers.front();
        for (const auto& [rel, id] : ids) EXPECT_EQ(id.second, 1u) << when << ": " << rel;
    };
    for (const std::string call : {"rename", "link", "fsync", "fdatasync", "write"}) {
        int killed = 0;
        for (int n = 1; n < 2000; ++n) {
            test::restore_tree(drive(), before);
            auto r = zeb({"-e", "trace=" + call, "-e", "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n)});
            if (r.exit_code == 0) break;   // the run no longer reaches its Nth call
            ASSERT_TRUE(r.exit_code == 128 + 9 || r.errors.find("Killed") != std::string::npos)
                << call << " " << n << ": " << r.exit_code << " " << r.errors;
            ++killed;
            const std::string when = "killed at " + call + " " + std::to_string(n);
            check(when, false);
            EXPECT_EQ(zeb({}).exit_code, 0) << when;
            check(when + ", then run again", true);
        }
        EXPECT_GT(killed, 1) << call;
    }
}

// A backup of a listing file that the run replaces is that old file itself,
// under the backup's name; where the file system takes no second name for a
// file, it is a copy with the same bytes.
TEST_F(AreaPassBackup, BackupsAreTheOldFilesOrCopiesWhereThereAreNoHardLinks) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    const test::tree_snapshot before = make_areas();
    std::map<std::string, std::string> with_links;
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        test::restore_tree(drive(), before);
        // The old listing files stay open, so that no new file takes one's
        // inode number.
        std::map<std::string, int> old;
        for (const auto& [rel, e] : before)
            for (const std::string& b : backups)
                if (backs_up(b, rel)) old[rel] = ::open((drive() / rel).c_str(), O_RDONLY | O_CLOEXEC);
        auto r = links ? zeb({}) : zeb({"-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EPERM"});
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        std::vector<std::string> leftovers;
        const auto bytes = listing_bytes(drive(), leftovers);
        EXPECT_TRUE(leftovers.empty());
        if (links) with_links = bytes;
        else EXPECT_EQ(bytes, with_links);
        const auto now = identities();
        for (const auto& [rel, id] : now) EXPECT_EQ(id.second, 1u) << rel;
        size_t old_files = 0;
        for (const auto& [listing, fd] : old) {
            struct stat st {};
            EXPECT_EQ(::fstat(fd, &st), 0) << listing;
            for (const std::string& b : backups)
                old_files += backs_up(b, listing) && now.count(b) && now.at(b).first == st.st_ino;
            ::close(fd);
        }
        EXPECT_EQ(old.size(), 6u);
        EXPECT_EQ(old_files, links ? 6u : 0u);   // the run changes every listing file
    }
}

// A run that has nothing to change writes nothing: every listing and backup
// keeps its inode and stamp.
TEST_F(AreaPassRun, ARunWithNothingToChangeWritesNothing) {
    add_area("Bbs", "FILES/1", 2, {"SORT", "ADOPT", "ORPHAN", "BACKUP"});
    add_area("Database", "FILES/2", 0, {"SORT", "ADOPT", "ORPHAN", "BACKUP"});
    add_area("Concord", "FILES/3", 1, {"SORT", "ADOPT", "ORPHAN", "BACKUP"});
    for (int n = 1; n <= 3; ++n) {
        std::string dir = "FILES/" + std::to_string(n) + "/";
        for (const char* f : {"Z.ZIP", "A.ZIP"}) put(dir + f, "x", nov(1));
        if (n > 1) store(n, {entry("Z.ZIP", nov(1), "Zed\n"), entry("A.ZIP", nov(1), "Ay\n")});
        else test::write_file(drive() / (dir + "FILES.BBS"), "Z.ZIP  Zed\r\nA.ZIP  Ay\r\n");
    }
    run({"SORT", "BACKUP"});   // sorted; the backups hold the unsorted listings
    run({"SORT", "BACKUP"});   // the backups now hold the sorted ones
    auto inodes = [&] {
        std::map<std::string, std::pair<ino_t, time_t>> out;
        for (const auto& e : test::fs::recursive_directory_iterator(drive())) {
            struct stat st;
            if (e.is_regular_file() && e.path().string().find("/ZEB/") == std::string::npos &&
                ::stat(e.path().c_str(), &st) == 0)
                out[e.path().string()] = {st.st_ino, st.st_mtime};
        }
        return out;
    };
    const auto first = inodes();
    ASSERT_GE(first.size(), 12u);   // the listings, their backups and the files
    run({"SORT", "BACKUP"});
    EXPECT_EQ(inodes(), first);
}

}  // namespace
}  // namespace zeb
