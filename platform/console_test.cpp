/*
 * Checks the screen model by reading its cells back, without needing a terminal. Most tests build
 * the console with painting off, so present and release write nothing; the glyph table is checked
 * apart from any console.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <set>

namespace zeb::host {
namespace {

TEST(Console, WriteAtWrapsAndDropsPastTheLastRow) {
    console c(false);
    EXPECT_FALSE(c.painting());
    c.write_at(78, 0, 0x1E, "ABCD");
    EXPECT_EQ(c.cell(78, 0).ch, 'A');
    EXPECT_EQ(c.cell(79, 0).ch, 'B');
    EXPECT_EQ(c.cell(0, 1).ch, 'C');
    EXPECT_EQ(c.cell(1, 1).colour, 0x1E);
    EXPECT_EQ(c.cell(2, 1).colour, 7);   // untouched

    // Only five of the ten digits fit before the last cell; the cursor stays on that cell instead
    // of moving past the screen.
    c.write_at(75, 24, 4, "0123456789");
    EXPECT_EQ(c.row_text(24).substr(75), "01234");
    EXPECT_EQ(c.cursor_column(), 79);
    EXPECT_EQ(c.cursor_row(), 24);

    // The carriage return goes to column 0, not to the starting column 2, so "two" begins at the
    // left edge.
    c.write_at(2, 3, 7, "one\r\ntwo");
    EXPECT_EQ(c.row_text(3).substr(0, 6), "  one ");
    EXPECT_EQ(c.row_text(4).substr(0, 4), "two ");
    EXPECT_EQ(c.cursor_column(), 3);
    EXPECT_EQ(c.row_text(-1), "");
}

TEST(Console, ClearTitleAndCursor) {
    console c(false);
    c.write_at(0, 0, 7, "x");
    c.clear(0);
    for (int r = 0; r < screen_rows; ++r) EXPECT_EQ(c.row_text(r), std::string(screen_columns, ' '));
    EXPECT_EQ(c.cell(40, 12).colour, 0);
    // The status console clears with 100 blanks a row: the overflow of the
    // last row is dropped, not wrapped to the top.
    c.write_at(0, 24, 0x71, std::string(100, ' '));
    // The clear left colour 0 here, so 0x71 would show that the overflow had wrapped to the top.
    EXPECT_EQ(c.cell(0, 0).colour, 0);
    c.set_title("ZEB 3.01");
    EXPECT_EQ(c.title(), "ZEB 3.01");
    c.set_cursor_visible(false);
    EXPECT_FALSE(c.cursor_visible());
    c.present();   // not painting: nothing happens
    c.release();
}

TEST(Console, PaintsOnlyOnATerminal) {
    // Constructing it writes nothing even on a terminal: the alternate screen is entered by the
    // first present.
    console c(true);
    EXPECT_EQ(c.painting(), console::stdout_is_terminal());
}

TEST(Console, Cp437MapsToUtf8) {
    EXPECT_EQ(cp437_to_utf8(0x00), " ");
    EXPECT_EQ(cp437_to_utf8(0x01), "\u263A");
    EXPECT_EQ(cp437_to_utf8(0x1F), "\u25BC");
    EXPECT_EQ(cp437_to_utf8('A'), "A");
    EXPECT_EQ(cp437_to_utf8(0x7F), "\u2302");
    EXPECT_EQ(cp437_to_utf8(0x80), "\u00C7");
    EXPECT_EQ(cp437_to_utf8(0xB1), "\u2592");
    EXPECT_EQ(cp437_to_utf8(0xC9), "\u2554");
    EXPECT_EQ(cp437_to_utf8(0xCD), "\u2550");
    EXPECT_EQ(cp437_to_utf8(0xDF), "\u2580");
    EXPECT_EQ(cp437_to_utf8(0xE1), "\u00DF");
    EXPECT_EQ(cp437_to_utf8(0xFE), "\u25A0");
    EXPECT_EQ(cp437_to_utf8(0xFF), "\u00A0");
    // Every code has its own glyph (only 0 shares the blank).
    std::set<std::string_view> seen;
    // The set can hold views because the glyph table is static and outlives it; insert reports
    // false for a glyph seen before.
    for (int i = 1; i < 256; ++i) EXPECT_TRUE(seen.insert(cp437_to_utf8(uint8_t(i))).second) << i;
}

}  // namespace
}  // namespace zeb::host
