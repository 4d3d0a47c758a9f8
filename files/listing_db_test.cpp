#include "tests/support/listing_fixture.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/dates.h"
#include "platform/dos_path.h"

namespace zeb {
namespace {

// The handles are the table's fields; a name the table does not hold is not
// found (and field_named, given one, does not compile).
static_assert(fdb_header_f::cost.offset == 168 && fdb_header_f::keywords.count == 5);
static_assert(concord_f::uploader_length.offset == 29 && concord_record_size == 30);
static_assert(field_index(listing_layout::fdb_header_fields, "uploadr") == not_found);
static_assert(fdb_deleted == 1 && fdb_locked == 16);

class FileDatabase : public test::listing_test {
protected:
    void SetUp() override {
        listing_test::SetUp();
        area_ref().set("storage_type", 0);
    }
    fs::path hdr(int n = 1) { return drive() / "FDB" / "HDR" / ("FDB" + std::to_string(n) + ".HDR"); }
    fs::path idx(int n = 1) { return drive() / "FDB" / "IDX" / ("FDB" + std::to_string(n) + ".IDX"); }
    fs::path txt(int n = 1) { return drive() / "FDB" / "TXT" / ("FDB" + std::to_string(n) + ".TXT"); }
    void put(const test::fdb_fixture& f, int n = 1) {
        test::write_bytes(hdr(n), f.hdr);
        test::write_bytes(idx(n), f.idx);
        test::write_bytes(txt(n), f.txt);
    }
    void expect_files(const test::fdb_fixture& f, int n = 1) {
        EXPECT_TRUE(test::read_bytes(hdr(n)) == f.hdr) << "HDR";
        EXPECT_TRUE(test::read_bytes(idx(n)) == f.idx) << "IDX";
        EXPECT_TRUE(test::read_bytes(txt(n)) == f.txt) << "TXT";
    }
    static std::vector<test::fdb_fixture_record> sample() {
        test::fdb_fixture_record a;
        a.name = "ALPHA.ZIP";
        a.description = "First line\r\nSecond line\r\n";
        a.uploader = "Joe Caller";
        a.password = "SECRET";
        a.keywords = {"GAMES", "DOS", "", "", "FUN"};
        a.crcs = {0x11111111, 0x22222222, 0, 0, 0x55555555};
        a.size = 123456;
        a.upload_date = uint32_t(pack_date_time(dos_date(1996, 10, 1), dos_time(10, 20, 30)));
        a.file_date = uint32_t(pack_date_time(dos_date(1996, 9, 30), dos_time(1, 2, 4)));
        a.last_download = uint32_t(pack_date_time(dos_date(1996, 10, 20), 0));
        a.times_downloaded = 42;
        a.cost = 7;
        test::fdb_fixture_record comment;
        comment.description = "\b--- New uploads ---";
        test::fdb_fixture_record locked;
        locked.name = "LOCKED.ARJ";
        locked.description = std::string(5000, 'D') + "\r\n";   // beyond any fixed buffer
        locked.attributes = fdb_locked;
        test::fdb_fixture_record deleted;
        deleted.name = "GONE.ZIP";
        deleted.description = "deleted by the BBS\r\n";
        deleted.attributes = fdb_deleted;
        return {a, comment, locked, deleted};
    }
};

TEST_F(FileDatabase, RoundTripByteForByte) {
    start();
    const test::fdb_fixture f = test::make_fdb(sample());
    put(f);
    ASSERT_TRUE(read());
    auto e = entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0]->name, "ALPHA.ZIP");
    EXPECT_EQ(e[0]->uploader, "Joe Caller");
    EXPECT_EQ(e[0]->password, "SECRET");
    EXPECT_EQ(e[0]->keywords[4], "FUN");
    EXPECT_EQ(e[0]->keyword_crcs[1], 0x22222222u);
    EXPECT_EQ(e[0]->size, 123456);
    EXPECT_EQ(e[0]->times_downloaded, 42);
    EXPECT_EQ(e[0]->cost, 7);
    EXPECT_EQ(test::text_of(e[0]->description), "First line\nSecond line\n");
    EXPECT_EQ(uint32_t(e[0]->file_date), sample()[0].file_date);
    EXPECT_TRUE(e[1]->has(file_entry::comment_line));
    EXPECT_TRUE(e[1]->has(file_entry::header_line));
    EXPECT_TRUE(e[2]->has(file_entry::locked));
    EXPECT_EQ(test::text_of(e[2]->description), std::string(5000, 'D') + "\n");
    EXPECT_EQ(e[3]->attributes, fdb_deleted);
    ASSERT_TRUE(rewrite());
    expect_files(f);
}

TEST_F(FileDatabase, DescriptionLineEndsAndRemovedEntries) {
    start();
    auto records = sample();
    records[0].no_description = true;                 // offset -1
    records[1].description = "no line end";           // nameless: stays so
    records[2].description = "no line end either";    // named: gains CR LF
    put(test::make_fdb(records));
    ASSERT_TRUE(read());
    auto e = entries();
    EXPECT_EQ(test::text_of(e[0]->description), "\n");   // one empty line
    EXPECT_EQ(test::text_of(e[1]->description), "no line end");
    e[3]->flags |= file_entry::removed;
    ASSERT_TRUE(rewrite());

    auto expected = records;
    expected[0].no_description = false;
    expected[0].description = "\r\n";
    expected[2].description += "\r\n";
    expected.pop_back();
    expect_files(test::make_fdb(expected));
}

TEST_F(FileDatabase, RemoteAccess250UsesTheDatabaseNumberOfTheRecord) {
    config.ref().set("bbs_type", 3);
    area_ref().set("fdb_number", 12);
    start(2);
    const test::fdb_fixture f = test::make_fdb(sample());
    put(f, 12);
    ASSERT_TRUE(read());
    EXPECT_EQ(entries().size(), 4u);
}

TEST_F(FileDatabase, BackupRestoreAndMissingFiles) {
    start();
    const test::fdb_fixture f = test::make_fdb(sample());
    put(f);
    const host::dos_stamp stamp{dos_date(1996, 2, 3), dos_time(4, 5, 6)};
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\FDB\\TXT\\FDB1.TXT", stamp));
    ASSERT_TRUE(read(true, false));
    EXPECT_EQ(test::read_bytes(drive() / "FDB" / "HDR" / "FDB1.BAK"), f.hdr);
    EXPECT_EQ(test::read_bytes(drive() / "FDB" / "IDX" / "FDB1.BAK"), f.idx);
    EXPECT_EQ(test::read_bytes(drive() / "FDB" / "TXT" / "FDB1.BAK"), f.txt);
    host::dos_stamp copied;
    ASSERT_TRUE(host::get_file_stamp(host, "C:\\FDB\\TXT\\FDB1.BAK", copied));
    EXPECT_EQ(copied, stamp);

    test::write_bytes(hdr(), {});
    ASSERT_TRUE(read(false, true));
    EXPECT_EQ(entries().size(), 4u);
    expect_files(f);

    // A missing index: the open fails and nothing stays open.
    fs::remove(idx());
    EXPECT_FALSE(read());
    EXPECT_TRUE(logged("? Error opening 'C:\\FDB\\IDX\\FDB1.IDX' - (No such file or directory)"));
    EXPECT_TRUE(area->open.files.empty());

    config.ref().set("create_missing_listings", 1);
    start(5);
    fs::create_directories(drive() / "FDB" / "HDR");
    fs::create_directories(drive() / "FDB" / "IDX");
    fs::create_directories(drive() / "FDB" / "TXT");
    host::forget_directory_cache(host);
    EXPECT_TRUE(read());
    EXPECT_TRUE(logged("[OPEN_AREA] Note - Creating 'C:\\FDB\\HDR\\FDB5.HDR' for area #5"));
    EXPECT_TRUE(logged("[OPEN_AREA] Note - Creating 'C:\\FDB\\TXT\\FDB5.TXT' for area #5"));
    EXPECT_TRUE(fs::exists(idx(5)));
}

// A file whose read fails is not taken for a shorter one: the area is not
// read, so it cannot be rewritten without what was not read.
TEST_F(FileDatabase, AFailedReadLeavesTheAreaUnread) {
    const char* const names[] = {"C:\\FDB\\HDR\\FDB1.HDR", "C:\\FDB\\IDX\\FDB1.IDX", "C:\\FDB\\TXT\\FDB1.TXT"};
    for (int nth = 1; nth <= 3; ++nth) {
        start();
        put(test::make_fdb(sample()));
        host::plan_fault(host, nth, host::kind_bit(host::call_kind::read), EIO);
        EXPECT_FALSE(read()) << nth;
        host::clear_faults(host);
        EXPECT_TRUE(logged(std::string("! [READ_AREA] Unable to read '") + names[nth - 1] +
                           "' - (Input/output error), area #1 not changed"))
            << nth;
        EXPECT_TRUE(entries().empty()) << nth;
        EXPECT_TRUE(area->open.files.empty()) << nth;
    }
}

TEST_F(FileDatabase, ChangedTextFileRefusesTheWholeRewrite) {
    start();
    const test::fdb_fixture f = test::make_fdb(sample());
    put(f);
    ASSERT_TRUE(read());
    area->list.head->times_downloaded = 99;
    auto txt_bytes = f.txt;
    txt_bytes.push_back('x');
    test::write_bytes(txt(), txt_bytes);
    EXPECT_FALSE(open_area(*area, area_mode::write));
    EXPECT_TRUE(logged("! [OPEN_AREA] 'C:\\FDB\\TXT\\FDB1.TXT' changed since it was read, changes for area #1 "
                       "not written"));
    EXPECT_EQ(test::read_bytes(hdr()), f.hdr);
    EXPECT_EQ(test::read_bytes(txt()), txt_bytes);
}

// A write error that shows only when the last buffer of the header file
// goes to the disk (a full disk, say) keeps all three old files: none of
// the new ones is put in place before every one of them is on the disk.
TEST_F(FileDatabase, LateWriteErrorKeepsEveryOldFile) {
    start();
    const test::fdb_fixture f = test::make_fdb(sample());
    put(f);
    ASSERT_TRUE(read());
    area->list.head->description = test::lines("Changed text\n");
    area->list.head->times_downloaded = 99;
    ASSERT_TRUE(open_area(*area, area_mode::write));
    ASSERT_TRUE(write_area(*area));
    // The header records are still in the stream's buffer; the descriptor
    // under it now refuses them.
    ASSERT_TRUE(host::fail_writes_for_tests(area->open.files.front().out.out()));
    EXPECT_FALSE(close_area(*area));
    const std::string failed = "! [CLOSE_AREA] Could not write 'C:\\FDB\\HDR\\FDB1.HDR' - (";
    auto lines = log_texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(failed, 0) == 0; }))
        << failed;
    expect_files(f);
    for (const char* dir : {"HDR", "IDX", "TXT"})
        for (const auto& d : fs::directory_iterator(drive() / "FDB" / dir))
            EXPECT_EQ(d.path().filename().string().find(".zebtmp"), std::string::npos) << d.path();
    // Nothing was put in place, so the next rewrite is no change of another
    // program's and goes through.
    EXPECT_TRUE(rewrite());
    ASSERT_TRUE(read());
    EXPECT_EQ(test::text_of(area->list.head->description), "Changed text\n");
    EXPECT_EQ(area->list.head->times_downloaded, 99);
}

// The backup of a listing file that the rewrite replaces is the old file
// itself under the backup's name. One whose listing file stays (the rewrite
// failed, or wrote the same bytes) is a copy: the two names never share a
// file, which a BBS writing its listing in place would write through both.
TEST_F(FileDatabase, ARewritesBackupsAreTheOldFilesAndNeverShareOneWithTheListing) {
    auto identity = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? std::pair<ino_t, nlink_t>(st.st_ino, st.st_nlink)
                                           : std::pair<ino_t, nlink_t>(0, 0);
    };
    struct ending {
        const char* name;
        bool change;
        bool failed_write;
        int failed_rename;   // the nth rename of the close fails
    };
    const ending endings[] = {
        {"replaced", true, false, 0},       {"same bytes", false, false, 0}, {"failed write", true, true, 0},
        {"first rename fails", true, false, 1}, {"second rename fails", true, false, 2},
        {"third rename fails", true, false, 3},
    };
    for (const ending& how : endings) {
        SCOPED_TRACE(how.name);
        start();
        fs::remove_all(drive() / "FDB");
        const test::fdb_fixture f = test::make_fdb(sample());
        put(f);
        const std::array<fs::path, 3> listing = {hdr(), idx(), txt()};
        std::array<ino_t, 3> old{};
        for (size_t i = 0; i < 3; ++i) old[i] = identity(listing[i]).first;

        ASSERT_TRUE(open_area(*area, area_mode::read, true));
        ASSERT_TRUE(read_area(*area));
        close_area(*area);
        if (how.change) area->list.head->times_downloaded = 99;
        ASSERT_TRUE(open_area(*area, area_mode::write));
        ASSERT_TRUE(write_area(*area));
        if (how.failed_write) {
            ASSERT_TRUE(host::fail_writes_for_tests(area->open.files.front().out.out()));
        }
        if (how.failed_rename) host::plan_fault(host, how.failed_rename, host::kind_bit(host::call_kind::rename));
        const bool closed = close_area(*area);
        commit_backups(*area);
        host::clear_faults(host);

        const std::array<std::vector<uint8_t>, 3> bytes = {f.hdr, f.idx, f.txt};
        for (size_t i = 0; i < 3; ++i) {
            fs::path backup = listing[i];
            backup.replace_extension(".BAK");
            const auto [backup_inode, backup_links] = identity(backup);
            const auto [listing_inode, listing_links] = identity(listing[i]);
            // A failed rename of a backup leaves no backup.
            if (backup_inode) {
                EXPECT_TRUE(test::read_bytes(backup) == bytes[i]) << backup;
            }
            EXPECT_NE(backup_inode, listing_inode) << backup;
            EXPECT_LE(backup_links, 1u) << backup;
            EXPECT_EQ(listing_links, 1u) << listing[i];
            // The count of downloads is in the header alone: the index and
            // the text are written as they were and stay.
            const bool replaced = test::read_bytes(listing[i]) != bytes[i];
            EXPECT_TRUE(!replaced || (i == 0 && how.change && !how.failed_write)) << listing[i];
            if (!how.failed_rename) {
                EXPECT_EQ(closed, !how.failed_write);
                EXPECT_EQ(replaced, i == 0 && how.change && !how.failed_write) << listing[i];
                EXPECT_EQ(backup_inode == old[i], replaced) << backup;
            }
        }
        for (const char* dir : {"HDR", "IDX", "TXT"})
            for (const auto& d : fs::directory_iterator(drive() / "FDB" / dir))
                EXPECT_EQ(d.path().filename().string().find(".zebtmp"), std::string::npos) << d.path();
    }
}

TEST_F(FileDatabase, OwnUploaderIsReplacedBySysop) {
    config.ref().set("replace_own_uploader", 1);
    config.ref().set_text("sysop_alias", "The Boss");
    config.ref().set("use_alias", 1);
    start();
    auto records = sample();
    records[0].uploader = "ZEB";
    put(test::make_fdb(records));
    ASSERT_TRUE(read());
    ASSERT_TRUE(rewrite());
    ASSERT_TRUE(read());
    auto e = entries();
    EXPECT_EQ(e[0]->uploader, "The Boss");
    EXPECT_EQ(e[1]->uploader, "The Boss");   // empty
}

TEST_F(FileDatabase, DamagedFilesAreReadAsFarAsTheyGo) {
    start();
    auto records = sample();
    test::fdb_fixture f = test::make_fdb(records);
    // Index one record short, a header length byte far beyond its field, a
    // description offset past the text, and a last description without NUL.
    f.idx.resize(f.idx.size() - fdb_index_size);
    f.hdr[fdb_header_size * 0 + fdb_header_f::uploader.offset] = 200;
    record_ref(fdb_header_schema(), f.hdr.data() + fdb_header_size, fdb_header_size)
        .set(fdb_header_f::description_offset, 1 << 20);
    f.txt.pop_back();
    f.hdr.resize(f.hdr.size() + 50);   // a partial record
    put(f);
    ASSERT_TRUE(read());
    auto e = entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0]->uploader.size(), 35u);
    EXPECT_EQ(test::text_of(e[1]->description), "");
    EXPECT_EQ(test::text_of(e[3]->description), "deleted by the BBS\n");
    EXPECT_EQ(e[3]->keyword_crcs, (std::array<uint32_t, 5>{}));
    EXPECT_TRUE(logged("? [READ_AREA] 'C:\\FDB\\HDR\\FDB1.HDR' ends in a partial record of 50 bytes, not read"));
    EXPECT_TRUE(logged("? [READ_AREA] 'C:\\FDB\\IDX\\FDB1.IDX' holds 3 records for the 4 of "
                       "'C:\\FDB\\HDR\\FDB1.HDR'; keyword checksums missing"));
    EXPECT_TRUE(logged("? [READ_AREA] Description of '' at offset 1048576 lies outside 'C:\\FDB\\TXT\\FDB1.TXT'"));
}

// A database read with damage is rewritten with what could be read, but its
// files as they were are kept first, each under a name of its own that no
// later copy takes; a listing read whole is rewritten without a copy.
TEST_F(FileDatabase, ADamagedListingIsKeptBeforeItIsReplaced) {
    const std::vector<uint8_t> partial(100, 'x');
    for (int round = 0; round < 2; ++round) {
        start();
        test::write_bytes(drive() / "FDB" / "HDR" / "FDB1.HDR", partial);
        test::write_bytes(drive() / "FDB" / "IDX" / "FDB1.IDX", {});
        test::write_bytes(drive() / "FDB" / "TXT" / "FDB1.TXT", {});
        ASSERT_TRUE(read());
        ASSERT_TRUE(rewrite());
        const std::string n = "0" + std::to_string(round);
        EXPECT_EQ(test::read_bytes(drive() / "FDB" / "HDR" / ("FDB1.H" + n)), partial);
        EXPECT_TRUE(logged("? [OPEN_AREA] Area #1 was read with damage; its files as they were are kept as "
                           "'C:\\FDB\\HDR\\FDB1.H" + n + "', 'C:\\FDB\\IDX\\FDB1.I" + n +
                           "', 'C:\\FDB\\TXT\\FDB1.T" + n + "'"));
        EXPECT_TRUE(test::read_bytes(drive() / "FDB" / "HDR" / "FDB1.HDR").empty());
    }
    start();
    ASSERT_TRUE(read());
    ASSERT_TRUE(rewrite());
    EXPECT_FALSE(fs::exists(drive() / "FDB" / "HDR" / "FDB1.H02"));
}

// Each file of a small database cut at every length, and each of its bytes
// flipped: read without a crash or a read past a buffer (the sanitizer build
// sees to that), every whole record read, and the records the damage does
// not reach read as before.
TEST_F(FileDatabase, EveryCutAndEveryFlippedByteReadsCleanly) {
    start();
    auto records = sample();
    records[2].description = "Short\r\n";
    const test::fdb_fixture f = test::make_fdb(records);
    put(f);
    ASSERT_TRUE(read());
    std::vector<std::string> names, texts;
    for (const file_entry* e : entries()) {
        names.push_back(e->name);
        texts.push_back(test::text_of(e->description));
    }
    // Which entries a damaged byte of each file can reach: its own record,
    // or (the text file) any description.
    auto reached = [&](int which, size_t at, size_t i) {
        if (which == 0) return at / fdb_header_size == i;
        if (which == 1) return false;   // keyword checksums only
        return true;
    };
    for (int which = 0; which < 3; ++which) {
        const std::vector<uint8_t>& whole = which == 0 ? f.hdr : which == 1 ? f.idx : f.txt;
        for (size_t at = 0; at <= whole.size(); ++at) {
            for (bool flip : {false, true}) {
                if (flip && at == whole.size()) continue;
                test::fdb_fixture g = f;
                std::vector<uint8_t>& part = which == 0 ? g.hdr : which == 1 ? g.idx : g.txt;
                if (flip) part[at] ^= 0xFF;
                else part.resize(at);
                // New files, not old ones cut to nothing first: the file
                // system would write each truncated one out to the disk.
                for (const fs::path& p : {hdr(), idx(), txt()}) fs::remove(p);
                put(g);
                SCOPED_TRACE(std::to_string(which) + (flip ? " flip " : " cut ") + std::to_string(at));
                ASSERT_TRUE(read());
                auto e = entries();
                ASSERT_EQ(e.size(), which == 0 && !flip ? at / fdb_header_size : records.size());
                for (size_t i = 0; i < e.size(); ++i) {
                    if (flip && reached(which, at, i)) continue;
                    EXPECT_EQ(e[i]->name, names[i]);
                    if (which != 2) {
                        EXPECT_EQ(test::text_of(e[i]->description), texts[i]);
                    }
                }
            }
        }
    }
}

class ConcordBase : public test::listing_test {
protected:
    void SetUp() override {
        listing_test::SetUp();
        area_ref().set("storage_type", 1);
        area_ref().set_text("listing_path", "AREA1");
    }
    fs::path hdr() { return drive() / "FDB" / "AREA1.HDR"; }
    fs::path txt() { return drive() / "FDB" / "AREA1.TXT"; }
    static std::vector<test::concord_fixture_record> sample() {
        test::concord_fixture_record a{"README     ", "Read me first", "Joe Caller", 100,
                                       uint32_t(pack_date_time(dos_date(1996, 5, 4), dos_time(3, 2, 0))),
                                       5, 0x0102, 0xBEEF, 3};
        test::concord_fixture_record b{"ALPHA   ZIP", std::string(3000, 'd'), "", 2000, 0, 0, 0, 0, 0};
        test::concord_fixture_record c{"           ", "\b== header ==", "", 0, 0, 0, 0, 0, 0};
        return {a, b, c};
    }
};

TEST_F(ConcordBase, RoundTripByteForByte) {
    start();
    auto [h, t] = test::make_concord(sample());
    test::write_bytes(hdr(), h);
    test::write_bytes(txt(), t);
    ASSERT_TRUE(read());
    auto e = entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->name, "README.");
    EXPECT_EQ(e[0]->uploader, "Joe Caller");
    EXPECT_EQ(e[0]->upload_date, e[0]->file_date);
    EXPECT_EQ(e[0]->extra_word, 0xBEEF);
    EXPECT_EQ(e[0]->cost, 3);
    EXPECT_EQ(e[0]->attributes, 0x0102);
    EXPECT_EQ(e[1]->name, "ALPHA.ZIP");
    EXPECT_EQ(test::text_of(e[1]->description), std::string(3000, 'd'));
    EXPECT_TRUE(e[2]->has(file_entry::comment_line));
    EXPECT_TRUE(e[2]->has(file_entry::header_line));
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(test::read_bytes(hdr()), h);
    EXPECT_EQ(test::read_bytes(txt()), t);

    // Without its second entry the blocks close up behind the first.
    e[1]->flags |= file_entry::removed;
    ASSERT_TRUE(rewrite());
    auto s = sample();
    s.erase(s.begin() + 1);
    auto [h2, t2] = test::make_concord(s);
    EXPECT_EQ(test::read_bytes(hdr()), h2);
    EXPECT_EQ(test::read_bytes(txt()), t2);
}

TEST_F(ConcordBase, TextBlockCutShortAndBadOffsets) {
    start();
    auto [h, t] = test::make_concord(sample());
    t.resize(20);   // inside the first block's uploader
    record_ref(concord_record_schema(), h.data() + concord_record_size, concord_record_size).set(concord_f::text_offset, -5);
    test::write_bytes(hdr(), h);
    test::write_bytes(txt(), t);
    ASSERT_TRUE(read());
    auto e = entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(test::text_of(e[0]->description), "Read me first");
    EXPECT_EQ(e[0]->uploader, "Joe Ca");
    EXPECT_TRUE(logged("? [READ_AREA] Text of 'README.' in 'C:\\FDB\\AREA1.TXT' is cut short"));
    EXPECT_TRUE(logged("? [READ_AREA] Text of 'ALPHA.ZIP' at offset -5 lies outside 'C:\\FDB\\AREA1.TXT'"));
}

// The same for the Concord base: every cut of each file, every byte
// flipped.
TEST_F(ConcordBase, EveryCutAndEveryFlippedByteReadsCleanly) {
    start();
    auto s = sample();
    s[1].description = "Two\rlines\r";
    const auto [h, t] = test::make_concord(s);
    test::write_bytes(hdr(), h);
    test::write_bytes(txt(), t);
    ASSERT_TRUE(read());
    std::vector<std::string> names;
    for (const file_entry* e : entries()) names.push_back(e->name);
    for (int which = 0; which < 2; ++which) {
        const std::vector<uint8_t>& whole = which == 0 ? h : t;
        for (size_t at = 0; at <= whole.size(); ++at) {
            for (bool flip : {false, true}) {
                if (flip && at == whole.size()) continue;
                std::vector<uint8_t> part = whole;
                if (flip) part[at] ^= 0xFF;
                else part.resize(at);
                fs::remove(hdr());   // new files: see the database's test
                fs::remove(txt());
                test::write_bytes(which == 0 ? hdr() : txt(), part);
                test::write_bytes(which == 0 ? txt() : hdr(), which == 0 ? t : h);
                SCOPED_TRACE(std::to_string(which) + (flip ? " flip " : " cut ") + std::to_string(at));
                ASSERT_TRUE(read());
                auto e = entries();
                ASSERT_EQ(e.size(), which == 0 && !flip ? at / concord_record_size : s.size());
                for (size_t i = 0; i < e.size(); ++i) {
                    if (which == 1 || (flip && at / concord_record_size != i)) {
                        EXPECT_EQ(e[i]->name, names[i]);
                    }
                }
            }
        }
    }
}

TEST_F(ConcordBase, UploaderIsKeptTo35Characters) {
    start();
    auto s = sample();
    s[0].uploader = std::string(35, 'U') + "CUT";
    auto [h, t] = test::make_concord(s);
    test::write_bytes(hdr(), h);
    test::write_bytes(txt(), t);
    ASSERT_TRUE(read());
    EXPECT_EQ(area->list.head->uploader, std::string(35, 'U'));
    ASSERT_TRUE(rewrite());
    s[0].uploader.resize(35);
    auto [h2, t2] = test::make_concord(s);
    EXPECT_EQ(test::read_bytes(hdr()), h2);
    EXPECT_EQ(test::read_bytes(txt()), t2);
}

TEST_F(ConcordBase, BackupNames) {
    start();
    auto [h, t] = test::make_concord(sample());
    test::write_bytes(hdr(), h);
    test::write_bytes(txt(), t);
    ASSERT_TRUE(read(true, false));
    EXPECT_EQ(test::read_bytes(drive() / "FDB" / "AREA1.HBA"), h);
    EXPECT_EQ(test::read_bytes(drive() / "FDB" / "AREA1.TBA"), t);
}

TEST(ConcordNames, FixedFieldAndDottedName) {
    struct row {
        std::string field, name, back;
    };
    const row rows[] = {
        {"README     ", "README.", "README     "},
        {"ALPHA   ZIP", "ALPHA.ZIP", "ALPHA   ZIP"},
        {"ABCDEFGHTXT", "ABCDEFGH.TXT", "ABCDEFGHTXT"},
        {"A       C  ", "A.C  ", "A       C  "},
        {"           ", "", "           "},
        {std::string("\0BCDEFGHIJK", 11), "", "           "},
    };
    for (const row& r : rows) {
        EXPECT_EQ(name_from_fixed(r.field), r.name) << r.field;
        EXPECT_EQ(name_to_fixed(r.name), r.back) << r.name;
    }
    EXPECT_EQ(name_to_fixed("X.Z"), "X         Z");
    EXPECT_EQ(name_to_fixed("LONGNAME12.HTML"), "LONGNAMEHTM");
    EXPECT_EQ(name_to_fixed("NODOT"), "NODOT      ");
}

TEST_F(FileDatabase, UnknownStorageType) {
    area_ref().set("storage_type", 9);
    start(4);
    EXPECT_FALSE(open_area(*area, area_mode::read));
    EXPECT_TRUE(logged("? Unknown storage type for area #4"));
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// A rewrite may normalise a listing once; the next rewrite gives the same
// bytes: names with a dot or an inner blank, descriptions that start with
// a blank or end in odd line ends.
TEST_F(ConcordBase, ASecondRewriteChangesNothing) {
    const std::pair<const char*, const char*> rows[] = {
        {"A B     ZIP", "inner blank"}, {"A.B     ZIP", "dot in the name"}, {"A       B.C", "dot in the extension"},
        {"AB      Z  ", "short extension"}, {"X       ZIP", " starts with a blank"}, {"Y       ZIP", "ends CR CR\r\r"},
        {"Z       ZIP", "  "}, {"ABCDEFGHIJK", "no blank at all"},
    };
    for (const auto& [name, text] : rows) {
        start();
        auto [h, t] = test::make_concord({{name, text, "", 1, 0, 0, 0, 0, 0}});
        test::write_bytes(hdr(), h);
        test::write_bytes(txt(), t);
        ASSERT_TRUE(read());
        ASSERT_TRUE(rewrite());
        const auto once_h = test::read_bytes(hdr()), once_t = test::read_bytes(txt());
        start();
        ASSERT_TRUE(read());
        ASSERT_TRUE(rewrite());
        EXPECT_EQ(test::read_bytes(hdr()), once_h) << name << " / " << text;
        EXPECT_EQ(test::read_bytes(txt()), once_t) << name << " / " << text;
    }
}

}  // namespace
}  // namespace zeb
