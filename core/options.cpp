// Option words and area lists.
#include "core/options.h"

#include "core/text_util.h"

namespace zeb {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at pos; numbers too long for an area are capped so
// that a 10,000-digit argument cannot overflow.
long read_number(std::string_view s, size_t& pos) {
    long value = 0;
    while (pos < s.size() && is_digit(s[pos])) {
        if (value < 1000000) value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return value;
}

}  // namespace

bool area_list_selects(std::string_view list, int area) {
    size_t pos = 0;
    while (pos < list.size()) {
        char c = list[pos];
        if (c == ']') return false;
        if (!is_digit(c)) {
            ++pos;   // "," between items, or a stray character
            continue;
        }
        long first = read_number(list, pos);
        if (pos < list.size() && list[pos] == '-') {
            ++pos;
            // Skip stray characters before the second number.
            while (pos < list.size() && !is_digit(list[pos]) && list[pos] != ',' && list[pos] != ']') ++pos;
            long last = read_number(list, pos);
            if (area >= first && area <= last) return true;
            continue;
        }
        bool ends_item = pos < list.size() && (list[pos] == ',' || list[pos] == ']');
        if (ends_item && area == first) return true;
    }
    return false;
}

int option_selected(command_line& line, std::string_view word, int area) {
    if (line.args.empty()) return 1;
    for (std::string& arg : line.args) {
        make_upper(arg);
        if (arg.find(word) == std::string::npos) continue;
        if (area <= 0) return 1;
        size_t open = arg.find('[');
        // An argument with "]" but no "[" is a plain word.
        if (open == std::string::npos) return -1;
        return area_list_selects(std::string_view(arg).substr(open + 1), area) ? 1 : 0;
    }
    return 0;
}

}  // namespace zeb
