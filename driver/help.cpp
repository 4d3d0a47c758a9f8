// The three help pages: every option word with its help text
// (core/option_words.h).
#include <cstdio>
#include <string>

#include "core/option_words.h"
#include "driver/run.h"

namespace zeb {

namespace {

struct help_line {
    int column;
    int row;
    uint8_t colour;
    std::string text;
};

// Page `number` (1 to 3) shows the words from its start to the next page's.
std::vector<help_line> page_lines(int number) {
    std::vector<help_line> lines;
    char title[96];
    std::snprintf(title, sizeof title, "ZEB %s \xF9 Zebulite \xF9 Help screen (Page %d/3)", program_version, number);
    lines.push_back({1, 1, 14, title});
    lines.push_back({1, 4, 7, "Usage: ZEB <options> to use selected options"});
    lines.push_back({1, 5, 7, "       ZEB to use options in CONFIG.ZEB"});
    int row = 7;
    constexpr int pages = int(std::size(help_page_starts));
    size_t first = size_t(help_page_starts[number - 1]);
    size_t end = number < pages ? size_t(help_page_starts[number]) : size_t(command_word::count);
    for (size_t w = first; w < end; ++w) {
        std::string word = command_words[w].shown;
        word.resize(14, ' ');
        lines.push_back({1, row, 15, word});
        lines.push_back({15, row, 7, command_words[w].help});
        ++row;
    }
    if (number < 3) {
        char more[40];
        std::snprintf(more, sizeof more, "Press any key for Page %d...", number + 1);
        lines.push_back({1, row + 1, 7, more});
    }
    return lines;
}

// Without a terminal the pages are plain text: one line per screen row,
// code page 437 turned into UTF-8.
void print_plain(const std::vector<help_line>& lines) {
    int row = 1;
    std::string current;
    auto flush_row = [&]() {
        while (!current.empty() && current.back() == ' ') current.pop_back();
        std::string out;
        for (unsigned char c : current) out += host::cp437_to_utf8(c);
        std::printf("%s\n", out.c_str());
        current.clear();
    };
    for (const help_line& l : lines) {
        while (row < l.row) {
            flush_row();
            ++row;
        }
        if (int(current.size()) < l.column - 1) current.resize(size_t(l.column - 1), ' ');
        current.replace(size_t(l.column - 1), l.text.size(), l.text);
    }
    flush_row();
}

}  // namespace

void show_help(status_console& con) {
    const std::vector<help_line> pages[] = {page_lines(1), page_lines(2), page_lines(3)};
    // Pages are drawn one at a time only when the sysop can press a key
    // between them; otherwise all three are printed as plain lines.
    bool terminal = con.screen->painting() && host::console::stdin_is_terminal();
    if (!terminal) con.screen->release();
    for (int p = 0; p < 3; ++p) {
        if (!terminal) {
            print_plain(pages[p]);
            if (p < 2) std::printf("\n");
            continue;
        }
        clear_console(con);
        for (const help_line& l : pages[p]) write_at(con, l.column, l.row, l.colour, l.text);
        if (p < 2) con.screen->wait_key();
    }
    if (terminal) {
        // The alternate screen goes with the console; the last page stays
        // readable on the sysop's own screen.
        close_console(con);
        print_plain(pages[2]);
    }
    std::fflush(stdout);
}

}  // namespace zeb
