// Text routines shared by every subsystem. Case folding is ASCII only: the
// BBS formats compare and key names that way, whatever the host locale.
#include "core/text_util.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace zeb {

void pad_right(std::string& text, size_t width) { text.resize(width, ' '); }

void pad_left(std::string& text, size_t width) {
    if (text.size() >= width) text.erase(0, text.size() - width);
    else text.insert(0, width - text.size(), ' ');
}

void add_backslash(std::string& text) {
    while (!text.empty() && text.back() == '\\') text.pop_back();
    text.push_back('\\');
}

void remove_backslash(std::string& text) {
    if (!text.empty() && text.back() == '\\') text.pop_back();
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void trim_leading(std::string& text) {
    size_t n = 0;
    while (n < text.size() && is_blank(text[n])) ++n;
    text.erase(0, n);
}

void trim_trailing(std::string& text) {
    while (!text.empty() && is_blank(text.back())) text.pop_back();
}

void trim_both(std::string& text) {
    trim_trailing(text);
    trim_leading(text);
}

// The centred text sits in a field of width - 2 (a frame character on
// either side is the caller's). A text too long for the field keeps its
// beginning.
void centre_in(std::string& text, size_t width) {
    trim_both(text);
    long len = long(text.size());
    long field = long(width) - 2;
    long columns = (field - len) / 2 + len;
    if (columns > len) text.insert(0, size_t(columns - len), ' ');
    pad_right(text, field > 0 ? size_t(field) : 0);
}

void centre_78(std::string& text) {
    trim_both(text);
    if (text.size() < 78) text.insert(0, (78 - text.size()) / 2, ' ');
    pad_right(text, 78);
}

void cut_line_break(std::string& text) {
    size_t lf = text.find('\n');
    if (lf != std::string::npos) text.resize(lf);
    size_t cr = text.find('\r');
    if (cr != std::string::npos) text.resize(cr);
}

std::string copy_count(std::string_view source, size_t n) {
    return std::string(source.substr(0, n));
}

std::string number_text(int64_t value) {
    // Counts kept in 32 bits that ran over show as the largest one, marked.
    if (value < 0) return "2,147,483,647+";
    char digits[24];
    const int n = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    std::string out;
    out.reserve(size_t(n) + size_t(n) / 3);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

int64_t digits_value(std::string_view text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        int d = c - '0';
        if (value > (INT64_MAX - d) / 10) return INT64_MAX;   // absurd input: saturate
        value = value * 10 + d;
    }
    return value;
}

void blanks_to_underscores(std::string& text) {
    for (char& c : text)
        if (c == ' ') c = '_';
}

void underscores_to_blanks(std::string& text) {
    for (char& c : text)
        if (c == '_') c = ' ';
}

char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char dos_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string upper_copy(std::string_view text) {
    std::string out(text);
    make_upper(out);
    return out;
}

void make_upper(std::string& text) {
    for (char& c : text) c = dos_upper(c);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (dos_upper(a[i]) != dos_upper(b[i])) return false;
    return true;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

}  // namespace zeb
