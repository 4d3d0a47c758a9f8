#include "files/adopt_orphan.h"

#include "tests/support/area_pass_fixture.h"

namespace zeb {
namespace {

class AdoptOrphan : public test::area_pass_test {};

TEST_F(AdoptOrphan, AdoptsUnlistedFilesAfterTheListInDirectoryOrder) {
    add_area("Files", "FILES");
    start();
    auto a = area_for(1);
    append_entry(a->list, entry("readme.txt"));   // listed in another case
    append_entry(a->list, comment(" B.ZIP looks like a name but is a comment"));
    put("FILES/README.TXT", "r", dos_date(1996, 1, 1));
    put("FILES/B.ZIP", "12345", dos_date(1995, 3, 4));
    put("FILES/FILES.BBS", "", dos_date(1996, 10, 1));
    put("FILES/FILESBAK.1", "", dos_date(1996, 10, 1));
    put("FILES/FILES.BAK", "", dos_date(1996, 10, 1));   // the backup of FILES.BBS in the area directory
    put("FILES/My Song.mp3", "", dos_date(1996, 10, 1));
    put("FILES/LONGNAME1.TXT", "", dos_date(1996, 10, 1));
    test::fs::create_directories(drive() / "FILES" / "SUBDIR");

    EXPECT_EQ(adopt_files(*a), 2);
    EXPECT_EQ(names(*a), "readme.txt,-,B.ZIP,FILES.BBS");
    const file_entry* b = find(*a, "B.ZIP");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->uploader, "ZEB");
    EXPECT_EQ(b->size, 5);
    EXPECT_EQ(b->file_date, pack_date_time(dos_date(1995, 3, 4), dos_time(12, 0, 0)));
    EXPECT_EQ(b->last_download, b->file_date);
    EXPECT_EQ(b->upload_date, pack_date_time(dos_date(1996, 10, 26), 0));
    EXPECT_EQ(test::text_of(b->description), "No description available");
    EXPECT_EQ(b->flags, 0);
    EXPECT_TRUE(logged("[ADOPT] Adopting 'B.ZIP'"));
    EXPECT_TRUE(logged("[ADOPT] Adopting 'FILES.BBS'"));

    // What was just adopted is no orphan; the entry of the other case is not either.
    EXPECT_EQ(remove_orphans(*a), 0);
    EXPECT_EQ(adopt_files(*a), 0);
}

TEST_F(AdoptOrphan, NoadoptExcludesBySubstringInAnyCase) {
    add_area("Files", "FILES");
    config.ref().set_text("adopt_description", "Uploaded by the sysop");
    test::write_file(zeb_dir() / "NOADOPT.CTL", "data.zip\r\nfiles.bbs\r\n");
    start();
    for (const char* f : {"DATA.ZIP", "A.ZIP", "DATA.Z", "DAT.ZIP", "FILES.BBS", "OTHER.ARJ"})
        put(std::string("FILES/") + f, "x", dos_date(1996, 5, 5));
    auto a = area_for(1);
    EXPECT_EQ(adopt_files(*a), 2);
    EXPECT_EQ(names(*a), "DAT.ZIP,OTHER.ARJ");
    EXPECT_EQ(test::text_of(a->list.head->description), "Uploaded by the sysop");
}

TEST_F(AdoptOrphan, MultipleDirectoryAreaAdoptsAndFindsByNameAcrossItsDirectories) {
    record_ref r = add_area("Multi", "FILES/M");
    r.set_text("area_path", "c:\\files\\m\\fa_1.ctl");
    r.set_text("listing_path", "C:\\FILES\\M\\FILES.BBS");
    test::write_file(drive() / "FILES/M/FA_1.CTL", "C:\\FILES\\ONE\r\n\r\nC:\\FILES\\TWO\\\r\n");
    put("FILES/ONE/A.ZIP", "a", dos_date(1996, 1, 1));
    put("FILES/ONE/SAME.ZIP", "1", dos_date(1996, 1, 1));
    put("FILES/TWO/B.ZIP", "b", dos_date(1996, 1, 1));
    put("FILES/TWO/SAME.ZIP", "2", dos_date(1996, 1, 1));
    start();
    auto a = area_for(1);
    EXPECT_EQ(adopt_files(*a), 3);
    EXPECT_EQ(names(*a), "A.ZIP,SAME.ZIP,B.ZIP");
    EXPECT_EQ(a->record().text("area_path"), "C:\\FILES\\M\\FA_1.CTL");

    // An entry is no orphan when any listed directory holds its file.
    append_entry(a->list, entry("GONE.ZIP"));
    EXPECT_EQ(remove_orphans(*a), 1);
    EXPECT_EQ(names(*a), "A.ZIP,SAME.ZIP,B.ZIP");

    // A directory list that is missing adopts nothing and removes nothing.
    test::fs::remove(drive() / "FILES/M/FA_1.CTL");
    host::forget_directory_cache(host);
    auto b = area_for(1);
    EXPECT_EQ(adopt_files(*b), 0);
    append_entry(b->list, entry("A.ZIP"));
    EXPECT_EQ(remove_orphans(*b), 0);
}

// ADOPT reads FA_<n>.CTL as ORPHAN does: a line keeps its blanks, so a
// trailing blank names a directory that ORPHAN would not look in either.
TEST_F(AdoptOrphan, AdoptAndOrphanAgreeOnTheDirectoriesOfTheList) {
    record_ref r = add_area("Multi", "FILES/M");
    r.set_text("area_path", "C:\\FILES\\M\\FA_1.CTL");
    test::write_file(drive() / "FILES/M/FA_1.CTL", "C:\\FILES\\D1 \r\nC:\\FILES\\D2\\\r\n");
    put("FILES/D1/ONE.ZIP", "1", dos_date(1996, 1, 1));
    put("FILES/D2/TWO.ZIP", "2", dos_date(1996, 1, 1));
    start();
    auto a = area_for(1);
    // "C:\FILES\D1 \" is not C:\FILES\D1\, for ADOPT no more than for ORPHAN.
    EXPECT_EQ(adopt_files(*a), 1);
    EXPECT_EQ(names(*a), "TWO.ZIP");
    EXPECT_EQ(remove_orphans(*a), 0);
    EXPECT_EQ(names(*a), "TWO.ZIP");
    EXPECT_EQ(adopt_files(*a), 0);
}

// In an area of several directories a file may be in any of them, so one
// directory that cannot be read keeps every entry that no other one holds.
TEST_F(AdoptOrphan, AnUnreadableDirectoryOfTheListKeepsEntriesFoundNowhere) {
    for (const char* list : {"C:\\FILES\\NOTMOUNTED\\\r\nC:\\FILES\\D2\\\r\n",
                             "C:\\FILES\\D2\\\r\nC:\\FILES\\NOTMOUNTED\\\r\n"}) {
        SCOPED_TRACE(list);
        records.clear();
        record_ref r = add_area("Multi", "FILES/M");
        r.set_text("area_path", "C:\\FILES\\M\\FA_1.CTL");
        test::write_file(drive() / "FILES/M/FA_1.CTL", list);
        put("FILES/D2/HERE.ZIP", "x", dos_date(1996, 1, 1));
        start();
        auto a = area_for(1);
        append_entry(a->list, entry("GONE.ZIP"));
        append_entry(a->list, entry("HERE.ZIP"));
        append_entry(a->list, entry("LOST.ZIP"));
        const size_t before = log_texts().size();
        EXPECT_EQ(remove_orphans(*a), 0);
        EXPECT_EQ(names(*a), "GONE.ZIP,HERE.ZIP,LOST.ZIP");
        std::vector<std::string> orphan_lines;
        const std::vector<std::string> lines = log_texts();
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].find("[ORPHAN]") != std::string::npos) orphan_lines.push_back(lines[i]);
        EXPECT_EQ(orphan_lines, std::vector<std::string>{
                                    "? [ORPHAN] Directory 'C:\\FILES\\NOTMOUNTED\\' cannot be read, its entries are kept"});
    }
}

TEST_F(AdoptOrphan, ADirectoryThatCannotBeReadKeepsItsEntries) {
    add_area("Offline", "FILES/CD").set_text("area_path", "C:\\FILES\\NOTMOUNTED\\");
    start();
    auto a = area_for(1);
    append_entry(a->list, entry("A.ZIP"));
    append_entry(a->list, entry("B.ZIP"));
    EXPECT_EQ(remove_orphans(*a), 0);
    EXPECT_EQ(names(*a), "A.ZIP,B.ZIP");
    EXPECT_EQ(log_texts(), std::vector<std::string>{
                               "? [ORPHAN] Directory 'C:\\FILES\\NOTMOUNTED\\' cannot be read, its entries are kept"});
}

TEST_F(AdoptOrphan, ADirectoryThatFailsToReadIsLoggedWithTheSystemsReason) {
    add_area("Files", "FILES");
    start();
    put("FILES/NEW.ZIP", "x", dos_date(1996, 1, 1));
    auto a = area_for(1);
    host::forget_directory_cache(host);
    host::plan_fault(host, 1, host::kind_bit(host::call_kind::directory_read), EACCES);
    host.sys.faults.persistent = true;
    EXPECT_EQ(adopt_files(*a), 0);
    host::clear_faults(host);
    EXPECT_TRUE(logged("! [ADOPT] Directory 'C:\\FILES\\' cannot be read - (Permission denied), no files adopted from it"))
        << ::testing::PrintToString(log_texts());
}

TEST_F(AdoptOrphan, OrphanRemovesMissingFilesOnly) {
    add_area("Files", "FILES");
    // A file next to the area directory, which a name with a path could reach.
    put("OUTSIDE.TXT", "x", dos_date(1996, 1, 1));
    test::fs::create_directories(drive() / "FILES" / "DIR.ZIP");
    start();
    put("FILES/HERE.ZIP", "x", dos_date(1996, 1, 1));
    auto a = area_for(1);
    append_entry(a->list, comment("MISSING.ZIP as a comment"));
    append_entry(a->list, comment("HEADER.ZIP\b", true));
    append_entry(a->list, entry("HERE.ZIP"));
    append_entry(a->list, entry("MISSING.ZIP"));
    append_entry(a->list, entry("..\\OUTSIDE.TXT"));
    append_entry(a->list, entry("DIR.ZIP"));   // a directory is not the file
    append_entry(a->list, entry("GONE.ZIP"))->flags = file_entry::removed;

    EXPECT_EQ(remove_orphans(*a), 4);
    EXPECT_EQ(names(*a), "-,-,HERE.ZIP");
    EXPECT_TRUE(logged("[ORPHAN] Removing 'MISSING.ZIP'"));
    EXPECT_TRUE(logged("[ORPHAN] Removing '..\\OUTSIDE.TXT'"));
    EXPECT_TRUE(logged("[ORPHAN] Removing 'GONE.ZIP'"));   // examined again
    EXPECT_EQ(log->failed_operations, 0);
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// An upload that the BBS makes after the directory was read, with its entry
// in the listing: the entry is no orphan.
TEST_F(AdoptOrphan, AFileMadeAfterTheDirectoryWasReadKeepsItsEntry) {
    add_area("Files", "FILES");
    put("FILES/OLD.ZIP", "x", dos_date(1996, 1, 1));
    start();
    auto a = area_for(1);
    host::find_files(host.sys, "C:\\FILES\\*.*");   // the listing of the directory is cached
    test::write_file(drive() / "FILES" / "NEW.ZIP", "x");   // behind the cache's back, as the BBS does
    append_entry(a->list, entry("OLD.ZIP"));
    append_entry(a->list, entry("NEW.ZIP"));
    append_entry(a->list, entry("GONE.ZIP"));
    EXPECT_EQ(remove_orphans(*a), 1);
    EXPECT_EQ(names(*a), "OLD.ZIP,NEW.ZIP");
}

}  // namespace
}  // namespace zeb
