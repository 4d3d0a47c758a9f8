// The configuration in text form: dump and load give back the same bytes
// (for defaults and for random bytes), a document may name only what it
// changes, every kind of mistake is reported with its place and nothing
// else, and single fields of every type are read and set by key.
#include "tools/lib/conf_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "areas/bbs_layouts.h"
#include "core/bytes.h"

namespace zeb::conf {
namespace {

// EXPECT rather than ASSERT, because this function returns a value: when the defaults cannot be
// made, the test is marked failed and goes on with what it has. The directory ends up in the
// paths, "C:\ZEB" giving system_path "C:\ZEB\" and the log "C:\ZEB\ZEB.LOG", which the expected
// strings below count on.
configuration fresh(std::string_view dir = "C:\\ZEB") {
    configuration c;
    std::string error;
    EXPECT_TRUE(default_configuration(dir, c, error)) << error;
    return c;
}

// The reference works on the bytes of c.config in place, so a set() through it changes c. It must
// not be used after c is gone or its bytes have moved.
record_ref config_ref(configuration& c) { return record_ref(config_schema(), c.config.data(), c.config.size()); }
// Records are numbered from 1, as in the keys. The kind must be an existing one, since the schema
// pointer is used without a check, and record n must be there. Adding records to the file can move
// its bytes, so take a new reference after that.
record_ref record(configuration& c, const char* kind, uint32_t n) {
    const record_schema& s = *record_schema_named(kind);
    return record_ref(s, c.file(s)->record(n), s.size);
}

// Both configurations must have their files in the same order, as one index serves both. The byte
// vectors are compared with their lengths, so a lost or an extra record shows as well. The changed
// flags are left out of the comparison.
void expect_same_bytes(const configuration& a, const configuration& b) {
    EXPECT_EQ(a.config, b.config);
    for (size_t i = 0; i < a.files.size(); ++i) EXPECT_EQ(a.files[i].bytes, b.files[i].bytes) << a.files[i].schema->file_name;
}

// One line per problem, so that a failed load shows the whole list in the test's message.
std::string problems_text(const std::vector<problem>& problems) {
    std::string s;
    for (const problem& p : problems) s += p.text() + "\n";
    return s;
}

// Dump, load, dump again: the same bytes and the same text.
void expect_round_trip(const configuration& c) {
    // The second dump is compared too: equal bytes must give equal text. An ASSERT in this helper
    // ends the helper and not the test that called it.
    std::string text = dump_text(c);
    configuration back;
    std::vector<problem> problems;
    // Loaded without a kept configuration, and from a directory other than the one the tests make
    // theirs in. If the dump left out a path, the default from C:\ELSEWHERE would take its place
    // and the byte comparison would fail.
    ASSERT_TRUE(load_text(text, "dump.toml", "C:\\ELSEWHERE", back, problems)) << problems_text(problems);
    expect_same_bytes(c, back);
    EXPECT_EQ(dump_text(back), text);
}

TEST(ConfText, NewConfigurationRoundTripsAndReadsWell) {
    configuration c = fresh();
    expect_round_trip(c);
    std::string text = dump_text(c);
    // Pieces of the dump, each looked for by itself, so their order is not tested. The blank after
    // a value belongs to the piece: "version = 8 " is not found in "version = 80". Where a piece
    // spans two lines, it ties a table entry's number and name to that entry's own first field.
    for (const char* line : {
             "[config]\n",
             "version = 8 ",
             "system_path = 'C:\\ZEB\\' ",
             "activity_log_path = 'C:\\ZEB\\ZEB.LOG' ",
             "adopt_description = \"No description available\"",
             "continuation_chars = \"+-!|\" ",
             "dl_counter_open = \"[\" ",
             "bbs_type = \"RA_202\" ",
             "file_areas_date = 0 ",
             "file_areas_time = \"00:00:00\" ",
             "[[config.archiver_table]]  # 6 ZIP\nset1.packer = \"PKZIP.EXE\"\n",
             "set2.packer = \"ZIP.EXE\"\n",
             "[[config.scanner_table]]  # 0\nset1.program = \"SCAN.EXE\" ",
             "[[lists]]  # record 1\n",
             "line_template = \"@FN @SIZE @DATE @DLS @DESC\"",
             "new_days = 30 ",
             "list_count = 10 ",
             "area_set = \"\" ",
             "options = [] ",
             "area_flags = [] ",
             "[[maint]]  # record 1\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // In a new configuration the bytes that no field gives are what the defaults have there, so
    // the dump has nothing to add.
    EXPECT_EQ(text.find("unnamed"), std::string::npos);
}

// Characters beyond ASCII belong in strings and comments; one anywhere else
// is refused with its line before the TOML parser sees it (whose test of
// them for blanks is broken for some, such as the one after the key here).
TEST(ConfText, NonAsciiOutsideStringsIsRefusedWithItsLine) {
    configuration c;
    std::vector<problem> problems;
    EXPECT_FALSE(load_text("[config]\nlog_level\xc3\x96 = 1\n", "t.toml", "C:\\ZEB", c, problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_NE(problems[0].reason.find("outside a string or comment"), std::string::npos) << problems[0].reason;
    problems.clear();
    // The places where such characters are allowed: a comment, a string, a multi-line literal
    // string and a comment after its end. The escaped quote in sysop_name must not count as the
    // end of the string, or the character after it would be refused. The first literal is split
    // before "e" because a hex escape takes in all hex digits that follow it.
    EXPECT_TRUE(load_text("# Gr\xc3\xbc\xc3\x9f" "e\n[config]\nsysop_name = \"S\xc3\xb6ren \\\" \xc3\x96\"\n"
                          "adopt_description = '''\nNo \xc3\x96'''  # \xc3\x96\n",
                          "t.toml", "C:\\ZEB", c, problems))
        << problems_text(problems);
}

TEST(ConfText, RandomBytesRoundTrip) {
    // The fixed seed gives the same bytes on each run, so the round number in a failure message is
    // enough to repeat it. One draw more or less anywhere in the loop changes all the data after
    // it.
    std::mt19937 gen(1996);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        configuration c = fresh();
        for (uint8_t& b : c.config) b = uint8_t(gen());
        // Odd rounds start with the bytes 08 00, even rounds with random ones. The comma puts both
        // assignments under the if.
        if (round % 2) c.config[0] = 8, c.config[1] = 0;
        // A value outside its field's range or names does not load (the
        // dump shows it, the sysop mends it); every other byte goes back.
        auto mend = [](const record_schema& s, uint8_t* rec, size_t size) {
            // Fields with a range need nothing more here. A field without one takes named values,
            // and gets the value of its first name, which the load accepts. Without this step,
            // random bytes in such fields would make the load fail.
            for (const range_fix& fix : bring_into_range(s, rec, size))
                if (!fix.f->has_range()) record_ref(s, rec, size).set(*fix.f, fix.f->names[0].value);
        };
        mend(config_schema(), c.config.data(), c.config.size());
        for (record_file& f : c.files) {
            // One to three whole records. The size must be a multiple of the record size, because
            // the dump leaves out a partial record and the bytes would then differ after the load.
            f.bytes.resize(size_t(f.schema->size) * (1 + gen() % 3));
            // About a quarter of the bytes are set to zero, the others come from a second draw.
            // The zeros end many texts early, so that random bytes stand after the NUL and have to
            // come back as unnamed bytes.
            for (uint8_t& b : f.bytes) b = uint8_t(gen() % 4 ? gen() : 0);
            for (uint32_t n = 1; n <= f.count(); ++n) mend(*f.schema, f.record(n), f.schema->size);
        }
        // With nine record files, rounds 0 to 8 empty one after the other and rounds 9 to 11 begin
        // again with the first. The dump has to name an empty file, since a file that the document
        // leaves out would come back with one default record.
        c.files[round % c.files.size()].bytes.clear();   // an empty record file
        expect_round_trip(c);
    }
}

TEST(ConfText, ForeignBytesAppearAsUnnamedAndGoBack) {
    configuration c = fresh();
    // 3481 is 0x0d99, the offset expected in the dump below. The two bytes lie side by side and
    // must come out as one stretch, "41 42".
    c.config[3481] = 0x41;                     // an unused stretch of the body
    c.config[3482] = 0x42;
    record(c, "filearea", 1).set_text(filearea_f::area_name, "Uploads");
    // Offset 20 is 0x0014. The name takes bytes 0 to 6 and its NUL byte 7, so this byte is inside
    // the name's field but no part of the text.
    c.file(*record_schema_named("filearea"))->record(1)[20] = 0x7f;   // after the name's NUL
    std::string text = dump_text(c);
    EXPECT_NE(text.find("unnamed = [\"0x0d99: 41 42\"]"), std::string::npos);
    EXPECT_NE(text.find("unnamed = [\"0x0014: 7f\"]"), std::string::npos);
    expect_round_trip(c);

    // A partial record at the end of a file is no record; the dump says so,
    // also of a file shorter than one record.
    c.file(*record_schema_named("maint"))->bytes.resize(107 + 5, 0x33);
    c.file(*record_schema_named("logs"))->bytes.assign(10, 0x44);
    std::vector<std::string> warnings;
    std::string short_text = dump_text(c, &warnings);
    // One warning per file with leftover bytes, in the order of the record files and not in the
    // order they were damaged here.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "LOGS.ZEB: 10 bytes, less than one record, are not part of the dump");
    EXPECT_EQ(warnings[1], "MAINT.ZEB: 5 bytes after the last whole record are not part of the dump");
    // Ten bytes hold no whole record, so the file is dumped as an empty one. The newline in front
    // makes sure that the key starts its line.
    EXPECT_NE(short_text.find("\nlogs = []"), std::string::npos);
}

// Bytes after a text's NUL come back as unnamed bytes; when the sysop edits
// the text in the dump, they must not write into the new text or its end.
TEST(ConfText, UnnamedBytesDoNotOverwriteAnEditedText) {
    configuration c = fresh();
    uint8_t* area = c.file(*record_schema_named("filearea"))->record(1);
    // Seven letters, the NUL and four old bytes at offsets 8 to 11. The count of 12 leaves out the
    // NUL that the compiler puts at the end of the literal.
    std::memcpy(area, "Uploads\0old!", 12);
    // ZIP's packer (12 bytes at 241 + 6 * 324): "PKZIP.EXE", NUL, "zz".
    uint8_t* packer = c.config.data() + 241 + 6 * 324;
    // The name takes bytes 0 to 8, the NUL byte 9, and "zz" fills bytes 10 and 11, the last of the
    // field.
    std::memcpy(packer, "PKZIP.EXE\0zz", 12);
    std::string text = dump_text(c);
    EXPECT_NE(text.find("unnamed = [\"0x0008: 6f 6c 64 21\"]"), std::string::npos) << text;
    expect_round_trip(c);   // untouched, every byte comes back

    // Edits the dump as a sysop would, at the first place where `from` occurs. It works on `text`
    // by reference, so after a new dump it edits that one. The ASSERT leaves only the lambda, with
    // the text unchanged.
    auto replace = [&](std::string from, std::string to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // The new name takes bytes 0 to 10 and its NUL byte 11, so all four old bytes at 8 to 11 now
    // fall on the text or its end and must be dropped.
    replace("area_name = \"Uploads\"", "area_name = \"New uploads\"");
    // One letter longer: the text takes bytes 0 to 9 and the NUL byte 10. The first "z" was at 10
    // and must go, the second at 11 is still behind the NUL and comes back.
    replace("set1.packer = \"PKZIP.EXE\"", "set1.packer = \"PKZIPX.EXE\"");
    configuration back;
    std::vector<problem> problems;
    ASSERT_TRUE(load_text(text, "dump.toml", "C:\\ZEB", back, problems)) << problems_text(problems);
    EXPECT_EQ(record(back, "filearea", 1).text(filearea_f::area_name), "New uploads");
    const uint8_t* packer_back = back.config.data() + 241 + 6 * 324;
    // Compared with a length of 12, so that the NUL and the byte after it count. A plain C string
    // would end at the NUL and show nothing of the rest.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packer_back), 12), std::string("PKZIPX.EXE\0z", 12));

    // A shorter text keeps the old bytes after its NUL, where no reader looks.
    text = dump_text(c);
    replace("area_name = \"Uploads\"", "area_name = \"Up\"");
    ASSERT_TRUE(load_text(text, "dump.toml", "C:\\ZEB", back, problems)) << problems_text(problems);
    const uint8_t* area_back = back.file(*record_schema_named("filearea"))->record(1);
    // "Up", six NULs and the old bytes at 8 to 11. The letters "loads" of the former name are
    // gone: the new text clears what the old one held.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area_back), 12), std::string("Up\0\0\0\0\0\0old!", 12));
}

TEST(ConfText, UnnamedBytesKeepOffAnEditedLengthPrefixedText) {
    // The same for a BBS layout's length-prefixed text.
    const record_schema& layout = *bbs_layout("ra2_files_ra");
    std::vector<uint8_t> bytes(layout.size, 0);
    record_ref(layout, bytes.data(), bytes.size()).set_text("area_name", "Uploads");
    // The field starts with its length byte, so the text begins at name_at + 1 and the byte after
    // "Uploads" is name_at + 1 + 7. No NUL marks the end here: what lies past the length is not
    // part of the text.
    size_t name_at = layout.find("area_name")->offset;
    std::memcpy(bytes.data() + name_at + 1 + 7, "xyz", 3);
    std::string text = dump_record_file(layout, bytes);
    const record_schema* got = nullptr;
    std::vector<uint8_t> back;
    std::vector<problem> problems;
    ASSERT_TRUE(load_record_file(text, "x", bbs_layouts(), got, back, problems)) << problems_text(problems);
    // With the text not edited, "xyz" comes back behind it.
    EXPECT_EQ(back, bytes);
    size_t at = text.find("area_name = \"Uploads\"");
    ASSERT_NE(at, std::string::npos);
    // 21 is the length of the piece that was found. The "2" of the new name lands where "x" was,
    // so that unnamed byte must give way to it.
    text.replace(at, 21, "area_name = \"Uploads2\"");
    ASSERT_TRUE(load_record_file(text, "x", bbs_layouts(), got, back, problems)) << problems_text(problems);
    EXPECT_EQ(record_ref(layout, back.data(), back.size()).text("area_name"), "Uploads2");
}

TEST(ConfText, DocumentNamesOnlyWhatItChanges) {
    configuration c;
    std::vector<problem> problems;
    // "logs = []" has to stand before the first table header, since TOML would count it as a key
    // of [config] after it. The two filearea records give their options in both forms, as a list
    // (with one name in lower case) and as a dotted key with a boolean.
    ASSERT_TRUE(load_text("logs = []\n"
                          "[config]\nlog_level = 1\nfile_areas_date = 1996-10-26\nfile_areas_time = 14:05:00\n"
                          "[[filearea]]\narea_name = \"Files\"\noptions = [\"SORT\", \"bbsdl\"]\n"
                          "[[filearea]]\noptions.ADOPT = true\n",
                          "t.toml", "C:\\BBS\\ZEB", c, problems))
        << problems_text(problems);
    // Made for the same directory as the load. The whole of config is compared with it, so a field
    // that the document does not name is checked against its default too.
    configuration expected = fresh("C:\\BBS\\ZEB");
    config_ref(expected).set(config_f::log_level, 1);
    // A DOS date has the years since 1980 from bit 9 up, the month from bit 5 and the day in the
    // low five bits: 1996-10-26 is 8192 + 320 + 26 = 8538.
    config_ref(expected).set(config_f::file_areas_date, (16 << 9) | (10 << 5) | 26);   // TOML's own dates and times too
    // A DOS time has the hour from bit 11 up, the minute from bit 5 and the seconds halved in the
    // low five bits: 14:05:00 is 28672 + 160 = 28832.
    config_ref(expected).set(config_f::file_areas_time, (14 << 11) | (5 << 5));
    EXPECT_EQ(c.config, expected.config);
    EXPECT_EQ(config_ref(c).text(config_f::system_path), "C:\\BBS\\ZEB\\");
    // Named with an empty list, the file has no records; compare "lists" on the next line, which
    // is not named at all.
    EXPECT_EQ(c.file(*record_schema_named("logs"))->count(), 0u);
    EXPECT_EQ(c.file(*record_schema_named("lists"))->count(), 1u);   // not named: one default record
    EXPECT_EQ(record(c, "lists", 1).text(lists_f::line_template), "@FN @SIZE @DATE @DLS @DESC");
    ASSERT_EQ(c.file(*record_schema_named("filearea"))->count(), 2u);
    std::string value;
    problem p;
    ASSERT_TRUE(get_value(c, "filearea.1.options", value, p));
    // The names come back as the layout spells them, whatever case the document used.
    EXPECT_EQ(value, "SORT, BBSDL");
    ASSERT_TRUE(get_value(c, "filearea.2.options", value, p));
    EXPECT_EQ(value, "ADOPT");
    std::string text = dump_text(c);
    // The dump must write an empty file's key before the first table, for the reason that the
    // document above does: after [config] it would be read as one of its fields.
    EXPECT_LT(text.find("\nlogs = []  "), text.find("[config]"));
}

// system_path and the activity log that a document leaves out: the log
// goes with a system_path that the document gives, and a path that does not
// fit is a problem, never an empty field.
TEST(ConfText, SystemPathAndActivityLogThatTheDocumentLeavesOut) {
    const std::string long_dir = "/a/very/long/host/directory/of/the/configuration";   // no room for system_path
    // With its backslash system_path takes 36 characters of 40. Adding ZEB.LOG makes 43, so the
    // log no longer fits.
    const std::string dir35 = "C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS";            // system_path fits, the log not
    ASSERT_EQ(dir35.size(), 35u);
    // `document` is loaded without a kept configuration, `dir` being the directory given to the
    // load. A case fills in either the two expected paths or the start of the problem text. The
    // member `problem` hides the type of that name inside this struct only.
    struct path_case {
        std::string dir, document;
        const char* system_path;   // nullptr: the load fails with `problem`
        const char* log;
        const char* problem;
    };
    // A problem that comes from the directory has no line ("t.toml: "), one that comes from a
    // system_path in the document has the line of that path ("t.toml:2: "). A long directory does
    // no harm where the document gives the path that would not have fitted.
    const path_case cases[] = {
        {"C:\\ZEB", "[config]\nlog_level = 1\n", "C:\\ZEB\\", "C:\\ZEB\\ZEB.LOG", nullptr},
        {"C:\\ZEB", "[config]\nsystem_path = 'D:\\BBS\\ZEB\\'\n", "D:\\BBS\\ZEB\\", "D:\\BBS\\ZEB\\ZEB.LOG", nullptr},
        {"C:\\ZEB", "[config]\nsystem_path = 'D:\\Z\\'\nactivity_log_path = 'E:\\LOG\\ZEB.LOG'\n", "D:\\Z\\",
         "E:\\LOG\\ZEB.LOG", nullptr},
        {long_dir, "[config]\nsystem_path = 'C:\\ZEB\\'\n", "C:\\ZEB\\", "C:\\ZEB\\ZEB.LOG", nullptr},
        {long_dir, "", nullptr, nullptr, "t.toml: config.system_path: the configuration directory '" },
        {dir35, "", nullptr, nullptr,
         "t.toml: config.activity_log_path: the configuration directory 'C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS' is too "
         "long for activity_log_path"},
        {dir35, "[config]\nactivity_log_path = 'C:\\LOG\\ZEB.LOG'\n", "C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS\\",
         "C:\\LOG\\ZEB.LOG", nullptr},
        {"C:\\ZEB", "[config]\nsystem_path = 'C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS\\'\n", nullptr, nullptr,
         "t.toml:2: config.activity_log_path: no room for the activity log in system_path: "
         "'C:\\A-DIRECTORY-OF-THIRTY-FIVE-CHARS\\ZEB.LOG' is 43 characters, the field holds 40; give activity_log_path"},
    };
    for (const path_case& pc : cases) {
        SCOPED_TRACE(pc.dir + " | " + pc.document);
        configuration c;
        std::vector<problem> problems;
        bool ok = load_text(pc.document, "t.toml", pc.dir, c, problems);
        if (!pc.system_path) {
            EXPECT_FALSE(ok);
            // One problem per case: a directory too long for system_path is not reported a second
            // time for the log that would lie in it.
            ASSERT_EQ(problems.size(), 1u) << problems_text(problems);
            // Compared as far as the expected text goes, so a case may stop in the middle of a
            // message.
            EXPECT_EQ(problems[0].text().substr(0, std::string_view(pc.problem).size()), pc.problem);
            // After a failed load the test does not look at c.
            continue;
        }
        ASSERT_TRUE(ok) << problems_text(problems);
        EXPECT_EQ(config_ref(c).text(config_f::system_path), pc.system_path);
        EXPECT_EQ(config_ref(c).text(config_f::activity_log_path), pc.log);
    }
}

// Loaded over a configuration, the paths stay unless named; an activity
// log that went with the old system_path goes with a new one, one that was
// elsewhere stays there.
TEST(ConfText, LoadOverAConfigurationKeepsItsPaths) {
    struct kept_case {
        const char* old_log;
        const char* document;
        const char* system_path;
        const char* log;
    };
    const kept_case cases[] = {
        {"C:\\ZEB\\ZEB.LOG", "[config]\nlog_level = 1\n", "C:\\ZEB\\", "C:\\ZEB\\ZEB.LOG"},
        {"C:\\ZEB\\ZEB.LOG", "[config]\nsystem_path = 'D:\\Z\\'\n", "D:\\Z\\", "D:\\Z\\ZEB.LOG"},
        {"E:\\LOG\\ZEB.LOG", "[config]\nsystem_path = 'D:\\Z\\'\n", "D:\\Z\\", "E:\\LOG\\ZEB.LOG"},
    };
    for (const kept_case& kc : cases) {
        SCOPED_TRACE(kc.document);
        configuration old = fresh();
        config_ref(old).set_text(config_f::activity_log_path, kc.old_log);
        configuration c;
        std::vector<problem> problems;
        // The directory given is not where the configuration was made: a
        // kept configuration does not take it.
        ASSERT_TRUE(load_text(kc.document, "t.toml", "C:\\ELSEWHERE", c, problems, &old)) << problems_text(problems);
        EXPECT_EQ(config_ref(c).text(config_f::system_path), kc.system_path);
        EXPECT_EQ(config_ref(c).text(config_f::activity_log_path), kc.log);
    }
}

// The expected text is compared as a prefix, so it can end early where the rest is not of
// interest, as after "TOML syntax: ", where the parser's own words follow.
struct bad_document {
    const char* text;
    const char* expected;   // the whole problem line
};

// A new kind of mistake goes in as one more entry. Its document should hold that mistake alone,
// because the loop asks for exactly one problem.
TEST(ConfText, EveryKindOfMistakeIsReportedWithItsPlace) {
    // Lines count from 1, so a newline at the start of a document moves the mistake down by one.
    // Records are numbered within their kind: the sort_order under [[msgarea]] is msgarea.1
    // although a [[filearea]] stands before it. For the unnamed bytes, 0x006a is 106, the last
    // byte of a record of 107, so the first byte given fits and the second does not.
    const bad_document cases[] = {
        {"[config]\nbbs_nme = 'x'\n", "t.toml:2: config.bbs_nme: unknown key \"bbs_nme\" in [config]"},
        {"[config]\nlog_level = \"high\"\n", "t.toml:2: config.log_level: wrong type: expected a number, found a text"},
        {"[config]\nsysop_name = 12\n", "t.toml:2: config.sysop_name: wrong type: expected a text, found a number"},
        {"[config]\ndiz_joined_limit = 70000\n",
         "t.toml:2: config.diz_joined_limit: out of range: 70000 is not in 0..65535"},
        // Values the program cannot use, within what the word holds.
        {"[config]\ndescription_column = 0\n", "t.toml:2: config.description_column: out of range: 0 is not in 1..255"},
        {"[config]\ndl_counter_digits = 300\n", "t.toml:2: config.dl_counter_digits: out of range: 300 is not in 0..5"},
        {"[config]\ndate_format = 9\n", "t.toml:2: config.date_format: out of range: 9 is not in -1..5"},
        {"[config]\ndl_counter_close = ''\n",
         "t.toml:2: config.dl_counter_close: the download counter needs a character here (an empty one would eat descriptions)"},
        {"[[archives]]\nname_date_format = -2\n",
         "t.toml:2: archives.1.name_date_format: out of range: -2 is not in -1..5"},
        {"[config]\nlog_level = -40000\n", "t.toml:2: config.log_level: out of range: -40000 is not in -32768..32767"},
        {"\n[[filearea]]\narea_name = 'An area name of forty-one characters ....'\n",
         "t.toml:3: filearea.1.area_name: text too long: 41 characters, the field holds 40"},
        {"[config]\ndl_counter_open = '<<'\n",
         "t.toml:2: config.dl_counter_open: text too long: 2 characters, the field holds one"},
        {"[config]\ndl_counter_open = ''\n",
         "t.toml:2: config.dl_counter_open: the download counter needs a character here (an empty one would eat descriptions)"},
        {"[config]\ndl_counter_close = 0\n",
         "t.toml:2: config.dl_counter_close: the download counter needs a character here (an empty one would eat descriptions)"},
        {"[[filearea]]\n[[msgarea]]\nsort_order = 'NAME'\n",
         "t.toml:3: msgarea.1.sort_order: a field of the wrong kind of record: \"sort_order\" belongs to filearea, not "
         "to msgarea"},
        {"[filearea]\narea_name = 'x'\n",
         "t.toml:1: filearea: a record of the wrong kind: filearea records are an array of tables ([[filearea]]), "
         "found a table"},
        {"[[config]]\n", "t.toml:1: config: a record of the wrong kind: config is one table ([config]), found a list"},
        {"[[fileareas]]\n",
         "t.toml:1: fileareas: unknown key \"fileareas\": not a record kind (config, lists, archives, enforce, logs, "
         "filearea, bulletin, usermsgs, msgarea, maint)"},
        {"log_level = 1\n", "t.toml:1: log_level: a field outside its record: \"log_level\" belongs to config (put it "
                            "under [config])"},
        {"[[filearea]]\nsort_order = 'NEWES'\n",
         "t.toml:2: filearea.1.sort_order: unknown value \"NEWES\" (one of NAME, NAME_DESC, NEWEST, OLDEST_NAME, "
         "NEWEST_NAME_DESC, OLDEST, or a number)"},
        {"[[filearea]]\noptions = ['SORT', 'SORTS']\n", "t.toml:2: filearea.1.options: unknown option \"SORTS\""},
        {"[[filearea]]\narea_flags = ['CDROM', '0x10000']\n", "t.toml:2: filearea.1.area_flags: out of range: 65536"},
        {"[[filearea]]\narea_flags = ['99999999999999999999']\n",
         "t.toml:2: filearea.1.area_flags: out of range: 99999999999999999999 is not in 0..65535"},
        {"[config]\nfile_areas_date = '1996-13-01'\n", "t.toml:2: config.file_areas_date: out of range: 1996-13-01"},
        {"[config]\nfile_areas_time = '14:05:01'\n",
         "t.toml:2: config.file_areas_time: out of range: 14:05:01 (DOS times count seconds in steps of 2)"},
        {"[config]\nfile_areas_time = 1.5\n",
         "t.toml:2: config.file_areas_time: wrong type: expected a time (\"14:05:00\"), found a floating-point number"},
        {"[[lists]]\narea_set = '1-20, 8192'\n", "t.toml:2: lists.1.area_set: out of range: 8192 (areas are 0..8191"},
        {"[[lists]]\narea_set = '1-x'\n", "t.toml:2: lists.1.area_set: \"1-x\" is no area number or range"},
        {"[config]\nsysop_name = '\xe6\x97\xa5'\n",
         "t.toml:2: config.sysop_name: the character '\xe6\x97\xa5' is not in code page 437"},
        {"[[maint]]\nunnamed = ['0x006a: 01 02']\n",
         "t.toml:2: maint.1.unnamed: out of range: \"0x006a: 01 02\" runs past the record's 107 bytes"},
        {"[config]\n[[config.archiver_table]]\nset1.packr = 'X'\n",
         "t.toml:3: config.archiver_table.0.set1.packr: unknown key \"packr\" in an entry of archiver_set"},
        {"[config]\narchiver_table.QQQ.set1.packer = 'X'\n", "t.toml:2: config.archiver_table.QQQ: unknown entry \"QQQ\""},
        {"[config\n", "t.toml:1: TOML syntax: "},
    };
    for (const bad_document& b : cases) {
        SCOPED_TRACE(b.text);
        configuration before = fresh(), c = before;
        std::vector<problem> problems;
        EXPECT_FALSE(load_text(b.text, "t.toml", "C:\\ZEB", c, problems));
        // Exactly one: a mistake must not bring others with it, such as a second complaint about
        // the same field or its record.
        ASSERT_EQ(problems.size(), 1u) << problems_text(problems);
        EXPECT_EQ(problems[0].text().substr(0, std::string_view(b.expected).size()), b.expected);
    }
}

TEST(ConfText, AllMistakesOfADocumentAreListedByLine) {
    configuration c;
    std::vector<problem> problems;
    EXPECT_FALSE(load_text("[[filearea]]\nsort_order = 'X'\narea_name = 1\n[config]\nnope = 1\n", "t.toml", "C:\\ZEB",
                           c, problems));
    ASSERT_EQ(problems.size(), 3u) << problems_text(problems);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[1].line, 3);
    EXPECT_EQ(problems[2].line, 5);
}

// The key read back may differ from the one set. So a single bit or option is checked by reading
// the whole set, and an entry written by its name ("ZIP") is read by its number (6).
struct set_case {
    const char* assignment;
    const char* key;        // read back
    const char* expected;
};

TEST(ConfText, SetAndGetEveryFieldType) {
    // A character field reads one character as itself ("5" stays "5") and a longer number as a
    // code (65 is "A", 0x7b is "{"). A bit set may be given as a number: 0x8001 comes back as
    // CDROM for its lowest bit and 0x8000 for the bit without a name. An area set takes both ends
    // of the range, 0 and 8191. filearea.2 is one more than the single default record and so adds
    // a record.
    const set_case cases[] = {
        {"config.sysop_name=J\xc3\xbcrgen M\xc3\xbcller", "config.sysop_name", "J\xc3\xbcrgen M\xc3\xbcller"},
        {"config.sysop_name=", "config.sysop_name", ""},
        {"config.log_level=-1", "config.log_level", "-1"},
        {"config.diz_joined_limit=0x800", "config.diz_joined_limit", "2048"},
        {"filearea.1.download_security=-5", "filearea.1.download_security", "-5"},
        {"logs.1.first_line_crc=4294967295", "logs.1.first_line_crc", "4294967295"},
        {"config.bbs_type=MAX_301", "config.bbs_type", "MAX_301"},
        {"config.bbs_type=3", "config.bbs_type", "RA_250"},
        {"filearea.1.sort_order=newest", "filearea.1.sort_order", "NEWEST"},
        {"config.dl_counter_open=<", "config.dl_counter_open", "<"},
        {"config.dl_counter_open=65", "config.dl_counter_open", "A"},    // by number, as TOML's 65
        {"config.dl_counter_open=0x7b", "config.dl_counter_open", "{"},
        {"config.dl_counter_open=5", "config.dl_counter_open", "5"},     // one character is itself
        {"config.diz_joined_limit=1_024", "config.diz_joined_limit", "1024"},
        {"config.file_areas_date=1996-10-26", "config.file_areas_date", "1996-10-26"},
        {"config.file_areas_time=14:05", "config.file_areas_time", "14:05:00"},
        {"config.msg_areas_date=0", "config.msg_areas_date", "0"},
        {"filearea.1.area_flags=CDROM,MOVE_OLD", "filearea.1.area_flags", "CDROM, MOVE_OLD"},
        {"filearea.1.area_flags.BBS_FLAG=1", "filearea.1.area_flags", "BBS_FLAG"},
        {"filearea.1.area_flags=0x8001", "filearea.1.area_flags", "CDROM, 0x8000"},
        {"filearea.1.options=SORT, ADOPT", "filearea.1.options", "SORT, ADOPT"},
        {"filearea.1.options.SORT=on", "filearea.1.options.SORT", "1"},
        {"filearea.1.options.14=true", "filearea.1.options", "BBSDL"},
        {"lists.1.area_set=1-20, 25", "lists.1.area_set", "1-20, 25"},
        {"bulletin.1.area_set=0,8191", "bulletin.1.area_set", "0, 8191"},
        {"config.archiver_table.ZIP.set1.packer=ZIP.EXE", "config.archiver_table.6.set1.packer", "ZIP.EXE"},
        {"config.scanner_table.0.set2.directory=C:\\SCAN\\", "config.scanner_table.0.set2.directory", "C:\\SCAN\\"},
        {"filearea.2.area_name=New area", "filearea.2.area_name", "New area"},
    };
    for (const set_case& sc : cases) {
        SCOPED_TRACE(sc.assignment);
        // A new configuration for each case, so that none depends on what an earlier one set;
        // filearea.2 can only be added while there is one record.
        configuration c = fresh();
        problem p;
        ASSERT_TRUE(set_value(c, sc.assignment, p)) << p.text();
        std::string value;
        ASSERT_TRUE(get_value(c, sc.key, value, p)) << p.text();
        EXPECT_EQ(value, sc.expected);
    }
}

// Looks at the stored values through the layout's own fields and not through get_value, so that a
// mistake made the same way in setting and getting would still show.
TEST(ConfText, SetWritesTheBytesOfTheLayout) {
    configuration c = fresh();
    // The changed flags are cleared first, so that the marks on the record files checked at the
    // end come from set_value alone.
    c.config_changed = false;
    for (record_file& f : c.files) f.changed = false;
    problem p;
    for (const char* a : {"config.sysop_name=J\xc3\xbcrgen", "config.file_areas_date=1996-10-26",
                          "config.file_areas_time=14:05:00", "filearea.1.options.ADOPT=1", "lists.1.area_set=1-20, 25",
                          "filearea.2.area_name=Second"})
        ASSERT_TRUE(set_value(c, a, p)) << a << ": " << p.text();
    // The references are taken after the last set: filearea.2 adds a record, and the file's bytes
    // may move when it grows.
    record_ref cfg = config_ref(c);
    // The two UTF-8 bytes of the letter become the one byte 0x81 in the record.
    EXPECT_EQ(cfg.text(config_f::sysop_name), "J\x81rgen");   // code page 437
    EXPECT_EQ(cfg.get(config_f::file_areas_date), (16 << 9) | (10 << 5) | 26);
    EXPECT_EQ(cfg.get(config_f::file_areas_time), (14 << 11) | (5 << 5));
    // An option word is an entry of `options`, found by the option's number, with its value in the
    // field `on`.
    EXPECT_EQ(record(c, "filearea", 1).entry(filearea_f::options, uint32_t(area_option::adopt)).get(option_word_f::on), 1);
    record_ref lists = record(c, "lists", 1);
    EXPECT_TRUE(lists.area_in(lists_f::area_set, 1) && lists.area_in(lists_f::area_set, 20) && lists.area_in(lists_f::area_set, 25));
    // The neighbours of the range 1-20: a range that took in one area too many at either end would
    // show here.
    EXPECT_FALSE(lists.area_in(lists_f::area_set, 0) || lists.area_in(lists_f::area_set, 21));
    ASSERT_EQ(c.file(*record_schema_named("filearea"))->count(), 2u);
    EXPECT_TRUE(c.file(*record_schema_named("filearea"))->changed);
    // Setting a field marks the file it is in and no other, so a record file that was not touched
    // stays unmarked.
    EXPECT_FALSE(c.file(*record_schema_named("msgarea"))->changed);
}

TEST(ConfText, FailedSetChangesNothing) {
    // Numbers too large for 64 bits, such as 0x1_0000_0000_0000_0000, must be called out of range
    // and not wrap round to a small value; the message repeats them as they were typed. An
    // underscore counts only between digits, so "_" and "1_" are no numbers. The lone byte 0xfc is
    // not valid UTF-8 and is shown as an escape. filearea.3 fails because with one record only
    // number 2 can be added.
    const std::pair<const char*, const char*> cases[] = {
        {"config.nope=1", "config.nope: unknown key \"nope\" in [config]"},
        {"config.log_level=abc", "config.log_level: wrong type: expected a number, found a text"},
        {"config.log_level=40000", "config.log_level: out of range: 40000 is not in -32768..32767"},
        {"config.log_level=99999999999999999999",
         "config.log_level: out of range: 99999999999999999999 is not in -32768..32767"},
        {"filearea.1.area_flags=0x1_0000_0000_0000_0000",
         "filearea.1.area_flags: out of range: 0x1_0000_0000_0000_0000 is not in 0..65535"},
        {"config.log_level=_", "config.log_level: wrong type: expected a number, found a text"},
        {"config.log_level=1_", "config.log_level: wrong type: expected a number, found a text"},
        {"config.dl_counter_open=256", "config.dl_counter_open: out of range: 256 is not in 0..255"},
        {"config.dl_counter_digits=6", "config.dl_counter_digits: out of range: 6 is not in 0..5"},
        {"config.dl_counter_open=<<", "config.dl_counter_open: text too long: 2 characters, the field holds one"},
        {"config.sysop_name=J\xfcrgen", "config.sysop_name: the character '\\xfc' is not in code page 437"},
        {"config.sysop_name=An overlong sysop name: forty-one chars..",
         "config.sysop_name: text too long: 41 characters, the field holds 40"},
        {"msgarea.1.sort_order=NAME",
         "msgarea.1.sort_order: a field of the wrong kind of record: \"sort_order\" belongs to filearea, not to msgarea"},
        {"filearea.3.area_name=x", "filearea.3.area_name: out of range: FILEAREA.ZEB holds 1 record (record 2 adds one)"},
        {"filearea.1.options.SORT=2", "filearea.1.options.SORT: wrong type: expected 0 or 1"},
        {"filearea.1.options.SOFT=1", "filearea.1.options.SOFT: unknown entry \"SOFT\" of options"},
        {"filearea.1.area_flags.BIG=1", "filearea.1.area_flags.BIG: unknown flag \"BIG\""},
        {"filearea.1=x", "filearea.1: names a whole record"},
        {"config.archiver_table=x", "config.archiver_table: names a table"},
        {"filearea.1.area_name", "filearea.1.area_name: expected KEY=VALUE"},
        {"foo.1.x=1", "foo.1.x: unknown record kind \"foo\""},
        {"filearea.x.area_name=1", "filearea.x.area_name: a record number must follow the kind"},
    };
    for (const auto& [assignment, expected] : cases) {
        SCOPED_TRACE(assignment);
        // `before` stays as it was made and is what c is compared with after the failed set.
        configuration before = fresh(), c = before;
        problem p;
        EXPECT_FALSE(set_value(c, assignment, p));
        EXPECT_EQ(p.text().substr(0, std::string_view(expected).size()), expected);
        // Takes in the record files, so a record added before the value was found to be wrong
        // would show as well.
        expect_same_bytes(before, c);
    }
}

TEST(ConfText, GetOfARecordPrintsItsFields) {
    configuration c = fresh();
    std::string value;
    problem p;
    ASSERT_TRUE(get_value(c, "lists.1", value, p));
    EXPECT_NE(value.find("line_template = \"@FN @SIZE @DATE @DLS @DESC\"\n"), std::string::npos);
    ASSERT_TRUE(get_value(c, "config.archiver_table", value, p));
    // rfind with position 0 finds the text at the very start or not at all, so the output must
    // begin with entry 0 and its heading.
    EXPECT_EQ(value.rfind("[[config.archiver_table]]  # 0 ARC\nset1.packer = \"PKPAK.EXE\"\n", 0), 0u);
    // One more than the count adds a record when a field is set, but there is nothing there to
    // read. The message compared below therefore does not offer to add one.
    EXPECT_FALSE(get_value(c, "lists.2.list_path", value, p));
    EXPECT_EQ(p.text(), "lists.2.list_path: out of range: LISTS.ZEB holds 1 record");
}

TEST(ConfText, BbsRecordFilesFromText) {
    // The second record gives a single field, so its other bytes come from the defaults. Both
    // tables have the same name, which selects the layout.
    const char* text =
        "[[ra2_files_ra]]\narea_number = 1\narea_name = 'Uploads'\narea_path = 'C:\\FILES\\UP\\'\n"
        "download_security = 10\n[[ra2_files_ra]]\nattributes = 8\n";
    const record_schema* layout = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<problem> problems;
    ASSERT_TRUE(load_record_file(text, "FILES.RA.toml", bbs_layouts(), layout, bytes, problems))
        << problems_text(problems);
    ASSERT_EQ(layout, bbs_layout("ra2_files_ra"));
    // Two records of 168 bytes, one after the other; the offsets below are plain places in the
    // file.
    ASSERT_EQ(bytes.size(), 2u * 168);
    // The name's field starts at byte 4 with the length, 7 for "Uploads", and the letters follow
    // at 5 to 11.
    EXPECT_EQ(bytes[4], 7);   // length byte of the area name
    EXPECT_EQ(std::string(bytes.begin() + 5, bytes.begin() + 12), "Uploads");
    EXPECT_EQ(get_u16(bytes.data(), bytes.size(), 138), 10);
    // Byte 45 of the second record, at 213 in the file.
    EXPECT_EQ(bytes[168 + 45], 8);
    std::vector<uint8_t> again;
    // `layout` is read for the dump and also receives the result. That works because the dump is
    // finished, as an argument, before the load begins.
    ASSERT_TRUE(load_record_file(dump_record_file(*layout, bytes), "x", bbs_layouts(), layout, again, problems));
    EXPECT_EQ(again, bytes);

    // The table's name must be one of the given layouts. An unknown one is a problem with its
    // line, even when the table is empty.
    EXPECT_FALSE(load_record_file("[[ra3_files]]\n", "x.toml", bbs_layouts(), layout, bytes, problems));
    EXPECT_NE(problems_text(problems).find("x.toml:1: ra3_files: unknown layout \"ra3_files\""), std::string::npos);
}

}  // namespace
}  // namespace zeb::conf
