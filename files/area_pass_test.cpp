/*
 * Runs the pass over one file area at a time in a test directory and checks what it leaves behind:
 * the return value, the listing on disk, the log lines, two rows of the status screen and the
 * directory cache. A test edits the area records and settings first, calls start(), and then calls
 * pass(), so a record changed later needs another start(). Every pass() builds a new file_area,
 * while the context, log and screen are shared between the passes of a test, which lets one pass
 * see what an earlier one left in the cache.
 */
#include "files/area_pass.h"

#include "tests/support/area_pass_fixture.h"

namespace zeb {
namespace {

class AreaPass : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        // This is area 1, so the areas a test adds are numbered from 2.
        add_area("Files", "FILES/A");
        // The listing lines expected below hold a name and a description with no counter between
        // them.
        config.ref().set("dl_counter_digits", 0);
    }
    // The pass over area n with the command line; the record as stored.
    int pass(std::vector<std::string> args, int n = 1) {
        line.args = std::move(args);
        run_services run{ctx, *log, con, line};
        file_area a(ctx, *log);
        // Area numbers start at 1 and the records at index 0: area 3 is the record at index 2.
        return file_area_pass(a, run, uint32_t(n), records.at(size_t(n - 1)));
    }
    std::string status_area() { return screen.row_text(12); }
    std::string status_option() { return screen.row_text(13); }
    std::string listing() { return test::read_file(drive() / "FILES/A/FILES.BBS"); }

    // The order matters: members are constructed as declared, and con is built on screen.
    host::console screen{false};
    status_console con{screen};
    command_line line;
};

TEST_F(AreaPass, EmptyNameOrPathIsPassedOverSilently) {
    add_area("", "FILES/B");
    add_area("No path", "FILES/C").set_text("area_path", "");
    // SORT gives both areas work, so the result of 1 comes from the empty name or path and not
    // from a lack of options.
    set_option(area_rec(2), "SORT", 1);
    set_option(area_rec(3), "SORT", 1);
    start();
    EXPECT_EQ(pass({}, 2), 1);
    EXPECT_EQ(pass({}, 3), 1);
    EXPECT_TRUE(log_texts().empty());
    // A row of blanks only: the area was passed over before its name was shown.
    EXPECT_EQ(status_area().find_first_not_of(' '), std::string::npos);
}

TEST_F(AreaPass, AnAreaWithoutWorkIsNotOpened) {
    // With missing listings to be created, an area that was opened could leave a FILES.BBS behind;
    // its absence below shows that this one was not.
    config.ref().set("create_missing_listings", 1);
    start();
    EXPECT_EQ(pass({}), 0);
    EXPECT_NE(status_area().find("(1) Files"), std::string::npos);
    EXPECT_NE(status_option().find("No options enabled, skipping area"), std::string::npos);
    EXPECT_FALSE(exists("FILES/A/FILES.BBS"));
    EXPECT_TRUE(log_texts().empty());

    // A word on the command line that the record has off stays off.
    EXPECT_EQ(pass({"SORT"}), 0);
    EXPECT_FALSE(exists("FILES/A/FILES.BBS"));
}

TEST_F(AreaPass, AnEnabledListThatTakesTheAreaGivesItWork) {
    auto lists = test::default_record(*record_schema_for(LISTS_FILE));
    // The reference works on the bytes of lists itself, so each l.set below changes the record
    // that write_records then stores.
    record_ref l(*record_schema_for(LISTS_FILE), lists.data(), lists.size());
    l.set_area("area_set", 1, true);
    test::write_file(drive() / "FILES/A/FILES.BBS", "A.ZIP  x\r\n");
    // No area option is on, so the list alone decides whether there is work, and the two rounds
    // differ only in its enabled flag.
    for (int enabled : {0, 1}) {
        l.set("list_enabled", enabled);
        test::write_records(zeb_dir(), *record_schema_for(LISTS_FILE), {lists});
        start();
        pass({"LISTS"});
        EXPECT_EQ(logged("Processing area #1"), enabled == 1) << enabled;
    }
}

TEST_F(AreaPass, RestoreRunsEvenWithoutOptions) {
    test::write_file(drive() / "FILES/A/FILES.BBS", "NOW.ZIP  current\r\n");
    test::write_file(drive() / "FILES/A/FILES.BAK", "THEN.ZIP  backed up\r\n");
    start();
    // The word is in lower case here and in capitals below: both are accepted. The restore comes
    // before the check for options, so the area is restored and then still reported as skipped.
    EXPECT_EQ(pass({"restore"}), 0);
    EXPECT_EQ(listing(), "THEN.ZIP  backed up\r\n");
    EXPECT_TRUE(logged("Restoring file listing #1"));
    EXPECT_NE(status_option().find("No options enabled, skipping area"), std::string::npos);
    EXPECT_FALSE(logged("Processing area #1"));

    // RESTORE with an area list that leaves the area out does nothing.
    test::write_file(drive() / "FILES/A/FILES.BBS", "NOW.ZIP  current\r\n");
    pass({"RESTORE[2]"});
    EXPECT_EQ(listing(), "NOW.ZIP  current\r\n");
}

TEST_F(AreaPass, BackupReadsWithoutRewritingAndSortAlwaysRewrites) {
    // Both options are on in the record, and the word on the command line picks the one that runs.
    set_option(area_rec(1), "BACKUP", 1);
    set_option(area_rec(1), "SORT", 1);
    // A rewrite would show at once: it ends lines in CR LF and starts descriptions after 13
    // characters, as the five of "A.ZIP" and eight blanks do below.
    const std::string odd = "A.ZIP first\nB.ZIP second\n";   // LF line ends, no column
    test::write_file(drive() / "FILES/A/FILES.BBS", odd);
    start();
    pass({"BACKUP"});
    EXPECT_EQ(test::read_file(drive() / "FILES/A/FILES.BAK"), odd);
    EXPECT_EQ(listing(), odd);
    EXPECT_TRUE(logged("Processing area #1"));

    // Already sorted, and still written back.
    pass({"SORT"});
    EXPECT_EQ(listing(), "A.ZIP        first\r\nB.ZIP        second\r\n");
}

TEST_F(AreaPass, OptionsRunInTheirOrderOnTheList) {
    record_ref r = area_rec(1);
    // The list starts as GONE, C. ADOPT adds B and OLD, ORPHAN drops GONE, OLD deletes the file of
    // 90 days against a limit of 30, and SORT turns C, B into B, C. OLD.ZIP is adopted before it
    // is deleted, which another order would not give.
    for (const char* w : {"ADOPT", "ORPHAN", "OLD", "SORT"}) set_option(r, w, 1);
    r.set("old_days", 30);
    put("FILES/A/C.ZIP", "c", days_ago(5));
    put("FILES/A/B.ZIP", "b", days_ago(5));
    put("FILES/A/OLD.ZIP", "o", days_ago(90));
    test::write_file(drive() / "FILES/A/FILES.BBS", "GONE.ZIP  was here\r\nC.ZIP  listed\r\n");
    // The listing lies in the directory it describes, and this keeps ADOPT from taking it in as a
    // file.
    test::write_file(zeb_dir() / "NOADOPT.CTL", "FILES.BBS");
    start();
    EXPECT_EQ(pass({}), 0);
    EXPECT_EQ(listing(), "B.ZIP        No description available\r\nC.ZIP        listed\r\n");
    EXPECT_FALSE(exists("FILES/A/OLD.ZIP"));
    std::vector<std::string> want = {"Processing area #1",
                                     "[ADOPT] Adopting 'B.ZIP'",
                                     "[ADOPT] Adopting 'OLD.ZIP'",
                                     "[ORPHAN] Removing 'GONE.ZIP'",
                                     "[OLD] 'OLD.ZIP' is 90 days old, deleted"};
    EXPECT_EQ(log_texts(), want);
    EXPECT_NE(status_option().find("Updating file area"), std::string::npos);
}

TEST_F(AreaPass, ASortByDateTakesTheDatesOfTheListedFiles) {
    // A sort by name needs no look at the files; one by date does.
    set_option(area_rec(1), "SORT", 1);
    // By age the files are B (5 days), C (30) and A (90), which differs from their order by name.
    // The listing starts as C, A, B, an order none of the three cases expects.
    put("FILES/A/A.ZIP", "a", days_ago(90));
    put("FILES/A/B.ZIP", "b", days_ago(5));
    put("FILES/A/C.ZIP", "c", days_ago(30));
    const std::string listed = "C.ZIP  c\r\nA.ZIP  a\r\nB.ZIP  b\r\n";
    for (auto [order, want] : {std::pair{sort_order::name, "A,B,C"}, {sort_order::newest, "B,C,A"},
                               {sort_order::oldest, "A,C,B"}}) {
        area_rec(1).set(filearea_f::sort_order, order);
        // The pass before has sorted the listing, so each round starts again from the unsorted
        // one.
        test::write_file(drive() / "FILES/A/FILES.BBS", listed);
        start();
        pass({});
        std::string got;
        for (const std::string& l : test::read_lines(drive() / "FILES/A/FILES.BBS")) got += (got.empty() ? "" : ",") + l.substr(0, 1);
        EXPECT_EQ(got, want) << int(order);
    }
}

TEST_F(AreaPass, TheAreasOwnDirectoryLeavesTheCacheAfterItsPass) {
    set_option(area_rec(1), "ADOPT", 1);
    put("FILES/A/A.ZIP", "a", days_ago(5));
    // B.ZIP has no file, but ORPHAN is off, so its line stays and the adopted file goes after it.
    test::write_file(drive() / "FILES/A/FILES.BBS", "B.ZIP  b\r\n");
    test::write_file(zeb_dir() / "NOADOPT.CTL", "FILES.BBS");
    start();
    pass({});
    EXPECT_EQ(listing(), "B.ZIP        b\r\nA.ZIP        No description available\r\n");
    const std::string own = (drive() / "FILES/A").string();
    EXPECT_FALSE(host.sys.cache.listings.contains(own));
    EXPECT_TRUE(host.sys.cache.listings.contains((drive() / "FILES").string()));   // the directories above stay
}

// A directory that two areas list is read once: it stays in the cache after
// the first area's pass and goes after the second's.
TEST_F(AreaPass, ADirectoryThatAreasShareStaysUntilTheLastOfThem) {
    // The same directory as area 1 in lower case and with a closing backslash: the areas must be
    // matched by the directory meant, not by the spelling.
    add_area("Same", "FILES/A").set_text("area_path", "c:\\files\\a\\");
    add_area("Other", "FILES/B");
    for (int n : {1, 2, 3}) set_option(area_rec(n), "ADOPT", 1);
    put("FILES/A/A.ZIP", "a", days_ago(5));
    put("FILES/B/B.ZIP", "b", days_ago(5));
    test::write_file(drive() / "FILES/A/FILES.BBS", "");
    test::write_file(drive() / "FILES/B/FILES.BBS", "");
    test::write_file(zeb_dir() / "NOADOPT.CTL", "FILES.BBS");
    start();
    const std::string shared = (drive() / "FILES/A").string();
    pass({}, 1);
    EXPECT_TRUE(host.sys.cache.listings.contains(shared));
    // Area 3 runs between the two that share, so its end must release its own directory and leave
    // theirs.
    pass({}, 3);
    EXPECT_TRUE(host.sys.cache.listings.contains(shared));
    EXPECT_FALSE(host.sys.cache.listings.contains((drive() / "FILES/B").string()));
    pass({}, 2);
    EXPECT_FALSE(host.sys.cache.listings.contains(shared));
    EXPECT_EQ(listing(), "A.ZIP        No description available\r\n");
}

TEST_F(AreaPass, AListingThatCannotBeReadEndsTheArea) {
    set_option(area_rec(1), "SORT", 1);
    area_rec(1).set("storage_type", 0);   // database files that are not there
    start();
    // The result is 0, as for an area that was handled; the failure shows in the log alone.
    EXPECT_EQ(pass({}), 0);
    EXPECT_EQ(log_texts().size(), 2u);
    // rfind from position 0 tests for a prefix, which leaves the reason at the end of the line
    // open.
    EXPECT_EQ(log_texts()[1].rfind("? Error opening 'C:\\FDB\\HDR\\FDB1.HDR'", 0), 0u);
    EXPECT_FALSE(exists("FDB/HDR/FDB1.HDR"));
}

}  // namespace
}  // namespace zeb
