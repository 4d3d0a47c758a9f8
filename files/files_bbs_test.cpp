/*
 * Checks how a FILES.BBS listing is read into an area's entry list and written back from it. A
 * typical test puts settings in the config and the area record, calls start() so that they apply,
 * writes a listing to disk, and runs read() and then rewrite(). It compares both ends: the entries
 * in memory and the bytes in the file. The later tests turn to what surrounds the text: change
 * detection, file modes, backups, fallback paths and missing listings. The fixture's area, config
 * and host are shared state, so settings have to be in place before start().
 */
#include "tests/support/listing_fixture.h"

#include "core/dates.h"
#include "platform/dos_path.h"

namespace zeb {
namespace {

class FilesBbs : public test::listing_test {
protected:
    void SetUp() override {
        listing_test::SetUp();
        // Set after the base SetUp and ahead of any start(), so each test in this fixture opens
        // its area with this storage type.
        area_ref().set("storage_type", 2);
    }
    fs::path listing() { return files_dir() / "FILES.BBS"; }
    void write_listing(const std::string& text) { test::write_file(listing(), text); }
    std::string written() { return test::read_file(listing()); }
    // Reads the listing, checks it, and writes it back.
    std::string round_trip(const std::string& text) {
        // EXPECT is used here because GoogleTest's ASSERT macros can only leave a void function.
        // After a failed read the helper therefore still goes on and returns whatever the file
        // holds.
        write_listing(text);
        EXPECT_TRUE(read());
        EXPECT_TRUE(rewrite());
        return written();
    }
    void put_file(const std::string& name, size_t size, uint16_t date) {
        test::write_file(files_dir() / name, std::string(size, 'x'));
        // The file was written directly to disk, past the host layer, so its cached directory is
        // dropped before the DOS path is looked up for the stamp.
        host::forget_directory_cache(host);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(host::set_file_stamp(host, "C:\\FILES\\" + name, {date, dos_time(12, 30, 0)}));
    }
};

TEST_F(FilesBbs, CanonicalListingRoundTripsByteForByte) {
    start();
    const std::string long_text(3000, 'L');   // longer than any line buffer
    // The NUL in the last line is added as a one-byte std::string, since a plain literal would end
    // the text there. The 3000 character line and the bytes 0x01 and 0xFF must survive unchanged
    // as well.
    const std::string text =
        " Files of the test area\r\n"
        "\r\n"
        "\b*** generated header ***\r\n"
        "ALPHA.ZIP    [05] First line\r\n"
        " +second line\r\n"
        " +third line\r\n"
        "BETA.ARJ     [123] Only line\r\n"
        " ======== Section two ========\r\n"
        "GAMMA.TXT    [00] " + long_text + "\r\n"
        "DELTA.EXE    [00] junk \x01\xff and a NUL " + std::string(1, '\0') + " byte\r\n";
    // Of the four files listed, only this one exists on disk, so it alone can have a size and a
    // date filled in.
    put_file("ALPHA.ZIP", 1234, dos_date(1996, 10, 1));
    EXPECT_EQ(round_trip(text), text);

    auto e = entries();
    // Ten lines make eight entries: the two lines that start with " +" join the description of
    // ALPHA.ZIP.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_TRUE(e[0]->has(file_entry::comment_line));
    EXPECT_EQ(test::text_of(e[0]->description), " Files of the test area\n");
    EXPECT_TRUE(e[1]->has(file_entry::comment_line));
    EXPECT_TRUE(e[2]->has(file_entry::header_line));
    EXPECT_EQ(e[3]->name, "ALPHA.ZIP");
    // The blank and the marker are gone from the stored text. The rewrite puts them back, which is
    // why the bytes still match.
    EXPECT_EQ(test::text_of(e[3]->description), "First line\nsecond line\nthird line\n");
    EXPECT_EQ(e[3]->times_downloaded, 5);
    EXPECT_EQ(e[3]->size, 1234);
    // put_file stamped the file 12:30, but the entry keeps the date alone and its time half is
    // zero.
    EXPECT_EQ(e[3]->file_date, pack_date_time(dos_date(1996, 10, 1), 0));
    // Three digits are read in full, although the counter is normally written with two.
    EXPECT_EQ(e[4]->times_downloaded, 123);
    EXPECT_EQ(e[4]->size, 0);   // no such file
    EXPECT_TRUE(e[5]->has(file_entry::comment_line));
    EXPECT_EQ(test::text_of(e[6]->description), long_text + "\n");
    EXPECT_EQ(e[7]->name, "DELTA.EXE");
}

TEST_F(FilesBbs, WorkedExamplesOfTheGrammar) {
    struct example {
        const char* what;
        // Any character of the set can mark a continuation when read, but the first one is
        // written. With "+-!|" a line read with "|" comes back with "+".
        std::string chars;
        // Counted from one: column 2 means one blank and then the marker, column 32 means 31
        // blanks.
        int column;
        std::string in;
        std::vector<std::string> descriptions;   // of the entries, in order
        std::string out;
    };
    // Two cases lose characters on purpose. In "[ANSI] art" the counter parse takes "[AN", leaving
    // "SI] art" with a count of 0. In " ---Title" the first dash is the marker, so "--Title" is
    // stored and " +--Title" is written.
    const example examples[] = {
        {"a blank and a character outside the set is a comment", "|", 2,
         "A.ZIP        [00] text\r\n -dash\r\n",
         {"text\n", " -dash\n"},
         "A.ZIP        [00] text\r\n -dash\r\n"},
        {"a marker far in is taken and written in the column with the first character", "+-!|", 32,
         "A.ZIP        [00] text\r\n" + std::string(31, ' ') + "| more\r\n",
         {"text\n more\n"},
         "A.ZIP        [00] text\r\n" + std::string(31, ' ') + "+ more\r\n"},
        {"the counter parse eats the start of [ANSI]", "+-!|", 2,
         "A.ZIP [ANSI] art\r\n",
         {"SI] art\n"},
         "A.ZIP        [00] SI] art\r\n"},
        {"a comment that does not qualify stays between its entries", "+-!|", 2,
         "A.ZIP        [00] a\r\n *** not a continuation\r\nB.ZIP        [00] b\r\n",
         {"a\n", " *** not a continuation\n", "b\n"},
         "A.ZIP        [00] a\r\n *** not a continuation\r\nB.ZIP        [00] b\r\n"},
        {"three dashes after a blank continue the entry", "+-!|", 2,
         "A.ZIP        [00] a\r\n ---Title\r\n",
         {"a\n--Title\n"},
         "A.ZIP        [00] a\r\n +--Title\r\n"},
        {"size and date after the name are description on a plain area", "+-!|", 2,
         "A.ZIP 1234 01-02-96 text\r\n",
         {"1234 01-02-96 text\n"},
         "A.ZIP        [00] 1234 01-02-96 text\r\n"},
        {"a last line without a line end is kept", "+-!|", 2,
         "A.ZIP        [00] a\r\nB.ZIP        [00] last",
         {"a\n", "last\n"},
         "A.ZIP        [00] a\r\nB.ZIP        [00] last\r\n"},
        {"an empty line ends an entry and stays", "+-!|", 2,
         "A.ZIP        [00] a\r\n\r\n +orphan marker\r\n",
         {"a\n", "\n", " +orphan marker\n"},
         "A.ZIP        [00] a\r\n\r\n +orphan marker\r\n"},
        {"a marker line with a word is taken when no file has that name", "+-!|", 2,
         "A.ZIP        [00] a\r\n|more text\r\n",
         {"a\nmore text\n"},
         "A.ZIP        [00] a\r\n +more text\r\n"},
    };
    for (const example& x : examples) {
        SCOPED_TRACE(x.what);
        // Both settings are set for each example before start(), so none depends on what the one
        // before it left behind.
        config.ref().set_text("continuation_chars", x.chars);
        config.ref().set("description_column", x.column);
        start();
        std::string out = round_trip(x.in);
        std::vector<std::string> got;
        // The rewrite leaves the list in place, so the entries can still be inspected after the
        // round trip.
        for (file_entry* e : entries()) got.push_back(test::text_of(e->description));
        EXPECT_EQ(got, x.descriptions);
        EXPECT_EQ(out, x.out);
    }
}

TEST_F(FilesBbs, RemovedEntriesAreNotWritten) {
    start();
    write_listing(" comment\r\nA.ZIP        [00] a\r\n +more\r\nB.ZIP        [00] b\r\n");
    ASSERT_TRUE(read());
    // Removal is only a flag: the entry stays in the list and the writer passes over it. For A.ZIP
    // that drops the continuation line too, which would otherwise end up under another entry.
    entries()[0]->flags |= file_entry::removed;
    entries()[1]->flags |= file_entry::removed;
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(written(), "B.ZIP        [00] b\r\n");
}

TEST_F(FilesBbs, MarkerLineNamingAFileOfTheAreaIsANewEntry) {
    start();
    // The file has to exist before the read, because its presence decides the case. "!" is also a
    // continuation marker, and a match on disk makes the line an entry of its own.
    put_file("!README.TXT", 10, dos_date(1996, 1, 2));
    round_trip("A.ZIP        [00] a\r\n!README.TXT  [02] b\r\n!other words\r\n");
    auto e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(test::text_of(e[0]->description), "a\n");
    EXPECT_EQ(e[1]->name, "!README.TXT");
    EXPECT_EQ(e[1]->size, 10);
    // "!other words" matches no file, so it continues the entry just above it, which is now
    // !README.TXT and not A.ZIP.
    EXPECT_EQ(test::text_of(e[1]->description), "b\nother words\n");
}

TEST_F(FilesBbs, CounterTextFollowsTheDigitsSetting) {
    struct row {
        int digits;
        uint16_t count;
        std::string line;
    };
    // The setting is a minimum width: with 2 digits, 5 becomes 05 but 123 stays whole, and with 4
    // digits 7 becomes 0007. Zero digits leave out the brackets as well as the number.
    const row rows[] = {{2, 5, "A.ZIP        [05] d\r\n"},
                        {2, 123, "A.ZIP        [123] d\r\n"},
                        {4, 7, "A.ZIP        [0007] d\r\n"},
                        {0, 9, "A.ZIP        d\r\n"}};
    for (const row& r : rows) {
        config.ref().set("dl_counter_digits", r.digits);
        start();
        write_listing("A.ZIP d\r\n");
        ASSERT_TRUE(read());
        // The input line has no counter, so the count is put into the entry by hand and the output
        // shows the formatting alone.
        area->list.head->times_downloaded = r.count;
        ASSERT_TRUE(rewrite());
        EXPECT_EQ(written(), r.line) << r.digits;
    }
    // Other brackets; the counter is read whatever the digits setting says.
    config.ref().set("dl_counter_digits", 2);
    config.ref().set("dl_counter_open", '<');
    config.ref().set("dl_counter_close", '>');
    start();
    // The new brackets apply in both directions: <42> is parsed as a count of 42 and written with
    // the same pair.
    EXPECT_EQ(round_trip("A.ZIP <42> d\r\n"), "A.ZIP        <42> d\r\n");
    EXPECT_EQ(area->list.head->times_downloaded, 42);
}

TEST_F(FilesBbs, CdromColumnsInEveryOrder) {
    struct row {
        // As the rows show, 0 gives size then date, 3 date then size, 1 size alone, 4 date alone,
        // and 7 neither.
        int columns;
        std::string in;
        int32_t size;
        uint16_t date;
        std::string description;
        std::string out;
    };
    const uint16_t d96 = dos_date(1996, 1, 2), d26 = dos_date(2026, 3, 4), disk = dos_date(1995, 5, 6);
    const std::string head = "CD.ZIP       ";   // "%-12s "
    // With both columns present, the line's own values win: "1,234,567" loses its commas and is
    // written right-aligned in ten places. With one column, the value on the line is taken off the
    // text but the disk supplies the entry, so 999999 becomes 77. With 7, the date is simply part
    // of the description.
    const row rows[] = {
        {0, "CD.ZIP  1,234,567 01-02-96 [03] text\r\n", 1234567, d96, "text\n",
         head + "   1234567 01-02-96 [03] text\r\n"},
        {3, "CD.ZIP 03-04-26    42 text\r\n", 42, d26, "text\n", head + "03-04-26         42 [00] text\r\n"},
        {1, "CD.ZIP 999999 text\r\n", 77, disk, "text\n", head + "        77 [00] text\r\n"},
        {4, "CD.ZIP 01-02-96 text\r\n", 77, disk, "text\n", head + "05-06-95 [00] text\r\n"},
        {7, "CD.ZIP 01-02-96 text\r\n", 77, disk, "01-02-96 text\n", head + "[00] 01-02-96 text\r\n"},
    };
    // Size and date differ from those in the rows, so each result shows whether it came from the
    // line or from the disk.
    put_file("CD.ZIP", 77, disk);
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        area_ref().set("area_flags", 1);
        area_ref().set("listing_columns", r.columns);
        start();
        EXPECT_EQ(round_trip(r.in), r.out);
        ASSERT_EQ(entries().size(), 1u);
        EXPECT_EQ(area->list.head->size, r.size);
        EXPECT_EQ(date_half(area->list.head->file_date), r.date);
        EXPECT_EQ(time_half(area->list.head->file_date), 0);
        EXPECT_EQ(test::text_of(area->list.head->description), r.description);
    }
}

TEST_F(FilesBbs, YearsFrom2000ReadBackAsWritten) {
    area_ref().set("area_flags", 1);
    area_ref().set("listing_columns", 0);
    start();
    // The dates lie on both sides of the turn of the two-digit year: 80 to 99 belong to the 1900s,
    // 00 to 79 to the 2000s. DOS dates begin in 1980, so 79 can only mean 2079.
    write_listing("A.ZIP 1 01-01-80 a\r\nB.ZIP 1 12-31-99 b\r\nC.ZIP 1 06-15-00 c\r\nD.ZIP 1 02-03-79 d\r\n");
    ASSERT_TRUE(read());
    std::vector<int> years;
    for (file_entry* e : entries()) years.push_back(dos_date_year(date_half(e->file_date)));
    EXPECT_EQ(years, (std::vector<int>{1980, 1999, 2000, 2079}));
    // Written with the year as 26, which has to come back as 2026 and not 1926.
    area->list.head->file_date = pack_date_time(dos_date(2026, 12, 20), 0);
    ASSERT_TRUE(rewrite());
    ASSERT_TRUE(read());
    EXPECT_EQ(date_half(area->list.head->file_date), dos_date(2026, 12, 20));
}

TEST_F(FilesBbs, ColumnRuleKeepsLinesWhole) {
    config.ref().set_text("continuation_chars", " |");
    // The indented line of A.ZIP has fourteen blanks and goes by the column rule; the line under
    // B.ZIP, with two blanks before its marker, goes by the marker rule.
    config.ref().set("description_column", 14);
    start();
    const std::string text =
        "A.ZIP        [00] first\r\n"
        "              indented second\r\n"
        "|marker after a column line\r\n"
        "B.ZIP        [00] b\r\n"
        "  |marker line\r\n";
    // The set begins with a space: text taken by the column rule is written
    // unchanged, a line taken by the marker rule gets its marker back in the
    // column.
    const std::string out =
        "A.ZIP        [00] first\r\n"
        "              indented second\r\n"
        "|marker after a column line\r\n"
        "B.ZIP        [00] b\r\n"
        "             |marker line\r\n";
    EXPECT_EQ(round_trip(text), out);
    auto e = entries();
    ASSERT_EQ(e.size(), 2u);
    // Once a column line has been taken, the "|" line after it is kept whole too, marker included.
    EXPECT_EQ(test::text_of(e[0]->description), "first\n              indented second\n|marker after a column line\n");
    // This line lost its two blanks and its marker when read, and is written with thirteen blanks
    // so that "|" stands in column 14.
    EXPECT_EQ(test::text_of(e[1]->description), "b\nmarker line\n");
    // The written form must be stable: reading it again and writing it changes nothing more.
    EXPECT_EQ(round_trip(out), out);
}

// With a space first in the set, the lines that the marker rule took lost
// their marker when read; written without it they would come back as file
// entries of their own.
TEST_F(FilesBbs, MarkerLinesKeepTheirMarkerWhenTheSetBeginsWithASpace) {
    // The space cannot serve as a visible marker, so the next character of the set, "|", is the
    // one written.
    config.ref().set_text("continuation_chars", " |+");
    config.ref().set("description_column", 2);
    start();
    const std::string text =
        "A.ZIP        [00] a\r\n"
        " |more\r\n"
        "+and more\r\n"
        "  kept whole\r\n"
        " |whole too, after a column line\r\n"
        "B.ZIP        [00] b\r\n";
    // "+and more" comes back as " |and more", with the written marker in column 2. The last two
    // lines of A.ZIP are unchanged, as they were stored whole.
    const std::string out =
        "A.ZIP        [00] a\r\n"
        " |more\r\n"
        " |and more\r\n"
        "  kept whole\r\n"
        " |whole too, after a column line\r\n"
        "B.ZIP        [00] b\r\n";
    EXPECT_EQ(round_trip(text), out);
    auto e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(test::text_of(e[0]->description), "a\nmore\nand more\n  kept whole\n |whole too, after a column line\n");
    // The two are "more" and "and more", which stand before the first column line. This is how the
    // writer can tell them from the lines that still carry their own blanks or marker.
    EXPECT_EQ(e[0]->description.bare_lines, 2u);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(round_trip(out), out);
        // The count is checked as well as the bytes: a line that had lost its marker would show up
        // here as an additional entry.
        ASSERT_EQ(entries().size(), 2u);
    }
    // An entry that was not read from the listing follows the setting alone.
    file_entry* made = append_entry(area->list, new_entry());
    made->name = "NEW.ZIP";
    // Nothing marks these lines as bare, so the second is written as it stands, its two blanks
    // serving as the indent.
    made->description = test::lines("new\n  second line\n");
    // Database lines are bare, each behind the marker, and a line feed
    // inside one of them starts a line of its own.
    file_entry* db = append_entry(area->list, new_entry());
    db->name = "DB.ZIP";
    db->description = description_text::split("first\r\nsecond\nthird\r\n", "\r\n");
    // Marks the description as made of bare lines throughout, so both "second" and "third" get a
    // marker, unlike the second line of NEW.ZIP.
    db->description.bare_lines = description_text::all_bare;
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(written(), out + "NEW.ZIP      [00] new\r\n  second line\r\n" +
                             "DB.ZIP       [00] first\r\n |second\r\n |third\r\n");
}

TEST_F(FilesBbs, NamesThatAreNotPlainFileNamesStayCommentLines) {
    start();
    // The first words hold path separators, a drive colon, only dots, or nothing before a tab.
    // None may become a name that is later joined to the area path.
    const std::string text =
        "..\\..\\ETC\\PASSWD secret\r\n"
        "C:AUTOEXEC.BAT [00] x\r\n"
        "SUB/FILE.ZIP desc\r\n"
        "|continued text\r\n"      // would continue it: kept too, not a file
        " +indented\r\n"
        ".. up\r\n"
        "\tTAB.ZIP tab first\r\n"
        "OK.ZIP       [00] fine\r\n";
    EXPECT_EQ(round_trip(text), text);
    auto e = entries();
    ASSERT_EQ(e.size(), 8u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(e[i]->has(file_entry::comment_line)) << i;
        EXPECT_TRUE(e[i]->name.empty()) << i;
    }
    // The line above is no file entry, so there is nothing to continue, and the marker stays in
    // the text.
    EXPECT_EQ(test::text_of(e[3]->description), "|continued text\n");
    EXPECT_EQ(e[7]->name, "OK.ZIP");
}

TEST_F(FilesBbs, LowerCaseNamesTabsAndLongNames) {
    start();
    // A tab ends the name just as a blank does, and names are stored in upper case.
    round_trip("readme.txt\tTabbed description\r\nVERYLONGNAME1234.ZIP long\r\n");
    auto e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]->name, "README.TXT");
    EXPECT_EQ(test::text_of(e[0]->description), "Tabbed description\n");
    // Names are cut at twelve characters, the length of an 8.3 name with its dot, so the extension
    // is lost here.
    EXPECT_EQ(e[1]->name, "VERYLONGNAME");
}

TEST_F(FilesBbs, EmptyListingAndBinaryJunk) {
    start();
    EXPECT_EQ(round_trip(""), "");
    EXPECT_EQ(area->list.head, nullptr);

    std::string junk;
    // 37 is odd, so the sequence runs through all 256 byte values before repeating, 16 times in
    // 4096 bytes. Line ends, NULs, blanks and markers therefore all occur.
    for (int i = 0; i < 4096; ++i) junk += char((i * 37 + 11) & 0xFF);
    write_listing(junk);
    ASSERT_TRUE(read());
    ASSERT_TRUE(rewrite());
    // One pass brings it into the written form; from then on it stays.
    const std::string first = written();
    // Without this check, a writer that dropped everything would pass the comparison below.
    EXPECT_FALSE(first.empty());
    ASSERT_TRUE(read());
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(written(), first);
}

TEST_F(FilesBbs, RewriteOfAListingChangedSinceReadingIsRefused) {
    start();
    write_listing("A.ZIP        [00] a\r\n");
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\FILES\\FILES.BBS", {dos_date(1996, 10, 1), dos_time(10, 0, 0)}));
    ASSERT_TRUE(read());
    // The BBS adds an upload meanwhile.
    write_listing("A.ZIP        [00] a\r\nNEW.ZIP      [00] uploaded\r\n");
    // The same stamp as before, so only the size can give the change away.
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\FILES\\FILES.BBS", {dos_date(1996, 10, 1), dos_time(10, 0, 0)}));
    // open_area is called directly, because the refusal has to come on opening, before anything is
    // written over the upload.
    EXPECT_FALSE(open_area(*area, area_mode::write));
    EXPECT_TRUE(logged("! [OPEN_AREA] 'C:\\FILES\\FILES.BBS' changed since it was read, changes for area #1 "
                       "not written"));
    EXPECT_EQ(written(), "A.ZIP        [00] a\r\nNEW.ZIP      [00] uploaded\r\n");

    // Same size, other time stamp.
    ASSERT_TRUE(read());
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\FILES\\FILES.BBS", {dos_date(1996, 10, 2), dos_time(10, 0, 0)}));
    EXPECT_FALSE(open_area(*area, area_mode::write));

    // Unchanged: written, and a second rewrite in the same run is no change.
    ASSERT_TRUE(read());
    EXPECT_TRUE(rewrite());
    EXPECT_TRUE(rewrite());
}

TEST_F(FilesBbs, CommentLinesKeepALoneCarriageReturn) {
    start();
    const std::string text =
        " comment\rwith a CR\r\n"
        "\bheader\rline\r\n"
        "A.ZIP        [00] a\r\n";
    EXPECT_EQ(round_trip(text), text);
    // Lines end at a line feed, so a carriage return elsewhere is ordinary text.
    EXPECT_EQ(test::text_of(entries()[0]->description), " comment\rwith a CR\n");
    // Only the first line of a comment is written.
    file_entry* db = append_entry(area->list, new_entry());
    db->description = test::lines(" from a database\nsecond\n");
    db->flags = file_entry::comment_line;
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(written(), text + " from a database\r\n");
}

TEST_F(FilesBbs, AFirstWordWithControlCharactersNamesNoFile) {
    start();
    // A doubled line end leaves a line of one CR: it stays a line of the
    // listing, not an entry named by the CR.
    const std::string text = "A.ZIP        [00] a\r\n\r\r\nB.ZIP        [00] b\r\n";
    std::string back = round_trip(text);
    // An entry named by the CR would be padded to twelve places and followed by a blank and a
    // counter, which is the pattern searched for.
    EXPECT_EQ(back.find("\r            ["), std::string::npos) << back;
    int files = 0;
    for (const file_entry* e : entries()) files += e->is_file();
    EXPECT_EQ(files, 2);
}

// The listing is found again however area_path is spelt: file_directory
// upper-cases area_path while the listing is read, and the rewrite names
// the same file in other letters.
TEST_F(FilesBbs, ChangeCheckHoldsForAreaPathsInAnyCase) {
    for (const char* path : {"C:\\files\\", "c:\\Files\\"}) {
        SCOPED_TRACE(path);
        area_ref().set_text("area_path", path);
        start();
        write_listing("A.ZIP        [00] a\r\n");
        ASSERT_TRUE(host::set_file_stamp(host, "C:\\FILES\\FILES.BBS", {dos_date(1996, 10, 1), dos_time(10, 0, 0)}));
        ASSERT_TRUE(read());
        // Confirms that the read has changed the spelling, so the check that follows really
        // compares paths in different letters.
        EXPECT_EQ(area->record().text("area_path"), "C:\\FILES\\");
        write_listing("A.ZIP        [00] a\r\nNEW.ZIP      [00] uploaded\r\n");
        EXPECT_FALSE(open_area(*area, area_mode::write));
        EXPECT_TRUE(logged("! [OPEN_AREA] 'C:\\FILES\\FILES.BBS' changed since it was read, changes for area #1 "
                           "not written"));
        EXPECT_EQ(written(), "A.ZIP        [00] a\r\nNEW.ZIP      [00] uploaded\r\n");
        // Unchanged since the reading: written, and the rewrite is this
        // run's own change.
        ASSERT_TRUE(read());
        EXPECT_TRUE(rewrite());
        EXPECT_TRUE(rewrite());
    }
}

TEST_F(FilesBbs, ReadOnlyListingIsReadButNotRewritten) {
    area_ref().set_text("listing_path", "C:\\FILES\\FILES.BBS");
    start();
    write_listing("A.ZIP a\r\n");
    ASSERT_TRUE(host::set_read_only(host, "C:\\FILES\\FILES.BBS", true));
    ASSERT_TRUE(read());
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_FALSE(open_area(*area, area_mode::write));
    EXPECT_EQ(written(), "A.ZIP a\r\n");
    // A read-only listing is refused without a log line, unlike one that has changed since it was
    // read.
    EXPECT_TRUE(log_texts().empty());
}

TEST_F(FilesBbs, RewriteKeepsTheModeAndLeavesNoTemporaryFile) {
    start();
    write_listing("A.ZIP a\r\n");
    // A mode that a newly created file would seldom have, so a rewrite that replaced the file
    // without copying its mode would show.
    fs::permissions(listing(), fs::perms(0640));
    ASSERT_TRUE(read());
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(fs::status(listing()).permissions() & fs::perms::all, fs::perms(0640));
    std::vector<std::string> names;
    for (const auto& d : fs::directory_iterator(files_dir())) names.push_back(d.path().filename().string());
    // Directory order is unspecified, but with a single name expected no sorting is needed.
    EXPECT_EQ(names, std::vector<std::string>{"FILES.BBS"});
}

TEST_F(FilesBbs, ListingPathAndItsBackupAndRestore) {
    area_ref().set_text("listing_path", "C:\\LISTS\\AREA1.BBS");
    start(7);
    test::write_file(drive() / "LISTS" / "AREA1.BBS", "A.ZIP a\r\n");
    // The seconds are even because DOS times count in steps of two; an odd value could not come
    // back equal.
    const host::dos_stamp stamp{dos_date(1995, 3, 4), dos_time(5, 6, 8)};
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\LISTS\\AREA1.BBS", stamp));
    // The first argument asks for a backup of the listing, the second for a restore from it.
    ASSERT_TRUE(read(true, false));
    // The backup lies beside the listing, not in the area directory, and has the area number as
    // its extension.
    EXPECT_EQ(test::read_file(drive() / "LISTS" / "FILESBAK.7"), "A.ZIP a\r\n");
    host::dos_stamp copied;
    ASSERT_TRUE(host::get_file_stamp(host, "C:\\LISTS\\FILESBAK.7", copied));
    EXPECT_EQ(copied, stamp);

    test::write_file(drive() / "LISTS" / "AREA1.BBS", "BROKEN\r\n");
    // The restore comes before the parsing: the entry read is A.ZIP, not BROKEN, and the listing
    // on disk is repaired too.
    ASSERT_TRUE(read(false, true));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(area->list.head->name, "A.ZIP");
    EXPECT_EQ(test::read_file(drive() / "LISTS" / "AREA1.BBS"), "A.ZIP a\r\n");
}

TEST_F(FilesBbs, FallbackToFilesBbsOfTheAreaWithFilesBak) {
    area_ref().set_text("listing_path", "C:\\LISTS\\MISSING.BBS");
    start();
    write_listing("A.ZIP a\r\n");
    // The configured listing does not exist, so the FILES.BBS in the area directory is read
    // instead, and the backup follows the file actually used, under the name FILES.BAK.
    ASSERT_TRUE(read(true, false));
    EXPECT_EQ(test::read_file(files_dir() / "FILES.BAK"), "A.ZIP a\r\n");
    EXPECT_FALSE(fs::exists(drive() / "LISTS" / "FILESBAK.1"));
}

TEST_F(FilesBbs, MissingListing) {
    start(3);
    // Without the setting to create listings, a missing one fails the read, and the log gives the
    // system's reason.
    EXPECT_FALSE(read());
    EXPECT_TRUE(logged("? Error opening 'C:\\FILES\\FILES.BBS' - (No such file or directory)"));

    config.ref().set("create_missing_listings", 1);
    area_ref().set_text("listing_path", "C:\\FILES\\AREA3.BBS");
    start(3);
    EXPECT_TRUE(read());
    EXPECT_TRUE(logged("[OPEN_AREA] Note - creating 'C:\\FILES\\AREA3.BBS' for area #3"));
    EXPECT_TRUE(fs::exists(files_dir() / "AREA3.BBS"));

    // RemoteAccess 1.11 keeps its listings in the area directories.
    config.ref().set("bbs_type", 4);
    area_ref().set_text("listing_path", "C:\\FILES\\AREA4.BBS");
    start(4);
    EXPECT_TRUE(read());
    // The configured AREA4.BBS is passed over for this type, and FILES.BBS is created in the area
    // directory.
    EXPECT_TRUE(logged("[OPEN_AREA] Note - creating 'C:\\FILES\\FILES.BBS' for area #4"));
    EXPECT_TRUE(fs::exists(listing()));
}

TEST_F(FilesBbs, MultipleDirectoryAreaFindsSizesInEveryDirectory) {
    fs::create_directories(drive() / "CD1");
    fs::create_directories(drive() / "CD2");
    test::write_file(drive() / "CD2" / "TWO.ZIP", "12345");
    // One directory is given without a trailing backslash and one with it; both forms have to
    // work.
    test::write_file(drive() / "ZEB" / "FA_1.CTL", "C:\\CD1\r\nC:\\CD2\\\r\n");
    // The area path names a control file here, whose lines are the directories to search.
    area_ref().set_text("area_path", "C:\\ZEB\\FA_1.CTL");
    area_ref().set_text("listing_path", "C:\\ZEB\\AREA1.BBS");
    start();
    test::write_file(drive() / "ZEB" / "AREA1.BBS", "TWO.ZIP two\r\nNONE.ZIP none\r\n");
    ASSERT_TRUE(read());
    auto e = entries();
    ASSERT_EQ(e.size(), 2u);
    // TWO.ZIP exists only in the second directory, so its five bytes show that the search goes on
    // past the first. A file found nowhere keeps size 0.
    EXPECT_EQ(e[0]->size, 5);
    EXPECT_EQ(e[1]->size, 0);
}

}  // namespace
}  // namespace zeb
