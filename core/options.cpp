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

namespace {

bool holds_a_word(std::string_view arg) {
    for (const command_word_text& w : command_words)
        if (arg.find(w.tested) != std::string_view::npos) return true;
    // The user pass is entered on any message word's common part.
    return arg.find("_MSG") != std::string_view::npos;
}

// Why an area list cannot be read, or empty when it can.
std::string area_list_fault(std::string_view list) {
    size_t pos = 0;
    while (pos < list.size() && list[pos] != ']') {
        char c = list[pos];
        if (c == ',' || c == ' ') {
            ++pos;
            continue;
        }
        if (!is_digit(c)) return std::string("the character '") + c + "' is no part of an area list";
        long first = read_number(list, pos);
        while (pos < list.size() && list[pos] == ' ') ++pos;
        if (pos >= list.size() || list[pos] != '-') continue;
        ++pos;
        while (pos < list.size() && list[pos] == ' ') ++pos;
        if (pos < list.size() && !is_digit(list[pos]) && list[pos] != ',' && list[pos] != ']')
            return std::string("the character '") + list[pos] + "' is no part of an area list";
        if (pos >= list.size() || !is_digit(list[pos])) return "the range " + std::to_string(first) + "- has no end";
        long last = read_number(list, pos);
        if (last < first)
            return "the range " + std::to_string(first) + "-" + std::to_string(last) + " ends below its start";
    }
    return {};
}

}  // namespace

std::vector<std::string> command_line_problems(const command_line& line) {
    std::vector<std::string> lines;
    for (const std::string& given : line.args) {
        std::string arg = given;
        make_upper(arg);
        if (!holds_a_word(arg)) {
            lines.push_back("? Unknown option '" + given + "': it holds no option word and selects nothing");
            continue;
        }
        size_t open = arg.find('[');
        if (open == std::string::npos) continue;
        std::string why = area_list_fault(std::string_view(arg).substr(open + 1));
        if (!why.empty()) lines.push_back("? Unreadable area list in '" + given + "': " + why);
    }
    return lines;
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
