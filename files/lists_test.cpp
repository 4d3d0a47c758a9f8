/*
 * Tests the making of the Allfiles and Newfiles lists, from the wrapping of one description up to
 * a whole run over the areas. The smaller tests call print_description and template_line directly
 * and compare the returned text. The larger ones add list records in memory, write them to disk
 * with start_lists, put files and listings on the test drive, and let run_night start the lists,
 * pass over the areas and finish them. They then read back the lists, the stored totals, the log
 * and the temporary files. List records have to be complete before start_lists, because that is
 * when they reach the disk.
 */
#include "files/lists.h"

#include "archives/linux_tables.h"
#include "files/area_pass.h"
#include "platform/process.h"
#include "tests/support/area_pass_fixture.h"
#include "tests/support/fault_loop.h"

namespace zeb {
namespace {

// The fixture keeps the list records as raw bytes in `lists`, in the order of their numbers,
// beside the area records of the base class. Two areas are there from the start, so an area that a
// test adds is number 3.
class Lists : public test::area_pass_test {
protected:
    void SetUp() override {
        area_pass_test::SetUp();
        config.ref().set_text(config_f::temp_path, "C:\\TEMP\\");
        config.ref().set_text(config_f::bbs_name, "Zebra BBS");
        fs::create_directories(drive() / "TEMP");
        add_area("Uploads", "FILES/UP");
        add_area("Archive", "FILES/OLD");
    }
    // Adds an enabled list whose set holds the given areas, and returns a view for further
    // settings. The view points into the bytes kept in `lists`. A later add_list may move the
    // outer vector's elements, but their byte buffers stay where they are, so an earlier view
    // remains usable.
    record_ref add_list(int type, const std::string& path, std::initializer_list<int> areas) {
        lists.push_back(test::default_record(*record_schema_for(LISTS_FILE)));
        // The new record is the last one, so the size after the push is its number, counted from
        // 1.
        record_ref l = list_rec(int(lists.size()));
        l.set(lists_f::list_type, zeb::list_type(type));
        l.set_text(lists_f::list_path, path);
        l.set(lists_f::list_enabled, 1);
        for (int a : areas) l.set_area(lists_f::area_set, a, true);
        return l;
    }
    // Numbers count from 1, as in the log lines and the temporary file names. For 0 the index
    // wraps to a huge value and at() throws.
    record_ref list_rec(int n) {
        auto& r = lists.at(size_t(n - 1));
        return record_ref(*record_schema_for(LISTS_FILE), r.data(), r.size());
    }
    // Writes the records to disk before start(). What a test sets through a record_ref after this
    // stays in memory and changes nothing in the run.
    void start_lists() {
        test::write_records(zeb_dir(), *record_schema_for(LISTS_FILE), lists);
        start();
    }
    // A night's list work: start, the pass over every area, finish.
    void run_night(std::vector<std::string> args = {"LISTS"}) {
        line.args = std::move(args);
        run_services run{ctx, *log, con, line};
        run_lists(run, 0);
        // The areas pass in the order of their numbers, between mode 0 and mode 2, so their blocks
        // stand in that order in a list. Every pass gets a file_area of its own, and nothing
        // loaded for one area is carried into the next.
        for (int n = 1; n <= int(records.size()); ++n) {
            file_area a(ctx, *log);
            file_area_pass(a, run, uint32_t(n), records.at(size_t(n - 1)));
        }
        run_lists(run, 2);
    }
    // Drops every "\r" so that the expected texts can be written with "\n" alone. A test that
    // cares about the real line ends has to read the file another way.
    std::string text(const std::string& path) {
        std::string t = test::read_file(drive() / path);
        std::string out;
        for (char c : t)
            if (c != '\r') out += c;
        return out;
    }
    // The printed text starts at the description itself: the column sets the width and the indent
    // of later lines, but puts no blanks before the first. The size matters only when dl is set.
    std::string described(const std::string& description, int column, bool dl = false, int32_t size = 0) {
        entry_ptr e = entry("X.ZIP", 0, description);
        e->size = size;
        std::string out;
        print_description(*e, out, column, dl);
        return out;
    }

    std::vector<std::vector<uint8_t>> lists;
    host::console screen{false};
    // Built from screen, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    status_console con{screen};
    command_line line;
};

// The indents of wrapped lines: 38 is where the description starts under the default template, 14
// where it starts right after the name (12 characters and two blanks).
const std::string col38(38, ' '), col14(14, ' ');
// Words measured for exact fits. At column 38 the width is 78 - 38 = 40, which a19, a blank and
// b20 fill to the last character (19 + 1 + 20).
const std::string a19(19, 'a'), b20(20, 'b'), c19(19, 'c'), d19(19, 'd');

// The width is 78 less the column: 40 from column 38, 64 from column 14. In the first case "The
// zebra crossing story in full, with" takes 38 characters and "pictures" would make it 47, so it
// goes to the next line. Column 71 becomes 40, which leaves 38: six words take 35 characters, and
// a seventh would need 41.
TEST_F(Lists, DescriptionsWrapOrKeepTheirLayout) {
    start();
    struct description_case {
        // Names the row in a failure message through SCOPED_TRACE. EXPECT_EQ does not stop the
        // test, so the rows after a failing one are still tried.
        const char* what;
        std::string description;
        int column;
        std::string printed;
    } cases[] = {
        {"flowing text wraps at the last blank, 40 wide from column 38",
         "The zebra crossing story in full, with pictures of the herd and a map\n", 38,
         "The zebra crossing story in full, with\n" + col38 + "pictures of the herd and a map\n"},
        {"continuation lines flow into one text",
         "A long first line of the description that runs on\n goes on below\n", 38,
         "A long first line of the description\n" + col38 + "that runs on  goes on below\n"},
        {"a word longer than 19 characters is hyphenated",
         "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz and more words after it\n", 38,
         "Abcdefghijklmnopqrstuvwxyzabcdefghijklmn-\n" + col38 + "opqrstuvwxyz and more words after it\n"},
        {"short lines keep their breaks", "Line one\n| Line two\n", 38, "Line one\n" + col38 + "| Line two\n"},
        {"block graphics keep their breaks",
         "\xDB\xDB Zebra Crossing BBS \xDB\xDB a line longer than forty-five characters\nnext\n", 14,
         "\xDB\xDB Zebra Crossing BBS \xDB\xDB a line longer than forty-five characters\n" + col14 + "next\n"},
        {"an unbroken line of 20 characters keeps the breaks",
         "ftp.zebra.example/pub/zebra.zip\nand a second line that is long enough not to be short at all\n", 14,
         "ftp.zebra.example/pub/zebra.zip\n" + col14 + "and a second line that is long enough not to be short at all\n"},
        {"/tb is not shown", "/tbTitle\n", 14, "Title\n"},
        {"a column beyond 70 becomes 40",
         "Words words words words words words words words words words words words\n", 71,
         "Words words words words words words\n" + std::string(40, ' ') + "words words words words words words\n"},
        {"no description still ends the line", "", 38, "\n"},
        {"a line end right after a full line makes no empty line", a19 + " " + b20 + " " + c19 + " " + d19 + "\n",
         38, a19 + " " + b20 + "\n" + col38 + c19 + " " + d19 + "\n"},
        {"nor do blanks after the last word", a19 + " " + b20 + "      \n", 38, a19 + " " + b20 + "\n"},
        // One flowing line of 64 characters fills the 64 of column 14; one
        // more wraps.
        {"one line that fills the width", a19 + " " + b20 + " " + c19 + " zzz\n", 14,
         a19 + " " + b20 + " " + c19 + " zzz\n"},
        {"one character more wraps", a19 + " " + b20 + " " + c19 + " zzzz\n", 14,
         a19 + " " + b20 + " " + c19 + "\n" + col14 + "zzzz\n"},
        {"blanks and tabs around one line go", " \t Short one\t \n", 14, "Short one\n"},
        {"a description of blanks is an empty line", "   \n", 14, "\n"},
    };
    for (const description_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(described(c.description, c.column), c.printed);
    }
}

TEST_F(Lists, DownloadTimesAtTheThreeSpeeds) {
    start();
    // A time is the size over the speed in bytes, with the fraction dropped: 1048576 / (2400 / 8)
    // = 3495.25, printed as 00:58:15. The line is 70 characters, more than the 64 left from column
    // 14, but stays whole because a short description keeps its layout.
    EXPECT_EQ(described("Short\n", 14, true, 1048576),
              "Short\n" + col14 + "--- D/L time:  @2400: 00:58:15    @14.4k: 00:09:42    @28.8k: 00:04:51\n");
    // Outside keep-layout the line wraps like the description.
    EXPECT_EQ(described("A description long enough to flow over into a second line of the list\n", 38, true,
                        3000000),
              "A description long enough to flow over\n" + col38 + "into a second line of the list\n" + col38 +
                  "--- D/L time:  @2400: 02:46:40\n" + col38 + "@14.4k: 00:27:46    @28.8k: 00:13:53\n");
}

TEST_F(Lists, TemplateTokensMakeTheColumns) {
    start();
    // The area is needed for the DLS token, since the counter is written between the brackets of
    // the area's listing.
    auto a = area_for(1);
    entry_ptr e = entry("ZEBRA.TXT", dos_date(1996, 10, 19),
                        "All about zebras: stripes, herds and how they cross the road without a crossing\n");
    // With SIZE this prints as 1,234,567. SIZEK divides by 1024 and drops the fraction: 1205.6
    // becomes 1,205k.
    e->size = 1234567;
    e->times_downloaded = 3;
    struct template_case {
        const char* line_template;
        // In the first row "All about zebras: stripes, herds and how" fills the 40 characters
        // exactly. In the second the " - " between the tokens is not written, so the description
        // starts at 14 and has 64. A template without a token gives an empty string, not even a
        // line end.
        std::string line;
    } cases[] = {
        // 14 + 10 + 9 + 5: the description from column 38, 40 wide.
        {default_line_template, "ZEBRA.TXT     1,234,567 10-19-96 [03] All about zebras: stripes, herds and how\n" +
                                    col38 + "they cross the road without a crossing\n"},
        {"@FN - @DESC", "ZEBRA.TXT     All about zebras: stripes, herds and how they cross the road\n" + col14 +
                            "without a crossing\n"},
        // One token, three words, in the order of the test; the line the
        // template leaves open is ended.
        {"@FN @SIZEK|@DLS", "ZEBRA.TXT     [03]     1,205k \n"},
        {"no tokens at all", ""},
    };
    for (const template_case& c : cases) {
        SCOPED_TRACE(c.line_template);
        EXPECT_EQ(template_line(*a, *e, c.line_template), c.line);
    }
}

// One run with three lists over the same two areas: all files, files of at most seven days, and a
// disabled list. This shows that the lists keep separate texts and totals although they are filled
// in the same pass.
TEST_F(Lists, ANightWritesTheAllfilesAndNewfilesLists) {
    test::write_file(zeb_dir() / "HEAD.TXT", "Files of @BBSNAME@\r\n");
    test::write_file(zeb_dir() / "FOOT.TXT", "@TOTALFILES files, @TOTALBYTES bytes, @TOTALDLS downloads\r\n");
    test::write_file(zeb_dir() / "AHEAD.TXT", "== @AREANAME@ (@FILES files) ==\r\n");
    test::write_file(zeb_dir() / "AFOOT.TXT", "-- end of #@AREANUM@\r\n");
    record_ref all = add_list(0, "C:\\FILES\\ALLFILES.TXT", {1, 2});
    all.set_text(lists_f::list_header, "C:\\ZEB\\HEAD.TXT");
    all.set_text(lists_f::list_footer, "C:\\ZEB\\FOOT.TXT");
    all.set_text(lists_f::area_header, "C:\\ZEB\\AHEAD.TXT");
    all.set_text(lists_f::area_footer, "C:\\ZEB\\AFOOT.TXT");
    all.set_text(lists_f::line_template, "@FN @DLS @DESC");
    all.set(lists_f::include_comments, 1);
    // A stale total. The 3 expected in the stored record at the end can only come out if the start
    // of the list resets it.
    all.set(lists_f::list_files, 99);   // from an earlier run
    record_ref fresh = add_list(1, "C:\\FILES\\NEWFILES.TXT", {1, 2});
    fresh.set(lists_f::new_days, 7);
    fresh.set_text(lists_f::area_header, "C:\\ZEB\\AHEAD.TXT");
    fresh.set_text(lists_f::area_footer, "C:\\ZEB\\AFOOT.TXT");
    fresh.set_text(lists_f::line_template, "@FN @DESC");
    fresh.set(lists_f::include_comments, 1);
    add_list(0, "C:\\FILES\\OFF.TXT", {1}).set(lists_f::list_enabled, 0);
    start_lists();
    // Taken after start_lists, so it holds the bytes as stored. The run has to leave the disabled
    // record exactly like this.
    const auto disabled_before = test::read_records(zeb_dir(), *record_schema_for(LISTS_FILE)).at(2);
    // The sizes make the totals: 1000 + 3000 and the one byte of YEAR.ZIP are 4,001 bytes, and the
    // counters 2 + 5 + 1 are 8 downloads.
    put("FILES/UP/WEEK.ZIP", std::string(1000, 'w'), days_ago(7));
    put("FILES/UP/EIGHT.ZIP", std::string(3000, 'e'), days_ago(8));
    // The first line, marked by the backspace, appears in neither list although both include
    // comments; the plain comment line appears in the Allfiles list.
    test::write_file(drive() / "FILES/UP/FILES.BBS",
                     "  \bGenerated header\r\n Comment line\r\nWEEK.ZIP     [02] A week old\r\n"
                     "EIGHT.ZIP    [05] Eight days old\r\n");
    put("FILES/OLD/YEAR.ZIP", "y", days_ago(365));
    test::write_file(drive() / "FILES/OLD/FILES.BBS", "YEAR.ZIP     [01] A year old\r\n");
    run_night();

    EXPECT_EQ(text("FILES/ALLFILES.TXT"),
              "Files of Zebra BBS\n"
              "== Uploads (2 files) ==\n"
              " Comment line\n"
              "WEEK.ZIP      [02] A week old\n"
              "EIGHT.ZIP     [05] Eight days old\n"
              "-- end of #1\n"
              "== Archive (1 files) ==\n"
              "YEAR.ZIP      [01] A year old\n"
              "-- end of #2\n"
              "3 files, 4,001 bytes, 8 downloads\n");
    // Seven days is new, eight is not, and an area without new files adds
    // neither header nor footer; comment lines have no date.
    EXPECT_EQ(text("FILES/NEWFILES.TXT"),
              "== Uploads (1 files) ==\n"
              "WEEK.ZIP      A week old\n"
              "-- end of #1\n");
    EXPECT_FALSE(exists("FILES/OFF.TXT"));
    // The temporary file goes once its list has been copied.
    EXPECT_FALSE(exists("TEMP/ALL1.$$$"));
    EXPECT_FALSE(exists("TEMP/ALL3.$$$"));
    // Read again from disk, because the run updates the file and not the records in `lists`. The
    // two views below point into `stored`, which has to outlive them.
    auto stored = test::read_records(zeb_dir(), *record_schema_for(LISTS_FILE));
    record_ref s1(*record_schema_for(LISTS_FILE), stored[0].data(), stored[0].size());
    record_ref s2(*record_schema_for(LISTS_FILE), stored[1].data(), stored[1].size());
    EXPECT_EQ(s1.get(lists_f::list_files), 3);
    EXPECT_EQ(s1.get(lists_f::list_bytes), 4001);
    EXPECT_EQ(s1.get(lists_f::list_downloads), 8);
    EXPECT_EQ(s2.get(lists_f::list_files), 1);
    EXPECT_EQ(s2.get(lists_f::list_bytes), 1000);
    EXPECT_EQ(stored[2], disabled_before);
    // The listings themselves were only read.
    EXPECT_EQ(test::read_file(drive() / "FILES/OLD/FILES.BBS"), "YEAR.ZIP     [01] A year old\r\n");
}

// The list goes into the archive under its bare name, from any current
// directory; the old archive is replaced, and the list deleted as asked.
TEST_F(Lists, TheFinishedListIsPackedIntoItsArchive) {
    // Gives the configuration its archiver commands, without which nothing is packed. It comes
    // before start_lists, like the other settings.
    put_linux_tables(config.ref());
    record_ref l = add_list(0, "C:\\FILES\\ALLFILES.TXT", {1});
    l.set(lists_f::archive_list, 1);
    l.set(lists_f::delete_after_packing, 1);
    l.set_text(lists_f::archive_path, "C:\\FILES\\ALLFILES.ZIP");
    l.set(lists_f::archiver, archive_type::zip);
    l.set_text(lists_f::line_template, "@FN @DLS @DESC");
    start_lists();
    put("FILES/UP/A.ZIP", "a", days_ago(1));
    test::write_file(drive() / "FILES/UP/FILES.BBS", "A.ZIP        [01] A file\r\n");
    // Not a valid archive, so a packer that tried to add to it would fail; the checks below pass
    // only if it is replaced.
    test::write_file(drive() / "FILES/ALLFILES.ZIP", "an old archive");
    run_night();
    // Needs unzip on the host. The output is compared with "\r\n", which also checks the line ends
    // that text() would hide.
    host::process_result r = host::run_process({"unzip", "-p", (drive() / "FILES/ALLFILES.ZIP").string()});
    EXPECT_EQ(r.output, "A.ZIP         [01] A file\r\n") << r.errors;
    EXPECT_EQ(host::run_process({"unzip", "-Z1", (drive() / "FILES/ALLFILES.ZIP").string()}).output, "ALLFILES.TXT\n");
    EXPECT_FALSE(exists("FILES/ALLFILES.TXT"));
}

// The same file is 100 days old by its date and 2 days old by its upload. Both lists keep the
// default new_days, so only use_upload_date can make the difference between them.
TEST_F(Lists, ADatabaseAreaCanDateItsFilesByTheirUpload) {
    add_area("Database", "FILES/DB", 0);
    record_ref by_upload = add_list(1, "C:\\FILES\\UPLOADED.TXT", {3});
    by_upload.set(lists_f::use_upload_date, 1);
    by_upload.set_text(lists_f::line_template, "@FN");
    add_list(1, "C:\\FILES\\DATED.TXT", {3}).set_text(lists_f::line_template, "@FN");
    start_lists();
    auto a = area_for(3);
    // The upload date is kept in the area's listing, not with the file on disk, so the entry is
    // written through write_listing before the run.
    append_entry(a->list, entry("OLDFILE.ZIP", days_ago(100)))->upload_date = pack_date_time(days_ago(2), 0);
    write_listing(*a);
    put("FILES/DB/OLDFILE.ZIP", "x", days_ago(100));
    run_night();
    EXPECT_EQ(text("FILES/UPLOADED.TXT"), "OLDFILE.ZIP   \n");
    EXPECT_EQ(text("FILES/DATED.TXT"), "");
}

TEST_F(Lists, APackingThatFailsLeavesTheList) {
    record_ref l = add_list(0, "C:\\FILES\\ALLFILES.TXT", {1});
    l.set(lists_f::archive_list, 1);
    l.set(lists_f::delete_after_packing, 1);
    l.set_text(lists_f::archive_path, "C:\\FILES\\ALLFILES.ZIP");
    l.set(lists_f::archiver, archive_type::zip);
    start_lists();   // no archiver configured
    test::write_file(drive() / "FILES/UP/FILES.BBS", "");
    run_night();
    // delete_after_packing is set, yet the list stays: it is deleted only when the packing has
    // succeeded, or else no copy would be left.
    EXPECT_TRUE(exists("FILES/ALLFILES.TXT"));
    EXPECT_FALSE(exists("FILES/ALLFILES.ZIP"));
}

TEST_F(Lists, AListThatCannotBeCopiedKeepsItsTemporaryFile) {
    add_list(0, "C:\\NOSUCHDIR\\ALLFILES.TXT", {1});
    start_lists();
    test::write_file(drive() / "FILES/UP/FILES.BBS", "");
    run_night();
    // The message shows the DOS paths of the configuration, not the host paths that they map to.
    EXPECT_TRUE(logged("! [ALLNEW] Unable to copy 'C:\\TEMP\\ALL1.$$$' to 'C:\\NOSUCHDIR\\ALLFILES.TXT' for list #1"));
    // Unlike after a successful copy, the temporary file is kept, as it holds the only text of the
    // list.
    EXPECT_TRUE(exists("TEMP/ALL1.$$$"));
}

// A failed write, rename or removal leaves the old list or the new one in
// list_path, never a part of one; the next run writes it.
TEST_F(Lists, FailedHostCallsLeaveTheOldListOrTheNew) {
    add_list(0, "C:\\FILES\\ALLFILES.TXT", {1, 2}).set_text(lists_f::line_template, "@FN @DLS @DESC");
    start_lists();
    put("FILES/UP/A.ZIP", "a", days_ago(1));
    test::write_file(drive() / "FILES/UP/FILES.BBS", "A.ZIP        [01] A file\r\n");
    test::write_file(drive() / "FILES/OLD/FILES.BBS", "");
    // Gives the fault loop an old list to find, so that a run that fails before the replacement
    // can be told from one that loses the list.
    test::write_file(drive() / "FILES/ALLFILES.TXT", "The old list\r\n");
    // The runs below log to ZEB.LOG by its path, so the fixture lets go of its own log first.
    log.reset();
    run_steps steps;
    steps.file_area_pass = run_file_area_pass;
    steps.lists = run_lists;
    test::fault_loop l;
    l.tree = drive();
    // Sets up the host system for a run: the drive, the ZEB path and a fixed clock, so that the
    // age of the files does not depend on the day of testing.
    l.prepare = [this](host::system& h) {
        host::map_drive(h, 'C', drive().string());
        h.zeb_variable = "C:\\ZEB\\";
        host::set_clock(h, host::make_local_time(1996, 10, 26, 14, 5, 0));
    };
    // The temporary lists are scratch that the next run makes anew.
    l.ignore = [](const std::string& rel) { return test::is_run_log(rel) || rel.rfind("TEMP/", 0) == 0; };
    l.kinds = host::kind_bit(host::call_kind::write) | host::kind_bit(host::call_kind::rename) |
              host::kind_bit(host::call_kind::remove) | host::kind_bit(host::call_kind::open);
    l.repeatable = false;   // the list takes the time of its making
    l.goes_on = true;
    // The totals are written into the record as each area adds to them.
    l.between = [](const std::string& rel, const std::string&, const std::string&) { return rel == "ZEB/LISTS.ZEB"; };
    l.run = [&](host::system& h) { return test::run_zeb_in_process(h, steps, {"LISTS"}, zeb_dir() / "ZEB.LOG"); };
    // Without a lower bound the test would also pass if the loop had met hardly any call to fail.
    EXPECT_GT(test::run_fault_loop(l), 5);
    // After the loop the new list has to stand there whole, with nothing of the old text.
    EXPECT_EQ(text("FILES/ALLFILES.TXT"), "A.ZIP         [01] A file\n");
}

}  // namespace
}  // namespace zeb
