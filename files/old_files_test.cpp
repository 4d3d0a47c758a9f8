/*
 * Checks old_files on area lists built in memory or read from a stored listing, with matching
 * files on the test drive. A test sets the options in the area's record, adds entries of chosen
 * ages, calls old_files and compares the returned count, the names left in the list and usually
 * the files on disk. After a successful move the target listing is read again from its storage,
 * because old_files writes that listing itself. In each test start() comes before the first area
 * is made.
 */
#include "files/old_files.h"

#include "tests/support/area_pass_fixture.h"

namespace zeb {
namespace {

// Bit 2 of area_flags as a plain number (1 << 2 = 4); the tests store the whole field with it, so
// other flags are cleared.
constexpr int64_t move_old = 4;

class OldFiles : public test::area_pass_test {
protected:
    // The tests refer to areas by their number, counted from 1 in the order added here. Area 1 is
    // the usual source with a limit of 30 days, 2 to 4 are targets of three storage types, and the
    // path of 5 names a directory list. Only area 1 gets old_days, so a test that takes another
    // area as source has to set it.
    void SetUp() override {
        area_pass_test::SetUp();
        add_area("Old", "FILES/OLD").set("old_days", 30);
        add_area("Target bbs", "FILES/T2");
        add_area("Target fdb", "FILES/T3", 0);
        add_area("Target concord", "FILES/T4", 1);
        add_area("Multi", "FILES/M").set_text("area_path", "C:\\FILES\\M\\FA_5.CTL");
    }
    // Area 1 set to move its old files to `target`.
    std::unique_ptr<file_area> mover(int target) {
        // The options go into the record held by this area object, which is where old_files reads
        // them. The path of the target comes from FILEAREA.ZEB instead.
        auto a = area_for(1);
        a->record().set("area_flags", move_old);
        a->record().set("old_target_area", target);
        return a;
    }
};

TEST_F(OldFiles, DatabaseLinesMovedIntoAListingStayOneEntry) {
    config.ref().set_text("continuation_chars", " |");   // the column rule first
    start();
    auto t = area_for(2);
    append_entry(t->list, entry("EXIST.ZIP", days_ago(1), "Already here\n"));
    write_listing(*t);
    // The lines come from a file database.
    auto db = area_for(3);
    append_entry(db->list, entry("OLD1.ZIP", days_ago(50), "First line\nsecond line\nthird\n"));
    write_listing(*db);
    put("FILES/T3/OLD1.ZIP", "one", days_ago(50));
    auto a = read_listing(3);
    a->record().set("area_flags", move_old);
    a->record().set("old_target_area", 2);
    a->record().set("old_days", 30);
    EXPECT_EQ(old_files(*a), 1);
    auto stored = read_listing(2);
    // Had the second and third description lines been written to FILES.BBS without their
    // continuation form, they would come back as entries of their own and this list would be
    // longer than two names.
    EXPECT_EQ(names(*stored), "EXIST.ZIP,OLD1.ZIP");
    const file_entry* m = find(*stored, "OLD1.ZIP");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(test::text_of(m->description), "First line\nsecond line\nthird\n");
}

// An entry moves between the two databases as it is read: the target
// writes its lines with its own line ends, and reads them back the same.
TEST_F(OldFiles, LinesMoveBetweenTheDatabasesWithTheTargetsLineEnds) {
    start();
    struct move_case {
        int source, target;
        const char* stored_path;
        // The lengths in the table are spelled out because the text contains a NUL, where
        // construction from a plain C string would stop. "one", "two" and two CRs make 8
        // characters, 9 with the NUL; with CR LF it is 10 and 11.
        std::string stored;   // how the target's text file begins
    } cases[] = {
        {3, 4, "FDB/CBASE4.TXT", std::string("one\rtwo\r\0", 9)},
        {4, 3, "FDB/TXT/FDB3.TXT", std::string("one\r\ntwo\r\n\0", 11)},
    };
    // The second case runs the other way. The first one took MOVED.ZIP out of T3, so the name is
    // free there when T3 becomes the target directory.
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.source);
        auto src = area_for(c.source);
        file_entry* moved = append_entry(src->list, entry("MOVED.ZIP", days_ago(50), "one\ntwo\n"));
        moved->upload_date = moved->file_date;   // the date a Concord base keeps
        write_listing(*src);
        auto dst = area_for(c.target);
        // With an empty target the moved description stands at the start of the text file, where
        // the prefix comparison looks. It also clears the entry that the first case wrote to area
        // 3, since old_files does not rewrite the source listing.
        write_listing(*dst);   // empty
        put("FILES/T" + std::to_string(c.source) + "/MOVED.ZIP", "m", days_ago(50));
        auto a = read_listing(c.source);
        a->record().set("area_flags", move_old);
        a->record().set("old_target_area", c.target);
        a->record().set("old_days", 30);
        EXPECT_EQ(old_files(*a), 1);
        EXPECT_EQ(test::read_file(drive() / c.stored_path).substr(0, c.stored.size()), c.stored);
        auto stored = read_listing(c.target);
        ASSERT_NE(stored->list.head, nullptr);
        EXPECT_EQ(test::text_of(stored->list.head->description), "one\ntwo\n");
    }
}

TEST_F(OldFiles, RefusalsTouchNothing) {
    start();
    // The order of the checks matters for the rows: target 0 in the second and fourth row is not
    // refused, because without move_old the target is not looked at. Number 9 lies beyond the five
    // areas of SetUp.
    struct row {
        int64_t flags;
        int target;
        int days;
        const char* message;
    } rows[] = {
        {move_old, 0, 30, "! [OLD] Area to move to must be greater than 0"},
        {0, 0, 0, "! [OLD] Days Old must be greater than 0"},
        {move_old, 1, 30, "! [OLD] Area to move to cannot be current area"},
        {1, 0, 30, "! [OLD] This option not for use on CD areas"},
        {move_old, 5, 30, "! [OLD] Area to move to cannot be a multiple directory area"},
        {move_old, 9, 30, "! [OLD] Area to move to (#9) does not exist"},
    };
    put("FILES/OLD/X.ZIP", "x", days_ago(100));
    for (const row& r : rows) {
        auto a = area_for(1);
        a->record().set("area_flags", r.flags);
        a->record().set("old_target_area", r.target);
        a->record().set("old_days", r.days);
        // At 100 days this entry is over the limit of 30, so an unchanged list and file show that
        // the pass ended before its loop.
        append_entry(a->list, entry("X.ZIP", days_ago(100)));
        EXPECT_EQ(old_files(*a), 0) << r.message;
        EXPECT_TRUE(logged(r.message)) << r.message;
        EXPECT_EQ(names(*a), "X.ZIP");
        EXPECT_TRUE(exists("FILES/OLD/X.ZIP"));
    }
    // One failure for each of the six rows; the log runs on through the loop because start() is
    // called once.
    EXPECT_EQ(log->failed_operations, 6);
}

TEST_F(OldFiles, AnUnreadableLockListStopsTheOldFiles) {
    test::write_file(zeb_dir() / "LOCKED.CTL", "keep.zip\r\n");
    start();
    // The exclusive handle leaves LOCKED.CTL present but unreadable, and it has to stay open
    // across the call. A missing LOCKED.CTL would only mean that no names are locked.
    host::file holder = host::file::open(host, "C:\\ZEB\\LOCKED.CTL", host::open_mode::read, host::share_mode::exclusive);
    ASSERT_TRUE(holder);
    auto a = area_for(1);
    put("FILES/OLD/KEEP.ZIP", "x", days_ago(400));
    append_entry(a->list, entry("KEEP.ZIP", days_ago(400)));
    EXPECT_EQ(old_files(*a), 0);
    EXPECT_TRUE(exists("FILES/OLD/KEEP.ZIP"));
    bool reported = false;
    for (const auto& l : log_texts()) reported = reported || l.rfind("! [OLD] Unable to read 'C:\\ZEB\\LOCKED.CTL'", 0) == 0;
    EXPECT_TRUE(reported);
}

TEST_F(OldFiles, DeletesWhatIsOlderThanTheDaysOnly) {
    test::write_file(zeb_dir() / "LOCKED.CTL", "keep.zip\r\n");
    start();
    auto a = area_for(1);
    append_entry(a->list, comment(" Section"));
    // The limit is 30 and an entry stays while age <= old_days, so 30 days stays and 31 goes.
    // FUTURE.ZIP has the age -40, which stays only because the age is signed.
    struct file {
        const char* name;
        uint16_t date;
    } files[] = {
        {"D30.ZIP", days_ago(30)},     {"D31.ZIP", days_ago(31)},
        {"FUTURE.ZIP", days_ago(-40)},  // a wrong clock at upload: not old
        {"KEEP.ZIP", days_ago(400)},   {"FLAGGED.ZIP", days_ago(400)},
        // No date known: its file was not there when the listing was read
        // (the BBS put it there since). Nothing says it is old.
        {"NEWUP.ZIP", 0},
    };
    for (const file& f : files) {
        put(std::string("FILES/OLD/") + f.name, "x", f.date ? f.date : days_ago(1));
        append_entry(a->list, entry(f.name, f.date));
    }
    // KEEP.ZIP is held by LOCKED.CTL, whose lower-case line matches because both sides are
    // upper-cased. FLAGGED.ZIP is not named there and depends on the bit set here.
    for (file_entry* e = a->list.head; e; e = e->next)
        if (e->name == "FLAGGED.ZIP") e->flags |= file_entry::locked;

    EXPECT_EQ(old_files(*a), 1);
    // old_files marks D31.ZIP as removed but leaves it linked in the list, so names() has to pass
    // over marked entries. The comment line shows as "-".
    EXPECT_EQ(names(*a), "-,D30.ZIP,FUTURE.ZIP,KEEP.ZIP,FLAGGED.ZIP,NEWUP.ZIP");
    EXPECT_TRUE(logged("[OLD] 'D31.ZIP' is 31 days old, deleted"));
    EXPECT_FALSE(exists("FILES/OLD/D31.ZIP"));
    for (const char* kept : {"D30.ZIP", "FUTURE.ZIP", "KEEP.ZIP", "FLAGGED.ZIP", "NEWUP.ZIP"})
        EXPECT_TRUE(exists(std::string("FILES/OLD/") + kept)) << kept;
    EXPECT_TRUE(find(*a, "KEEP.ZIP")->has(file_entry::locked));
    EXPECT_EQ(log->failed_operations, 0);
}

TEST_F(OldFiles, MovesIntoTheTargetListingOfEveryStorageType) {
    start();
    for (int target : {2, 3, 4}) {
        SCOPED_TRACE(target);
        const std::string dir = "FILES/T" + std::to_string(target) + "/";
        auto t = area_for(target);
        append_entry(t->list, entry("EXIST.ZIP", days_ago(1), "Already here\n"));
        write_listing(*t);

        // The old files are put back in each round, because the round before moved them to another
        // target.
        put("FILES/OLD/OLD1.ZIP", "one", days_ago(50));
        put("FILES/OLD/OLD2.ZIP", "two", days_ago(60));
        put("FILES/OLD/NEW.ZIP", "new", days_ago(2));
        auto a = mover(target);
        file_entry* e1 = append_entry(a->list, entry("OLD1.ZIP", days_ago(50), "First file\n"));
        e1->times_downloaded = 7;
        e1->uploader = "Joe Caller";
        // The upload date (55 days) differs from the file date (50 days), so the date read back
        // tells which of the two was stored.
        e1->upload_date = pack_date_time(days_ago(55), 0);
        e1->size = 3;
        append_entry(a->list, entry("NEW.ZIP", days_ago(2)));
        append_entry(a->list, entry("OLD2.ZIP", days_ago(60), "Second file\n"));

        EXPECT_EQ(old_files(*a), 2);
        EXPECT_EQ(names(*a), "NEW.ZIP");
        EXPECT_FALSE(exists("FILES/OLD/OLD1.ZIP"));
        EXPECT_EQ(test::read_file(drive() / (dir + "OLD1.ZIP")), "one");
        EXPECT_TRUE(exists(dir + "OLD2.ZIP"));
        EXPECT_TRUE(logged("[OLD] 'OLD1.ZIP' is 50 days old, moved to area #" + std::to_string(target)));

        auto stored = read_listing(target);
        // Moved entries stand behind the target's own one, in the order of the source list.
        EXPECT_EQ(names(*stored), "EXIST.ZIP,OLD1.ZIP,OLD2.ZIP");
        const file_entry* m = find(*stored, "OLD1.ZIP");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->times_downloaded, 7);
        // The description is stored with the line ends of the target's
        // storage type.
        EXPECT_EQ(test::text_of(m->description), "First file\n");
        const std::string stored_text = test::read_file(drive() / (target == 2   ? "FILES/T2/FILES.BBS"
                                                                   : target == 3 ? "FDB/TXT/FDB3.TXT"
                                                                                 : "FDB/CBASE4.TXT"));
        // The [07] is the download counter of 7 set above. "First file" has 10 characters, so CR
        // LF and the NUL make 13, and CR with the NUL makes 12.
        const std::string stored_form = target == 2   ? "[07] First file\r\n"
                                        : target == 3 ? std::string("First file\r\n\0", 13)
                                                      : std::string("First file\r\0", 12);
        EXPECT_NE(stored_text.find(stored_form), std::string::npos) << target;
        // The Concord base keeps one date, the upload date.
        EXPECT_EQ(date_half(m->file_date), target == 4 ? days_ago(55) : days_ago(50));
        if (target != 2) {
            EXPECT_EQ(m->uploader, "Joe Caller");   // FILES.BBS has no uploader
        }
    }
    EXPECT_EQ(log->failed_operations, 0);
}

TEST_F(OldFiles, NameThatIsNotAPlainFileNameNeverReachesTheDisk) {
    start();
    // Joined to FILES/OLD, the directory of area 1, the name would lead to this file. It is old
    // enough to go, so only the refusal in file_path keeps it.
    put("FILES/SECRET.TXT", "keep me", days_ago(100));
    put("FILES/T2/SECRET.TXT", "", days_ago(100));
    // When moving, the name is refused before pass.move() is called, so the target listing is not
    // even read.
    for (bool moving : {false, true}) {
        auto a = moving ? mover(2) : area_for(1);
        append_entry(a->list, entry("..\\SECRET.TXT", days_ago(100)));
        EXPECT_EQ(old_files(*a), 0);
        EXPECT_EQ(names(*a), "..\\SECRET.TXT");
    }
    EXPECT_TRUE(logged("? [FILE_PATH] '..\\SECRET.TXT' in area #1 is not a plain file name, skipped"));
    EXPECT_EQ(test::read_file(drive() / "FILES/SECRET.TXT"), "keep me");
}

TEST_F(OldFiles, AFileThatDoesNotLeaveKeepsItsEntry) {
    // An empty FILES.BBS makes the target listing readable, so the first part gets as far as the
    // checks on the single file.
    test::write_file(drive() / "FILES/T2/FILES.BBS", "");
    start();
    put("FILES/OLD/DUP.ZIP", "mine", days_ago(90));
    put("FILES/T2/DUP.ZIP", "theirs", days_ago(3));
    put("FILES/OLD/HELD.ZIP", "held", days_ago(90));

    // A file of the same name in the target directory is not overwritten,
    // and a file that is not there cannot be copied.
    auto a = mover(2);
    append_entry(a->list, entry("DUP.ZIP", days_ago(90)));
    append_entry(a->list, entry("ABSENT.ZIP", days_ago(90)));
    EXPECT_EQ(old_files(*a), 0);
    EXPECT_EQ(names(*a), "DUP.ZIP,ABSENT.ZIP");
    EXPECT_TRUE(logged("! [OLD] 'DUP.ZIP' already exists in area #2, not moved"));
    EXPECT_EQ(test::read_file(drive() / "FILES/T2/DUP.ZIP"), "theirs");
    EXPECT_EQ(test::read_file(drive() / "FILES/OLD/DUP.ZIP"), "mine");

    // A target listing that cannot be read: nothing moves.
    auto b = mover(3);
    // Nothing has written a listing for area 3 in this test, so the target fails to load, which
    // happens ahead of the copy.
    append_entry(b->list, entry("HELD.ZIP", days_ago(90)));
    EXPECT_EQ(old_files(*b), 0);
    EXPECT_EQ(names(*b), "HELD.ZIP");
    EXPECT_TRUE(exists("FILES/OLD/HELD.ZIP"));

    // A target listing that cannot be rewritten: the files go back.
    ASSERT_TRUE(host::set_read_only(host, "C:\\FILES\\T2\\FILES.BBS", true));
    // A read-only listing can still be read, so HELD.ZIP is copied and its source deleted before
    // finish() fails to write. The way back clears the removed mark, and the result is 1 - 1 = 0.
    auto c = mover(2);
    append_entry(c->list, entry("HELD.ZIP", days_ago(90)));
    EXPECT_EQ(old_files(*c), 0);
    EXPECT_EQ(names(*c), "HELD.ZIP");
    EXPECT_EQ(test::read_file(drive() / "FILES/OLD/HELD.ZIP"), "held");
    EXPECT_FALSE(exists("FILES/T2/HELD.ZIP"));
    EXPECT_TRUE(logged("! [OLD] Listing of area #2 not updated, 1 file(s) moved back"));

    // A file that cannot be deleted keeps its entry.
    ASSERT_TRUE(host::set_read_only(host, "C:\\FILES\\OLD\\HELD.ZIP", true));
    // This area deletes instead of moving. A delete is tried only on a file that exists, so
    // ABSENT.ZIP counts as gone while the read-only HELD.ZIP stays, which gives 1.
    auto d = area_for(1);
    append_entry(d->list, entry("HELD.ZIP", days_ago(90)));
    append_entry(d->list, entry("ABSENT.ZIP", days_ago(90)));   // nothing to delete: the entry goes
    EXPECT_EQ(old_files(*d), 1);
    EXPECT_EQ(names(*d), "HELD.ZIP");
    EXPECT_TRUE(exists("FILES/OLD/HELD.ZIP"));
}

TEST_F(OldFiles, TheAreasOwnListingIsNeverOld) {
    start();
    put("FILES/OLD/X.ZIP", "x", days_ago(90));
    // The listing names itself and is 90 days old, so by age it would go; it stays because its
    // path is among the area's stamps. X.ZIP has the same age and shows that the pass did run.
    put("FILES/OLD/FILES.BBS", "FILES.BBS    The listing itself\r\nX.ZIP        Old\r\n", days_ago(90));
    auto a = read_listing(1);
    ASSERT_EQ(names(*a), "FILES.BBS,X.ZIP");
    EXPECT_EQ(old_files(*a), 1);
    EXPECT_EQ(names(*a), "FILES.BBS");
    EXPECT_TRUE(exists("FILES/OLD/FILES.BBS"));
}

}  // namespace
}  // namespace zeb
