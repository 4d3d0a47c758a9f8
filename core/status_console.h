// The status console: the full-screen status display (version, BBS type,
// current area and option, failure count) and the positioned-text writer
// that the help pages and the program runner share. Everything is drawn into
// the host console's screen model; the model is painted only on a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace zeb {

class activity_log;

// What callers show: the operation under way and the area or item.
struct status_text {
    std::string option_text;
    std::string area_text;
};

struct status_console {
    explicit status_console(host::console& screen) : screen(&screen) {}

    host::console* screen;
    int redraw_enabled = 1;
    uint8_t colour = 7;
    std::string bbs_software;               // shown on the status screen
    const activity_log* log = nullptr;      // for the failure count
};

void open_console(status_console& con);
// Column and row count from 1, as on the DOS screen.
void write_at(status_console& con, int column, int row, uint8_t colour, std::string_view text);
void clear_console(status_console& con);
void draw_status_screen(status_console& con);
void update_status(status_console& con, const status_text& text);
void redraw_if_enabled(status_console& con);
void hide_cursor(status_console& con);
void close_console(status_console& con);

extern const char* const program_version;   // "3.01"
extern const char* const program_platform;  // "Windows Version"
extern const char* const program_date;      // "Oct 26 1996"

}  // namespace zeb
