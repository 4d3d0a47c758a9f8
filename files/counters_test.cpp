/*
 * Checks update_counters, area_totals and area_info against areas and statistics built for each
 * test. The counter tests write an XUPDINFO.ZEB image into zeb_dir(), build an in-memory area with
 * its options and entries, run the update, then compare the number returned with the counters left
 * in the entry list. The run context belongs to the fixture, so download_stats_consumed and the
 * kept downloads outlive a single area, and the tests set or clear them where that matters. The
 * totals tests fill entries by hand, while the area_info test goes through a real listing on disk.
 */
#include "files/counters.h"

#include "logs/stats_files.h"
#include "tests/support/area_pass_fixture.h"
#include "tests/support/cut_flip.h"

namespace zeb {
namespace {

// The defaults let {"A.ZIP"} stand for a download from a BBS log. {"B.ZIP", 3, 1} is the same from
// a mailer log, and {"A.ZIP", 2, 0} is a record that must raise nothing.
struct transfer {
    std::string name;
    int kind = 3;     // download
    int source = 0;   // BBS log
};

class Counters : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        add_area("Files", "FILES/A");
    }
    // Builds the file image as bare records one after the other, with no header before them, so n
    // transfers take n * 298 bytes.
    static std::vector<uint8_t> transfers(const std::vector<transfer>& list) {
        std::vector<uint8_t> bytes;
        for (const transfer& t : list) {
            // Zeros first, so every field not set below has a known value.
            std::vector<uint8_t> rec(layouts::transfer_layout.size, 0);
            record_ref r(layouts::transfer_layout, rec.data(), rec.size());
            r.set_text(transfer_f::user_name, "Ann Caller");
            r.set_text(transfer_f::file_name, t.name);
            r.set(transfer_f::kind, t.kind);
            r.set(transfer_f::source, t.source);
            bytes.insert(bytes.end(), rec.begin(), rec.end());
        }
        return bytes;
    }
    void stats(const std::vector<transfer>& list) { test::write_bytes(zeb_dir() / "XUPDINFO.ZEB", transfers(list)); }
    // A fresh area 1 whose entries stand in the order of `names`, which is the order counts()
    // prints them in.
    std::unique_ptr<file_area> area_with(std::initializer_list<const char*> names, bool bbs, bool mailer) {
        auto a = area_for(1);
        set_option(a->record(), "BBSDL", bbs);
        set_option(a->record(), "MAILERDL", mailer);
        for (const char* n : names) append_entry(a->list, entry(n));
        return a;
    }
    // Walks the whole list, removed entries included, so a position in the string is a position in
    // the list.
    static std::string counts(const file_area& a) {
        std::string out;
        for (const file_entry* e = a.list.head; e; e = e->next)
            out += (out.empty() ? "" : ",") + std::to_string(e->times_downloaded);
        return out;
    }
};

// Sources by option, three downloads counted three times, a name listed
// twice counted on its first entry, uploads and names in other case.
TEST_F(Counters, DownloadsOfTheSelectedLogsRaiseTheFirstEntryOfTheirName) {
    start();
    // BBS records alone give A.ZIP 3 (names match in either case) and the first DUP.ZIP 1, so 4
    // raised. The mailer record adds 1 for B.ZIP. The record of kind 2, the unlisted name and the
    // empty name add nothing.
    stats({{"A.ZIP"}, {"a.zip"}, {"A.ZIP"}, {"B.ZIP", 3, 1}, {"DUP.ZIP"}, {"A.ZIP", 2, 0}, {"NOTHERE.ZIP"}, {""}});
    struct option_case {
        bool bbs, mailer;
        const char* counts;
        int raised;
    } cases[] = {
        {true, false, "3,1,0,0", 4},
        {false, true, "0,0,0,1", 1},
        {true, true, "3,1,0,1", 5},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bbs) + std::to_string(c.mailer));
        // The context is shared by the three cases; without this the flag set by the first would
        // satisfy the check in the others.
        ctx.download_stats_consumed = false;
        auto a = area_with({"A.ZIP", "DUP.ZIP", "DUP.ZIP", "B.ZIP"}, c.bbs, c.mailer);
        EXPECT_EQ(update_counters(*a), c.raised);
        EXPECT_EQ(counts(*a), c.counts);
        EXPECT_TRUE(ctx.download_stats_consumed);
    }
    EXPECT_TRUE(logged("[UPDATE] Updating counter for 'DUP.ZIP'"));
    // The file is read, not changed: every area that counts reads it whole.
    EXPECT_EQ(test::read_bytes(zeb_dir() / "XUPDINFO.ZEB").size(), 8 * 298u);
}

// In the file area pass the file is read by the first area that counts and
// its downloads kept for the others: each area still gets its own in the
// order of the file, and a read error is told to each.
TEST_F(Counters, InThePassTheFileIsReadOnceForAllTheAreas) {
    start();
    stats({{"A.ZIP"}, {"b.zip", 3, 1}, {"B.ZIP"}, {"a.zip"}});
    ctx.keep_downloads = true;
    auto first = area_with({"A.ZIP", "B.ZIP"}, true, true);
    EXPECT_EQ(update_counters(*first), 4);
    // With the file gone, the second area can get its counts only from the downloads kept in the
    // context.
    fs::remove(zeb_dir() / "XUPDINFO.ZEB");
    const size_t before = log_texts().size();
    auto second = area_with({"B.ZIP", "A.ZIP"}, true, false);
    // MAILERDL is off here, so the b.zip record drops out of the four: one B.ZIP and two A.ZIP
    // remain, printed as "1,2" because B.ZIP is listed first.
    EXPECT_EQ(update_counters(*second), 3);
    EXPECT_EQ(counts(*second), "1,2");
    const std::vector<std::string> lines = log_texts();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + std::ptrdiff_t(before), lines.end()),
              (std::vector<std::string>{"[UPDATE] Updating counter for 'A.ZIP'",
                                                     "[UPDATE] Updating counter for 'B.ZIP'",
                                                     "[UPDATE] Updating counter for 'A.ZIP'"}));
    ctx.downloads.reset();
    ctx.keep_downloads = false;
}

TEST_F(Counters, ACounterAtItsLimitStaysAndARemovedEntryLeavesTheCountToTheNext) {
    start();
    stats({{"FULL.ZIP"}, {"GONE.ZIP"}});
    auto a = area_with({"FULL.ZIP", "GONE.ZIP", "GONE.ZIP"}, true, false);
    a->list.head->times_downloaded = 65535;
    a->list.head->next->flags |= file_entry::removed;
    // Both records count as raised: FULL.ZIP although its counter stays at 65535, and GONE.ZIP
    // through its second entry, as the first is removed.
    EXPECT_EQ(update_counters(*a), 2);
    EXPECT_EQ(counts(*a), "65535,0,1");
}

TEST_F(Counters, WithoutTheStatisticsFileNothingIsConsumed) {
    start();
    auto a = area_with({"A.ZIP"}, true, true);
    EXPECT_EQ(update_counters(*a), 0);
    EXPECT_FALSE(ctx.download_stats_consumed);
    EXPECT_TRUE(log_texts().empty());
    // An area without either option does not open it.
    stats({{"A.ZIP"}});
    auto off = area_with({"A.ZIP"}, false, false);
    EXPECT_EQ(update_counters(*off), 0);
    EXPECT_FALSE(ctx.download_stats_consumed);
}

// A cut file counts its whole records only; a flipped byte never reads
// past the record.
TEST_F(Counters, StatisticsCutOrFlippedCountOnlyWholeRecords) {
    start();
    const std::vector<uint8_t> two = transfers({{"A.ZIP"}, {"A.ZIP"}});
    test::for_each_cut(two, [&](const std::vector<uint8_t>& variant) {
        test::write_bytes(zeb_dir() / "XUPDINFO.ZEB", variant);
        auto a = area_with({"A.ZIP"}, true, false);
        // Integer division drops a partial record: 297 bytes give 0, 298 give 1, 595 still 1.
        EXPECT_EQ(update_counters(*a), int(variant.size() / 298));
    });
    test::for_each_flip(two, [&](const std::vector<uint8_t>& variant, size_t) {
        test::write_bytes(zeb_dir() / "XUPDINFO.ZEB", variant);
        auto a = area_with({"A.ZIP"}, true, true);
        // A flip may change a name, kind or source and so lose a count, but two records can never
        // raise more than two. Both options are on so that a record moved to the mailer source
        // still counts.
        EXPECT_LE(update_counters(*a), 2);
    });
}

TEST_F(Counters, TotalsCountFileEntriesOnlyAndTheLastOfTheTopCountWins) {
    start();
    auto a = area_for(1);
    struct file {
        const char* name;
        int32_t size;
        uint16_t downloads;
        int32_t flags;
    } files[] = {
        {"", 0, 0, file_entry::comment_line},
        {"", 0, 0, file_entry::header_line},
        {"A.ZIP", 1000, 7, 0},
        {"B.ZIP", 3000, 9, 0},
        {"GONE.ZIP", 99999, 50, file_entry::removed},
        {"C.ZIP", 5000, 9, 0},
    };
    for (const file& f : files) {
        file_entry* e = append_entry(a->list, entry(f.name));
        e->size = f.size;
        e->times_downloaded = f.downloads;
        e->flags = f.flags;
    }
    area_totals(*a);
    // A, B and C count: 1000 + 3000 + 5000 bytes and 7 + 9 + 9 downloads. GONE.ZIP would otherwise
    // win with its 50, and C.ZIP beats B.ZIP at 9 by coming later.
    EXPECT_EQ(a->totals.files, 3);
    EXPECT_EQ(a->totals.bytes, 9000);
    EXPECT_EQ(a->totals.downloads, 25);
    EXPECT_EQ(a->totals.top_file, "C.ZIP");
    EXPECT_EQ(a->totals.top_downloads, 9);
    EXPECT_EQ(a->totals.top_size, 5000);

    auto never = area_for(1);
    append_entry(never->list, entry("NEW.ZIP"))->size = 1234;
    area_totals(*never);
    EXPECT_EQ(never->totals.top_file, "[None]");
    EXPECT_EQ(never->totals.top_size, 0);
    EXPECT_EQ(never->totals.bytes, 1234);
}

TEST_F(Counters, AreaInfoReadsTheListingOrGivesZerosWithOneLine) {
    // Storage type 7 makes the open of area 2 fail, which is the case checked at the end.
    add_area("Broken", "FILES/B").set(filearea_f::storage_type, zeb::storage_type(7));
    start();
    put("FILES/A/ONE.ZIP", std::string(2048, 'x'), days_ago(1));
    // The line has no size column, so the 2048 bytes come from the file on disk; [04] is the
    // download counter. The second line begins with a space and so never becomes a file of its
    // own.
    test::write_file(drive() / "FILES/A/FILES.BBS", "ONE.ZIP      [04] The one\r\n Comment\r\n");
    area_figures one = area_info(ctx, *log, 1);
    EXPECT_EQ(one.files, 1);
    EXPECT_EQ(one.bytes, 2048);
    EXPECT_EQ(one.downloads, 4);
    area_figures broken = area_info(ctx, *log, 2);
    EXPECT_EQ(broken.files + broken.bytes + broken.downloads, 0);
    EXPECT_TRUE(logged("! [AREA_INFO] Unable to open area #2"));
}

}  // namespace
}  // namespace zeb
