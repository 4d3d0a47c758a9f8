// The help: every option word with its help text, as three pages for "?"
// and as one plain text for --help.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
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

// The texts stand at column 15, after the words padded to 14 characters; a
// word that fills the column still keeps a blank before its text.
constexpr size_t name_width = 14;
size_t text_column(const command_word_text& o) { return std::max(name_width, std::strlen(o.shown) + 1) + 1; }

// The words of help page `number` (1 to 3): from its start to the next page's.
std::span<const command_word_text> page_words(int number) {
    constexpr int pages = int(std::size(help_page_starts));
    size_t first = size_t(help_page_starts[number - 1]);
    size_t end = number < pages ? size_t(help_page_starts[number]) : size_t(command_word::count);
    return std::span<const command_word_text>(command_words).subspan(first, end - first);
}

// A page's "Press any key" line is there only when the sysop is asked for a
// key between pages (`keyed`).
std::vector<help_line> page_lines(int number, bool keyed) {
    std::vector<help_line> lines;
    char title[96];
    std::snprintf(title, sizeof title, "ZEB %s \xF9 Zebulite \xF9 Help screen (Page %d/3)", program_version, number);
    lines.push_back({1, 1, 14, title});
    lines.push_back({1, 4, 7, "Usage: ZEB <options> to use selected options"});
    lines.push_back({1, 5, 7, "       ZEB to use options in CONFIG.ZEB"});
    int row = 7;
    for (const command_word_text& o : page_words(number)) {
        std::string word = o.shown;
        word.resize(std::max(name_width, word.size()), ' ');
        lines.push_back({1, row, 15, word});
        lines.push_back({int(text_column(o)), row, 7, o.help});
        ++row;
    }
    if (number < 3 && keyed) {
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
    // Pages are drawn one at a time only when the sysop can press a key
    // between them; otherwise all three are printed as plain lines.
    bool terminal = con.screen->painting() && host::console::stdin_is_terminal();
    const std::vector<help_line> pages[] = {page_lines(1, terminal), page_lines(2, terminal),
                                            page_lines(3, terminal)};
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

void print_help_text() {
    std::string bullet(host::cp437_to_utf8(0xF9));
    std::printf("ZEB %s %s Zebulite %s unattended maintenance for a BBS\n\n", program_version, bullet.c_str(),
                bullet.c_str());
    std::fputs("Usage: zeb                  use the options that CONFIG.ZEB enables\n"
               "       zeb WORD[AREAS] ...  use only the options the words select\n"
               "       zeb --dry-run [WORD...]  the run with nothing written: what it would\n"
               "                            change, as diffs and fields, on standard output\n"
               "       zeb '?'              the help pages (one at a time on a terminal)\n"
               "       zeb --help, -h       this text\n"
               "       zeb --version        the version\n"
               "\n"
               "Option words (matched as parts of an argument, in any case: SORTADOPT\n"
               "selects SORT and ADOPT):\n",
               stdout);
    for (int page = 1; page <= 3; ++page) {
        for (const command_word_text& o : page_words(page)) {
            std::string word = o.shown;
            word.resize(text_column(o) - 1, ' ');
            std::printf("  %s%s\n", word.c_str(), o.help);
        }
    }
    std::fputs("\n"
               "Area lists: a word may name the areas it acts on in brackets, area numbers\n"
               "and ranges separated by \",\": SORT[2,5-7] sorts areas 2, 5, 6 and 7 only;\n"
               "SORT alone sorts every area whose own settings allow it. Quote brackets and\n"
               "'?' for the shell: zeb 'SORT[2,5-7]' ADOPT. An argument that holds no word,\n"
               "or whose list cannot be read, is logged as a \"?\" line.\n"
               "\n"
               "Environment:\n"
               "  ZEB                 the configuration directory (CONFIG.ZEB and the record\n"
               "                      files): a DOS path such as C:\\ZEB, or a host path\n"
               "                      starting with /; the current directory when unset\n"
               "  ZEB_DRIVE_<letter>  the host directory of a DOS drive: with\n"
               "                      ZEB_DRIVE_C=/srv/bbs/c, C:\\RA\\ is /srv/bbs/c/RA/\n"
               "  COMSPEC, PATH       the command interpreter and the search path for the\n"
               "                      archivers and virus scanners that ZEB starts\n"
               "\n"
               "Exit status: 0 when the run completed (failed operations are counted in the\n"
               "activity log) and after help; 2 when CONFIG.ZEB is missing, cannot be\n"
               "opened, or is of another version; 130 or 143 when SIGINT (Ctrl-C) or\n"
               "SIGTERM ended the run at its next safe point.\n"
               "\n"
               "See zeb(1) and zebconf(1).\n",
               stdout);
    std::fflush(stdout);
}

}  // namespace zeb
