// The @-macros of the texts the sysop writes for the program to fill in:
// message templates, listing headers, list headers and footers, archive
// comments. Each kind of text has its own macros and its own way of telling
// which macro a word names; what they share lives here: how a line is
// scanned for "@" words, how a value is fitted into the room of its word,
// and the macros that every kind knows (the sysop, the BBS, today).
//
// A macro is "@" and a word that runs to the next "@", blank or end of the
// line; a closing "@" belongs to it. The word is looked up in upper case.
// When its last character is "<", ">" or "|" the value is fitted into as
// many characters as the word has and written between two blanks, so that
// it takes exactly the room of the macro with its two "@"; otherwise the
// value is written as it is. A word that names no macro stays in the text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zeb {

namespace host {
struct system;
}
class run_context;

// The version that the PRODUCT_ID macro and the message taglines show.
inline constexpr const char* macro_version_text = "3.01";

// The value fitted to `width` characters: "<" left-aligned, ">" right-
// aligned (a longer value keeps its last characters), "|" centred (blanks
// trimmed first; a longer value keeps its middle).
std::string fit_macro_value(std::string value, char align, size_t width);

// Gives the value of the macro that the upper-cased word names; false when
// it names none.
using macro_lookup = std::function<bool(const std::string& word, std::string& value)>;

// The line with its macros replaced, at most `limit` characters.
std::string expand_at_macros(std::string_view line, size_t limit, const macro_lookup& value_of);

// The macros every kind of text knows, by exact name: SYSOP, ALIAS,
// BBSNAME, PRODUCT_ID, DATE, TIME, DAYNUM, DAYNAME, MONTHNUM, MONTHNAME and
// YEAR. False for another name.
bool common_macro_value(const host::system& sys, const run_context& ctx, std::string_view name, std::string& value);

}  // namespace zeb
