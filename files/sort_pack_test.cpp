/*
 * Builds small listings in memory, sorts or packs them, and compares the resulting order as one
 * string, in which a comment or header line shows as "-" and a removed entry does not show at all.
 * The fixture supplies one configured area whose list each test fills by appending, so the append
 * order is the order before the sort. Tests that need several listings free the entries and fill
 * the list again. The pack test also writes the list out and reads it back through a second area
 * object.
 */
#include "files/sort_pack.h"

#include "tests/support/area_pass_fixture.h"

namespace zeb {
namespace {

class SortPack : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        add_area("Files", "FILES");
        start();
        // Comes last because the area has to be added and the fixture started before it can be
        // looked up by number.
        a = area_for(1);
    }
    std::unique_ptr<file_area> a;
};

TEST_F(SortPack, CommentLinesDivideTheListingIntoSectionsSortedByThemselves) {
    append_entry(a->list, comment("Section one"));
    append_entry(a->list, entry("B.ZIP", 0, "bee\n more of b\n"));
    // By raw bytes 'B' (66) sorts before 'a' (97), so a.zip comes out first only if names are
    // compared in upper case.
    append_entry(a->list, entry("a.zip"));
    append_entry(a->list, comment("Section two"));
    append_entry(a->list, entry("D.ZIP"));
    append_entry(a->list, entry("C.ZIP"));
    file_entry* removed = append_entry(a->list, entry("AA.ZIP"));
    removed->flags = file_entry::removed;   // still a file entry of its run
    sort_entries(*a, 0);
    EXPECT_EQ(names(*a), "-,a.zip,B.ZIP,-,C.ZIP,D.ZIP");
    EXPECT_EQ(test::text_of(a->list.head->description), "Section one\n");
    // AA.ZIP was the last entry appended, so the sort has to move the tail as well as the links
    // between entries.
    EXPECT_EQ(a->list.tail->name, "D.ZIP");
    EXPECT_EQ(test::text_of(find(*a, "B.ZIP")->description), "bee\n more of b\n");
    EXPECT_EQ(a->list.head->next->next->next->next, removed);   // AA.ZIP sorted into the second run
}

TEST_F(SortPack, HeadersStayOnTopAndAListStartingWithFilesGetsANewHead) {
    append_entry(a->list, entry("Z.ZIP"));
    append_entry(a->list, entry("Y.ZIP"));
    append_entry(a->list, comment("Generated\b", true));
    append_entry(a->list, entry("X.ZIP"));
    append_entry(a->list, entry("W.ZIP"));
    // The first run has no entry before it, so its smallest name must become the head; the second
    // ends the list and has none after it.
    sort_entries(*a, 0);
    EXPECT_EQ(names(*a), "Y.ZIP,Z.ZIP,-,W.ZIP,X.ZIP");
    EXPECT_EQ(a->list.head->name, "Y.ZIP");
    EXPECT_EQ(a->list.head->prev, nullptr);

    free_entries(*a);
    append_entry(a->list, comment("Header\b", true));
    append_entry(a->list, entry("B.ZIP"));
    append_entry(a->list, entry("A.ZIP"));
    sort_entries(*a, 1);
    EXPECT_EQ(names(*a), "-,B.ZIP,A.ZIP");
}

TEST_F(SortPack, EveryOrder) {
    const uint16_t d1 = dos_date(1995, 1, 1), d2 = dos_date(1996, 6, 1);
    struct row {
        int order;
        const char* expected;
    } rows[] = {
        {0, "A.ZIP,B.ZIP,C.ZIP,D.ZIP"},
        {1, "D.ZIP,C.ZIP,B.ZIP,A.ZIP"},
        {2, "D.ZIP,B.ZIP,C.ZIP,A.ZIP"},   // newest first; equal dates in any order
        {3, "A.ZIP,C.ZIP,B.ZIP,D.ZIP"},
        {4, "D.ZIP,B.ZIP,C.ZIP,A.ZIP"},
        {5, "C.ZIP,A.ZIP,B.ZIP,D.ZIP"},   // oldest first; equal dates in any order
    };
    for (const row& r : rows) {
        free_entries(*a);
        append_entry(a->list, entry("C.ZIP", d1));
        append_entry(a->list, entry("D.ZIP", d2));
        append_entry(a->list, entry("A.ZIP", d1));
        // The day fills the lowest bits of a DOS date, so this is 2 January 1995, between d1 and
        // d2.
        append_entry(a->list, entry("B.ZIP", uint16_t(d1 + 1)));
        sort_entries(*a, r.order);
        std::string got = names(*a);
        if (r.order == 2 || r.order == 5) {
            // Only the dates decide: the two of d1 may come either way.
            std::string other = r.order == 2 ? "D.ZIP,B.ZIP,A.ZIP,C.ZIP" : "A.ZIP,C.ZIP,B.ZIP,D.ZIP";
            EXPECT_TRUE(got == r.expected || got == other) << r.order << ": " << got;
        } else {
            EXPECT_EQ(got, r.expected) << r.order;
        }
    }
    // An unknown order keeps every entry.
    sort_entries(*a, 9);
    std::string got = names(*a);
    for (const char* n : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) EXPECT_NE(got.find(n), std::string::npos);
}

TEST_F(SortPack, OrderComesFromTheAreaRecord) {
    a->record().set("sort_order", 1);
    append_entry(a->list, entry("A.ZIP"));
    append_entry(a->list, entry("B.ZIP"));
    sort_entries(*a);
    EXPECT_EQ(names(*a), "B.ZIP,A.ZIP");
}

TEST_F(SortPack, PackDropsDeletedDatabaseRecordsOnly) {
    auto fill = [&] {
        free_entries(*a);
        append_entry(a->list, entry("KEEP.ZIP"));
        // Bit 0 is the deleted mark; the extra 16 shows that the mark is tested as a bit and not
        // by comparing the whole value.
        append_entry(a->list, entry("GONE.ZIP"))->attributes = 1 | 16;
    };
    fill();
    EXPECT_EQ(pack_entries(*a), 0);   // FILES.BBS: nothing to pack
    EXPECT_EQ(names(*a), "KEEP.ZIP,GONE.ZIP");

    a->record().set("storage_type", 0);
    // Fills the list afresh so that packing under the new storage type starts with no entry marked
    // removed.
    fill();
    EXPECT_EQ(pack_entries(*a), 1);
    EXPECT_EQ(names(*a), "KEEP.ZIP");
    // Written back, the record is gone from the database.
    write_listing(*a);
    auto stored = area_for(1);
    // Matches the type the list was written under, so the second area reads the same kind of
    // storage.
    stored->record().set("storage_type", 0);
    ASSERT_TRUE(open_area(*stored, area_mode::read));
    ASSERT_TRUE(read_area(*stored));
    close_area(*stored);
    EXPECT_EQ(names(*stored), "KEEP.ZIP");
}

}  // namespace
}  // namespace zeb
