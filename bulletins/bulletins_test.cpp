// The bulletin writer and the bulletin kinds, on real files of a
// configuration directory: golden files for a small fixture of each kind.
// Goldens are kept as text: CR LF as a line end, the code page 437 line
// and bar characters as their Unicode look-alikes, ESC as "^[".
#include "bulletins/bulletins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/crc.h"
#include "core/status_console.h"
#include "core/text_util.h"
#include "logs/read_logs.h"
#include "logs/stats_files.h"
#include "tests/support/config_dir.h"
#include "tests/support/cut_flip.h"
#include "tests/support/fault_loop.h"

namespace zeb::test {
namespace {

// Code page 437 176..223, the box drawing range and the half blocks.
const char* const box_glyphs[48] = {
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
};

// The file as a golden shows it. Bytes that have no look-alike stay as
// "<%d>", so nothing is lost.
std::string shown(const std::string& bytes) {
    // The tests compare this text, not the raw bytes, so one file byte may become several
    // characters: byte 223 gives index 47, the last of box_glyphs, and byte 1 comes out as "<1>".
    // Offsets into a shown text therefore count shown characters, not bytes of the file.
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t c = uint8_t(bytes[i]);
        // Only a CR directly before an LF is dropped. A lone CR falls through to the last branch
        // and shows as "<13>", so a broken line end makes a golden fail instead of vanishing.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (c == 0x1b) out += "^[";
        else if (c >= 176 && c <= 223) out += box_glyphs[c - 176];
        else if (c == '\n' || (c >= 32 && c < 127)) out += char(c);
        else out += "<" + std::to_string(c) + ">";
    }
    return out;
}

// Prints a file between markers, for taking a golden from a run.
[[maybe_unused]] void dump(const std::string& name, const std::string& text) {
    // The markers stand directly against the text, so blanks and a missing line end at either edge
    // of the file can be seen and copied exactly.
    std::printf("<<<%s\n%s>>>%s\n", name.c_str(), text.c_str(), name.c_str());
}

// A test collects its records in memory, and run_pass puts them on disk, loads the configuration
// and runs the pass on the real files. Changes to bulletins, users, transfers and config therefore
// have to come before run_pass; what a test does to them afterwards has no effect until they are
// written again.
class bulletin_test : public config_dir_test {
protected:
    // The base class sets up first, because the lines after it already use its drive and config.
    // BULL has to be made here: the pass does not create a missing output directory but logs that
    // it is unable to create the file, which failure_lines_leave_the_files_empty relies on.
    void SetUp() override {
        config_dir_test::SetUp();
        fs::create_directories(drive() / "BULL");
        // The goldens depend on both names. The sysop is recognised by his name in the user
        // rankings and by his alias in the transfers, where "Ringmaster" is left out of the daily
        // lists.
        config.ref().set_text(config_f::sysop_name, "Sam Sysop");
        config.ref().set_text(config_f::sysop_alias, "Ringmaster");
        config.ref().set(config_f::log_level, 1);
    }

    // A BULLETIN.ZEB record of the kind writing C:\BULL\<name>.AN?/AS?, in
    // ASCII lines so that a golden reads as it is.
    record_ref add_bulletin(int kind, const std::string& name) {
        // The record starts from the schema's defaults and gets only the fields a bulletin needs.
        // The returned reference writes into the bytes held in `bulletins`, so a test can go on
        // changing the record after this call, up to the moment run_pass writes it. Clearing
        // `bulletins` ends the life of those bytes.
        bulletins.push_back(default_record(*record_schema_for(BULLETIN_FILE)));
        record_ref r = bulletin_rec(int(bulletins.size()));
        r.set(bulletin_f::bulletin_kind.number, kind);
        r.set_text(bulletin_f::output_path, "C:\\BULL\\" + name);
        r.set(bulletin_f::enabled, 1);
        // Style 4 draws with '+', '-' and '|'. The helpers table_rows and cell look for exactly
        // these characters, so a test that uses them must keep this style.
        r.set(bulletin_f::line_style.number, 4);
        return r;
    }
    // Records count from 1, as in the log lines ("Bulletin record #1"). A number of 0 or one past
    // the last makes at() throw instead of touching foreign memory.
    record_ref bulletin_rec(int n) {
        auto& b = bulletins.at(size_t(n - 1));
        return record_ref(*record_schema_for(BULLETIN_FILE), b.data(), b.size());
    }

    // The counts are in the order calls, posts, uploads, downloads, upload KB, download KB: {10,
    // 2, 30, 4, 300, 40} is a user with 10 calls and 30 uploads. The order of the add_user calls
    // is the order of the index, which decides between users with equal values.
    void add_user(const std::string& name, const std::string& alias, std::array<int32_t, 6> counts) {
        std::vector<uint8_t> r(layouts::user_index_layout.size, 0);
        record_ref u(layouts::user_index_layout, r.data(), r.size());
        u.set_text(user_index_f::name, name);
        u.set_text(user_index_f::alias, alias);
        const number_field fields[] = {user_index_f::calls,     user_index_f::posts,     user_index_f::uploads,
                                       user_index_f::downloads, user_index_f::upload_kb, user_index_f::download_kb};
        // Count i goes to field i, so the order of `fields` above and the order of the callers'
        // numbers have to change together.
        for (size_t i = 0; i < 6; ++i) u.set(fields[i], counts[i]);
        users.insert(users.end(), r.begin(), r.end());
    }

    // Kind 3 is listed as a download and kind 2 as an upload. A speed of 0 is shown as "Local" and
    // is no BPS rate. The user may be a full name, a first name, an alias or empty, since the pass
    // looks the name up in the user index.
    void add_transfer(const std::string& user, const std::string& file, int kind, int speed) {
        std::vector<uint8_t> r(layouts::transfer_layout.size, 0);
        record_ref t(layouts::transfer_layout, r.data(), r.size());
        t.set_text(transfer_f::user_name, user);
        t.set_text(transfer_f::file_name, file);
        t.set(transfer_f::kind, kind);
        t.set(transfer_f::speed, speed);
        transfers.insert(transfers.end(), r.begin(), r.end());
    }

    // Writes the records and the statistics files, loads the configuration
    // and runs the pass.
    void run_pass(std::vector<std::string> args = {}) {
        // The bulletin file is always written, the two statistics files only when a test added
        // something to them. A test that adds no user or no transfer so gets the case of the
        // missing file, not that of an empty one.
        write_records(zeb_dir(), *record_schema_for(BULLETIN_FILE), bulletins);
        if (!users.empty()) write_bytes(zeb_dir() / "TMPUSERS.ZEB", users);
        if (!transfers.empty()) write_bytes(zeb_dir() / "XBULINFO.ZEB", transfers);
        // The files were just made directly in the test directory, not through the host, so
        // anything the host remembers of that directory is dropped before the configuration is
        // loaded.
        host::forget_directory_cache(host);
        load();
        // The arguments select bulletins by their option words. With none, as in most tests here,
        // every enabled record is written.
        line.args = std::move(args);
        bulletin_pass(run);
    }

    std::string asc(const std::string& name) const { return shown(read_file(drive() / "BULL" / (name + ".ASC"))); }
    std::string ans(const std::string& name) const { return shown(read_file(drive() / "BULL" / (name + ".ANS"))); }
    // Both files have to be there. A bulletin that was opened but could not be filled still has
    // them, empty, while a record that was not selected has neither, so this tells the two cases
    // apart.
    bool has_files(const std::string& name) const {
        return fs::exists(drive() / "BULL" / (name + ".ASC")) && fs::exists(drive() / "BULL" / (name + ".ANS"));
    }

    // The order of these members matters: they are initialised from top to bottom, `console` takes
    // `screen`, and `run` takes `log`, `console` and `line`, so `run` has to stay last.
    std::vector<std::vector<uint8_t>> bulletins;
    std::vector<uint8_t> users, transfers;
    host::console screen{false};
    status_console console{screen};
    command_line line;
    activity_log log{ctx};
    run_services run{ctx, log, console, line};
};

// ---- The writer -----------------------------------------------------------

TEST(usage_bar, worked_values) {
    // The expected bars fit one pair of half blocks for each whole tenth of the share plus one
    // more, and none for a share of zero. So 0.05 gives 0 + 1 = 1 pair, 0.15 gives 1 + 1 = 2,
    // 0.999 gives 9 + 1 = 10, and 1 gives 11, which the bar's twenty characters cut to ten.
    const std::string pair = "\xdf\xdf";
    auto pairs = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += pair;
        return s;
    };
    const struct {
        double share;
        std::string expected;
    } cases[] = {
        {0, std::string(20, ' ') + "     0.0% "},
        {0.05, pairs(1) + std::string(18, ' ') + "     5.0% "},
        {0.15, pairs(2) + std::string(16, ' ') + "    15.0% "},
        {0.999, pairs(10) + "    99.9% "},
        {1, pairs(10) + "   100.0% "},   // eleven pairs, cut to twenty characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usage_bar(c.share), c.expected) << c.share;
        // Twenty characters of bar and ten of percentage make 30 for every share. A text of
        // another length would shift the frame to the right of it.
        EXPECT_EQ(usage_bar(c.share).size(), 30u) << c.share;
    }
}

// Colours are numbered as on the PC, where blue is bit 0 and red bit 2; ANSI has these two the
// other way round. So background 6 (red and green) becomes 43 and not 46, and foreground 15 is the
// bright form of white, "1;37".
TEST(colour_sequences, values_outside_their_range_have_none) {
    EXPECT_EQ(foreground_sequence(7), "\x1b[0m");
    EXPECT_EQ(foreground_sequence(15), "\x1b[1;37m");
    EXPECT_EQ(background_sequence(6), "\x1b[43m");
    // Foregrounds run from 0 to 15 and backgrounds from 0 to 7. One past either end gives an empty
    // string, so a record with a bad colour still gives a readable file, just without that
    // sequence.
    EXPECT_EQ(foreground_sequence(16), "");
    EXPECT_EQ(foreground_sequence(-1), "");
    EXPECT_EQ(background_sequence(8), "");
}

TEST_F(bulletin_test, writer_cuts_titles_headings_and_cells_and_ends_a_row_at_its_first_empty_cell) {
    // This test drives the writer itself, without the pass: load, open_bull, header, rows, totals,
    // close_bull. The default line style of the record is used, which is why the golden shows box
    // characters and not '+' and '|'.
    load();
    bulletin_writer w(ctx, log);
    record rec = record::with_defaults(*record_schema_for(BULLETIN_FILE));
    rec.set_text(bulletin_f::output_path, "C:\\BULL\\EDGE");
    ASSERT_TRUE(open_bull(w, rec));
    const std::string_view headings[] = {"A HEADING FAR TOO LONG", "B"};
    // The widths and the bar between the columns have to fill the frame: 10 + 1 + 66 = 77, and
    // with the two outer bars the line is 79 characters long.
    const int widths[] = {10, 66};
    // The title is cut to the 77 characters between the bars. A heading keeps a blank on both
    // sides, so a column of 10 shows the 8 characters "A HEADIN".
    table_layout layout = make_layout(std::string(80, 'T') + "  ", headings, widths);
    write_header(w, layout);
    // A cell has a blank only in front, so a column of 10 holds 9 characters and "123456789AB"
    // loses its last two. A heading in the same column would hold only 8.
    const std::string cells[] = {"123456789AB", "two"};
    write_row(w, layout, cells);
    // The empty second cell ends the row right after the bar behind "one", and "three" is never
    // drawn. The door and top file tables rely on this: a door without a title or an empty slot
    // shows just its rank.
    const std::string first_only[] = {"one", "", "three"};
    write_row(w, layout, first_only);
    // The totals box is indented by five blanks on each side, which leaves 79 - 10 - 2 = 67
    // characters between its bars. The last three of the 70 are cut.
    layout.totals[0] = std::string(70, 'x');
    write_totals(w, layout);
    ASSERT_TRUE(close_bull(w));
    EXPECT_EQ(asc("EDGE"), R"(┌─────────────────────────────────────────────────────────────────────────────┐
│TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT│
│                       Created by ZEB 3.01 on 10-26-96                       │
├──────────┬──────────────────────────────────────────────────────────────────┤
│ A HEADIN │                                B                                 │
├──────────┼──────────────────────────────────────────────────────────────────┤
│ 123456789│ two                                                              │
│ one      │
└────┬─────┴─────────────────────────────────────────────────────────────┬────┘
     │xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx│     
     └───────────────────────────────────────────────────────────────────┘     
)");
}

// Style 9 is outside the known styles and is expected to draw as style 0. `closing` is the line
// where the table meets the narrower totals box: the box's left edge joins at column 5 and the
// rank column's bar at column 7.
TEST_F(bulletin_test, line_styles_draw_with_their_characters) {
    const struct {
        int style;
        std::string top, cross_rule, closing;
    } cases[] = {
        {0, "┌─", "├──────┼", "└────┬─┴"},
        {1, "╓─", "╟──────╫", "╙────╥─╨"},
        {2, "╒═", "╞══════╪", "╘════╤═╧"},
        {3, "╔═", "╠══════╬", "╚════╦═╩"},
        {9, "┌─", "├──────┼", "└────┬─┴"},
    };
    add_user("Ann Archer", "Annie", {1, 1, 1, 1, 1, 1});
    for (const auto& c : cases) add_bulletin(0, "STYLE" + std::to_string(c.style)).set(bulletin_f::line_style.number, c.style);
    run_pass();
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        std::string text = asc("STYLE" + std::to_string(c.style));
        // asc() has already taken the CR out, so a line ends at '\n'. Text after the last line end
        // would not be counted as a line.
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        // With one user the file has eleven lines: four down to the rule under the title, the
        // headings, the cross rule (index 5), one row, the closing line (index 7), two totals and
        // the bottom. The indexes below hold only for this number of rows.
        ASSERT_EQ(lines.size(), 11u) << c.style;
        // rfind with a start position of 0 can match only at the very beginning, so this is a
        // prefix test. It compares whole UTF-8 glyphs, each of several bytes.
        EXPECT_EQ(lines[0].rfind(c.top, 0), 0u) << c.style;
        EXPECT_EQ(lines[5].rfind(c.cross_rule, 0), 0u) << c.style;
        EXPECT_EQ(lines[7].rfind(c.closing, 0), 0u) << c.style;
    }
}

// Clear screen and press-Enter, and the colour pairs: frame_fg 7 is the
// reset "0m"; a colour outside its range writes no sequence.
TEST_F(bulletin_test, flags_and_colours_of_the_ansi_file) {
    add_user("Ann Archer", "Annie", {1, 1, 1, 1, 1, 1});
    record_ref b = add_bulletin(7, "CALLERS");
    b.set(bulletin_f::bulletin_flags.number, 2 | 4);
    // Background 9 is out of range and writes nothing, so the frame is introduced by "^[[0m"
    // alone. Title colours 14 and 1 give "^[[1;33m" and "^[[44m", with the background written
    // first.
    b.set(bulletin_f::frame_fg, 7);
    b.set(bulletin_f::frame_bg, 9);
    b.set(bulletin_f::title_fg, 14);
    b.set(bulletin_f::title_bg, 1);
    run_pass();
    const std::string a = ans("CALLERS");
    // Twelve shown characters: five for the clear screen, five for the frame's reset and the first
    // two of the top line. Nothing may come before the clear screen.
    EXPECT_EQ(a.substr(0, 12), "^[[2J^[[0m+-");
    EXPECT_NE(a.find("|^[[44m^[[1;33m                                Top 10 Callers"), std::string::npos);
    // The prompt ends with the byte 1, shown as "<1>", and has no line end after it, so both files
    // are checked at their very end.
    const std::string enter = "\n                          Press [Enter] to continue<1>";
    // The 11 is the length of "^[[0m^[[40m" as shown: five characters for the reset and six for
    // the black background. The colours are put back before the prompt, so it does not take on
    // those of the table.
    EXPECT_EQ(a.substr(a.size() - enter.size() - 11), "^[[0m^[[40m" + enter);
    // The ASC file gets the same prompt but not one escape sequence, and so no clear screen
    // either, although the flags are set for the whole record.
    const std::string p = asc("CALLERS");
    EXPECT_EQ(p.substr(p.size() - enter.size()), enter);
    EXPECT_EQ(p.find("^["), std::string::npos);
}
// ---- Top users ------------------------------------------------------------

// The sysop in the middle of the ranking is left out of rows, total and
// average; the ranks go on without a gap.
TEST_F(bulletin_test, top_uploaders_golden) {
    add_bulletin(0, "TOPUL").set(bulletin_f::line_style.number, 0);
    // Without the sysop's 20 files the total is 30 + 10 = 40, so Ann has 75.0% and Bob 25.0%, with
    // an average of 40 / 2 = 20. If he were counted anywhere, the total would be 60 and Ann's
    // share 50.0%.
    add_user("Ann Archer", "Annie", {10, 2, 30, 4, 300, 40});
    add_user("Sam Sysop", "Ringmaster", {99, 9, 20, 9, 990, 90});
    add_user("Bob Baker", "Bobby", {5, 1, 10, 2, 100, 20});
    run_pass();
    EXPECT_EQ(asc("TOPUL"), R"(┌─────────────────────────────────────────────────────────────────────────────┐
│                               Top 10 Uploaders                              │
│                       Created by ZEB 3.01 on 10-26-96                       │
├──────┬─────────────────────────┬───────┬────────────────────────────────────┤
│ RANK │        USER NAME        │ FILES │           RELATIVE USAGE           │
├──────┼─────────────────────────┼───────┼────────────────────────────────────┤
│ 1    │ Ann Archer              │ 30    │ ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀        75.0%      │
│ 2    │ Bob Baker               │ 10    │ ▀▀▀▀▀▀                  25.0%      │
└────┬─┴─────────────────────────┴───────┴───────────────────────────────┬────┘
     │ Total overall . . . . . . . . . . . . . . . . . 40                │     
     │ Average per user  . . . . . . . . . . . . . . . 20                │     
     └───────────────────────────────────────────────────────────────────┘     
)");
    // The same table as in the ASC file, with a background and a foreground sequence wherever the
    // text changes between frame and contents. The file ends with a reset and no line end, so the
    // terminal is left in plain colours.
    EXPECT_EQ(ans("TOPUL"), R"(^[[40m^[[1;37m┌─────────────────────────────────────────────────────────────────────────────┐
^[[40m^[[1;37m│^[[40m^[[0;36m                               Top 10 Uploaders                              ^[[40m^[[1;37m│
^[[40m^[[1;37m│^[[40m^[[0;36m                       Created by ZEB 3.01 on 10-26-96                       ^[[40m^[[1;37m│
^[[40m^[[1;37m├──────┬─────────────────────────┬───────┬────────────────────────────────────┤
^[[40m^[[1;37m│^[[40m^[[0;36m RANK ^[[40m^[[1;37m│^[[40m^[[0;36m        USER NAME        ^[[40m^[[1;37m│^[[40m^[[0;36m FILES ^[[40m^[[1;37m│^[[40m^[[0;36m           RELATIVE USAGE           ^[[40m^[[1;37m│
^[[40m^[[1;37m├──────┼─────────────────────────┼───────┼────────────────────────────────────┤
^[[40m^[[1;37m│^[[40m^[[0;36m 1    ^[[40m^[[1;37m│^[[40m^[[0;36m Ann Archer              ^[[40m^[[1;37m│^[[40m^[[0;36m 30    ^[[40m^[[1;37m│^[[40m^[[0;36m ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀        75.0%      ^[[40m^[[1;37m│
^[[40m^[[1;37m│^[[40m^[[0;36m 2    ^[[40m^[[1;37m│^[[40m^[[0;36m Bob Baker               ^[[40m^[[1;37m│^[[40m^[[0;36m 10    ^[[40m^[[1;37m│^[[40m^[[0;36m ▀▀▀▀▀▀                  25.0%      ^[[40m^[[1;37m│
^[[40m^[[1;37m└────┬─┴─────────────────────────┴───────┴───────────────────────────────┬────┘
     ^[[40m^[[1;37m│^[[40m^[[0;36m Total overall . . . . . . . . . . . . . . . . . 40                ^[[40m^[[1;37m│     
     ^[[40m^[[1;37m│^[[40m^[[0;36m Average per user  . . . . . . . . . . . . . . . 20                ^[[40m^[[1;37m│     
^[[40m^[[1;37m     └───────────────────────────────────────────────────────────────────┘     
^[[0m^[[40m)");
    EXPECT_EQ(log_texts(), std::vector<std::string>{"Bulletin record #1 - 'TOPUL'"});
}

// The rows of a bulletin's table: the lines between the heading rule and
// the closing line.
std::vector<std::string> table_rows(const std::string& text) {
    // The first six lines are the top, the title, the creation line, a rule, the headings and the
    // rule under them, so the rows start at index 6. They end at the first line that begins with
    // '+', which only line style 4 draws. An empty bulletin gives no rows.
    std::vector<std::string> lines, rows;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    for (size_t i = 6; i < lines.size() && lines[i][0] != '+'; ++i) rows.push_back(lines[i]);
    return rows;
}

// Columns count from 0. In "| 1    | Annie" column 0 starts behind the first bar, at 1; one more
// is skipped for the leading blank, and the five characters up to the bar at 7 are trimmed to "1".
// The row must really have the column: a row that ended at an empty cell has none behind it.
std::string cell(const std::string& row, int column) {
    size_t at = 0;
    for (int i = 0; i <= column; ++i) at = row.find('|', at) + 1;
    std::string c = row.substr(at + 1, row.find('|', at) - at - 1);
    trim_trailing(c);
    return c;
}

TEST_F(bulletin_test, the_sysop_is_left_out_unless_the_record_keeps_him) {
    // A name is the sysop's when it contains the configured one, so "Sam Sysop" also removes "Sam
    // Sysop Jr" and his 90 uploads: 30 + 10 + 1 = 41 instead of 131. For the same reason "Bob"
    // removes Bob Baker's 10 and leaves 121.
    const struct {
        std::string sysop_name;
        bool with_sysop;
        std::vector<std::string> names;
        std::string total;
    } cases[] = {
        {"Sam Sysop", false, {"Ann Archer", "Bob Baker", "Cid Carter"}, "41"},
        {"Sam Sysop", true, {"Sam Sysop Jr", "Ann Archer", "Bob Baker", "Cid Carter", "Sam Sysop"}, "131"},
        // An empty sysop name is nobody's.
        {"", false, {"Sam Sysop Jr", "Ann Archer", "Bob Baker", "Cid Carter", "Sam Sysop"}, "131"},
        {"Bob", false, {"Sam Sysop Jr", "Ann Archer", "Cid Carter", "Sam Sysop"}, "121"},
    };
    for (const auto& c : cases) {
        // run_pass writes whatever has been collected, so without this each round would add its
        // users and its bulletin to those of the rounds before, and the totals would grow.
        users.clear();
        bulletins.clear();
        // The sysop first and last in the ranking, and under a longer name.
        add_user("Sam Sysop Jr", "Junior", {0, 0, 90, 0, 0, 0});
        add_user("Ann Archer", "Annie", {0, 0, 30, 0, 0, 0});
        add_user("Bob Baker", "Bobby", {0, 0, 10, 0, 0, 0});
        add_user("Cid Carter", "Cid", {0, 0, 1, 0, 0, 0});
        add_user("Sam Sysop", "Ringmaster", {0, 0, 0, 0, 0, 0});
        config.ref().set_text(config_f::sysop_name, c.sysop_name);
        // Flag 1 keeps the sysop in the ranking, and without it he is left out.
        add_bulletin(0, "TOPUL").set(bulletin_f::bulletin_flags.number, c.with_sysop ? 1 : 0);
        run_pass();
        const std::string text = asc("TOPUL");
        std::vector<std::string> names;
        int rank = 0;
        for (const std::string& row : table_rows(text)) {
            // The expected rank goes up by one with each row, so a sysop removed from the front of
            // the list must not leave it starting at 2.
            EXPECT_EQ(cell(row, 0), std::to_string(++rank)) << c.sysop_name;
            names.push_back(cell(row, 1));
        }
        EXPECT_EQ(names, c.names) << c.sysop_name << c.with_sysop;
        EXPECT_NE(text.find("Total overall . . . . . . . . . . . . . . . . . " + c.total + " "), std::string::npos)
            << c.sysop_name << c.with_sysop;
    }
}

// Ratios are fractions: 3 uploads to 4 downloads is 0.75, shown as 0 with
// its share; 5 to none is 5. Equal values keep the index's order, and a
// list longer than the users has a row per user under its own title.
TEST_F(bulletin_test, ratio_values_ties_and_a_short_list) {
    // Kind 4 ranks uploads per download. The four values are 0.75, 5, 10 / 2 = 5 and 0, 10.75 in
    // all, so the shares are 5 / 10.75 = 46.5% twice and 0.75 / 10.75 = 7.0%. Bob stays ahead of
    // Cid because he comes first in the index.
    add_bulletin(4, "RATIO");
    add_user("Ann Archer", "Annie", {0, 0, 3, 4, 0, 0});
    add_user("Bob Baker", "Bobby", {0, 0, 5, 0, 0, 0});
    add_user("Cid Carter", "Cid", {0, 0, 10, 2, 0, 0});
    add_user("Dee Dunn", "Dee", {0, 0, 0, 0, 0, 0});
    run_pass();
    EXPECT_EQ(table_rows(asc("RATIO")), (std::vector<std::string>{
        "| 1    | Bob Baker               | 5     | ▀▀▀▀▀▀▀▀▀▀              46.5%      |",
        "| 2    | Cid Carter              | 5     | ▀▀▀▀▀▀▀▀▀▀              46.5%      |",
        "| 3    | Ann Archer              | 0     | ▀▀                       7.0%      |",
        "| 4    | Dee Dunn                | 0     |                          0.0%      |",
    }));
    // The fractions are summed first and cut only for display: 10.75 shows as 10 and the average
    // 10.75 / 4 = 2.69 as 2.
    EXPECT_NE(asc("RATIO").find("| Total overall . . . . . . . . . . . . . . . . . 10  "), std::string::npos);
    EXPECT_NE(asc("RATIO").find("| Average per user  . . . . . . . . . . . . . . . 2  "), std::string::npos);
}

TEST_F(bulletin_test, all_values_zero_give_rows_with_empty_bars) {
    // Kind 8 ranks posts per call, and all three users have neither. The total is then 0, and the
    // shares have to come out as 0.0% rather than as the result of a division by zero. The list
    // count of 2 drops the third user and also appears in the title.
    add_bulletin(8, "POSTCALL").set(bulletin_f::list_count, 2);
    config.ref().set(config_f::use_alias, 1);
    add_user("Ann Archer", "Annie", {0, 0, 3, 4, 0, 0});
    add_user("Bob Baker", "Bobby", {0, 0, 5, 0, 0, 0});
    add_user("Cid Carter", "Cid", {0, 0, 10, 2, 0, 0});
    run_pass();
    EXPECT_EQ(table_rows(asc("POSTCALL")), (std::vector<std::string>{
        "| 1    | Annie                   | 0     |                          0.0%      |",
        "| 2    | Bobby                   | 0     |                          0.0%      |",
    }));
    EXPECT_NE(asc("POSTCALL").find("|                            Top 2 POST:CALL Ratio                            |"),
              std::string::npos);
}

// ---- Daily transfers ------------------------------------------------------

TEST_F(bulletin_test, daily_downloads_and_uploads_golden) {
    // Both bulletins read the same XBULINFO.ZEB. It is removed only at the end of the pass, so the
    // second still finds it.
    add_bulletin(50, "DAILYDL");
    add_bulletin(60, "DAILYUL");
    add_user("Ann Archer", "Annie", {10, 2, 30, 4, 300, 40});
    add_user("Bob Baker", "Bobby", {10, 2, 30, 4, 300, 40});
    // Ann logs on by her first name; a mailer's transfer has no user and
    // the sysop's own are left out.
    add_transfer("Ann", "GAME.ZIP", 3, 14400);
    // Zed is not in the user index, so his row shows the name as logged. His speed of 0 shows as
    // "Local" and does not become the lowest rate.
    add_transfer("Zed Zulu", "TOOLS.ARJ", 3, 0);
    add_transfer("Bobby", "PKZIP.EXE", 3, 2400);
    add_transfer("Ringmaster", "SECRET.ZIP", 3, 1200);
    // The skipped transfers have the lowest speeds, 300 and the sysop's 1,200. The expected lowest
    // rate of 2,400 and the count of 3 so show that they are kept out of the totals as well as out
    // of the rows.
    add_transfer("", "MAILED.ZIP", 3, 300);
    add_transfer("Ann", "UP.ZIP", 2, 9600);
    run_pass();
    EXPECT_EQ(asc("DAILYDL"), R"(+-----------------------------------------------------------------------------+
|                               Daily Downloads                               |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
|                USER NAME                |       FILENAME       |    BPS     |
|-----------------------------------------|----------------------|------------|
| Ann Archer                              | GAME.ZIP             | 14,400     |
| Zed Zulu                                | TOOLS.ARJ            | Local      |
| Bob Baker                               | PKZIP.EXE            | 2,400      |
+-----------------------------------------------------------------------------+
     | Total number of files . . . . . . . . . . . . . . . 3             |     
     | Lowest BPS rate . . . . . . . . . . . . . . . . . . 2,400         |     
     | Highest BPS rate  . . . . . . . . . . . . . . . . . 14,400        |     
     +-------------------------------------------------------------------+     
)");
    EXPECT_EQ(table_rows(asc("DAILYUL")),
              std::vector<std::string>{"| Ann Archer                              | UP.ZIP               | 9,600      |"});
}

TEST_F(bulletin_test, a_day_without_uploads) {
    // There is a transfer file, but its one record is a download. The table then goes straight
    // from the heading rule to the closing line, and both rates show 0, not a starting value of
    // the search for the lowest and highest.
    add_bulletin(60, "DAILYUL");
    add_user("Ann Archer", "Annie", {10, 2, 30, 4, 300, 40});
    add_transfer("Ann", "GAME.ZIP", 3, 14400);
    run_pass();
    EXPECT_EQ(asc("DAILYUL"), R"(+-----------------------------------------------------------------------------+
|                                Daily Uploads                                |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
|                USER NAME                |       FILENAME       |    BPS     |
|-----------------------------------------|----------------------|------------|
+-----------------------------------------------------------------------------+
     | Total number of files . . . . . . . . . . . . . . . 0             |     
     | Lowest BPS rate . . . . . . . . . . . . . . . . . . 0             |     
     | Highest BPS rate  . . . . . . . . . . . . . . . . . 0             |     
     +-------------------------------------------------------------------+     
)");
}

// ---- Failures of the pass -------------------------------------------------

TEST_F(bulletin_test, failure_lines_leave_the_files_empty) {
    // No user, transfer, door or message file is written here, so each record stops at the first
    // thing it misses. The order of the checks shows in the log: the daily bulletins ask for the
    // user index before the transfers, and the door and message bulletins check that a data file
    // is named before they open anything.
    add_bulletin(50, "DAILYDL");
    add_bulletin(60, "DAILYUL");
    add_bulletin(0, "NOINDEX");
    add_bulletin(40, "NODATA");
    add_bulletin(30, "NODATA2");
    add_bulletin(40, "DOORS").set_text(bulletin_f::data_file, "DOORS");
    add_bulletin(30, "MSGOVR").set_text(bulletin_f::data_file, "MSGOVR");
    // The path leads to a directory that does not exist. This record fails when its files are
    // opened, so it has no "Bulletin record #8" line, and the pass goes on with the next one.
    add_bulletin(0, "..\\NODIR\\X");
    // No bulletin has kind 77. The record is logged, opened and closed like the others, without an
    // error line.
    add_bulletin(77, "ODDKIND");
    run_pass();
    // Not written: without TMPUSERS.ZEB the user bulletins come first.
    EXPECT_EQ(log_texts(), (std::vector<std::string>{
                               "Bulletin record #1 - 'DAILYDL'",
                               "! [BULLETIN] Unable to open ZEB user index 'C:\\ZEB\\TMPUSERS.ZEB'",
                               "Bulletin record #2 - 'DAILYUL'",
                               "! [BULLETIN] Unable to open ZEB user index 'C:\\ZEB\\TMPUSERS.ZEB'",
                               "Bulletin record #3 - 'NOINDEX'",
                               "! [BULLETIN] Unable to open ZEB user index 'C:\\ZEB\\TMPUSERS.ZEB'",
                               "Bulletin record #4 - 'NODATA'",
                               "! [BULLETIN] Data filename not defined, skipping bulletin #4.  Run ZEBCFG to correct.",
                               "Bulletin record #5 - 'NODATA2'",
                               "! [BULLETIN] Data filename not defined, skipping bulletin #5.  Run ZEBCFG to correct.",
                               "Bulletin record #6 - 'DOORS'",
                               "! [DOORS] Unable to open 'C:\\ZEB\\DOORS.CTL'",
                               "Bulletin record #7 - 'MSGOVR'",
                               "! [BULLETIN] Unable to open msgbase info file",
                               "! [OPEN_BULL] Unable to create 'C:\\BULL\\..\\NODIR\\X.A^",
                               "Bulletin record #9 - 'ODDKIND'",
                           }));
    // All records but the eighth got as far as opening their files, so they leave both of them
    // behind, empty.
    for (const char* name : {"DAILYDL", "DAILYUL", "NOINDEX", "NODATA", "NODATA2", "DOORS", "MSGOVR", "ODDKIND"}) {
        EXPECT_TRUE(has_files(name)) << name;
        EXPECT_EQ(asc(name), "") << name;
        EXPECT_EQ(ans(name), "") << name;
    }
}

TEST_F(bulletin_test, a_record_that_cannot_be_read_is_passed_over) {
    add_bulletin(7, "FIRST");
    add_bulletin(7, "SECOND");
    add_user("Ann Archer", "Annie", {1, 1, 1, 1, 1, 1});
    // The steps of run_pass are spelled out because the fault has to be planned between the load
    // and the pass. Planned earlier, it would hit a read of the configuration.
    write_records(zeb_dir(), *record_schema_for(BULLETIN_FILE), bulletins);
    write_bytes(zeb_dir() / "TMPUSERS.ZEB", users);
    load();
    host::plan_fault(host, 1, host::kind_bit(host::call_kind::read));   // the first record's read
    bulletin_pass(run);
    // The second record keeps its number 2, so a record that could not be read is skipped without
    // renumbering those after it.
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"! [BULLETIN] Error reading bulletin #1",
                                                     "Bulletin record #2 - 'SECOND'"}));
    EXPECT_FALSE(has_files("FIRST"));
    EXPECT_NE(asc("SECOND").find("Top 10 Callers"), std::string::npos);
}

// The user index cut at every length keeps its whole records; a flipped
// byte changes no field but its own.
TEST_F(bulletin_test, the_user_index_read_cut_and_flipped) {
    add_user("Ann Archer", "Annie", {1, 2, 3, 4, 5, 6});
    add_user("Bob Baker", "Bobby", {7, 8, 9, 10, 11, 12});
    load();
    const std::vector<uint8_t> whole = users;
    for_each_cut(whole, [&](const std::vector<uint8_t>& v) {
        write_bytes(zeb_dir() / "TMPUSERS.ZEB", v);
        std::vector<user_index_entry> index;
        ASSERT_TRUE(read_user_index(run, index));
        // A record is 96 bytes long, so a cut at 95 gives no entry, one at 96 to 191 gives one and
        // only the full 192 give both. The read itself succeeds at every length, an empty file
        // included.
        ASSERT_EQ(index.size(), v.size() / 96);
        if (!index.empty()) {
            EXPECT_EQ(index[0].name, "Ann Archer");
        }
        if (index.size() == 2) {
            EXPECT_EQ(index[1].download_kb, 12);
        }
    });
    // One record is enough here: the flips check that a damaged byte stays within its field and
    // never changes how many records are found.
    const std::vector<uint8_t> one(whole.begin(), whole.begin() + 96);
    for_each_flip(one, [&](const std::vector<uint8_t>& v, size_t flipped_at) {
        expect_untouched_fields_kept(layouts::user_index_layout, one.data(), v.data(), flipped_at);
        write_bytes(zeb_dir() / "TMPUSERS.ZEB", v);
        std::vector<user_index_entry> index;
        ASSERT_TRUE(read_user_index(run, index));
        ASSERT_EQ(index.size(), 1u);
        // The six counts are 4 bytes each and fill the last 24 bytes, from 72 to 95. A flip there
        // must leave the name alone, while one further in front may hit the name itself, so
        // nothing is asked of it then.
        if (flipped_at >= 72) {
            EXPECT_EQ(index[0].name, "Ann Archer");
        }
    });
}

// Four records, of which two may be written: OFF is not enabled, and NOTASKED is enabled but its
// option word is not among the arguments. No transfer is added, so XBULINFO.ZEB is missing for the
// other two, and each kind logs this in its own wording.
TEST_F(bulletin_test, xfer_info_missing_and_the_statistics_files_removed) {
    add_bulletin(50, "DAILYDL");
    add_bulletin(60, "DAILYUL");
    add_bulletin(7, "OFF").set(bulletin_f::enabled, 0);
    add_bulletin(21, "NOTASKED");
    add_user("Ann Archer", "Annie", {10, 2, 30, 4, 300, 40});
    // No bulletin of this pass reads these two files, yet both have to be gone at its end. Left
    // behind, they would be counted again by a later run.
    write_file(zeb_dir() / "MSGBINFO.ZEB", "");
    write_file(zeb_dir() / "DOORINFO.ZEB", "door\r\n");
    run_pass({"DAILYDL", "DAILYUL"});
    EXPECT_EQ(log_texts(), (std::vector<std::string>{
                               "Bulletin record #1 - 'DAILYDL'",
                               "! [BULLETIN] Unable to open xfer info file",
                               "Bulletin record #2 - 'DAILYUL'",
                               "! [BULLETIN] Unable to open transfer info file",
                           }));
    EXPECT_FALSE(has_files("OFF"));
    EXPECT_FALSE(has_files("NOTASKED"));
    for (const char* name : {"XBULINFO.ZEB", "MSGBINFO.ZEB", "DOORINFO.ZEB"})
        EXPECT_FALSE(fs::exists(zeb_dir() / name)) << name;
    EXPECT_TRUE(fs::exists(zeb_dir() / "TMPUSERS.ZEB"));   // the run's end removes it
}
// ---- Doors ----------------------------------------------------------------

// Keys in any case, underscores for blanks, comments, a door without a
// title and a last line without its line end; a line holding two keys
// counts for the first door of the list only.
TEST_F(bulletin_test, doors_golden_and_counts_kept_from_run_to_run) {
    add_bulletin(40, "DOORS").set_text(bulletin_f::data_file, "DOORS");
    // The list gives LORD, TRADE WARS and NOTITLE. The LATE line has no line end and is left out,
    // so "late door" in the other file matches nothing.
    write_file(zeb_dir() / "DOORS.CTL",
               "; the doors of the board\r\n\r\nlord Legend of the Red Dragon\r\nTRADE_WARS   Trade Wars 2002\r\n"
               "NOTITLE\r\nLATE Never listed");
    // The first line counts for LORD and the second for TRADE WARS. The third holds both keys and
    // goes to LORD alone, as it comes first in the list. "tradewars" does not hold the key with
    // its blank. That makes 2 + 1 = 3 uses, shares of 66.7% and 33.3%, and an average of 3 / 3
    // doors = 1.
    write_file(zeb_dir() / "DOORINFO.ZEB",
               "12:00 Ann running LORD\r\n12:10 Bob ran trade wars\r\n12:20 lord and trade wars\r\n"
               "12:30 late door\r\n12:40 tradewars\r\n");
    run_pass();
    EXPECT_EQ(asc("DOORS"), R"(+-----------------------------------------------------------------------------+
|                                  Door Usage                                 |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
| RANK |          NAME           | USES  |           RELATIVE USAGE           |
|------|-------------------------|-------|------------------------------------|
| 1    | Legend of the Red Dragon| 2     | ▀▀▀▀▀▀▀▀▀▀▀▀▀▀          66.7%      |
| 2    | Trade Wars 2002         | 1     | ▀▀▀▀▀▀▀▀                33.3%      |
| 3    |
+-----------------------------------------------------------------------------+
     | Total door accesses . . . . . . . . . . . . . . . . 3             |     
     | Average usage per door  . . . . . . . . . . . . . . 1             |     
     +-------------------------------------------------------------------+     
)");
    EXPECT_EQ(log_texts(), std::vector<std::string>{"Bulletin record #1 - 'DOORS'"});
    EXPECT_FALSE(fs::exists(zeb_dir() / "DOORINFO.ZEB"));

    // The next run adds its own door starts; a door taken off the list
    // loses its count, a new one starts at none.
    write_file(zeb_dir() / "DOORS.CTL", "TRADE_WARS Trade Wars 2002\r\nNOTITLE\r\nBRE Barren Realms Elite\r\n");
    // Trade Wars goes from 1 to 1 + 3 = 4. LORD's 2 uses leave the total together with the door,
    // which is then 4, and the average is 4 / 3, shown as 1. NOTITLE and the new BRE tie at 0, and
    // the one that already had a record stays ahead.
    write_file(zeb_dir() / "DOORINFO.ZEB", "trade wars\r\ntrade wars\r\ntrade wars\r\n");
    log.close_files();
    // The pass is called directly: configuration and bulletin records are unchanged and still
    // loaded, and only the door files are new.
    bulletin_pass(run);
    EXPECT_EQ(asc("DOORS"), R"(+-----------------------------------------------------------------------------+
|                                  Door Usage                                 |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
| RANK |          NAME           | USES  |           RELATIVE USAGE           |
|------|-------------------------|-------|------------------------------------|
| 1    | Trade Wars 2002         | 4     | ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀   100.0%      |
| 2    |
| 3    | Barren Realms Elite     | 0     |                          0.0%      |
+-----------------------------------------------------------------------------+
     | Total door accesses . . . . . . . . . . . . . . . . 4             |     
     | Average usage per door  . . . . . . . . . . . . . . 1             |     
     +-------------------------------------------------------------------+     
)");
    const std::vector<door_count> counts = parse_door_counts(read_file(zeb_dir() / "DOORS.ZEB"));
    ASSERT_EQ(counts.size(), 3u);
    // The CRC is taken of the key with its blank, not of "TRADE_WARS" as it is written in the
    // list. With another form of the key, the counts kept from earlier runs would no longer be
    // found.
    EXPECT_EQ(counts[0].crc, crc32_upper("TRADE WARS"));
    EXPECT_EQ(counts[0].uses, 4u);
}

TEST_F(bulletin_test, doors_without_a_use_show_a_blank_bar) {
    // An empty DOORINFO.ZEB is a run without door starts and no error. With a total of 0 the bar
    // column stays blank, whereas the user rankings show "0.0%" in the same case.
    add_bulletin(40, "DOORS").set_text(bulletin_f::data_file, "DOORS");
    write_file(zeb_dir() / "DOORS.CTL", "LORD Legend of the Red Dragon\r\n");
    write_file(zeb_dir() / "DOORINFO.ZEB", "");
    run_pass();
    EXPECT_EQ(asc("DOORS"), R"(+-----------------------------------------------------------------------------+
|                                  Door Usage                                 |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
| RANK |          NAME           | USES  |           RELATIVE USAGE           |
|------|-------------------------|-------|------------------------------------|
| 1    | Legend of the Red Dragon| 0     |                                    |
+-----------------------------------------------------------------------------+
     | Total door accesses . . . . . . . . . . . . . . . . 0             |     
     | Average usage per door  . . . . . . . . . . . . . . 0             |     
     +-------------------------------------------------------------------+     
)");
}

TEST_F(bulletin_test, doors_failure_lines) {
    add_bulletin(40, "DOORS").set_text(bulletin_f::data_file, "DOORS");
    write_file(zeb_dir() / "DOORS.CTL", "LORD Legend of the Red Dragon\r\n");
    // DOORINFO.ZEB is missing in this first pass, which therefore stops before it writes
    // DOORS.ZEB. The next line depends on that, since a directory cannot be made where a file of
    // the same name stands.
    run_pass();
    fs::create_directories(zeb_dir() / "DOORS.ZEB");   // a data file that cannot be made
    write_file(zeb_dir() / "DOORINFO.ZEB", "lord\r\n");
    log.close_files();
    bulletin_pass(run);
    EXPECT_EQ(log_texts(), (std::vector<std::string>{
                               "Bulletin record #1 - 'DOORS'",
                               "! [DOORS] Unable to open 'C:\\ZEB\\DOORINFO.ZEB'",
                               "Bulletin record #1 - 'DOORS'",
                               "! [DOORS] Unable to create 'C:\\ZEB\\DOORS.ZEB'",
                           }));
    // In the second pass the list and the door starts could be read, but the new counts could not
    // be stored. The bulletin then stays empty rather than showing counts that the next run would
    // not know of.
    EXPECT_EQ(asc("DOORS"), "");
}

// ---- Message areas ----------------------------------------------------------

class area_bulletin_test : public bulletin_test {
protected:
    // A *.MSG area in C:\MSG\<dir>\ holding `messages` messages, or an area
    // of a base type that cannot be counted.
    void add_msg_area(const std::string& name, const std::string& dir, int messages, int base_type = 4) {
        // Areas get their numbers from the order of the calls, starting at 1. The same numbers are
        // used in select_areas and write_activity.
        msg_areas.push_back(default_record(*record_schema_for(MSGAREA_FILE)));
        record_ref r(*record_schema_for(MSGAREA_FILE), msg_areas.back().data(), msg_areas.back().size());
        r.set_text(msgarea_f::msg_area_name, name);
        r.set(msgarea_f::base_type.number, base_type);
        r.set_text(msgarea_f::msg_base_path, "C:\\MSG\\" + dir + "\\");
        // The directory is made even for no messages, so an empty area counts as 0 and is not
        // taken for one that cannot be read.
        fs::create_directories(drive() / "MSG" / dir);
        for (int i = 1; i <= messages; ++i) write_file(drive() / "MSG" / dir / (std::to_string(i) + ".MSG"), "x");
    }
    // Each event is a code and an area number: {4, 1} is a read in area 1 and {5, 2} a post in
    // area 2. The pass removes the file at its end, so a test has to write it again before each
    // further pass.
    void write_activity(std::initializer_list<std::pair<int, int>> events) {
        std::vector<uint8_t> bytes;
        for (auto [code, area] : events) {
            std::vector<uint8_t> r(layouts::area_activity_layout.size, 0);
            record_ref a(layouts::area_activity_layout, r.data(), r.size());
            a.set(area_activity_f::code, code);
            a.set(area_activity_f::area, area);
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        write_bytes(zeb_dir() / "MSGBINFO.ZEB", bytes);
    }
    // A FILES.BBS area in C:\FILES\<dir>\ with its listing and files.
    void add_file_area(const std::string& name, const std::string& dir,
                       const std::vector<std::tuple<std::string, int, size_t>>& files) {
        // The record is added before the check for an empty file list, so an area without a
        // listing still takes its number and the areas after it keep theirs.
        file_areas.push_back(default_record(*record_schema_for(FILEAREA_FILE)));
        record_ref r(*record_schema_for(FILEAREA_FILE), file_areas.back().data(), file_areas.back().size());
        r.set_text(filearea_f::area_name, name);
        r.set_text(filearea_f::area_path, "C:\\FILES\\" + dir + "\\");
        r.set(filearea_f::storage_type, storage_type(2));
        if (files.empty()) return;   // no listing
        fs::create_directories(drive() / "FILES" / dir);
        std::string listing;
        // The download count stands in brackets in the listing, as in "GAME.ZIP [5] A file". The
        // size is not listed at all, so the files have to exist with their real length for the
        // kilobyte figures.
        for (const auto& [file, downloads, size] : files) {
            listing += file + " [" + std::to_string(downloads) + "] A file\r\n";
            write_file(drive() / "FILES" / dir / file, std::string(size, 'x'));
        }
        write_file(drive() / "FILES" / dir / "FILES.BBS", listing);
    }
    // `bulletin` and the areas count from 1. An area that is not selected gets no row and does not
    // enter the totals of the bulletin.
    void select_areas(int bulletin, std::initializer_list<int> areas) {
        for (int n : areas) bulletin_rec(bulletin).set_area(bulletin_f::area_set, n, true);
    }
    void run_area_pass(std::vector<std::string> args = {}) {
        if (!msg_areas.empty()) write_records(zeb_dir(), *record_schema_for(MSGAREA_FILE), msg_areas);
        if (!file_areas.empty()) write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), file_areas);
        run_pass(std::move(args));
    }
    std::vector<std::vector<uint8_t>> msg_areas, file_areas;
};

// Area 0 and codes other than 4 and 5 count nothing; an area outside the
// selection, or without a name, has no row; a base that cannot be counted
// shows the failure (-1) as the number text does and lowers the total.
TEST_F(area_bulletin_test, message_area_overview_golden_and_counts_kept_from_run_to_run) {
    add_bulletin(30, "MSGOVR").set_text(bulletin_f::data_file, "MSGOVR");
    // Area 4 is left out of the selection, and area 5 is selected but has no name. Neither has a
    // row.
    select_areas(1, {1, 2, 3, 5});
    add_msg_area("General", "GEN", 2);
    add_msg_area("Netmail", "NET", 0);
    add_msg_area("Broken", "BAD", 0, 10);
    add_msg_area("Not shown", "OFF", 1);
    add_msg_area("", "NONAME", 1);
    // Areas 1 and 2 get 2 + 1 = 3 reads, and area 1 one post. The post in area 4 is stored in the
    // data file but missing from the total of 1, because the area is not shown. The messages
    // online add up to 2 + 0 - 1 = 1.
    write_activity({{4, 1}, {4, 1}, {5, 1}, {4, 2}, {4, 0}, {3, 2}, {5, 4}});
    run_area_pass();
    EXPECT_EQ(asc("MSGOVR"), R"(+-----------------------------------------------------------------------------+
|                            Message Area Overview                            |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
|                  AREANAME                  |  READS   |  POSTS   |   MSGS   |
|--------------------------------------------|----------|----------|----------|
| General                                    | 2        | 1        | 2        |
| Netmail                                    | 1        | 0        | 0        |
| Broken                                     | 0        | 0        | 2,147,483|
+-----------------------------------------------------------------------------+
     | Total message area accesses . . . . . . . . . . . . 3             |     
     | Total messages posts  . . . . . . . . . . . . . . . 1             |     
     | Total messages online . . . . . . . . . . . . . . . 1             |     
     +-------------------------------------------------------------------+     
)");
    // One record for each of the five areas, also for those without a row. The position in the
    // file is the area number, so none can be skipped.
    EXPECT_EQ(read_file(zeb_dir() / "MSGOVR.ZEB").size(), 5u * 8);

    write_activity({{4, 1}, {5, 2}});
    log.close_files();
    bulletin_pass(run);
    const std::vector<area_count> counts = parse_area_counts(read_file(zeb_dir() / "MSGOVR.ZEB"));
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_EQ(counts[0].reads, 3);
    EXPECT_EQ(counts[0].posts, 1);
    EXPECT_EQ(counts[1].posts, 1);
    // The post in the unselected area 4 dates from the first pass. It has to survive a rewrite in
    // which nothing happened there.
    EXPECT_EQ(counts[3].posts, 1);
}

// The data file follows MSGAREA.ZEB: cut to its areas, or grown with zeros.
TEST_F(area_bulletin_test, message_counts_follow_the_number_of_areas) {
    add_bulletin(30, "MSGOVR").set_text(bulletin_f::data_file, "MSGOVR");
    add_msg_area("General", "GEN", 0);
    add_msg_area("Netmail", "NET", 0);
    // Four records for two areas, every byte 1, so each count starts as 0x01010101. The read in
    // area 2 makes it 0x01010102, and the last two records are cut off. No area is selected, so
    // the counting does not depend on the rows shown.
    write_file(zeb_dir() / "MSGOVR.ZEB", std::string(8 * 4, '\x01'));
    write_activity({{4, 2}});
    run_area_pass();
    const std::vector<area_count> counts = parse_area_counts(read_file(zeb_dir() / "MSGOVR.ZEB"));
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].reads, 0x01010102);
}

// ---- File areas -------------------------------------------------------------

TEST_F(area_bulletin_test, file_area_overview_golden) {
    add_bulletin(21, "FILEOVR");
    select_areas(1, {1, 2, 3});
    // Bytes are added up before they become kilobytes: 5,000 / 1,024 shows as 4 and 100,000 /
    // 1,024 as 97, but the total is 105,000 / 1,024 = 102 and not 4 + 97 = 101.
    add_file_area("New uploads", "NEW", {{"GAME.ZIP", 5, 3000}, {"DEMO.ZIP", 12, 2000}});
    add_file_area("Utilities", "UTIL", {{"PKZIP.EXE", 7, 100000}});
    // This area has no listing. It keeps its row, with zeros, and the failure goes to the log, so
    // the overview still names every selected area.
    add_file_area("Gone", "GONE", {});
    add_file_area("Not shown", "OFF", {{"X.ZIP", 1, 1}});
    run_area_pass();
    EXPECT_EQ(asc("FILEOVR"), R"(+-----------------------------------------------------------------------------+
|                              File Area Overview                             |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
|                  AREANAME                  |  FILES   |   KBs    |   DLs    |
|--------------------------------------------|----------|----------|----------|
| New uploads                                | 2        | 4        | 17       |
| Utilities                                  | 1        | 97       | 7        |
| Gone                                       | 0        | 0        | 0        |
+-----------------------------------------------------------------------------+
     | Total number of files . . . . . . . . . . . . . . . 3             |     
     | Total kilobytes . . . . . . . . . . . . . . . . . . 102           |     
     | Total downloads . . . . . . . . . . . . . . . . . . 24            |     
     +-------------------------------------------------------------------+     
)");
    EXPECT_EQ(log_texts(), (std::vector<std::string>{
                               "Bulletin record #1 - 'FILEOVR'",
                               "? Error opening 'C:\\FILES\\GONE\\FILES.BBS' - (No such file or directory)",
                               "! [AREA_INFO] Unable to open area #3",
                           }));
}

// ---- The most popular files -------------------------------------------------

TEST_F(area_bulletin_test, most_popular_files_golden) {
    // Five places for four files. ARJ.EXE with 0 downloads still takes one, as an empty slot
    // counts as -1, and the fifth place shows only its rank. The average divides by the five
    // places: 24 / 5 shows as 4.
    add_bulletin(20, "TOPFILE").set(bulletin_f::list_count, 5);
    select_areas(1, {1, 2, 3});
    add_file_area("New uploads", "NEW", {{"GAME.ZIP", 5, 1}, {"DEMO.ZIP", 12, 1}});
    add_file_area("Utilities", "UTIL", {{"PKZIP.EXE", 7, 1}, {"ARJ.EXE", 0, 1}});
    add_file_area("Gone", "GONE", {});
    run_area_pass();
    EXPECT_EQ(asc("TOPFILE"), R"(+-----------------------------------------------------------------------------+
|                           The 5 Most Popular Files                          |
|                       Created by ZEB 3.01 on 10-26-96                       |
|-----------------------------------------------------------------------------|
| RANK |        FILENAME         |  DLs  |              LOCATION              |
|------|-------------------------|-------|------------------------------------|
| 1    | DEMO.ZIP                | 12    | New uploads                        |
| 2    | PKZIP.EXE               | 7     | Utilities                          |
| 3    | GAME.ZIP                | 5     | New uploads                        |
| 4    | ARJ.EXE                 | 0     | Utilities                          |
| 5    |
+-----------------------------------------------------------------------------+
     | Total number of downloads . . . . . . . . . . . . . 24            |     
     | Average downloads per file  . . . . . . . . . . . . 4             |     
     +-------------------------------------------------------------------+     
)");
}

// 600 files: the 500 most downloaded survive, a file offered once the
// slots are full with fewer downloads than every slot does not enter, and
// a list longer than 500 stops at 500. An area list after TOPFILE limits
// the areas.
TEST_F(area_bulletin_test, six_hundred_files_keep_the_five_hundred_most_downloaded) {
    add_bulletin(20, "TOPFILE").set(bulletin_f::list_count, 600);
    select_areas(1, {1, 2});
    std::vector<std::tuple<std::string, int, size_t>> files;
    // 7919 and 600 have no common factor, so i * 7919 % 600 runs through every value from 0 to 599
    // once, in mixed order. Each download count from 1 to 600 so occurs exactly once, and the
    // order of the ranking has no ties.
    for (int i = 0; i < 600; ++i) files.emplace_back("F" + std::to_string(i) + ".ZIP", (i * 7919) % 600 + 1, 1);
    files.emplace_back("LATE.ZIP", 0, 1);
    add_file_area("Many", "MANY", files);
    add_file_area("Other", "OTHER", {{"OTHER.ZIP", 9999, 1}});
    // The list in brackets narrows the record's own selection of areas 1 and 2 to area 1.
    // Otherwise OTHER.ZIP with its 9,999 downloads would lead the ranking.
    run_area_pass({"TOPFILE[1]"});
    const std::vector<std::string> rows = table_rows(asc("TOPFILE"));
    ASSERT_EQ(rows.size(), 500u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The counts 600 down to 101 are left, so the row at index i has 600 - i downloads.
        EXPECT_EQ(cell(rows[i], 2), number_text(int64_t(600 - i))) << i;
        EXPECT_EQ(cell(rows[i], 3), "Many") << i;
    }
    // Every download counts in the total, also of the files left out.
    EXPECT_NE(asc("TOPFILE").find("Total number of downloads . . . . . . . . . . . . . 180,300 "), std::string::npos);
    // The total is 600 * 601 / 2 = 180,300, over all files offered, but it is divided by the 500
    // rows shown: 360.6, cut to 360.
    EXPECT_NE(asc("TOPFILE").find("Average downloads per file  . . . . . . . . . . . . 360 "), std::string::npos);
}

// The file area bulletins of one pass read each listing once: the most
// popular files first (which alone would read no sizes), then the overview
// with the sizes of the files, then another ranking from what was kept. An
// area that fails is read again, and logged, by each bulletin.
TEST_F(area_bulletin_test, file_area_bulletins_of_a_pass_read_each_listing_once) {
    add_bulletin(20, "TOPFILE").set(bulletin_f::list_count, 3);
    select_areas(1, {1, 2, 3});
    add_bulletin(21, "FILEOVR");
    select_areas(2, {1, 2, 3});
    add_bulletin(20, "TOPTWO").set(bulletin_f::list_count, 1);
    // Area 1 is not selected here, so DEMO.ZIP with 12 downloads must not come up. The figures
    // kept from the first bulletin have to stay apart by area.
    select_areas(3, {2, 3});
    add_file_area("New uploads", "NEW", {{"GAME.ZIP", 5, 3000}, {"DEMO.ZIP", 12, 2000}});
    add_file_area("Utilities", "UTIL", {{"PKZIP.EXE", 7, 100000}});
    add_file_area("Gone", "GONE", {});
    std::vector<std::string> opened;
    // The fault is set so far off that it never strikes. It is planned only so that the host
    // records the opens in `trace`.
    host::plan_fault(host, INT64_MAX, host::kind_bit(host::call_kind::open));
    host.sys.faults.trace = &opened;
    run_area_pass();
    // The trace points to a local vector, so it has to be taken back before the test ends and the
    // vector goes.
    host.sys.faults.trace = nullptr;

    const auto ranked = [&](const std::string& name) {
        std::vector<std::string> out;
        for (const std::string& row : table_rows(asc(name))) out.push_back(cell(row, 1) + " " + cell(row, 2));
        return out;
    };
    EXPECT_EQ(ranked("TOPFILE"), (std::vector<std::string>{"DEMO.ZIP 12", "PKZIP.EXE 7", "GAME.ZIP 5"}));
    EXPECT_EQ(ranked("TOPTWO"), (std::vector<std::string>{"PKZIP.EXE 7"}));
    const std::vector<std::string> rows = table_rows(asc("FILEOVR"));
    ASSERT_EQ(rows.size(), 3u);
    // 5,000 bytes show as 4 KB. This fails if the overview reuses the first ranking's read of the
    // area without the file sizes.
    EXPECT_EQ(cell(rows[0], 2), "4");
    EXPECT_EQ(cell(rows[1], 2), "97");
    for (const char* dir : {"NEW", "UTIL"}) {
        const std::string listing = "FILES/" + std::string(dir) + "/FILES.BBS";
        EXPECT_EQ(std::count_if(opened.begin(), opened.end(),
                                [&](const std::string& t) { return t.find(listing) != std::string::npos; }),
                  1)
            << dir;
    }
    const std::vector<std::string> texts = log_texts();
    // Area 3 is selected in all three bulletins and fails in each. The two rankings log it under
    // their tag, the overview under its own, which gives two lines and one.
    for (const char* tag : {"[TOPFILE]", "[AREA_INFO]"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("! ") + tag + " Unable to open area #3"),
                  tag == std::string("[TOPFILE]") ? 2 : 1)
            << tag;
}

TEST(top_files, a_full_table_replaces_the_first_of_its_fewest) {
    top_files top;
    // This fills all 500 slots, with 1 download in slots 0 and 1 and 5 in the others. From here on
    // a file enters only by replacing another.
    for (int i = 0; i < 500; ++i) top.offer("A" + std::to_string(i), uint16_t(i < 2 ? 1 : 5), 1);
    top.offer("EQUAL", 1, 2);     // not more than the fewest: stays out
    top.offer("MORE", 2, 2);      // takes slot 0, the first of the two with 1
    top.offer("MORE2", 2, 2);     // takes slot 1
    EXPECT_EQ(top.slots[0].name, "MORE");
    EXPECT_EQ(top.slots[1].name, "MORE2");
    // The fewest is now 2, and another 2 is not more than that, so the file is refused. Slot 0
    // keeps MORE.
    top.offer("THIRD", 2, 2);     // every slot has 2 or more now
    EXPECT_EQ(top.slots[0].name, "MORE");
    top.sort();
    EXPECT_EQ(top.slots[0].downloads, 5);
    // The 498 files with 5 come first, and the two with 2 are moved from the front to the last two
    // places.
    EXPECT_EQ(top.slots[499].downloads, 2);
}

// ---- The data files, cut and under faults -----------------------------------

TEST(data_files, a_cut_file_keeps_its_whole_records) {
    // The values with the top bit set and the negative read count make sure that door numbers come
    // back unsigned and area counts signed.
    const std::vector<door_count> doors = {{1, 2}, {3, 4}, {0xFFFFFFFF, 0x80000000}};
    const std::string door_bytes = door_counts_bytes(doors);
    const std::vector<area_count> areas = {{1, -2}, {3, 4}};
    const std::string area_bytes = area_counts_bytes(areas);
    for_each_cut(std::vector<uint8_t>(door_bytes.begin(), door_bytes.end()), [&](const std::vector<uint8_t>& v) {
        const auto got = parse_door_counts(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
        // Records are 8 bytes long: a cut at 17 of the 24 bytes gives two doors, and the single
        // byte left over is ignored instead of being read as part of a third.
        ASSERT_EQ(got.size(), v.size() / 8);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].crc == doors[i].crc && got[i].uses == doors[i].uses);
    });
    for_each_cut(std::vector<uint8_t>(area_bytes.begin(), area_bytes.end()), [&](const std::vector<uint8_t>& v) {
        const auto got = parse_area_counts(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
        ASSERT_EQ(got.size(), v.size() / 8);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].reads == areas[i].reads && got[i].posts == areas[i].posts);
    });
}
// The pass under the fault loop, fed by the log reading of the same run:
// the data files and the bulletins are each their old version or their new
// one, never half of either.
TEST_F(area_bulletin_test, under_the_fault_loop) {
    add_bulletin(40, "DOORS").set_text(bulletin_f::data_file, "DOORS");
    add_bulletin(30, "MSGOVR").set_text(bulletin_f::data_file, "MSGOVR");
    select_areas(2, {1, 2});
    add_msg_area("General", "GEN", 2);
    add_msg_area("Netmail", "NET", 0);
    fs::create_directories(drive() / "LOGS");
    std::vector<uint8_t> log_rec = default_record(layouts::logs_layout);
    record_ref lr(layouts::logs_layout, log_rec.data(), log_rec.size());
    lr.set_text(logs_f::log_path, "C:\\LOGS\\RA.LOG");
    lr.set(logs_f::log_type, 0);
    lr.set(logs_f::enabled, 1);
    write_records(zeb_dir(), layouts::logs_layout, {log_rec});
    // The log reading turns these lines into DOORINFO.ZEB and MSGBINFO.ZEB: one start of TW, one
    // post in area 2 and one read in area 1. That is why the test writes neither file itself.
    write_file(drive() / "LOGS" / "RA.LOG",
               "+ 10:02  Ann Lee on-line at 38400 baud\r\n+ 10:03  DOS shell TW\r\n"
               "+ 10:05  Message posted in area #2\r\n+ 10:06  Reading message area #1\r\n");
    write_file(zeb_dir() / "DOORS.CTL", "LORD Legend of the Red Dragon\r\nTW Trade Wars\r\n");
    // TW has earlier uses to add to, GONE is no longer in the list, and LORD is listed but has no
    // record yet, so the rewrite has to change, drop and add a record at once.
    write_file(zeb_dir() / "DOORS.ZEB", door_counts_bytes({{crc32_upper("TW"), 7}, {crc32_upper("GONE"), 1}}));
    write_file(zeb_dir() / "MSGOVR.ZEB", area_counts_bytes({{1, 1}, {2, 2}}));
    for (const char* name : {"DOORS", "MSGOVR"}) {
        // With an old text in place, a bulletin whose writing failed can be told from one that was
        // written, and a damaged file matches neither.
        write_file(drive() / "BULL" / (std::string(name) + ".ASC"), "old");
        write_file(drive() / "BULL" / (std::string(name) + ".ANS"), "old");
    }
    // run_pass is not used here, because each round of the loop is a whole run that loads its
    // configuration from disk. Everything it needs, `config` included, has to be written
    // beforehand.
    write_records(zeb_dir(), *record_schema_for(BULLETIN_FILE), bulletins);
    write_records(zeb_dir(), *record_schema_for(MSGAREA_FILE), msg_areas);
    config.write(zeb_dir());
    run_steps steps;
    steps.read_logs = read_logs;
    steps.bulletins = bulletin_pass;
    fault_loop l;
    l.tree = drive();
    // Each run gets a host of its own, so drive, directory and clock are set anew for it. The
    // fixed time keeps the creation date in the bulletins the same from round to round.
    l.prepare = [this](host::system& h) {
        host::map_drive(h, 'C', drive().string());
        h.zeb_variable = "C:\\ZEB\\";
        host::set_clock(h, host::make_local_time(1996, 10, 26, 14, 5, 0));
    };
    l.ignore = is_run_log;
    l.repeatable = false;   // a log read once is not read again
    l.goes_on = true;
    l.run = [&](host::system& h) { return run_zeb_in_process(h, steps, {"DOORS", "MSGOVR"}, zeb_dir() / "ZEB.LOG"); };
    EXPECT_GT(run_fault_loop(l), 10);

    const std::vector<door_count> doors = parse_door_counts(read_file(zeb_dir() / "DOORS.ZEB"));
    ASSERT_EQ(doors.size(), 2u);
    // The result of exactly one run: TW goes from 7 to 8 and comes first, LORD follows with 0, and
    // GONE has left the file. Counts added twice over the many rounds would show here.
    EXPECT_EQ(doors[0].uses, 8u);
    const std::vector<area_count> areas = parse_area_counts(read_file(zeb_dir() / "MSGOVR.ZEB"));
    ASSERT_EQ(areas.size(), 2u);
    // Area 1 goes from 1 read to 2, and area 2 from 2 posts to 3.
    EXPECT_EQ(areas[0].reads, 2);
    EXPECT_EQ(areas[1].posts, 3);
}

// TESTS-HERE
}  // namespace
}  // namespace zeb::test
