// Text routines shared by every subsystem: trimming, padding, centring,
// backslashes, number formatting. They work in place on std::string, as the
// BBS formats' fixed texts are prepared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeb {

void pad_right(std::string& text, size_t width);   // blanks up to width, cut at width
void pad_left(std::string& text, size_t width);    // right-align; longer keeps last width chars
void add_backslash(std::string& text);             // ends in exactly one "\"
void remove_backslash(std::string& text);          // removes one trailing "\"
void trim_leading(std::string& text);              // blanks and tabs
void trim_trailing(std::string& text);
void trim_both(std::string& text);
void centre_in(std::string& text, size_t width);
void centre_78(std::string& text);
void cut_line_break(std::string& text);            // at first LF, then first CR
std::string copy_count(std::string_view source, size_t n);   // n characters (bounded by source)
std::string number_text(int64_t value);            // 1,234,567; negative -> "2,147,483,647+"
int64_t digits_value(std::string_view text);       // the decimal digits only
void blanks_to_underscores(std::string& text);
void underscores_to_blanks(std::string& text);

// DOS upper-casing (ASCII letters only, as the BBS formats compare names).
char dos_upper(char c);
char dos_lower(char c);
std::string upper_copy(std::string_view text);
void make_upper(std::string& text);
bool equal_nocase(std::string_view a, std::string_view b);
bool starts_with_nocase(std::string_view text, std::string_view prefix);

}  // namespace zeb
