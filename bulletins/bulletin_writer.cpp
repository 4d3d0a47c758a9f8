// The bulletin writer: header, rows and closing part of the boxed table,
// in both files at once.
#include "bulletins/bulletin_writer.h"

#include <cstdio>

#include "core/dates.h"
#include "core/status_console.h"
#include "core/text_util.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// Positions within a row of the styles table below; the two must keep the same order.
constexpr int horizontal = 0, vertical = 1, left_tee = 2, right_tee = 3, top_left = 4, top_right = 5,
              bottom_left = 6, bottom_right = 7, bottom_tee = 8, top_tee = 9, cross = 10;

// The rows are: all single lines, double verticals only, double horizontals only, all double, and
// plain ASCII with '-', '|' and '+'.
constexpr std::array<std::array<uint8_t, 11>, 5> styles = {{
    {196, 179, 195, 180, 218, 191, 192, 217, 193, 194, 197},
    {196, 186, 199, 182, 214, 183, 211, 189, 208, 210, 215},
    {205, 179, 198, 181, 213, 184, 212, 190, 207, 209, 216},
    {205, 186, 204, 185, 201, 187, 200, 188, 202, 203, 206},
    {45, 124, 124, 124, 43, 43, 43, 43, 45, 45, 124},
}};

// Indexed by PC colour number, whose order differs from that of ANSI: 1 is blue (34) and 4 is red
// (31). Entries 8 to 15 repeat the first eight with the bold attribute.
constexpr const char* foreground_codes[16] = {"0;30m", "0;34m", "0;32m", "0;36m", "0;31m", "0;35m",
                                              "0;33m", "0m",    "1;30m", "1;34m", "1;32m", "1;36m",
                                              "1;31m", "1;35m", "1;33m", "1;37m"};
constexpr const char* background_codes[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

enum class paint { frame, title, data, totals };

// Text in both files, the ANSI one getting the colour pair first.
void put(bulletin_writer& w, paint p, std::string_view text) {
    number_field bg = bulletin_f::frame_bg, fg = bulletin_f::frame_fg;
    switch (p) {
        case paint::frame: break;
        case paint::title: bg = bulletin_f::title_bg, fg = bulletin_f::title_fg; break;
        case paint::data: bg = bulletin_f::data_bg, fg = bulletin_f::data_fg; break;
        case paint::totals: bg = bulletin_f::totals_bg, fg = bulletin_f::totals_fg; break;
    }
    w.ans += background_sequence(int(w.bulletin.get(bg)));
    w.ans += foreground_sequence(int(w.bulletin.get(fg)));
    w.ans += text;
    w.asc += text;
}

// Text without colours (what follows the last colour set stays in it).
void put_plain(bulletin_writer& w, std::string_view text) {
    w.ans += text;
    w.asc += text;
}

void end_line(bulletin_writer& w) { put_plain(w, "\r\n"); }

char line_char(const bulletin_writer& w, int which) { return char(w.lines[size_t(which)]); }

// The column boundaries of a list of widths (ending at the first -1, or
// at the first of `count` that is not there): the sum of width + 1 of the
// columns up to each.
std::vector<int> boundaries(std::span<const int> widths) {
    // Widths 30, 20, 12 and 12 give 31, 52, 65 and 78. The last one is the right border of the
    // table, because each column brings one vertical line with it.
    std::vector<int> out;
    int at = 0;
    for (int width : widths) {
        if (width < 0) break;
        at += width + 1;
        out.push_back(at);
    }
    return out;
}

// A 79-character rule: `first` and `last` at its ends, `joint` at each
// boundary in between, horizontals elsewhere.
std::string rule(const bulletin_writer& w, int first, int last, int joint, std::span<const int> at) {
    std::string line(79, line_char(w, horizontal));
    // Boundaries at 0 and at 78 or beyond are left out. The ends belong to `first` and `last`, and
    // widths that add up to more than the table must not index past the string.
    for (int b : at)
        if (b > 0 && b < 78) line[size_t(b)] = line_char(w, joint);
    line[0] = line_char(w, first);
    line[78] = line_char(w, last);
    return line;
}

// The widths of the columns that have a heading.
std::span<const int> column_widths(const table_layout& layout) {
    size_t n = 0;
    while (n < layout.headings.size() && !layout.headings[n].empty()) ++n;
    // The span points into the layout, which therefore has to outlive it.
    return std::span<const int>(layout.widths.data(), n);
}

void boxed_centred(bulletin_writer& w, std::string text) {
    centre_78(text);
    // With a vertical on either side, 77 characters make up the 79 of a rule.
    text.resize(77);
    put(w, paint::frame, std::string(1, line_char(w, vertical)));
    put(w, paint::title, text);
    put(w, paint::frame, std::string(1, line_char(w, vertical)));
    end_line(w);
}

}  // namespace

table_layout make_layout(std::string title, std::span<const std::string_view> headings, std::span<const int> widths) {
    table_layout layout;
    layout.title = std::move(title);
    // A heading without a width gets 0. The fifth closing entry is never set here and stays -1,
    // which ends the list for boundaries even with four columns. A body may change `closing`
    // afterwards to end the table on other columns than it opened with.
    for (size_t i = 0; i < headings.size() && i < 4; ++i) {
        layout.headings[i] = std::string(headings[i]);
        layout.widths[i] = i < widths.size() ? widths[i] : 0;
        layout.closing[i] = layout.widths[i];
    }
    return layout;
}

std::array<uint8_t, 11> line_characters(int line_style) {
    // Row 0 also catches negative and too large styles, so the index is within the table for any
    // value.
    return styles[line_style >= 1 && line_style <= 4 ? size_t(line_style) : 0];
}

std::string foreground_sequence(int value) {
    if (value < 0 || value > 15) return {};
    // For example, 14 gives ESC "[1;33m".
    return std::string("\x1b[") + foreground_codes[value];
}

std::string background_sequence(int value) {
    if (value < 0 || value > 7) return {};
    return std::string("\x1b[") + background_codes[value];
}

std::string usage_bar(double share) {
    // A share of 0.25 gives t = 2.5, which exceeds 0, 1 and 2: three pairs, or 6 characters,
    // padded to 20. The text "25.0% " is then set right in 10, for 30 in all.
    const double t = share * 10;
    std::string bar;
    for (int i = 0; i < 10; ++i)
        if (t > i) bar += "\xdf\xdf";
    if (t >= 10) bar += "\xdf\xdf";
    pad_right(bar, 20);
    char percent[64];
    std::snprintf(percent, sizeof percent, "%0.1f%% ", t * 10);
    char aligned[80];
    // The 10 is a minimum width, so a longer percentage is not cut and makes the result longer
    // than 30.
    std::snprintf(aligned, sizeof aligned, "%10s", percent);
    return bar + aligned;
}

bool open_bull(bulletin_writer& w, const record& bulletin) {
    w.bulletin = bulletin;
    w.output_path = bulletin.text(bulletin_f::output_path);
    w.ans.clear();
    w.asc.clear();
    w.is_open = false;
    w.ans_out = host::replacement::begin(w.ctx.host, w.output_path + ".ANS");
    // The second file is begun only if the first one opened. If either fails, both are abandoned,
    // and is_open stays false so that close_bull does nothing.
    if (w.ans_out.is_open()) w.asc_out = host::replacement::begin(w.ctx.host, w.output_path + ".ASC");
    if (!w.ans_out.is_open() || !w.asc_out.is_open()) {
        w.log.printf(-1, "! [OPEN_BULL] Unable to create '%s.A^", w.output_path.c_str());
        w.ans_out.abandon();
        w.asc_out.abandon();
        return false;
    }
    w.lines = line_characters(int(int16_t(bulletin.get(bulletin_f::line_style))));
    w.is_open = true;
    return true;
}

void write_header(bulletin_writer& w, const table_layout& layout) {
    // Goes to the ANSI text alone, since the plain file holds no escapes.
    if (w.bulletin.view().has(bulletin_f::bulletin_flags, bulletin_flag::clear_screen)) w.ans += "\x1b[2J";
    // No boundaries are passed, as the title lines below run across the whole width.
    put(w, paint::frame, rule(w, top_left, top_right, horizontal, {}));
    end_line(w);
    boxed_centred(w, layout.title);
    boxed_centred(w, host::format("Created by ZEB %s on %s", program_version,
                                  date_text(w.ctx.host, int(w.ctx.number(config_f::date_format))).c_str()));

    std::span<const int> widths = column_widths(layout);
    const std::vector<int> at = boundaries(widths);
    // The columns begin under this rule, so its joints point down only; the rule after the
    // headings has columns on both sides and takes crosses.
    put(w, paint::frame, rule(w, left_tee, right_tee, top_tee, at));
    end_line(w);
    // Each column is a vertical, a space and width - 1 characters of heading, so width + 1 in all.
    // A first column of 30 puts the next vertical at position 31, exactly under the joint that
    // boundaries computed.
    for (size_t i = 0; i < widths.size(); ++i) {
        const int width = widths[i];
        std::string heading = layout.headings[i];
        centre_in(heading, size_t(width > 2 ? width : 2));
        pad_right(heading, size_t(width > 1 ? width - 1 : 0));
        put(w, paint::frame, std::string(1, line_char(w, vertical)));
        put(w, paint::title, " " + heading);
    }
    put(w, paint::frame, std::string(1, line_char(w, vertical)));
    end_line(w);
    put(w, paint::frame, rule(w, left_tee, right_tee, cross, at));
    end_line(w);
}

void write_row(bulletin_writer& w, const table_layout& layout, std::span<const std::string> cells) {
    // An empty cell ends the row, and the closing vertical follows at once. A blank cell in the
    // middle must therefore hold at least a space, or the rest of the row is lost and its border
    // moves left.
    for (size_t i = 0; i < cells.size() && i < layout.widths.size() && !cells[i].empty(); ++i) {
        std::string cell = cells[i];
        pad_right(cell, size_t(layout.widths[i] > 1 ? layout.widths[i] - 1 : 0));
        put(w, paint::frame, std::string(1, line_char(w, vertical)));
        put(w, paint::data, " " + cell);
    }
    put(w, paint::frame, std::string(1, line_char(w, vertical)));
    end_line(w);
}

void write_totals(bulletin_writer& w, const table_layout& layout) {
    // Uses the closing widths and not the column widths, so the joints fit the last rows even
    // where a body has changed the columns.
    std::string closing = rule(w, bottom_left, bottom_right, bottom_tee, boundaries(layout.closing));
    // The totals box hangs from this rule: 5 spaces, a border at position 5, 67 characters, a
    // border at position 73 and 5 spaces make 79. These tees replace whatever joint was there, and
    // the three numbers must change together.
    closing[5] = line_char(w, top_tee);
    closing[73] = line_char(w, top_tee);
    put(w, paint::frame, closing);
    end_line(w);
    const std::string border(1, line_char(w, vertical));
    // With no totals lines the box consists of its bottom line alone.
    for (const std::string& line : layout.totals) {
        if (line.empty()) break;
        std::string text = line;
        pad_right(text, 67);
        put_plain(w, "     ");
        put(w, paint::frame, border);
        put(w, paint::totals, text);
        put(w, paint::frame, border);
        put_plain(w, "     ");
        end_line(w);
    }
    put(w, paint::frame, "     " + std::string(1, line_char(w, bottom_left)) + std::string(67, line_char(w, horizontal)) +
                             std::string(1, line_char(w, bottom_right)) + "     ");
    end_line(w);
    // Resets the colours in the ANSI text after the last framed line, so that what follows does
    // not take on the frame's colours.
    w.ans += "\x1b[0m\x1b[40m";
    if (w.bulletin.view().has(bulletin_f::bulletin_flags, bulletin_flag::press_enter))
        put_plain(w, "\r\n                          Press [Enter] to continue\x01");
}

bool close_bull(bulletin_writer& w) {
    if (!w.is_open) return false;
    // Cleared before anything is written, so a second call returns false without touching the
    // files again.
    w.is_open = false;
    // The plain file is not written once the ANSI one has failed.
    const bool written = w.ans_out.out().write(w.ans) && w.asc_out.out().write(w.asc);
    // The order matters: failed_at counts in it, 0 for ".ANS" and 1 for ".ASC", and the log
    // message picks the extension by that number.
    host::replacement* both[] = {&w.ans_out, &w.asc_out};
    std::string why;
    size_t failed_at = 0;
    if (!written) {
        why = w.ans_out.out().error() ? w.ans_out.out().reason() : w.asc_out.out().reason();
        failed_at = w.ans_out.out().error() ? 0 : 1;
    }
    // A failed write skips the commit altogether, so neither new file replaces its old one.
    if (!written || !host::commit_together(both, &why, &failed_at)) {
        w.ans_out.abandon();
        w.asc_out.abandon();
        w.log.printf(-1, "! [BULLETIN] Unable to write '%s%s' - (%s)", w.output_path.c_str(),
                     failed_at == 0 ? ".ANS" : ".ASC", why.c_str());
        return false;
    }
    return true;
}

}  // namespace zeb
