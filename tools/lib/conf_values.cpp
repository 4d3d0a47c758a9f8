// Field values between record bytes and text, through the record schemas
// (see conf_values.h). The unnamed bytes of a record are found by applying
// its rendered values to a fresh record and comparing.
#include "tools/lib/conf_values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/bytes.h"
#include "core/dates.h"
#include "platform/console.h"

namespace zeb::conf {

// Renders a record's bytes as a tree of values and writes such a tree back into a record, choosing
// the form by field type. Reading out runs from render_full_record through render_record to
// render_field, writing back from apply_record to apply_field, and both pairs recurse through
// tables. Problems go to a shared applier, so one bad key does not stop the keys after it. The
// applier also gathers where texts were written, which the handling of unnamed bytes needs
// afterwards. The two directions must stay in step: a form that render_field writes has to be one
// that apply_field reads.
const char* kind_name(const val& v) {
    switch (v.k) {
        case val::kind::integer: return "a number";
        case val::kind::boolean: return "true or false";
        case val::kind::string: return "a text";
        case val::kind::date: return "a date";
        case val::kind::time: return "a time";
        case val::kind::array: return "a list";
        case val::kind::table: return "a table";
        // The pointer leads into v itself, so it holds only while v lives and its text is
        // unchanged. The other cases return literals.
        case val::kind::other: return v.s.c_str();
        default: return "nothing";
    }
}

namespace {

// ---- code page 437 -------------------------------------------------------------

struct cp437_reverse {
    std::map<std::string, uint8_t> bytes;
    cp437_reverse() {
        // Byte 0 is left out because it ends texts. emplace keeps the first entry for a key, so if
        // two bytes had the same UTF-8 form the lower one would win.
        for (int b = 1; b < 256; ++b) bytes.emplace(std::string(host::cp437_to_utf8(uint8_t(b))), uint8_t(b));
    }
};

const cp437_reverse& reverse_table() {
    // Built on the first call and kept for the rest of the run, since from_utf8 asks for it on
    // each call.
    static const cp437_reverse table;
    return table;
}

size_t utf8_length(unsigned char lead) {
    // The high bits of the lead byte give the length: 0xC3 starts two bytes, 0xE2 three. A
    // continuation byte (0x80..0xBF) or 0xF8 and above cannot start a character and gives 0, which
    // from_utf8 takes as invalid.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// A lead byte with its continuation bytes is a character only in its
// shortest form, outside the surrogates and up to U+10FFFF.
bool well_formed(std::string_view ch) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(ch[i]); };
    // The caller has already checked the continuation bytes, so the lead and the second byte
    // decide. E0 80 would start an overlong form, ED A0 the surrogate U+D800, and F4 90 the value
    // U+110000, one past the end.
    switch (ch.size()) {
        case 2: return b(0) >= 0xC2;
        case 3: return (b(0) != 0xE0 || b(1) >= 0xA0) && (b(0) != 0xED || b(1) < 0xA0);
        case 4: return b(0) <= 0xF4 && (b(0) != 0xF0 || b(1) >= 0x90) && (b(0) != 0xF4 || b(1) < 0x90);
        default: return true;
    }
}

}  // namespace

// ---- small helpers -------------------------------------------------------------

namespace {

// The characters around a download counter: the listings' reader finds a
// counter only between the two, so neither may be empty.
bool counter_bracket(const field& f) {
    // Fields are told apart by address, so this answers true only for the config schema's own
    // field objects, not for a copy or a field of the same name elsewhere. The two lookups are
    // made once.
    static const field* const open = config_schema().find("dl_counter_open");
    static const field* const close = config_schema().find("dl_counter_close");
    return &f == open || &f == close;
}

std::string hex_byte(uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", b);
    return buf;
}

}  // namespace

// Takes decimal or 0x numbers with an optional sign, and leaves out alone when it returns false. A
// number beyond 64 bits is still a number: the result is true, out is clamped to the nearest limit
// and too_large is set, so that a caller's range check rejects it as out of range and not as bad
// syntax.
bool parse_integer(std::string_view t, int64_t& out, bool* too_large) {
    std::string s = trimmed(t);
    if (too_large) *too_large = false;
    if (s.empty()) return false;
    bool negative = false;
    size_t p = 0;
    if (s[p] == '-' || s[p] == '+') {
        negative = s[p] == '-';
        ++p;
    }
    int base = 10;
    if (s.size() > p + 1 && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    auto digit = [base](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Two's complement reaches one further below zero than above it, so -9223372036854775808 fits
    // while the same digits without the sign do not.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t value = 0;
    bool any = false, over = false;
    for (size_t i = p; i < s.size(); ++i) {
        if (s[i] == '_') {
            // Only as a separator between two digits (1_000).
            if (i == p || i + 1 == s.size() || digit(s[i - 1]) < 0 || digit(s[i + 1]) < 0) return false;
            continue;
        }
        int d = digit(s[i]);
        if (d < 0) return false;
        any = true;
        // The test comes before the multiplication, which would otherwise wrap. With the positive
        // limit 9223372036854775807 and value 922337203685477580, a digit 7 still fits, as (limit
        // - 7) / 10 equals value, but an 8 gives one less and sets over. The scan goes on after
        // that so that a stray letter later in the text still makes it no number.
        if (over || value > (limit - uint64_t(d)) / uint64_t(base)) over = true;
        else value = value * uint64_t(base) + uint64_t(d);
    }
    // A lone sign or a bare "0x" gets here without a digit and is refused.
    if (!any) return false;
    if (over) {
        if (too_large) *too_large = true;
        out = negative ? INT64_MIN : INT64_MAX;
        return true;
    }
    // The negation is done unsigned, because a value of 2^63 has no positive int64_t to negate.
    out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

// Only ASCII letters are folded, without regard to the locale. Other bytes, such as those of a
// UTF-8 character, must match exactly.
bool equal_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string trimmed(std::string_view t) {
    // Only spaces and tabs count as blanks, so a line break at either end stays. A text of blanks
    // alone gives an empty string.
    size_t a = t.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    size_t b = t.find_last_not_of(" \t");
    return std::string(t.substr(a, b - a + 1));
}

std::vector<std::string> split_list(std::string_view t) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : t) {
        // A separator closes an item only if one has been gathered, so runs of commas and blanks
        // give no empty items: "a, b,,c" becomes a, b and c.
        if (c == ',' || c == ' ' || c == '\t') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string names_list(std::span<const value_name> names) {
    std::string s;
    for (const value_name& n : names) {
        if (!s.empty()) s += ", ";
        s += n.name;
    }
    return s;
}

namespace {

bool is_number_type(field_type t) {
    switch (t) {
        case field_type::u8: case field_type::i8: case field_type::u16: case field_type::i16:
        case field_type::u32: case field_type::i32:
            return true;
        default:
            return false;
    }
}

void number_range(field_type t, int64_t& lo, int64_t& hi) {
    switch (t) {
        case field_type::u8: case field_type::chr: lo = 0; hi = 0xFF; break;
        case field_type::i8: lo = -128; hi = 127; break;
        case field_type::i16: lo = -32768; hi = 32767; break;
        case field_type::u32: lo = 0; hi = 0xFFFFFFFFll; break;
        case field_type::i32: lo = INT32_MIN; hi = INT32_MAX; break;
        // The default covers u16 and the types without a case of their own. A field with its own
        // range replaces these limits in number_value.
        default: lo = 0; hi = 0xFFFF; break;
    }
}

}  // namespace

// A table whose entries are single words named by `names`: the option words.
bool is_flag_table(const field& f) {
    // Rendering and applying both ask this function, so they agree on which tables are written as
    // option names. They then read the word through fields[0], which is why the entry must have
    // exactly one field. A table with one entry is excluded because it is written as a plain
    // nested table.
    return f.type == field_type::table && f.sub && f.count > 1 && !f.names.empty() && f.sub->fields.size() == 1 &&
           is_number_type(f.sub->fields[0].type);
}

namespace {

// Gives the first name for an index, or else its decimal number. entry_index reads both forms
// back.
std::string entry_key(const field& f, uint32_t index) {
    for (const value_name& n : f.names)
        if (n.value == index) return n.name;
    return std::to_string(index);
}

}  // namespace

// The entry an entry key selects: a name of the table or a number from 0.
std::optional<uint32_t> entry_index(const field& f, std::string_view key) {
    // Names are tried before numbers, so a name made of digits wins over the index it spells. A
    // name whose value lies beyond the table is passed over.
    for (const value_name& n : f.names)
        if (equal_name(n.name, key) && n.value < f.count) return n.value;
    int64_t i;
    // A number too large for 64 bits comes back clamped and fails the comparison with count, so
    // the too_large flag is not needed here.
    if (parse_integer(key, i) && i >= 0 && i < int64_t(f.count)) return uint32_t(i);
    return std::nullopt;
}


region entry_region(const field& f, uint8_t* rec, size_t size, uint32_t index) {
    // Regions are cut to the record. With offset 10, width 4 and a record of 20 bytes, entry 2
    // starts at 18 and gets 2 bytes, while entry 3 would start at 22 and gets none.
    size_t off = f.offset + size_t(index) * f.width;
    if (off >= size) return {rec, 0};
    return {rec + off, std::min<size_t>(f.width, size - off)};
}

namespace {

bool valid_date(uint16_t d) {
    // The day needs no upper check as its five bits end at 31. February 31 passes, and apply_field
    // takes it back as well, so such a word survives the trip as text.
    return dos_date_month(d) >= 1 && dos_date_month(d) <= 12 && dos_date_day(d) >= 1;
}

// Seconds are stored in steps of two in five bits, which could count up to 62. A word past 58
// fails here and is rendered as a plain number.
bool valid_time(uint16_t t) { return dos_time_hour(t) <= 23 && dos_time_minute(t) <= 59 && dos_time_second(t) <= 58; }

}  // namespace

// ---- rendering: bytes to values ------------------------------------------------

namespace {

std::string area_set_text(const uint8_t* p, size_t size, uint32_t width) {
    std::string out;
    // A field that runs past the record is read only as far as there are bytes.
    uint32_t bits = uint32_t(std::min<size_t>(width, size)) * 8;
    // Area n is bit n % 16 of word n / 16, so area 20 is bit 4 of the word at byte 2.
    auto member = [&](uint32_t n) { return (get_u16(p, size, (n / 16) * 2) >> (n % 16)) & 1; };
    for (uint32_t n = 0; n < bits; ++n) {
        if (!member(n)) continue;
        // Neighbouring areas are joined into one range: bits 1, 2, 3 and 7 give "1-3, 7".
        uint32_t last = n;
        while (last + 1 < bits && member(last + 1)) ++last;
        if (!out.empty()) out += ", ";
        out += std::to_string(n);
        if (last > n) out += "-" + std::to_string(last);
        // The loop's own increment then steps to the first area after the range.
        n = last;
    }
    return out;
}

std::string note_with_names(const field& f) {
    std::string n = f.note ? f.note : "";
    // The names of an ordinary table are left out of the note, since they already stand in the
    // headings of its entries.
    if (!f.names.empty() && (f.type != field_type::table || is_flag_table(f))) n += (n.empty() ? "" : " ") + ("(" + names_list(f.names) + ")");
    return n;
}

}  // namespace

val render_field(const record_schema& s, const field& f, const uint8_t* rec, size_t size, bool notes) {
    // record_ref wants a writable pointer. The cast is for that alone: this function only reads
    // through it.
    record_ref r(s, const_cast<uint8_t*>(rec), size);
    val v;
    switch (f.type) {
        case field_type::text: {
            std::string t = r.text(f);
            // apply_field keeps one byte of a text field for the NUL, so a text that fills its
            // field is shown without its last character. With width 8, "ABCDEFGH" becomes
            // "ABCDEFG", and in a full record the eighth byte is found by unnamed_runs.
            if (t.size() >= f.width) t.resize(f.width ? f.width - 1 : 0);
            v = val::string(to_utf8(t));
            break;
        }
        case field_type::pstring:
            v = val::string(to_utf8(r.text(f)));
            break;
        case field_type::chr: {
            uint8_t c = uint8_t(r.get(f));
            // A zero byte becomes the empty text, which apply_field turns back into 0.
            v = val::string(c ? to_utf8(std::string(1, char(c))) : std::string());
            break;
        }
        case field_type::dos_date: {
            uint16_t d = uint16_t(r.get(f));
            if (valid_date(d)) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dos_date_year(d), dos_date_month(d), dos_date_day(d));
                v = val::string(buf);
            } else {
                // A word that is no calendar date, 0 for one, is kept as its number. apply_field
                // accepts numbers for dates and times for this reason.
                v = val::integer(d);
            }
            break;
        }
        case field_type::dos_time: {
            uint16_t t = uint16_t(r.get(f));
            if (valid_time(t)) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dos_time_hour(t), dos_time_minute(t), dos_time_second(t));
                v = val::string(buf);
            } else {
                v = val::integer(t);
            }
            break;
        }
        case field_type::bits: {
            uint32_t value = uint32_t(r.get(f));
            v = val::array();
            // A name is listed only if all its bits are set, and its bits are then taken away.
            // With names A = 3 and B = 1 in that order, the value 3 gives A alone. The order of
            // the names therefore decides how overlapping masks are split. A name with value 0
            // would match anything and is skipped.
            for (const value_name& n : f.names)
                if (n.value && (value & n.value) == n.value) {
                    v.items.push_back(val::string(n.name));
                    value &= ~n.value;
                }
            // Bits left without a name are written one by one as hex, padded to the field's width,
            // so 0x100 in a two-byte field reads "0x0100". mask_of parses these again.
            for (uint32_t bit = 0; bit < 32; ++bit)
                if (value & (1u << bit)) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "0x%0*x", int(f.width * 2), 1u << bit);
                    v.items.push_back(val::string(buf));
                }
            break;
        }
        case field_type::area_set: {
            std::string t = f.offset < size ? area_set_text(rec + f.offset, size - f.offset, f.width) : "";
            if (t.size() <= 72) {
                v = val::string(t);
                break;
            }
            // A long set is a list of shorter texts, one a line.
            v = val::array();
            while (!t.empty()) {
                // The search starts at position 72, so a piece has at most 72 characters and ends
                // before a separator. A separator at 70 gives a piece of 70 characters, and the
                // erase then removes 72 to drop the comma and blank as well.
                size_t cut = t.size() <= 72 ? t.size() : t.rfind(", ", 72);
                if (cut == std::string::npos || cut == 0) cut = t.size();
                v.items.push_back(val::string(t.substr(0, cut)));
                t.erase(0, std::min(t.size(), cut + 2));
            }
            break;
        }
        case field_type::bytes: {
            std::string t;
            // The end is first held inside the record, then moved back over trailing zeros: 41 00
            // 42 00 00 gives "41 00 42". Nothing is lost, as apply_field clears the whole field
            // before it copies the bytes.
            size_t end = std::min<size_t>(size, size_t(f.offset) + f.width);
            while (end > f.offset && rec[end - 1] == 0) --end;
            for (size_t i = f.offset; i < end; ++i) t += (t.empty() ? "" : " ") + hex_byte(rec[i]);
            v = val::string(t);
            break;
        }
        case field_type::table: {
            if (!f.sub) break;
            auto entry = [&](uint32_t i) { return entry_region(f, const_cast<uint8_t*>(rec), size, i); };
            if (f.count == 1) {
                region e = entry(0);
                v = render_record(*f.sub, e.data, e.size, notes);
                break;
            }
            if (is_flag_table(f)) {
                const field& word = f.sub->fields[0];
                // A list of names can only say on or off. A single word other than 0 or 1 switches
                // the whole table to the form name = number, where entries at zero are left out.
                bool plain = true;
                std::vector<int64_t> values(f.count);
                for (uint32_t i = 0; i < f.count; ++i) {
                    region e = entry(i);
                    values[i] = record_ref(*f.sub, e.data, e.size).get(word);
                    if (values[i] != 0 && values[i] != 1) plain = false;
                }
                if (plain) {
                    v = val::array();
                    for (uint32_t i = 0; i < f.count; ++i)
                        if (values[i]) v.items.push_back(val::string(entry_key(f, i)));
                } else {
                    v = val::table();
                    for (uint32_t i = 0; i < f.count; ++i)
                        if (values[i]) v.add(entry_key(f, i), val::integer(values[i]));
                }
                break;
            }
            v = val::array();
            v.sections = true;
            for (uint32_t i = 0; i < f.count; ++i) {
                region e = entry(i);
                // Field notes go with the first entry only, so that a long table does not repeat
                // them for each one.
                val item = render_record(*f.sub, e.data, e.size, notes && i == 0);
                std::string name = entry_key(f, i);
                // The heading is the index, followed by the name if the entry has one: "3" or "3
                // name".
                item.heading = std::to_string(i) + (name != std::to_string(i) ? " " + name : "");
                v.items.push_back(std::move(item));
            }
            break;
        }
        default: {
            int64_t n = r.get(f);
            v = val::integer(n);
            // The first name for the number wins, and a number without a name stays a number.
            // number_value reads either form.
            for (const value_name& vn : f.names)
                if (int64_t(vn.value) == n) {
                    v = val::string(vn.name);
                    break;
                }
            break;
        }
    }
    if (notes) v.note = note_with_names(f);
    return v;
}
// ---- applying values to bytes --------------------------------------------------


namespace {

// Converts a text value to code page 437. A failure is reported here, so callers only return and
// leave the field as it was.
bool text_bytes(applier& a, const val& v, const std::string& key, std::string& out) {
    if (v.k != val::kind::string) {
        a.wrong_type(v, key, "a text");
        return false;
    }
    std::string bad;
    if (!from_utf8(v.s, out, bad)) {
        a.fail(v, key, "the character '" + bad + "' is not in code page 437");
        return false;
    }
    return true;
}

bool number_value(applier& a, const field& f, const val& v, const std::string& key, int64_t& n) {
    if (v.k == val::kind::integer) {
        // Numbers and booleans both carry their value in i and go on to the range checks below. A
        // name returns at once with its table value, without those checks.
        n = v.i;
    } else if (v.k == val::kind::boolean) {
        n = v.i;
    } else if (v.k == val::kind::string && !f.names.empty()) {
        for (const value_name& vn : f.names)
            if (equal_name(vn.name, v.s)) {
                n = vn.value;
                return true;
            }
        a.fail(v, key, "unknown value \"" + v.s + "\" (one of " + names_list(f.names) + ", or a number)");
        return false;
    } else {
        a.wrong_type(v, key, "a number");
        return false;
    }
    int64_t lo, hi;
    number_range(f.type, lo, hi);
    // The field's own limits take the place of the type's limits, they are not combined with them.
    if (f.has_range()) lo = f.lo, hi = f.hi;
    if (n < lo || n > hi) {
        a.out_of_range(v, key, n, lo, hi);
        return false;
    }
    // A word with names holds one of them: another number would be used by
    // the program as an unknown kind, type or order.
    if (f.closed() && !f.named(n)) {
        a.fail(v, key, "out of range: " + std::to_string(n) + " is not one of " + value_names_text(f.names));
        return false;
    }
    return true;
}

// Turns one flag into its mask: a name, a number, or a number written as text. A name gives its
// mask at once, so only numbers are checked against the field's width.
bool mask_of(applier& a, const field& f, const val& item, const std::string& key, uint32_t& mask) {
    int64_t n;
    if (item.k == val::kind::integer) {
        n = item.i;
    } else if (item.k == val::kind::string) {
        for (const value_name& vn : f.names)
            if (equal_name(vn.name, trimmed(item.s))) {
                mask = vn.value;
                return true;
            }
        bool too_large;
        if (!parse_integer(item.s, n, &too_large)) {
            a.fail(item, key, "unknown flag \"" + item.s + "\" (" + names_list(f.names) + ", or a bit value such as 0x0100)");
            return false;
        }
        if (too_large) {
            // The clamped number lies outside what a flag field can hold, so the second call goes
            // straight to the range message. It cannot recurse again, because the value is now an
            // integer.
            val shown = val::integer(n);   // the message names the number as written
            shown.s = trimmed(item.s);
            shown.line = item.line;
            return mask_of(a, f, shown, key, mask);
        }
    } else {
        a.wrong_type(item, key, "a flag name");
        return false;
    }
    // For two bytes this is 0xFFFF. From four bytes up the limit stays at 32 bits, which is all
    // the mask can hold.
    int64_t hi = f.width >= 4 ? 0xFFFFFFFFll : (int64_t(1) << (8 * f.width)) - 1;
    if (n < 0 || n > hi) {
        a.out_of_range(item, key, n, 0, hi);
        return false;
    }
    mask = uint32_t(n);
    return true;
}

// Reads a text such as "1-20, 25" into low and high pairs. It writes nothing to the record, so the
// caller can drop everything on a bad item.
bool area_items(applier& a, const val& v, const std::string& key, std::string_view text, uint32_t limit,
                std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    std::string item;
    auto flush = [&]() -> bool {
        std::string t = trimmed(item);
        item.clear();
        if (t.empty()) return true;
        // The search starts behind the first character so that a leading minus counts as a sign.
        // "-5" is read as the number -5 and reported as out of range, not as a broken range.
        size_t dash = t.find('-', 1);
        int64_t lo, hi;
        // A single number is a range of one: the comma expression sets hi to lo and yields true.
        bool ok = dash == std::string::npos ? parse_integer(t, lo) && (hi = lo, true)
                                            : parse_integer(t.substr(0, dash), lo) && parse_integer(t.substr(dash + 1), hi);
        if (!ok) {
            a.fail(v, key, "\"" + t + "\" is no area number or range (write areas as \"1-20, 25\")");
            return false;
        }
        if (lo < 0 || hi >= int64_t(limit) || lo > hi) {
            a.fail(v, key, "out of range: " + t + " (areas are 0.." + std::to_string(limit - 1) + ", ranges low-high)");
            return false;
        }
        ranges.emplace_back(uint32_t(lo), uint32_t(hi));
        return true;
    };
    for (char c : text) {
        if (c == ',') {
            if (!flush()) return false;
        } else {
            item += c;
        }
    }
    // The last item has no comma behind it and is handled here. Empty items are passed over, so an
    // empty text gives an empty set and a trailing comma does no harm.
    return flush();
}

bool parse_hex_bytes(std::string_view t, std::vector<uint8_t>& out) {
    std::string digits;
    for (char c : t) {
        // Blanks are dropped wherever they stand, so "41 42", "4142" and "4 142" are the same two
        // bytes. An empty text is valid and gives none.
        if (c == ' ' || c == '\t') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

}  // namespace

// Writes one value into its field. Outside tables a value is checked in full before the first byte
// changes, so a refused one leaves the field as it was. A table reports and applies entry by
// entry, except that a list of option names is taken whole or not at all.
void apply_field(applier& a, const record_schema& s, const field& f, const val& v, uint8_t* rec, size_t size,
                 const std::string& key) {
    record_ref r(s, rec, size);
    switch (f.type) {
        case field_type::text:
        case field_type::pstring: {
            std::string t;
            if (!text_bytes(a, v, key, t)) return;
            // One byte of the width is not for characters: the NUL of a fixed text or the length
            // byte of a pstring. A field of width 26 holds 25.
            if (t.size() + 1 > f.width) {
                a.fail(v, key, "text too long: " + std::to_string(t.size()) + " characters, the field holds " +
                                   std::to_string(f.width - 1));
                return;
            }
            r.set_text(f, t);
            // The position is noted for keep_document_texts, which may have to restore this text
            // after the unnamed bytes are written.
            if (f.offset < size) a.texts.push_back(text_set{rec + f.offset, &f});
            return;
        }
        case field_type::chr: {
            if (v.k == val::kind::integer) {
                int64_t lo = f.has_range() ? f.lo : 0, hi = f.has_range() ? f.hi : 255;
                if (v.i < lo || v.i > hi) return a.out_of_range(v, key, v.i, lo, hi);
                if (v.i == 0 && counter_bracket(f))
                    return a.fail(v, key, "the download counter needs a character here (an empty one would eat descriptions)");
                r.set(f, v.i);
                return;
            }
            std::string t;
            if (!text_bytes(a, v, key, t)) return;
            if (t.size() > 1) {
                a.fail(v, key, "text too long: " + std::to_string(t.size()) + " characters, the field holds one");
                return;
            }
            if (t.empty() && counter_bracket(f)) {
                a.fail(v, key, "the download counter needs a character here (an empty one would eat descriptions)");
                return;
            }
            // An empty text stands for the byte 0, which is refused if the field's range does not
            // include it.
            if (t.empty() && !f.in_range(0)) return a.fail(v, key, "out of range: the field wants one character, found none");
            r.set(f, t.empty() ? 0 : uint8_t(t[0]));
            return;
        }
        case field_type::dos_date: {
            if (v.k == val::kind::integer) {
                if (v.i < 0 || v.i > 0xFFFF) return a.out_of_range(v, key, v.i, 0, 0xFFFF);
                r.set(f, v.i);
                return;
            }
            if (v.k != val::kind::string && v.k != val::kind::date) return a.wrong_type(v, key, "a date (\"1996-10-26\")");
            int y, m, d;
            char extra;
            // The %c matches only if something follows the day. "1996-10-26" gives 3 and passes,
            // "1996-10-26x" gives 4 and is refused.
            if (std::sscanf(v.s.c_str(), "%d-%d-%d%c", &y, &m, &d, &extra) != 3)
                return a.fail(v, key, "\"" + v.s + "\" is no date (write it as \"1996-10-26\")");
            // The year is stored as seven bits counted from 1980, so it ends at 1980 + 127 = 2107.
            if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > 31)
                return a.fail(v, key, "out of range: " + v.s + " (a DOS date lies in 1980-01-01..2107-12-31)");
            r.set(f, dos_date(y, m, d));
            return;
        }
        case field_type::dos_time: {
            if (v.k == val::kind::integer) {
                if (v.i < 0 || v.i > 0xFFFF) return a.out_of_range(v, key, v.i, 0, 0xFFFF);
                r.set(f, v.i);
                return;
            }
            if (v.k != val::kind::string && v.k != val::kind::time) return a.wrong_type(v, key, "a time (\"14:05:00\")");
            // The seconds may be left out, and sec then keeps its 0: "14:05" means 14:05:00.
            int h, m, sec = 0;
            char extra;
            int got = std::sscanf(v.s.c_str(), "%d:%d:%d%c", &h, &m, &sec, &extra);
            if (got != 2 && got != 3) return a.fail(v, key, "\"" + v.s + "\" is no time (write it as \"14:05:00\")");
            if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
                return a.fail(v, key, "out of range: " + v.s + " (00:00:00..23:59:58)");
            // An odd second is refused and not rounded, so the stored time is exactly the one
            // written.
            if (sec % 2) return a.fail(v, key, "out of range: " + v.s + " (DOS times count seconds in steps of 2)");
            r.set(f, dos_time(h, m, sec));
            return;
        }
        case field_type::bits: {
            // The current bits are the start for the table form, which changes only the flags it
            // names. The number and list forms replace the whole word.
            int64_t value = r.get(f);
            if (v.k == val::kind::integer) {
                int64_t hi = f.width >= 4 ? 0xFFFFFFFFll : (int64_t(1) << (8 * f.width)) - 1;
                if (v.i < 0 || v.i > hi) return a.out_of_range(v, key, v.i, 0, hi);
                value = v.i;
            } else if (v.k == val::kind::array) {
                value = 0;
                for (const val& item : v.items) {
                    uint32_t mask;
                    if (!mask_of(a, f, item, key, mask)) return;
                    value |= mask;
                }
            } else if (v.k == val::kind::table) {
                for (const auto& [name, on] : v.fields) {
                    uint32_t mask;
                    // The name is wrapped as a value so that mask_of can resolve it like a list
                    // item, and takes over the line number for its messages.
                    val flag = val::string(name);
                    flag.line = on.line;
                    if (!mask_of(a, f, flag, key + "." + name, mask)) return;
                    int64_t n;
                    if (on.k == val::kind::boolean || on.k == val::kind::integer) n = on.i;
                    else return a.wrong_type(on, key + "." + name, "true or false");
                    if (n != 0 && n != 1) return a.out_of_range(on, key + "." + name, n, 0, 1);
                    // With value 5, a flag of mask 4 set to false leaves 1, and set to true leaves
                    // 5. A mask of several bits is set or cleared as a whole.
                    value = n ? (value | mask) : (value & ~int64_t(mask));
                }
            } else {
                return a.wrong_type(v, key, "a list of flag names");
            }
            r.set(f, value);
            return;
        }
        case field_type::area_set: {
            uint32_t limit = f.width * 8;
            std::vector<std::pair<uint32_t, uint32_t>> ranges;
            if (v.k == val::kind::string) {
                if (!area_items(a, v, key, v.s, limit, ranges)) return;
            } else if (v.k == val::kind::array) {
                for (const val& item : v.items) {
                    // Numbers in a list are turned into text so that area_items checks both kinds
                    // in one way. Other kinds give an empty text here and are refused just below.
                    std::string t = item.k == val::kind::integer ? std::to_string(item.i)
                                    : item.k == val::kind::string ? item.s : std::string();
                    if (item.k != val::kind::integer && item.k != val::kind::string)
                        return a.wrong_type(item, key, "an area number or range");
                    if (!area_items(a, item, key, t, limit, ranges)) return;
                }
            } else {
                return a.wrong_type(v, key, "areas as a text (\"1-20, 25\")");
            }
            // The clearing and the bit loop below touch the full width without further checks, so
            // the field must lie wholly inside the record.
            if (f.offset + size_t(f.width) > size) return;
            std::memset(rec + f.offset, 0, f.width);
            // Area n is bit n % 8 of byte n / 8, so area 20 sets 0x10 in the third byte.
            // Overlapping ranges only set the same bits again.
            for (auto [lo, hi] : ranges)
                for (uint32_t n = lo; n <= hi; ++n) rec[f.offset + n / 8] |= uint8_t(1u << (n % 8));
            return;
        }
        case field_type::bytes: {
            if (v.k != val::kind::string) return a.wrong_type(v, key, "hex bytes (\"41 42 00\")");
            std::vector<uint8_t> b;
            if (!parse_hex_bytes(v.s, b)) return a.fail(v, key, "\"" + v.s + "\" is not hex bytes");
            if (b.size() > f.width)
                return a.fail(v, key, "too long: " + std::to_string(b.size()) + " bytes, the field holds " + std::to_string(f.width));
            if (f.offset + size_t(f.width) > size) return;
            // Fewer bytes than the width are allowed, and the rest becomes zero. render_field
            // relies on this when it drops trailing zeros.
            std::memset(rec + f.offset, 0, f.width);
            std::memcpy(rec + f.offset, b.data(), b.size());
            return;
        }
        case field_type::table: {
            if (!f.sub) return;
            if (f.count == 1) {
                if (v.k != val::kind::table) return a.wrong_type(v, key, "a table");
                region e = entry_region(f, rec, size, 0);
                apply_record(a, *f.sub, v, e.data, e.size, key);
                return;
            }
            if (is_flag_table(f)) {
                const field& word = f.sub->fields[0];
                auto set_entry = [&](uint32_t i, int64_t n) {
                    region e = entry_region(f, rec, size, i);
                    record_ref(*f.sub, e.data, e.size).set(word, n);
                };
                if (v.k == val::kind::array) {
                    // The names are gathered first and written afterwards, so an unknown one
                    // leaves the whole table unchanged. A list states the full set: options it
                    // does not name are turned off.
                    std::vector<bool> on(f.count);
                    for (const val& item : v.items) {
                        std::optional<uint32_t> i;
                        if (item.k == val::kind::string) i = entry_index(f, trimmed(item.s));
                        else if (item.k == val::kind::integer && item.i >= 0 && item.i < f.count) i = uint32_t(item.i);
                        else if (item.k != val::kind::integer) return a.wrong_type(item, key, "an option name");
                        // An integer outside the table leaves i empty without a message of its own
                        // and is reported here as an unknown option.
                        if (!i) {
                            std::string what = item.k == val::kind::string ? "\"" + item.s + "\"" : std::to_string(item.i);
                            return a.fail(item, key, "unknown option " + what + " (one of " + names_list(f.names) + ")");
                        }
                        on[*i] = true;
                    }
                    for (uint32_t i = 0; i < f.count; ++i) set_entry(i, on[i] ? 1 : 0);
                    return;
                }
                // In contrast to a list, a table sets only the entries it names. A bad entry is
                // reported and skipped, and the others are still applied.
                if (v.k == val::kind::table) {
                    for (const auto& [name, item] : v.fields) {
                        std::string k = key + "." + name;
                        std::optional<uint32_t> i = entry_index(f, name);
                        if (!i) {
                            a.fail(item, k, "unknown option \"" + name + "\" (one of " + names_list(f.names) + ")");
                            continue;
                        }
                        int64_t n;
                        if (number_value(a, word, item, k, n)) set_entry(*i, n);
                    }
                    return;
                }
                return a.wrong_type(v, key, "a list of option names");
            }
            if (v.k == val::kind::array) {
                if (v.items.size() > f.count) {
                    // The message is tied to the first entry that is too many. A shorter list is
                    // fine: it fills the table from entry 0 and leaves the later entries as they
                    // are.
                    a.fail(v.items[f.count], key, "too many entries: the table has " + std::to_string(f.count));
                    return;
                }
                for (uint32_t i = 0; i < v.items.size(); ++i) {
                    const val& item = v.items[i];
                    std::string k = key + "." + std::to_string(i);
                    if (item.k != val::kind::table) {
                        a.wrong_type(item, k, "a table");
                        continue;
                    }
                    region e = entry_region(f, rec, size, i);
                    apply_record(a, *f.sub, item, e.data, e.size, k);
                }
                return;
            }
            // Entries can also be given by name or number, which allows changing one without
            // listing those before it.
            if (v.k == val::kind::table) {
                for (const auto& [name, item] : v.fields) {
                    std::string k = key + "." + name;
                    std::optional<uint32_t> i = entry_index(f, name);
                    if (!i) {
                        a.fail(item, k, "unknown entry \"" + name + "\" (entries 0.." + std::to_string(f.count - 1) +
                                            (f.names.empty() ? "" : " or " + names_list(f.names)) + ")");
                        continue;
                    }
                    if (item.k != val::kind::table) {
                        a.wrong_type(item, k, "a table");
                        continue;
                    }
                    region e = entry_region(f, rec, size, *i);
                    apply_record(a, *f.sub, item, e.data, e.size, k);
                }
                return;
            }
            return a.wrong_type(v, key, "an array of tables");
        }
        default: {
            int64_t n;
            if (number_value(a, f, v, key, n)) r.set(f, n);
            return;
        }
    }
}

namespace {

// Shared by the reading and the writing side. apply_record tests for this key before it looks up
// fields, so a schema field with this name could not be set.
constexpr const char* unnamed_key = "unnamed";

// Writes runs of raw bytes at their offsets. "0x0010: 41 42" puts 41 at byte 16 and 42 at byte 17.
// A single text counts as a list of one, and a bad run is reported without stopping the others.
void apply_unnamed(applier& a, const val& v, uint8_t* rec, size_t size, const std::string& key) {
    std::vector<const val*> runs;
    if (v.k == val::kind::string) runs.push_back(&v);
    else if (v.k == val::kind::array)
        for (const val& item : v.items) runs.push_back(&item);
    else return a.wrong_type(v, key, "a list of \"offset: hex bytes\" texts");
    for (const val* run : runs) {
        if (run->k != val::kind::string) {
            a.wrong_type(*run, key, "\"offset: hex bytes\"");
            continue;
        }
        size_t colon = run->s.find(':');
        int64_t off;
        std::vector<uint8_t> b;
        if (colon == std::string::npos || !parse_integer(run->s.substr(0, colon), off) ||
            !parse_hex_bytes(run->s.substr(colon + 1), b)) {
            a.fail(*run, key, "\"" + run->s + "\" is not \"offset: hex bytes\"");
            continue;
        }
        // A run must fit as a whole. One that crosses the end of the record is refused, not cut.
        if (off < 0 || size_t(off) + b.size() > size) {
            a.fail(*run, key, "out of range: \"" + run->s + "\" runs past the record's " + std::to_string(size) + " bytes");
            continue;
        }
        std::memcpy(rec + off, b.data(), b.size());
    }
}

}  // namespace

std::string place_of(const record_schema& s) {
    if (&s == &config_schema()) return "[config]";
    return s.number >= 0 ? "a " + std::string(s.name) + " record" : "an entry of " + std::string(s.name);
}

// The layouts a field name belongs to, for the message on a record of the
// wrong kind.
std::string kinds_with_field(std::string_view name) {
    std::string kinds;
    auto check = [&](const record_schema& s) {
        if (s.find(name)) kinds += std::string(kinds.empty() ? "" : ", ") + s.name;
    };
    check(config_schema());
    for (const record_schema* s : record_file_schemas()) check(*s);
    return kinds;
}

namespace {

// A text as its field's value: what render_field shows of it.
std::string text_value(const field& f, const uint8_t* rec, size_t size, size_t off) {
    if (f.type == field_type::pstring) return get_pstring(rec, size, off, f.width);
    std::string t = get_fixed_text(rec, size, off, f.width);
    // The same cut as in render_field, so that two texts are compared by the part a document can
    // express.
    if (f.width && t.size() >= f.width) t.resize(f.width - 1);
    return t;
}

// Unnamed bytes come from the record as it was dumped. Where they fall into
// a text that the document gives otherwise (a name edited in the dump),
// the document's text and its end (the NUL, or the length byte) win; bytes
// after that end inside the field are left as the unnamed bytes gave them.
// A text left as dumped reads the same with its unnamed bytes, so a
// document that is loaded unchanged still gives back every byte.
void keep_document_texts(const applier& a, size_t first, const std::vector<uint8_t>& before, uint8_t* rec, size_t size) {
    // Positions are compared as integers because the noted pointers may lead into other buffers.
    // Those outside this record are skipped.
    const auto lo = reinterpret_cast<uintptr_t>(rec), hi = lo + size;
    for (size_t i = first; i < a.texts.size(); ++i) {
        const text_set& ts = a.texts[i];
        auto at = reinterpret_cast<uintptr_t>(ts.at);
        if (at < lo || at >= hi) continue;
        size_t off = at - lo;
        // The copy has the same layout as the record, so the offset found in one is valid in the
        // other.
        std::string wanted = text_value(*ts.f, before.data(), size, off);
        if (text_value(*ts.f, rec, size, off) == wanted) continue;
        // Only the text and its end are restored. Say the dump held 41 42 00 44 45 and the
        // document now says "WXYZ": the unnamed 44 45 at offset 3 make it start with "WXYDE", and
        // copying 4 + 1 bytes brings back "WXYZ" and its NUL. For a pstring the extra byte is the
        // length in front.
        size_t end = ts.f->type == field_type::pstring ? 1 + wanted.size() : std::min<size_t>(wanted.size() + 1, ts.f->width);
        end = std::min(end, size - off);
        std::memcpy(rec + off, before.data() + off, end);
    }
}

}  // namespace

void apply_record(applier& a, const record_schema& s, const val& t, uint8_t* rec, size_t size, const std::string& path) {
    // Texts noted before this point belong to earlier work of the applier. Those of nested entries
    // come after it, so they are covered too.
    const size_t first_text = a.texts.size();
    const val* unnamed = nullptr;
    for (const auto& [name, v] : t.fields) {
        std::string key = path.empty() ? name : path + "." + name;
        if (name == unnamed_key) {
            // Only remembered here and applied after the loop, so the place of this key in the
            // document does not matter.
            unnamed = &v;
            continue;
        }
        const field* f = s.find(name);
        if (!f) {
            std::string others = s.number >= -1 ? kinds_with_field(name) : std::string();
            if (!others.empty())
                a.fail(v, key, "a field of the wrong kind of record: \"" + name + "\" belongs to " + others +
                                   ", not to " + s.name);
            else
                a.fail(v, key, "unknown key \"" + name + "\" in " + place_of(s));
            continue;
        }
        apply_field(a, s, *f, v, rec, size, key);
    }
    if (unnamed) {
        // The copy must be taken between the two steps: after the named fields, so that it holds
        // the document's texts, and before the raw bytes, which may overwrite them.
        std::vector<uint8_t> before(rec, rec + size);
        apply_unnamed(a, *unnamed, rec, size, path + "." + unnamed_key);
        keep_document_texts(a, first_text, before, rec, size);
    }
}

namespace {

// The bytes the rendered values give back on a fresh record, and the runs
// where the record differs from them.
val unnamed_runs(const record_schema& s, const val& rendered, const uint8_t* rec, size_t size) {
    // The buffer has the schema's full size while the defaults are written, then takes the real
    // record's length: a shorter record is cut, a longer one filled up with zeros.
    std::vector<uint8_t> rebuilt(s.size);
    apply_defaults(s, rebuilt.data());
    rebuilt.resize(size);
    // Problems are dropped on purpose. A value that cannot be applied leaves its bytes different
    // from the record, and they then appear as a run.
    std::vector<problem> ignored;
    applier a{"", &ignored};
    apply_record(a, s, rendered, rebuilt.data(), rebuilt.size(), s.name);
    val runs = val::array();
    for (size_t i = 0; i < size;) {
        if (rec[i] == rebuilt[i]) {
            ++i;
            continue;
        }
        // A run goes on over short stretches of equal bytes, so that one
        // foreign text is one run.
        size_t end = i + 1, last = i;
        // last is the latest differing byte, and up to three equal bytes are bridged. Differences
        // at 0 and 4 share a run, those at 0 and 5 do not. A run spans at most 16 bytes, and equal
        // bytes at its end are left out, as only those up to last are written.
        while (end < size && end - i < 16) {
            if (rec[end] != rebuilt[end]) last = end;
            else if (end - last > 3) break;
            ++end;
        }
        char head[32];
        std::snprintf(head, sizeof head, "0x%04zx:", i);
        std::string t = head;
        for (size_t j = i; j <= last; ++j) t += " " + hex_byte(rec[j]);
        runs.items.push_back(val::string(t));
        i = last + 1;
    }
    return runs;
}

}  // namespace

// Gives the named fields only and serves nested entries too. Unnamed bytes are left to
// render_full_record, which compares the outer record as a whole, its tables included.
val render_record(const record_schema& s, const uint8_t* rec, size_t size, bool notes) {
    val t = val::table();
    for (const field& f : s.fields) t.add(f.name, render_field(s, f, rec, size, notes));
    return t;
}

// A whole record with its unnamed bytes.
val render_full_record(const record_schema& s, const uint8_t* rec, size_t size, bool notes) {
    val t = render_record(s, rec, size, notes);
    // The comparison uses the very values that will be written out, so whatever they fail to
    // express ends up in the runs.
    val runs = unnamed_runs(s, t, rec, size);
    if (!runs.items.empty()) {
        if (notes) runs.note = "bytes that no field names: offset and hex bytes, written last";
        t.add(unnamed_key, std::move(runs));
    }
    return t;
}
std::string problem::text() const {
    // Parts that are not set are left out: with all of them the text reads "name:12: key: reason",
    // and without file and line it starts at the key.
    std::string out = file.empty() ? std::string() : file + ":";
    if (line > 0) out += std::to_string(line) + ":";
    if (!out.empty()) out += " ";
    if (!key.empty()) out += key + ": ";
    return out + reason;
}

std::string to_utf8(std::string_view cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        // ASCII bytes pass unchanged, control characters included, and from_utf8 takes single
        // bytes back the same way. Only the upper half goes through the code page.
        if (c < 0x80) out += char(c);
        else out += host::cp437_to_utf8(c);
    }
    return out;
}

// Converts character by character and stops at the first that does not fit. On failure bad names
// the culprit, and cp437 holds just the part before it.
bool from_utf8(std::string_view utf8, std::string& cp437, std::string& bad) {
    cp437.clear();
    const auto& table = reverse_table().bytes;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t n = utf8_length(c);
        bool valid = n > 0 && i + n <= utf8.size();
        // The length check above comes first, and valid ends the loop early, so a character cut
        // off at the end of the text is never read past it.
        for (size_t j = 1; valid && j < n; ++j) valid = (static_cast<unsigned char>(utf8[i + j]) & 0xC0) == 0x80;
        if (!valid) {
            // Not UTF-8: the byte itself would print as garbage.
            bad = "\\x" + hex_byte(c);
            return false;
        }
        if (n == 1) {
            cp437 += char(c);
        } else {
            std::string ch(utf8.substr(i, n));
            auto it = table.find(ch);
            if (it == table.end()) {
                // A real character outside the code page, such as the euro sign, is shown as
                // itself. A malformed sequence such as an overlong form is shown by its first
                // byte, for example \xe0.
                bad = well_formed(ch) ? ch : "\\x" + hex_byte(c);
                return false;
            }
            cp437 += char(it->second);
        }
        i += n;
    }
    return true;
}

}  // namespace zeb::conf
