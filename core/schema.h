// Record layouts as data: every binary record of the configuration (and of
// the BBS files that want it) is described once, as a table of named fields
// at fixed offsets. The program reads and writes fields by name through the
// table, zebconf dumps and loads through it, and the test fixtures build
// records with it. Bytes that no field names are never touched, so a record
// read and written back unchanged is the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

    const field* find(std::string_view field_name) const;   // nullptr when unknown
};

// Fills a record buffer of schema.size bytes with the schema's defaults
// (zero where none is given).
void apply_defaults(const record_schema& schema, uint8_t* record);

// Field access on a record buffer. Unknown names are a programming error
// (they abort in debug builds and read as zero / write nothing otherwise);
// callers name fields as the layouts do.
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

    // The same by field, for code that looks its fields up once.
    int64_t get(const field& f) const;
    void set(const field& f, int64_t value);
    std::string text(const field& f) const;
    void set_text(const field& f, std::string_view value);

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
