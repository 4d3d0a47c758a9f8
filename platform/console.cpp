// The screen model and its ANSI renderer. Only changed cells are painted, so
// a status update costs a few bytes on the terminal, not a whole screen.
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace zeb::host {

namespace {

// Code page 437 as Unicode: the glyphs that DOS showed for the control codes
// (0 as a blank), ASCII, the house at 0x7F, and the upper half.
constexpr char32_t cp437_low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,   // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,   // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,   // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,   // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,   // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// What a signal handler needs to give the terminal back when the run is
// stopped (SIGTERM from cron's timeout, SIGHUP, Ctrl-C): whether the
// alternate screen is on, and the settings raw mode replaced.
volatile sig_atomic_t on_alternate_screen = 0;
volatile sig_atomic_t terminal_settings_saved = 0;
struct termios saved_terminal_settings;

void give_terminal_back(int sig) {
    if (terminal_settings_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal_settings);
    if (on_alternate_screen) {
        static const char leave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
        ssize_t ignored = ::write(STDOUT_FILENO, leave, sizeof leave - 1);
        (void)ignored;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_terminal_guards() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;   // keep what the caller set
        struct sigaction act {};
        act.sa_handler = give_terminal_back;
        sigemptyset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
}

std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

struct cp437_table {
    std::string glyph[256];
    cp437_table() {
        for (int i = 0; i < 256; ++i) {
            char32_t cp = i < 0x20 ? cp437_low[i] : i == 0x7F ? char32_t(0x2302) : i < 0x80 ? char32_t(i) : cp437_high[i - 0x80];
            glyph[i] = utf8(cp);
        }
    }
};

// DOS colour order (blue first) to ANSI colour order (red first).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void sgr(std::string& out, uint8_t colour) {
    int fg = colour & 15, bg = (colour >> 4) & 15;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[0;%d;%dm", (fg < 8 ? 30 : 90) + ansi_colour[fg & 7],
                  (bg < 8 ? 40 : 100) + ansi_colour[bg & 7]);
    out += buffer;
}

void move_to(std::string& out, int column, int row) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row + 1, column + 1);
    out += buffer;
}

void write_all(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

std::string_view cp437_to_utf8(uint8_t ch) {
    static const cp437_table table;
    return table.glyph[ch];
}

console::console(bool paint) : painting_(paint && stdout_is_terminal()) {}

console::~console() { release(); }

bool console::stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool console::stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

void console::write_at(int column, int row, uint8_t colour, std::string_view text) {
    long pos = long(row) * screen_columns + column;
    constexpr long end = long(screen_columns) * screen_rows;
    for (char c : text) {
        if (c == '\r') {
            pos -= ((pos % screen_columns) + screen_columns) % screen_columns;
            continue;
        }
        if (c == '\n') {
            pos += screen_columns - ((pos % screen_columns) + screen_columns) % screen_columns;
            continue;
        }
        if (pos >= end) break;
        if (pos >= 0) cells_[pos / screen_columns][pos % screen_columns] = {uint8_t(c), colour};
        ++pos;
    }
    if (pos < 0) pos = 0;
    if (pos >= end) pos = end - 1;
    cursor_column_ = int(pos % screen_columns);
    cursor_row_ = int(pos / screen_columns);
}

void console::clear(uint8_t colour) {
    for (auto& row : cells_)
        for (auto& c : row) c = {' ', colour};
    cursor_column_ = 0;
    cursor_row_ = 0;
}

void console::set_title(std::string_view title) { title_ = std::string(title); }

void console::set_cursor_visible(bool visible) { cursor_visible_ = visible; }

std::string console::row_text(int row) const {
    std::string out;
    if (row < 0 || row >= screen_rows) return out;
    out.reserve(screen_columns);
    for (const screen_cell& c : cells_[row]) out += char(c.ch);
    return out;
}

void console::paint_all() {
    shown_valid_ = false;
    present();
}

void console::present() {
    if (!painting_) return;
    std::string out;
    if (!entered_) {
        // Keep the sysop's title and screen to give them back at the end.
        out += "\x1b[22;0t\x1b[?1049h";
        install_terminal_guards();
        on_alternate_screen = 1;
        entered_ = true;
        shown_valid_ = false;
        title_shown_.clear();
    }
    out += "\x1b[?25l";
    bool all = !shown_valid_;
    if (all) out += "\x1b[0m\x1b[2J";
    int colour = -1, at_column = -1, at_row = -1;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c) {
            const screen_cell& cell = cells_[r][c];
            if (!all && cell == shown_[r][c]) continue;
            if (r != at_row || c != at_column) move_to(out, c, r);
            if (cell.colour != colour) {
                sgr(out, cell.colour);
                colour = cell.colour;
            }
            out += cp437_to_utf8(cell.ch);
            at_row = r;
            at_column = c + 1;
            if (at_column == screen_columns) at_row = -1;   // where the cursor is now depends on the terminal
        }
    shown_ = cells_;
    shown_valid_ = true;
    if (title_ != title_shown_) {
        out += "\x1b]0;";
        for (char ch : title_) out += cp437_to_utf8(uint8_t(ch));
        out += '\a';
        title_shown_ = title_;
    }
    out += "\x1b[0m";
    move_to(out, cursor_column_, cursor_row_);
    if (cursor_visible_) out += "\x1b[?25h";
    write_all(out);
}

void console::release() {
    if (painting_ && entered_) {
        write_all("\x1b[0m\x1b[?25h\x1b[?1049l\x1b[23;0t");
        on_alternate_screen = 0;
    }
    entered_ = false;
    shown_valid_ = false;
    // The run is over once the console is released: later writes go to the
    // model only, so the sysop's screen stays as it was given back.
    painting_ = false;
}

void console::wait_key() {
    if (!isatty(STDIN_FILENO)) return;
    present();
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    saved_terminal_settings = saved;
    terminal_settings_saved = 1;
    struct termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        terminal_settings_saved = 0;
        return;
    }
    // One read takes a whole key, including the escape sequence of a
    // function or cursor key.
    char key[32];
    while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    terminal_settings_saved = 0;
}

}  // namespace zeb::host
