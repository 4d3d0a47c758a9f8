// Field values between record bytes and text: a small tree of values
// (`val`) and the two directions through the record schemas. Rendering
// gives each named field its value (texts as Unicode, value names for
// words, lists of names for bit sets and option words, area sets as
// ranges); applying checks a value against its field (type, range, length)
// and stores it, reporting what does not fit. A whole record also carries
// the bytes that its named fields do not give back ("unnamed"), so that
// rendering and applying again gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/schema.h"

namespace zeb::conf {

// What went wrong in a load or a set, and where.
struct problem {
    std::string file;     // the document's name; empty for the command line
    int line = 0;         // 0 when there is no line
    std::string key;      // filearea.3.sort_order
    std::string reason;
    std::string text() const;   // "zeb.toml:12: filearea.3.sort_order: reason"
};

struct val {
    enum class kind : uint8_t { none, integer, boolean, string, date, time, array, table, other };
    kind k = kind::none;
    int64_t i = 0;
    std::string s;    // string, date or time text; for `other` the TOML type
    std::vector<val> items;
    std::vector<std::pair<std::string, val>> fields;
    int line = 0;
    bool sections = false;   // an array of tables printed as [[...]] sections
    std::string note;        // comment of a dump
    std::string heading;     // comment after a section header

    // Declared here and defaulted after the struct: with an implicit one,
    // clang defines it while it asks whether the pairs of `fields` can be
    // default-constructed, and those pairs are then still incomplete.
    val();

    static val integer(int64_t n) { val v; v.k = kind::integer; v.i = n; return v; }
    static val string(std::string t) { val v; v.k = kind::string; v.s = std::move(t); return v; }
    static val array() { val v; v.k = kind::array; return v; }
    static val table() { val v; v.k = kind::table; return v; }
    void add(std::string key, val v) { fields.emplace_back(std::move(key), std::move(v)); }
};
inline val::val() = default;

// "a number", "a text", ...: the kind of a value as a message names it.
const char* kind_name(const val& v);

// A text field as a document set it: where it starts in the record.
struct text_set {
    uint8_t* at;
    const field* f;
};

// Collects the problems of one document or assignment.
struct applier {
    std::string_view file;
    std::vector<problem>* problems;
    // The text fields set so far, so that a record's unnamed bytes do not
    // write into a text that the document changed.
    std::vector<text_set> texts = {};

    void fail(const val& v, const std::string& key, std::string reason) {
        problems->push_back(problem{std::string(file), v.line, key, std::move(reason)});
    }
    void wrong_type(const val& v, const std::string& key, const char* wanted) {
        fail(v, key, std::string("wrong type: expected ") + wanted + ", found " + kind_name(v));
    }
    // A number too large to hold comes as an integer with its text in `s`.
    void out_of_range(const val& v, const std::string& key, int64_t n, int64_t lo, int64_t hi) {
        std::string shown = v.k == val::kind::integer && !v.s.empty() ? v.s : std::to_string(n);
        fail(v, key, "out of range: " + shown + " is not in " + std::to_string(lo) + ".." + std::to_string(hi));
    }
};

// Bytes to values. `notes` puts the fields' meanings into the values for a
// dump. A full record ends in its unnamed bytes, when it has any.
val render_field(const record_schema& s, const field& f, const uint8_t* rec, size_t size, bool notes);
val render_record(const record_schema& s, const uint8_t* rec, size_t size, bool notes);
val render_full_record(const record_schema& s, const uint8_t* rec, size_t size, bool notes);

// Values to bytes; `key` / `path` name the place in messages.
void apply_field(applier& a, const record_schema& s, const field& f, const val& v, uint8_t* rec, size_t size,
                 const std::string& key);
void apply_record(applier& a, const record_schema& s, const val& t, uint8_t* rec, size_t size, const std::string& path);

// The entries of table fields.
struct region {
    uint8_t* data;
    size_t size;
};
region entry_region(const field& f, uint8_t* rec, size_t size, uint32_t index);
// A table whose entries are single words named by `names`: the option words.
bool is_flag_table(const field& f);
// The entry an entry key selects: a name of the table or a number from 0.
std::optional<uint32_t> entry_index(const field& f, std::string_view key);

// For messages: "[config]", "a filearea record", "an entry of archiver_set";
// the record kinds that have a field of this name ("lists, bulletin").
std::string place_of(const record_schema& s);
std::string kinds_with_field(std::string_view name);
std::string names_list(std::span<const value_name> names);

// Text helpers shared with the command line's values.
// Decimal or 0x hex, with a sign; "_" only between digits. A number beyond
// 64 bits is taken as the largest (or smallest) one, so that the field's
// range check refuses it as out of range; `too_large` tells so.
bool parse_integer(std::string_view t, int64_t& out, bool* too_large = nullptr);
bool equal_name(std::string_view a, std::string_view b); // ASCII, without regard to case
std::string trimmed(std::string_view t);
std::vector<std::string> split_list(std::string_view t); // at commas and blanks

// Code page 437 text and its Unicode (UTF-8) form. from_utf8 fails on
// characters that the code page does not have, naming the first of them
// (as "\xNN" when the text is not valid UTF-8 there).
std::string to_utf8(std::string_view cp437);
bool from_utf8(std::string_view utf8, std::string& cp437, std::string& bad);

}  // namespace zeb::conf
