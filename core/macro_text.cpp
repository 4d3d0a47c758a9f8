// The scan of a line for @-macros and the macros every kind of text knows.
#include "core/macro_text.h"

#include "core/config_store.h"
#include "core/dates.h"
#include "core/text_util.h"
#include "platform/clock.h"
#include "platform/text_file.h"

namespace zeb {

// An `align` other than "<" and ">" is centred.
std::string fit_macro_value(std::string value, char align, size_t width) {
    if (align == '<') {
        pad_right(value, width);
        return value;
    }
    if (align == '>') {
        pad_left(value, width);
        return value;
    }
    trim_both(value);
    if (value.size() > width) {
        // Keeps the middle: the last (width - length) / 2 + length
        // characters, then the first width of those.
        long keep = (long(width) - long(value.size())) / 2 + long(value.size());
        if (keep < 0) keep = 0;
        // With width 4, "ABCDEFGH" gives keep = -2 + 8 = 6, so "CDEFGH" and then "CDEF". When an
        // odd number of characters must go, the extra one is lost at the end.
        if (size_t(keep) < value.size()) value = value.substr(value.size() - size_t(keep));
        if (value.size() > width) value.resize(width);
    }
    // The value is no longer than `width` by now, so this unsigned subtraction cannot wrap. An odd
    // blank goes to the right: "AB" in 5 gets one before and two after.
    size_t room = width - value.size();
    size_t left = room / 2;
    return std::string(left, ' ') + value + std::string(room - left, ' ');
}

std::string expand_at_macros(std::string_view line, size_t limit, const macro_lookup& value_of) {
    std::string out;
    if (line.find('@') == std::string_view::npos) {
        out.assign(line.substr(0, limit));
        return out;
    }
    size_t i = 0;
    while (i < line.size() && out.size() < limit) {
        if (line[i] != '@') {
            out += line[i++];
            continue;
        }
        size_t end = i + 1;
        while (end < line.size() && line[end] != '@' && line[end] != ' ') ++end;
        std::string word = upper_copy(line.substr(i + 1, end - i - 1));
        std::string value;
        // Only the "@" is copied and the scan resumes right behind it, so the "@" that ended an
        // unknown word can still open a macro: in "me@host@TIME@" the time is filled in. The test
        // for an empty word also protects `word.back()` below.
        if (word.empty() || !value_of(word, value)) {
            out += '@';
            ++i;
            continue;
        }
        // The lookup gets the word with its alignment sign still attached, so `value_of` has to
        // allow for it.
        char last = word.back();
        if (last == '|' || last == '<' || last == '>')
            out += " " + fit_macro_value(std::move(value), last, word.size()) + " ";
        else
            out += value;
        // A closing "@" is consumed, but a blank that ended the word stays in the text. The value
        // went straight to `out` and is not scanned for macros itself.
        i = end < line.size() && line[end] == '@' ? end + 1 : end;
    }
    // The loop checks the limit only before each piece, so the last value may run past it.
    if (out.size() > limit) out.resize(limit);
    return out;
}

// Names are compared exactly, in upper case and without an alignment sign. `value` is left
// untouched when the result is false.
bool common_macro_value(const host::system& sys, const run_context& ctx, std::string_view name, std::string& value) {
    if (name == "SYSOP") value = ctx.text(config_f::sysop_name);
    else if (name == "ALIAS") value = ctx.text(config_f::sysop_alias);
    else if (name == "BBSNAME") value = ctx.text(config_f::bbs_name);
    else if (name == "PRODUCT_ID") value = host::format("ZEB %s", macro_version_text);
    else if (name == "DATE") value = date_text(sys, int(ctx.number(config_f::date_format)));
    else if (name == "TIME") value = time_text(sys);
    else if (name == "DAYNUM") value = host::format("%d", host::now(sys).day);
    else if (name == "DAYNAME") value = weekday_name(host::now(sys).weekday);
    else if (name == "MONTHNUM") value = host::format("%d", host::now(sys).month);
    else if (name == "MONTHNAME") value = month_name(host::now(sys).month);
    else if (name == "YEAR") value = host::format("%d", host::now(sys).year);
    else return false;
    return true;
}

}  // namespace zeb
