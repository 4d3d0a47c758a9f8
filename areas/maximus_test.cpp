// Maximus control files: keyword lines, level names, Include merging and
// the import of FILEAREA.CTL and MSGAREA.CTL.
#include "areas/maximus.h"

#include <gtest/gtest.h>

#include "areas/area_import.h"
#include "tests/support/area_test_fixture.h"
#include "core/dates.h"
#include "platform/dos_path.h"

namespace zeb {
namespace {

TEST(Maximus, SecurityLevels) {
    // Names match in any case but only as whole text, after trimming, which is why "HIDDEN  " with
    // its trailing blanks still gives 11. Numbers may carry either sign.
    const std::vector<std::pair<const char*, int32_t>> known = {
        {"TWIT", -2}, {"disgrace", 0}, {"Limited", 1}, {"NORMAL", 2}, {"worthy", 3}, {"PRIVIL", 4},
        {"Favored", 5}, {"EXTRA", 6}, {"clerk", 7}, {"AsstSysop", 8}, {"Sysop", 10}, {"HIDDEN  ", 11},
        {"250", 250}, {"-3", -3}, {"+7", 7},
    };
    for (auto [name, level] : known) {
        // Starts as the opposite of the expected answer, so the check fails if `known` is never
        // written.
        bool ok = false;
        EXPECT_EQ(security_level(name, &ok), level) << name;
        EXPECT_TRUE(ok) << name;
    }
    // Each entry leaves the number path at a different point: "-" has no digits after its sign,
    // "12x" stops parsing at the x, and "99999999999" has the 11 digits allowed and fits 64 bits
    // but not the 32-bit level. "Normal/1C" is no NORMAL, because the suffix is part of the
    // compared text.
    for (const char* other : {"", "SYSOPS", "Normal/1C", "12x", "-", "99999999999", "Sys op"}) {
        bool ok = true;
        EXPECT_EQ(security_level(other, &ok), 0) << other;
        EXPECT_FALSE(ok) << other;
    }
}

TEST(Maximus, KeywordLines) {
    struct line_case {
        const char* line;
        bool split;
        const char* keyword;
        const char* value;
    };
    // Leading blanks go before the separator is looked for, so the tab in front of "Download" does
    // not count as one and the first blank after the word splits the line. Blanks inside a value
    // stay, as in "The  files". The last value has 44 characters and loses "TAIL" to the limit of
    // 40.
    const std::vector<line_case> cases = {
        {"  Desc\tThe  files\r\n", true, "DESC", "The  files"},
        {"\tDownload   c:\\files\\new\\\n", true, "DOWNLOAD", "c:\\files\\new\\"},
        // The first tab decides, also after blanks.
        {"Desc two words\tvalue\n", true, "DESC TWO WORDS", "value"},
        {"FileList\n", false, "", ""},
        {"Acs " "0123456789012345678901234567890123456789TAIL", true, "ACS",
         "0123456789012345678901234567890123456789"},
    };
    for (const auto& c : cases) {
        std::string keyword, value;
        EXPECT_EQ(split_control_line(c.line, keyword, value), c.split) << c.line;
        // On false the function returns before setting keyword and value, so there is nothing to
        // compare.
        if (!c.split) continue;
        EXPECT_EQ(keyword, c.keyword);
        EXPECT_EQ(value, c.value);
    }
}

// Runs the area import on a BBS directory C:\MAX with the type set to Maximus 3.01. A test that
// changes the configuration afterwards has to call load() again, as the ones with a bad temp_path
// do.
class MaximusImport : public test::area_import_test {
protected:
    MaximusImport() : area_import_test("MAX") {}
    void SetUp() override {
        area_import_test::SetUp();
        config.ref().set(config_f::bbs_type, bbs_type::max_301);
        load();
    }
    void write(const std::string& name, const std::string& text) { test::write_file(bbs_dir() / name, text); }
    // Month and time are fixed, so the day alone decides which of two files is newer.
    void stamp(const std::string& name, int day) {
        ASSERT_TRUE(host::set_file_stamp(host, "C:\\MAX\\" + name, {dos_date(1996, 10, day), dos_time(10, 0, 0)}));
    }
};

TEST_F(MaximusImport, FileAreaBlocks) {
    // Includes are names relative to the current directory: that of MAX.
    ASSERT_TRUE(host::change_to_directory(host, "C:\\MAX\\"));
    // The texts are chosen to mislead a careless reader: "FileArea" inside a Desc must not start a
    // block, and "include" inside a Desc must not be taken for an Include line, since only the
    // first word of a line counts. The lower case "areas2.ctl" is made upper case before it is
    // opened.
    write("FILEAREA.CTL",
          "% Maximus file areas\r\n"
          "FileArea 1\r\n"
          "   Desc\tFirst area, not the FileArea line   \r\n"
          "   Download\tfiles\\one\\\r\n"
          "   FileList\tC:\\MAX\\FILES\\ONE.BBS\r\n"
          "   Acs\tSysop\r\n"
          "   Type\tcd slow\r\n"
          "End FileArea\r\n"
          "include areas2.ctl\r\n"
          "Include missing.ctl\r\n"
          "FileArea 3\r\n"
          "   Desc\tThird, programs that include source\r\n"
          "   Acs\tNormal/1C\r\n"
          "End FileArea\r\n");
    write("AREAS2.CTL",
          "FileArea 2\r\n"
          "Desc Second\r\n"
          "ACS -4\r\n"
          "Download C:\\ELSEWHERE\\\r\n"
          "End FileArea\r\n");
    test::fs::create_directories(bbs_dir() / "FILES" / "ONE");

    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 3u);
    record_ref a = ref(FILEAREA_FILE, recs[0]);
    EXPECT_EQ(a.text("area_name"), "First area, not the FileArea line");
    // The Download value was relative and lower case; the record gets the full upper case path in
    // the BBS directory.
    EXPECT_EQ(a.text("area_path"), "C:\\MAX\\FILES\\ONE\\");
    EXPECT_EQ(a.text("listing_path"), "C:\\MAX\\FILES\\ONE.BBS");
    EXPECT_EQ(a.get("download_security"), 10);
    EXPECT_EQ(a.get("area_flags"), 1);
    EXPECT_EQ(a.get("storage_type"), 2);
    EXPECT_EQ(a.get("fdb_number"), 1);
    // The included area comes second because a file is merged at the place of its Include line,
    // between areas 1 and 3.
    record_ref b = ref(FILEAREA_FILE, recs[1]);
    EXPECT_EQ(b.text("area_name"), "Second");
    EXPECT_EQ(b.get("download_security"), -4);
    EXPECT_EQ(b.text("area_path"), "C:\\ELSEWHERE\\");
    EXPECT_EQ(b.get("area_flags"), 0);
    record_ref c = ref(FILEAREA_FILE, recs[2]);
    EXPECT_EQ(c.text("area_name"), "Third, programs that include source");
    // "Normal/1C" matches no level name and is no number, so it falls to 0 and not to NORMAL's 2;
    // the log line checked below tells the user.
    EXPECT_EQ(c.get("download_security"), 0);
    EXPECT_EQ(c.get("fdb_number"), 3);

    auto lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " - ACS 'Normal/1C' of file area #3 (Third, programs that include source) is no security "
                        "level; level 0 used"),
              lines.end());
    EXPECT_EQ(log.failed_operations, 0) << "a missing include is passed over";
    // The merged copy is a work file and has to be gone once the import is done.
    EXPECT_FALSE(test::fs::exists(drive() / "TEMP" / "MAXTMP.ZEB"));
}

TEST_F(MaximusImport, MessageAreaBlocks) {
    test::fs::create_directories(bbs_dir() / "MSG");
    test::write_file(bbs_dir() / "MSG" / "MUFFIN.SQD", "");
    // Unlike the file area test this one ends its lines with a bare LF, and the second and third
    // blocks separate keyword and value by a blank instead of a tab.
    write("MSGAREA.CTL",
          "MsgArea MUF\n"
          "  Style\tSquish Echo\n"
          "  Path\tmsg\\muffin\n"
          "  Desc\tThe muffin echo with a rather long name here\n"
          "  ACS\tWorthy\n"
          "End MsgArea\n"
          "MsgArea NET\n"
          "  Style *.MSG Net\n"
          "  Path C:\\MAX\\NET\n"
          "End MsgArea\n"
          "MsgArea ODD\n"
          "  Style Jam\n"
          "End MsgArea\n");
    ASSERT_TRUE(import_msg_areas(run));
    auto recs = records(MSGAREA_FILE);
    ASSERT_EQ(recs.size(), 3u);
    record_ref a = ref(MSGAREA_FILE, recs[0]);
    EXPECT_EQ(a.get("base_type"), 3);
    EXPECT_EQ(a.text("msg_base_path"), "C:\\MAX\\MSG\\MUFFIN");
    // Two limits apply: split_control_line keeps 40 characters, up to and including "name ", and
    // the record text is shorter still, 34 characters.
    EXPECT_EQ(a.text("msg_area_name"), "The muffin echo with a rather long");
    EXPECT_EQ(a.get("msg_security"), 3);
    EXPECT_EQ(a.get("board"), 1);
    record_ref b = ref(MSGAREA_FILE, recs[1]);
    EXPECT_EQ(b.get("base_type"), 4);
    // A *.MSG area is a directory and gets a closing backslash, while the Squish path above is a
    // base name without extension and gets none.
    EXPECT_EQ(b.text("msg_base_path"), "C:\\MAX\\NET\\");
    EXPECT_EQ(ref(MSGAREA_FILE, recs[2]).get("base_type"), 10);
}

TEST_F(MaximusImport, StampsAreTheNewestOfControlFileAndIncludes) {
    // The current directory is the configuration directory, as in a run:
    // the includes are found in the BBS directory.
    ASSERT_EQ(host::current_directory(host).host, zeb_dir().string());
    // The newest stamp sits two levels down, in INC2.CTL, and INC1.CTL is older than the control
    // file, so the result is right only if every level is looked at and an older file never lowers
    // the stamp.
    write("FILEAREA.CTL", "Include INC1.CTL\nFileArea A\nDesc a\nEnd FileArea\n");
    write("INC1.CTL", "Include inc2.ctl\n");
    write("INC2.CTL", "FileArea B\nDesc b\nEnd FileArea\n");
    stamp("FILEAREA.CTL", 3);
    stamp("INC1.CTL", 1);
    stamp("INC2.CTL", 5);

    EXPECT_TRUE(file_areas_changed(run));
    ASSERT_TRUE(import_file_areas(run));
    EXPECT_EQ(ctx.config().get("file_areas_date"), dos_date(1996, 10, 5));
    ASSERT_EQ(records(FILEAREA_FILE).size(), 2u);
    // Unchanged definitions are unchanged, run after run.
    EXPECT_FALSE(file_areas_changed(run));
    // Asked twice because the question itself must not alter the stored date.
    EXPECT_FALSE(file_areas_changed(run));
    // INC1.CTL holds no area of its own, yet touching it must count as a change.
    stamp("INC1.CTL", 9);
    EXPECT_TRUE(file_areas_changed(run));
}

TEST_F(MaximusImport, IncludeCycleIsNotMergedAgain) {
    // LOOP.CTL is merged once, and its own line then finds it in the chain. A refusal marks
    // neither a read nor a write failure, so the import goes on and only the "?" line is counted.
    write("FILEAREA.CTL", "FileArea A\nDesc a\nEnd FileArea\nInclude loop.ctl\n");
    write("LOOP.CTL", "Include LOOP.CTL\n");
    ASSERT_TRUE(import_file_areas(run));
    EXPECT_EQ(records(FILEAREA_FILE).size(), 1u);
    auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "? [MERGE_INCLUDES] 'LOOP.CTL' is already being merged - not merged again");
    EXPECT_EQ(log.failed_operations, 1);
}

// Three includes of the control file itself gave 9,841 areas; each is
// refused now, and an include graph that fans out without a cycle is still
// bounded by the depth limit and the size cap.
TEST_F(MaximusImport, IncludesThatFanOutStayBounded) {
    // The control file is the first entry of the chain, so each of the three lines is refused at
    // once, giving three counted "?" lines and one area.
    write("FILEAREA.CTL", "FileArea A\nDesc a\nEnd FileArea\nInclude FILEAREA.CTL\nInclude FILEAREA.CTL\n"
                          "Include FILEAREA.CTL\n");
    ASSERT_TRUE(import_file_areas(run));
    EXPECT_EQ(records(FILEAREA_FILE).size(), 1u);
    EXPECT_EQ(log.failed_operations, 3);

    // L0 includes L1 four times, L1 includes L2 four times, ...: 4^7 copies
    // of the last level's area block, with the filler 60 MB, without the cap.
    std::string block = "FileArea X\nDesc " + std::string(30, 'x') + "\nEnd FileArea\n";
    std::string filler;
    for (int i = 0; i < 200; ++i) filler += "; comment line to make the merged file grow quickly\n";
    // L0 is read at depth 1 and L6 at depth 7, which is still below max_include_depth, so L7 is
    // merged too and only the size cap can end this. Each filler counts 200 * 53 = 10,600 bytes,
    // and L0 to L6 are read 1 + 4 + ... + 4096 = 5461 times, about 58 MB.
    for (int level = 0; level < 7; ++level) {
        std::string body = filler;
        for (int i = 0; i < 4; ++i) body += "Include L" + std::to_string(level + 1) + ".CTL\n";
        write("L" + std::to_string(level) + ".CTL", body);
    }
    write("L7.CTL", block);
    write("FILEAREA.CTL", "Include L0.CTL\n");
    bool imported = import_file_areas(run);
    auto lines = log_lines();
    // Reaching the cap is logged but is no failure: what was merged up to there is imported.
    ASSERT_TRUE(imported);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "? [MERGE_INCLUDES] The merged file reached 16 MB - the rest is not merged"),
              lines.end());
    size_t areas = records(FILEAREA_FILE).size();
    // Merging goes depth first, so the first L7 block is written after only seven fillers, long
    // before the cap. Without the cap there would be 4^7 = 16384 areas.
    EXPECT_GT(areas, 0u);
    EXPECT_LT(areas, 16384u);
}

TEST_F(MaximusImport, MissingControlFileIsAFailureNotAnEmptyBbs) {
    // An existing record gives the import something to lose: a missing control file must not be
    // read as a BBS without areas, which would mark this record deleted.
    std::vector<uint8_t> rec = test::default_record(*record_schema_for(FILEAREA_FILE));
    ref(FILEAREA_FILE, rec).set_text("area_name", "kept");
    test::write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), {rec});
    EXPECT_FALSE(file_areas_changed(run));
    EXPECT_FALSE(import_file_areas(run));
    auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    // Only the start is compared, as the reason in the brackets comes from the system.
    EXPECT_EQ(lines.back().rfind("! Unable to open 'C:\\MAX\\FILEAREA.CTL' - (", 0), 0u) << lines.back();
    EXPECT_EQ(ref(FILEAREA_FILE, records(FILEAREA_FILE)[0]).get("deleted"), 0);
    EXPECT_FALSE(test::fs::exists(drive() / "TEMP" / "MAXTMP.ZEB"));
}

TEST_F(MaximusImport, NoTempDirectoryReadsTheControlFileAlone) {
    config.ref().set_text(config_f::temp_path, "C:\\NOSUCH\\");
    load();
    // Without an Include line the control file holds all areas itself, so reading it directly
    // loses nothing and the failed temp file is only a "?" line.
    write("FILEAREA.CTL", "FileArea A\nDesc a\nEnd FileArea\n");
    ASSERT_TRUE(import_file_areas(run));
    EXPECT_EQ(records(FILEAREA_FILE).size(), 1u);
    auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("? Unable to create 'C:\\NOSUCH\\MAXTMP.ZEB'", 0), 0u) << lines[0];
}

TEST_F(MaximusImport, IncludeOfTheMergedFileIsNotMerged) {
    // The output is not in the include chain, which lists only files being read, so it needs its
    // own check. Otherwise the merge would read back what it is writing.
    write("FILEAREA.CTL", "FileArea A\nDesc a\nEnd FileArea\nInclude C:\\TEMP\\MAXTMP.ZEB\n");
    ASSERT_TRUE(import_file_areas(run));
    EXPECT_EQ(records(FILEAREA_FILE).size(), 1u);
    auto lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "? [MERGE_INCLUDES] 'C:\\TEMP\\MAXTMP.ZEB' is the merged file itself - not merged"),
              lines.end());
}

TEST_F(MaximusImport, NoTempDirectoryWithIncludesKeepsTheRecords) {
    config.ref().set_text(config_f::temp_path, "C:\\NOSUCH\\");
    load();
    std::vector<std::vector<uint8_t>> recs;
    for (int i = 1; i <= 3; ++i) {
        recs.push_back(test::default_record(*record_schema_for(FILEAREA_FILE)));
        ref(FILEAREA_FILE, recs.back()).set("old_days", 10 * i);
    }
    test::write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), recs);
    // Here the control file alone would show one area of three, and the records of the other two
    // would look removed. The import therefore fails with a "!" line and leaves all three records
    // alone.
    write("FILEAREA.CTL", "FileArea A\nDesc a\nEnd FileArea\nInclude MORE.CTL\n");
    write("MORE.CTL", "FileArea B\nDesc b\nEnd FileArea\nFileArea C\nDesc c\nEnd FileArea\n");
    EXPECT_FALSE(import_file_areas(run));
    auto after = records(FILEAREA_FILE);
    ASSERT_EQ(after.size(), 3u);
    for (auto& r : after) EXPECT_EQ(ref(FILEAREA_FILE, r).get("deleted"), 0);
    auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("! Unable to create 'C:\\NOSUCH\\MAXTMP.ZEB'", 0), 0u) << lines.back();
}

TEST_F(MaximusImport, LongLinesAndJunkDoNotBreakTheReader) {
    std::string junk;
    // As 131 is odd, the bytes run through all 256 values before repeating, so the junk contains
    // NUL, tab, CR, LF and Ctrl-Z.
    for (int i = 0; i < 20000; ++i) junk += char((i * 131 + 7) % 256);
    // Lines are read in pieces of 98 characters. The first piece of the long Desc is "Desc " and
    // 93 d's, cut to 40 as the value; the later pieces hold no tab or blank and are skipped as no
    // keyword lines.
    write("FILEAREA.CTL", std::string(10000, 'x') + "\r\nFileArea A\r\nDesc " + std::string(10000, 'd') +
                              "\r\nEnd FileArea\r\n" + junk + "\r\nFileArea B\r\nDesc b\r\nEnd FileArea\r\n");
    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[0]).text("area_name"), std::string(40, 'd'));
    // Area B stands behind the junk, so finding it last shows the reader got through to the end of
    // the file.
    EXPECT_EQ(ref(FILEAREA_FILE, recs.back()).text("area_name"), "b");
}

}  // namespace
}  // namespace zeb
