// The 80 x 25 screen model that all screen output writes into, and its
// renderer. On a terminal the model is painted with ANSI sequences, code
// page 437 mapped to UTF-8, on the terminal's alternate screen (so the
// sysop's scrollback comes back at the end); otherwise nothing is painted
// (cron, CI) and tests read the model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeb::host {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

struct screen_cell {
    uint8_t ch = ' ';
    uint8_t colour = 7;
    bool operator==(const screen_cell&) const = default;
};

class console {
public:
    // `paint` false keeps the model only (tests); true paints when standard
    // output is a terminal.
    explicit console(bool paint = true);
    ~console();
    console(const console&) = delete;
    console& operator=(const console&) = delete;

    // Writes the text at the 0-based column and row in the colour; text past
    // the end of a row wraps to the next row as a console would, text past
    // the last row is dropped. As on a console, "\r" returns to the row's
    // start and "\n" goes to the start of the next row; the cursor ends
    // after the text.
    void write_at(int column, int row, uint8_t colour, std::string_view text);
    void clear(uint8_t colour = 0);
    void set_title(std::string_view title);
    void set_cursor_visible(bool visible);
    bool cursor_visible() const { return cursor_visible_; }

    // Paints what changed since the last paint (no-op when not painting).
    void present();
    // The next present() paints every cell (after a child program wrote to
    // the terminal, say).
    void invalidate() { shown_valid_ = false; }
    // Leaves the alternate screen and restores the cursor (no-op when not
    // painting). The destructor does it too. A later present() enters the
    // alternate screen again and paints it whole.
    void release();

    // Waits for one key when standard input is a terminal (painting the
    // screen first); returns at once otherwise.
    void wait_key();

    bool painting() const { return painting_; }
    static bool stdout_is_terminal();
    static bool stdin_is_terminal();

    const screen_cell& cell(int column, int row) const { return cells_[row][column]; }
    // The characters of a row (0-based), trailing blanks kept.
    std::string row_text(int row) const;
    const std::string& title() const { return title_; }
    int cursor_column() const { return cursor_column_; }
    int cursor_row() const { return cursor_row_; }

private:
    void paint_all();
    std::array<std::array<screen_cell, screen_columns>, screen_rows> cells_{};
    std::array<std::array<screen_cell, screen_columns>, screen_rows> shown_{};
    bool painting_ = false;
    bool entered_ = false;
    bool cursor_visible_ = true;
    bool shown_valid_ = false;
    std::string title_;
    std::string title_shown_;
    int cursor_column_ = 0;
    int cursor_row_ = 0;
};

// The UTF-8 form of one code page 437 character.
std::string_view cp437_to_utf8(uint8_t ch);

}  // namespace zeb::host
