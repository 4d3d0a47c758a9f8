// The command line: option words with optional bracketed area lists, and
// the one test every subsystem uses to decide whether a word applies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/option_words.h"

namespace zeb {

// The arguments after the program name. option_selected upper-cases them in
// place as it goes, as the original did.
struct command_line {
    std::vector<std::string> args;
    bool empty() const { return args.empty(); }
};

// 1 when there are no arguments (the configuration decides) or the first
// argument holding `word` selects `area` (area <= 0: any mention selects);
// -1 when that argument names the word for all areas (no brackets) and area
// > 0; 0 when no argument holds the word or its area list misses the area.
int option_selected(command_line& line, std::string_view word, int area);
// The same for a word of the table, by the text it is tested by.
inline int option_selected(command_line& line, command_word word, int area) {
    return option_selected(line, word_text(word).tested, area);
}

// The area-list rule alone, on the text after "[": items separated by ",",
// each a number or "a-b"; a single number counts only when "," or "]"
// follows it. Characters other than digits, "-", "," and "]" are skipped.
bool area_list_selects(std::string_view list, int area);

// The arguments that would do nothing without a word: one in which no
// option word is found, or whose area list cannot be read (a character other
// than digits, blanks, "," and "-" before its "]", or a range whose end lies
// below its start). One "?" line each, naming the argument. A list that has
// a meaning, however little it selects ("SORT[3", "SORT[]"), is no problem.
std::vector<std::string> command_line_problems(const command_line& line);

}  // namespace zeb
