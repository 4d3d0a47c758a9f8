// The writer that every bulletin goes through: a boxed table of 79 columns
// written twice, as an ANSI file ("%s.ANS", with colour escapes) and as a
// plain file ("%s.ASC", the same characters without them), in the line
// characters of one of five styles (code page 437 box drawing, or ASCII).
//
// A bulletin is a header (top border, title, "Created by" line, column
// headings between separators), rows of up to four cells, and a closing
// part (bottom border, a small box of totals lines, the colour reset and
// the optional press-Enter line). Lines end in CR LF, as DOS text files do.
//
// Both files are built in memory and put in place together when the
// bulletin is closed, each through a replacement of the old file, so a
// caller never sees half a bulletin; one that was opened and got nothing
// written (its body failed) is put in place empty.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "platform/files.h"

namespace zeb {

// What a bulletin body fills before its header: the title, up to four
// columns (the first empty heading ends them), the widths that close the
// table (a list ending at the first -1) and up to four totals lines (the
// first empty one ends them). Each column's width plus one border adds up
// to 78 over the columns.
struct table_layout {
    std::string title;
    std::array<std::string, 4> headings{};
    std::array<int, 4> widths{};
    std::array<int, 5> closing{-1, -1, -1, -1, -1};
    std::array<std::string, 4> totals{};
};

// A layout whose columns close the table as they open it.
table_layout make_layout(std::string title, std::span<const std::string_view> headings, std::span<const int> widths);

// The eleven line characters of a style in the order horizontal, vertical,
// left tee, right tee, top-left, top-right, bottom-left, bottom-right,
// bottom tee, top tee, cross. A style other than 1-4 is the single one.
std::array<uint8_t, 11> line_characters(int line_style);

// The escape sequence of a colour: ESC "[" and the code; empty for a value
// outside 0-15 (foreground) or 0-7 (background).
std::string foreground_sequence(int value);
std::string background_sequence(int value);

// The 30-character bar of a share of 1: a pair of half blocks (223) for
// each of share x 10 > 0, > 1, ... > 9 and >= 10, cut or padded to 20,
// then the percentage "%0.1f%% " right-aligned in 10.
std::string usage_bar(double share);

struct bulletin_writer {
    bulletin_writer(run_context& ctx, activity_log& log) : ctx(ctx), log(log) {}

    run_context& ctx;
    activity_log& log;
    record bulletin;                  // the BULLETIN.ZEB record being written
    std::string output_path;          // without extension
    std::array<uint8_t, 11> lines{};
    std::string ans, asc;             // the files' contents so far
    host::replacement ans_out, asc_out;
    bool is_open = false;
};

// Creates both files of the record's output_path (an existing one is
// replaced when the bulletin is closed). Fails with
// "! [OPEN_BULL] Unable to create '%s.A^" when either cannot be created.
bool open_bull(bulletin_writer& w, const record& bulletin);
void write_header(bulletin_writer& w, const table_layout& layout);
// Cells up to the first empty one; cut or padded to the column widths.
void write_row(bulletin_writer& w, const table_layout& layout, std::span<const std::string> cells);
void write_totals(bulletin_writer& w, const table_layout& layout);
// Puts both files in place; "! [BULLETIN] Unable to write '%s' - (%s)"
// and the old files kept when either cannot be written.
bool close_bull(bulletin_writer& w);

}  // namespace zeb
