/*
 * Checks the macro expansion, the replacing of the generated header block and the conversion of
 * older header lines. The fixture sets up one area and the sysop's name; a test then writes any
 * templates it needs, calls start() and fills an area's list or totals by hand. Expansion is
 * compared as plain strings, the header block by list order, entry text, the log or the bytes of
 * the listing on disk.
 */
#include "files/headers.h"

#include "files/sort_pack.h"
#include "tests/support/area_pass_fixture.h"

namespace zeb {
namespace {

class Headers : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        config.ref().set_text(config_f::sysop_name, "Sam Sysop");
        add_area("Texts", "FILES/T");
    }
    // Area 1 with the totals of the worked example.
    std::unique_ptr<file_area> example() {
        auto a = area_for(1);
        a->totals.files = 1234;
        // Not a multiple of 1024: 5000000 / 1024 is 4882.8, and the expected 4,882 shows that the
        // K macros cut off and do not round.
        a->totals.bytes = 5000000;
        a->totals.downloads = 56;
        a->totals.top_file = "TOP.ZIP";
        a->totals.top_downloads = 1500;
        a->totals.top_size = 2048000;
        return a;
    }
};

TEST_F(Headers, MacrosExpandByTheFirstNameTheirWordHolds) {
    start();
    // The TOTAL macros read these totals from the run context, not the area's own, so the values
    // differ from those of example(); 3145728 bytes give exactly 3,072 K.
    ctx.list_totals = {12, 3 * 1024 * 1024, 7};
    auto a = example();
    // Fill characters widen the field by their count: AREANAME with nine bars is 17 wide, so
    // "Texts" gets six blanks on each side, plus the one that stands for each "@".
    struct macro_case {
        const char* line;
        const char* expanded;
    } cases[] = {
        {"Files: @FILES@ Bytes: @BYTESK@k", "Files: 1,234 Bytes: 4,882k"},
        // 23 characters of word: the name in 23, a blank on each side.
        {"[@AREANAME<<<<<<<<<<<<<<<@]", "[ Texts                   ]"},
        {"@AREANAME>>>>>>>>>>>>>>>@|", " ..................Texts |"},
        {"@AREANAME|||||||||@", "       Texts       "},
        {"@TOPFILE@ @TOPDLS@ times, @TOPSIZEK@k of @TOPSIZE@", "TOP.ZIP 1,500 times, 2,000k of 2,048,000"},
        {"@TOTALFILES @TOTALBYTESK @TOTALBYTES @TOTALDLS", "12 3,072 3,145,728 7"},
        {"@DLS@ downloads in #@AREANUM@", "56 downloads in #1"},
        {"@NOSUCH@ stays, @ alone too, @@", "@NOSUCH@ stays, @ alone too, @@"},
        // A word runs to the next "@" or blank: the comma after @TIME is
        // part of it.
        {"by @sysop on @DATE at @TIME, @DAYNAME @DAYNUM @MONTHNAME (@MONTHNUM@) @YEAR",
         "by Sam Sysop on 10-26-96 at 14:05 Saturday 26 October (10) 1996"},
        {"@PRODUCT_ID", "ZEB 3.01"},
    };
    for (const macro_case& c : cases) {
        SCOPED_TRACE(c.line);
        // A right-aligned value that is too long loses characters at its front, so the end of the
        // name has to survive.
        std::string line = c.line;
        // The right-aligned case's area name is longer than its field.
        if (line.rfind("@AREANAME>", 0) == 0) a->record().set_text(filearea_f::area_name, "...................Texts");
        else a->record().set_text(filearea_f::area_name, "Texts");
        EXPECT_EQ(expand_macros(*a, line, false), c.expanded);
    }
    EXPECT_EQ(expand_macros(*a, "Files: @FILES@ Bytes: @BYTESK@k", true), "  \bFiles: 1,234 Bytes: 4,882k");
    // The three characters of the mark count towards the limit, which leaves room for 197 of the
    // 300.
    EXPECT_EQ(expand_macros(*a, std::string(300, 'x'), true).size(), 200u);
}

TEST_F(Headers, TheBlockIsReplacedOnEveryRunAndStaysOnTopOfASortedListing) {
    test::write_file(zeb_dir() / "ZEB.HDR", "General @FILES@\r\n");
    // With both templates present, area 1 must take its own. The empty line and the unterminated
    // last one must each become a header line too.
    test::write_file(zeb_dir() / "ZEB1.HDR", " === @AREANAME@: @FILES@ files ===\r\n\r\nLast line without an end");
    area_rec(1).set(filearea_f::sort_order, sort_order::name);
    start();
    auto a = area_for(1);
    append_entry(a->list, entry("ZZZ.ZIP", 0, "Last\n"));
    append_entry(a->list, entry("AAA.ZIP", 0, "First\n"));
    // The second pass starts from the listing the first one wrote, so its header lines are read
    // back and must be recognised, or the block would appear twice.
    for (int run = 0; run < 2; ++run) {
        sort_entries(*a);
        // Set in each pass, before the expansion of @FILES@, because the area object is replaced
        // at the end of the pass.
        a->totals.files = 2;
        EXPECT_TRUE(add_headers(*a));
        write_listing(*a);
        a = read_listing(1);
    }
    EXPECT_EQ(test::read_file(drive() / "FILES/T/FILES.BBS"),
              "  \b === Texts: 2 files ===\r\n  \b\r\n  \bLast line without an end\r\n"
              "AAA.ZIP      [00] First\r\nZZZ.ZIP      [00] Last\r\n");
}

TEST_F(Headers, WithoutATemplateTheOldLinesStay) {
    start();
    auto a = area_for(1);
    append_entry(a->list, comment("  \bOld header", true));
    append_entry(a->list, entry("A.ZIP", 0, "One\n"));
    EXPECT_FALSE(add_headers(*a));
    EXPECT_EQ(names(*a), "-,A.ZIP");
    // The message names the general template, the last one tried after the area's own was not
    // found.
    EXPECT_TRUE(logged("! [HEADERS] Unable to open 'C:\\ZEB\\ZEB.HDR' - (No such file or directory)"));
}

// The older marking ended a header line in 0xFF; a file whose description
// holds that byte is no header line and is not taken away.
TEST_F(Headers, OldHeaderLinesAreConvertedButFilesStayFiles) {
    test::write_file(zeb_dir() / "ZEB.HDR", "New header\r\n");
    start();
    auto a = area_for(1);
    append_entry(a->list, comment(" Old header\xFF trailing", false));
    append_entry(a->list, entry("ART.ZIP", 0, "Drawn with \xFF bytes\n"));
    // A database reader marks a file whose description holds a backspace.
    append_entry(a->list, entry("BS.ZIP", 0, "Back\bspace\n"))->flags = file_entry::header_line;
    // Has to come before add_headers, which takes away only lines already marked as generated; the
    // old line was appended without that mark.
    convert_old_headers(*a);
    ASSERT_TRUE(a->list.head->has(file_entry::header_line));
    EXPECT_EQ(test::text_of(a->list.head->description), "\bOld header\n");
    EXPECT_FALSE(a->list.head->next->has(file_entry::header_line));
    ASSERT_TRUE(add_headers(*a));
    // BS.ZIP carries the header flag but has a name, and that keeps it in the list.
    EXPECT_EQ(names(*a), "-,ART.ZIP,BS.ZIP");
    EXPECT_EQ(test::text_of(a->list.head->description), "  \bNew header\n");
}

}  // namespace
}  // namespace zeb
