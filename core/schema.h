// Record layouts as data: every binary record of the configuration (and of
// the BBS files that want it) is described once, as a table of named fields
// at fixed offsets. zebconf dumps and loads through the tables, the test
// fixtures build records with them, and the program reads and writes fields
// through handles taken from them when it is compiled: a handle names a
// field of one table, and a name that the table does not have, or a field of
// another kind than the handle, stops the build. Bytes that no field names
// are never touched, so a record read and written back unchanged is the same
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeb {

enum class field_type : uint8_t {
    text,       // NUL-terminated text in a fixed field of `width` bytes
    pstring,    // length byte and characters; `width` includes the length byte
    u8,
    i8,
    u16,
    i16,
    u32,
    i32,
    chr,        // one character
    dos_date,   // 16-bit DOS packed date
    dos_time,   // 16-bit DOS packed time
    bits,       // a bit set of `width` bytes (1, 2 or 4); `names` names the bits
    area_set,   // the 1024-byte set of area numbers 0..8191
    bytes,      // named bytes without further structure (dumped as hex)
    table,      // `count` entries of `width` bytes each, laid out by `sub`
};

// A name for a bit of a bit set, or for a value of a word that holds one of
// several named values (an option word, a storage type).
struct value_name {
    const char* name;
    uint32_t value;   // the bit mask for bit sets, the value for words
};

struct record_schema;

struct field {
    const char* name;
    uint32_t offset;        // from the start of the record (CONFIG: the file offset)
    uint32_t width;         // bytes; for a table the size of one entry
    field_type type;
    const char* def = nullptr;               // default: decimal number or text; nullptr = zero
    const record_schema* sub = nullptr;      // table: the layout of one entry
    uint32_t count = 1;                      // table: number of entries
    std::span<const value_name> names = {};  // bits: bit names; words: value names
    const char* note = nullptr;              // short meaning, for zebconf's comments
    // The values that make sense, where the type's own range is wider than
    // what the program can use (a date order code, a 1-based column). None
    // when lo > hi. zebconf refuses a value outside; the run uses the
    // nearest one inside and says so.
    int32_t lo = 0;
    int32_t hi = -1;
    // A word with named values and no range holds one of its names (it is
    // closed). zebconf refuses another value; the run says so once and
    // keeps it, since the program gives most such words a meaning for other
    // values (nothing done, never matched) that a neighbouring name would
    // turn into work. Quiet where the run says nothing of such a value:
    // the code that uses it tells of it itself, or takes it without a word
    // by design.
    bool quiet_in_run = false;

    constexpr bool has_range() const { return lo <= hi; }
    constexpr bool in_range(int64_t v) const { return !has_range() || (v >= lo && v <= hi); }
    constexpr int64_t nearest_in_range(int64_t v) const {
        return !has_range() ? v : v < lo ? lo : v > hi ? hi : v;
    }
    constexpr bool closed() const {
        return !has_range() && !names.empty() && type != field_type::bits && type != field_type::table;
    }
    constexpr bool named(int64_t v) const {
        for (const value_name& n : names)
            if (int64_t(n.value) == v) return true;
        return false;
    }
    // In its range, or one of its names when it is closed.
    constexpr bool allowed(int64_t v) const { return has_range() ? in_range(v) : !closed() || named(v); }
    // Whether a record read needs to look at this field at all.
    constexpr bool checked() const { return has_range() || closed(); }
};

struct record_schema {
    const char* name;           // "filearea", "config", "archiver_set", ...
    const char* file_name;      // "FILEAREA.ZEB"; nullptr for entry layouts
    int number;                 // record file number; -1 CONFIG.ZEB; -2 entry layouts
    uint32_t size;              // whole record, area_set included
    int32_t deleted_offset;     // offset of the 16-bit deleted flag, or -1
    std::span<const field> fields;
    // Defaults that one field's default cannot say (the archiver table's
    // entries differ per archive type); runs after the field defaults.
    void (*extra_defaults)(uint8_t* record) = nullptr;

    constexpr const field* find(std::string_view field_name) const {   // nullptr when unknown
        for (const field& f : fields)
            if (field_name == f.name) return &f;
        return nullptr;
    }
};

// ---- Handles ----------------------------------------------------------------
//
// A handle is where a field is and how wide, taken from its table while the
// program is compiled. A handle made by default names nothing: it reads as
// zero or empty and writes nothing (a field that one layout of a family has
// and another has not).

struct number_field {    // numbers, characters, dates and times
    uint32_t offset = UINT32_MAX;
    uint32_t width = 0;
    field_type type = field_type::bytes;
};
struct text_field {      // NUL-terminated and length-prefixed texts
    uint32_t offset = UINT32_MAX;
    uint32_t width = 0;
    field_type type = field_type::text;
};
// A word that holds one of the named values of E.
template <class E>
struct enum_field {
    number_field number;
};
// A bit set whose bits E names.
template <class E>
struct bits_field {
    number_field number;
};
struct area_set_field {
    uint32_t offset = UINT32_MAX;
};
struct table_field {
    uint32_t offset = UINT32_MAX;
    uint32_t width = 0;            // of one entry
    uint32_t count = 0;
    const record_schema* sub = nullptr;
};

// The look-ups below fail the build by calling these, which are declared and
// never defined: the compiler names them in its message.
void unknown_record_field_name();
void wrong_kind_of_field_for_this_handle();
void unknown_value_name();

// Look-ups by index: a comparison of addresses is not a constant expression
// in every build (the sanitizer build instruments it), an index is.
constexpr size_t not_found = size_t(-1);

constexpr size_t field_index(std::span<const field> fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (name == fields[i].name) return i;
    return not_found;
}

constexpr size_t value_index(std::span<const value_name> names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i].name) return i;
    return not_found;
}

namespace handle_detail {

constexpr const field& must_find(std::span<const field> fields, std::string_view name) {
    size_t i = field_index(fields, name);
    if (i == not_found) unknown_record_field_name();
    return fields[i];
}

constexpr bool is_number(field_type t) {
    switch (t) {
        case field_type::u8: case field_type::i8: case field_type::u16: case field_type::i16:
        case field_type::u32: case field_type::i32: case field_type::chr: case field_type::dos_date:
        case field_type::dos_time:
            return true;
        default:
            return false;
    }
}

}  // namespace handle_detail

// The field itself, for code that works on a field's bytes whatever its
// kind (copying it from one record to another).
consteval const field* field_named(std::span<const field> fields, std::string_view name) {
    return &handle_detail::must_find(fields, name);
}

consteval number_field number_handle(std::span<const field> fields, std::string_view name) {
    const field& f = handle_detail::must_find(fields, name);
    if (!handle_detail::is_number(f.type) || !f.names.empty()) wrong_kind_of_field_for_this_handle();
    return {f.offset, f.width, f.type};
}

consteval text_field text_handle(std::span<const field> fields, std::string_view name) {
    const field& f = handle_detail::must_find(fields, name);
    if (f.type != field_type::text && f.type != field_type::pstring) wrong_kind_of_field_for_this_handle();
    return {f.offset, f.width, f.type};
}

template <class E>
consteval enum_field<E> enum_handle(std::span<const field> fields, std::string_view name) {
    const field& f = handle_detail::must_find(fields, name);
    if (!handle_detail::is_number(f.type) || f.names.empty()) wrong_kind_of_field_for_this_handle();
    return {{f.offset, f.width, f.type}};
}

template <class E>
consteval bits_field<E> bits_handle(std::span<const field> fields, std::string_view name) {
    const field& f = handle_detail::must_find(fields, name);
    if (f.type != field_type::bits) wrong_kind_of_field_for_this_handle();
    return {{f.offset, f.width, f.type}};
}

consteval area_set_field area_set_handle(std::span<const field> fields, std::string_view name) {
    const field& f = handle_detail::must_find(fields, name);
    if (f.type != field_type::area_set) wrong_kind_of_field_for_this_handle();
    return {f.offset};
}

consteval table_field table_handle(std::span<const field> fields, std::string_view name) {
    const field& f = handle_detail::must_find(fields, name);
    if (f.type != field_type::table) wrong_kind_of_field_for_this_handle();
    return {f.offset, f.width, f.count, f.sub};
}

// The value of a named value, for the enumerators that mirror a table of
// value names: a name the table does not have stops the build.
consteval uint32_t value_named(std::span<const value_name> names, std::string_view name) {
    size_t i = value_index(names, name);
    if (i == not_found) unknown_value_name();
    return names[i].value;
}

// Fills a record buffer of schema.size bytes with the schema's defaults
// (zero where none is given).
void apply_defaults(const record_schema& schema, uint8_t* record);

// A field whose value lay outside its range or names, and what it holds
// now (a closed word keeps what it had).
struct range_fix {
    const field* f;
    int64_t was;
    int64_t now;
};
// Brings every field of the record that has a range into it: a number to
// the nearest value in range, an empty character to the field's default.
// A closed word outside its names is reported and left as it is. For a
// configuration written by another editor; returns what it found (the run
// tells of each fix but those of fields quiet in the run).
std::vector<range_fix> bring_into_range(const record_schema& schema, uint8_t* record, size_t size);
// The same for the fields of `checked` only (a record file's list of the
// fields that have a range or names, made once), appending to `fixes`.
void bring_into_range(std::span<const field* const> checked, const record_schema& schema, uint8_t* record,
                      size_t size, std::vector<range_fix>& fixes);
// The fields of a layout that a record read looks at.
std::vector<const field*> checked_fields(const record_schema& schema);
// The "?" line of a fix, after the place ("CONFIG.ZEB", "FILEAREA.ZEB record
// 3"): "date_format 9 is not in -1..5; 5 is used".
std::string range_fix_text(std::string_view place, const range_fix& fix);
// "NAME (0), NAME_DESC (1)": the names of a field with their values.
std::string value_names_text(std::span<const value_name> names);

// Field access on a record buffer, by handle. The access by name is for
// code that walks the tables (zebconf, the fixtures) and for code not yet
// moved to handles; an unknown name there is a programming error that stops
// the program in every build, with the name on standard error.
class record_ref {
public:
    record_ref(const record_schema& schema, uint8_t* data, size_t size)
        : schema_(&schema), data_(data), size_(size) {}

    const record_schema& schema() const { return *schema_; }
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    int64_t get(std::string_view name) const;          // numbers, characters, dates, bit sets
    void set(std::string_view name, int64_t value);
    std::string text(std::string_view name) const;     // text and pstring fields
    void set_text(std::string_view name, std::string_view value);
    bool bit(std::string_view name, uint32_t mask) const { return (get(name) & mask) != 0; }
    bool area_in(std::string_view name, int area) const;   // area_set fields
    void set_area(std::string_view name, int area, bool member);
    // Entry `index` of a table field.
    record_ref entry(std::string_view table_name, uint32_t index) const;

    // The same by field, for code that walks a table.
    int64_t get(const field& f) const;
    void set(const field& f, int64_t value);
    std::string text(const field& f) const;
    void set_text(const field& f, std::string_view value);

    // By handle.
    int64_t get(number_field f) const;
    void set(number_field f, int64_t value);
    std::string text(text_field f) const;
    void set_text(text_field f, std::string_view value);
    template <class E>
    E get(enum_field<E> f) const { return E(get(f.number)); }
    template <class E>
    void set(enum_field<E> f, E value) { set(f.number, int64_t(value)); }
    template <class E>
    uint32_t get(bits_field<E> f) const { return uint32_t(get(f.number)); }
    template <class E>
    void set(bits_field<E> f, uint32_t bits) { set(f.number, bits); }
    template <class E>
    bool has(bits_field<E> f, E bit) const { return (get(f) & uint32_t(bit)) != 0; }
    bool area_in(area_set_field f, int area) const;
    void set_area(area_set_field f, int area, bool member);
    record_ref entry(table_field f, uint32_t index) const;

private:
    const field& must_find(std::string_view name) const;
    const record_schema* schema_;
    uint8_t* data_;
    size_t size_;
};

// The configuration layouts.
const record_schema& config_schema();                    // CONFIG.ZEB, header and body, file offsets
const record_schema* record_schema_for(int number);      // record file 0..9 (not 6), -1 config
const record_schema* record_schema_named(std::string_view name);
std::span<const record_schema* const> record_file_schemas();   // the nine, in record file number order

constexpr uint32_t config_header_size = 118;
constexpr uint32_t config_body_size = 8161;
constexpr uint32_t config_size = config_header_size + config_body_size;
constexpr uint16_t config_version = 8;

}  // namespace zeb
