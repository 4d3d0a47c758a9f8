// The status screen layout and the positioned writer.
#include "core/status_console.h"

#include <cstdio>

#include "core/activity_log.h"

namespace zeb {

const char* const program_version = "3.01";
const char* const program_platform = "Windows Version";
const char* const program_date = "Oct 26 1996";

namespace {

std::string repeat(uint8_t ch, int n) { return std::string(size_t(n), char(ch)); }

// With no log attached the count is 0, so the screen can be drawn before a log is set.
int failed_count(const status_console& con) { return con.log ? con.log->failed_operations : 0; }

}  // namespace

void open_console(status_console& con) {
    con.redraw_enabled = 1;
    char title[32];
    std::snprintf(title, sizeof title, "ZEB %s", program_version);
    con.screen->set_title(title);
}

// Positions from the caller count from 1 and the screen's from 0, so column 1, row 1 lands in cell
// (0, 0). The layout routines below write to the screen directly and use positions from 0.
void write_at(status_console& con, int column, int row, uint8_t colour, std::string_view text) {
    con.colour = colour;
    con.screen->write_at(column - 1, row - 1, colour, text);
    con.screen->present();
}

void clear_console(status_console& con) {
    for (int row = 0; row < host::screen_rows; ++row) con.screen->write_at(0, row, 0, std::string(100, ' '));
    con.screen->present();
}

void hide_cursor(status_console& con) { con.screen->set_cursor_visible(false); }

void draw_status_screen(status_console& con) {
    host::console& s = *con.screen;
    hide_cursor(con);
    // The shaded background has to go down first, as the boxes and texts that follow are written
    // over it.
    for (int row = 0; row < 24; ++row) s.write_at(0, row, 7, repeat(0xB1, 80));

    const uint8_t box = 0x71;
    s.write_at(0, 0, box, "\xD5" + repeat(0xCD, 78) + "\xB8");
    s.write_at(0, 1, box, "\xB3" + repeat(' ', 78) + "\xB3");
    s.write_at(0, 2, box, "\xB3" + repeat(' ', 78) + "\xB3");
    s.write_at(0, 3, box, "\xD4" + repeat(0xCD, 78) + "\xBE");
    char line[128];
    std::snprintf(line, sizeof line, "ZEB %s - (%s)  %s", program_version, program_platform, program_date);
    s.write_at(2, 1, box, line);

    s.write_at(0, 23, 1, repeat(0xC4, 80));

    s.write_at(9, 8, 7, "\xC9" + repeat(0xCD, 58) + "\xBB");
    for (int row = 9; row <= 15; ++row) s.write_at(9, row, 7, "\xBA" + repeat(' ', 58) + "\xBA");
    s.write_at(9, 16, 7, "\xC8" + repeat(0xCD, 58) + "\xBC");

    // The shadow of the box at columns 9 to 68, rows 8 to 16, shifted two columns right and one
    // row down: row 17 from column 11 to 70, then columns 69 and 70 on rows 9 to 16.
    s.write_at(11, 17, 8, repeat(0xB1, 60));
    for (int row = 9; row <= 16; ++row) s.write_at(69, row, 8, repeat(0xB1, 2));

    // Without a semicolon find gives npos and substr keeps the whole name.
    std::string bbs = con.bbs_software.substr(0, con.bbs_software.find(';'));
    // Each label is 17 characters long, so the values begin at column 28, where update_status
    // later writes area, option and count.
    s.write_at(11, 11, 3, "BBS Type       : " + bbs);
    s.write_at(11, 12, 3, "Current Area   : ");
    s.write_at(11, 13, 3, "Current Option : ");
    std::snprintf(line, sizeof line, "Errors         : %d", failed_count(con));
    s.write_at(11, 14, 3, line);
    con.colour = 3;
    s.present();
}

namespace {

// The padding wipes a longer text shown before. The 40 characters run from column 28 to 67 and
// stop just short of the frame in column 68.
std::string status_field(const std::string& text) {
    std::string t = text.substr(0, text.find_first_of("\r\n"));
    t.resize(40, ' ');
    return t;
}

}  // namespace

void update_status(status_console& con, const status_text& text) {
    host::console& s = *con.screen;
    s.write_at(28, 12, 3, status_field(text.area_text));
    s.write_at(28, 13, 3, status_field(text.option_text));
    char count[16];
    std::snprintf(count, sizeof count, "%d", failed_count(con));
    s.write_at(28, 14, 3, count);
    con.colour = 3;
    s.present();
}

void redraw_if_enabled(status_console& con) {
    if (con.redraw_enabled) draw_status_screen(con);
}

void close_console(status_console& con) {
    con.screen->set_cursor_visible(true);
    con.screen->present();
    con.screen->release();
}

}  // namespace zeb
