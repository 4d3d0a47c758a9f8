// The generic half of the record layouts: defaults and field access by
// handle, by field and by name.
#include "core/schema.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bytes.h"

namespace zeb {

namespace {

// A default is a number for words and bit sets, a text for texts and
// characters ("[").
bool default_is_number(field_type t) {
    return t == field_type::bits || (t != field_type::chr && handle_detail::is_number(t));
}

// A field that would run past the buffer is cut to what is there; one that
// starts past it (a handle that names nothing) reads as zero or empty.
int64_t read_number(const uint8_t* data, size_t size, uint32_t offset, uint32_t width, field_type type) {
    if (offset >= size) return 0;
    switch (type) {
        case field_type::u8:
        case field_type::chr:
            return get_u8(data, size, offset);
        case field_type::i8:
            return int8_t(get_u8(data, size, offset));
        case field_type::u16:
        case field_type::dos_date:
        case field_type::dos_time:
            return get_u16(data, size, offset);
        case field_type::i16:
            return int16_t(get_u16(data, size, offset));
        case field_type::u32:
            return get_u32(data, size, offset);
        case field_type::i32:
            return int32_t(get_u32(data, size, offset));
        case field_type::bits:
            if (width == 1) return get_u8(data, size, offset);
            if (width == 2) return get_u16(data, size, offset);
            return get_u32(data, size, offset);
        default:
            return 0;
    }
}

void write_number(uint8_t* data, size_t size, uint32_t offset, uint32_t width, field_type type, int64_t value) {
    if (offset >= size) return;
    switch (type) {
        case field_type::u8:
        case field_type::i8:
        case field_type::chr:
            put_u8(data, size, offset, uint8_t(value));
            break;
        case field_type::u16:
        case field_type::i16:
        case field_type::dos_date:
        case field_type::dos_time:
            put_u16(data, size, offset, uint16_t(value));
            break;
        case field_type::u32:
        case field_type::i32:
            put_u32(data, size, offset, uint32_t(value));
            break;
        case field_type::bits:
            if (width == 1) put_u8(data, size, offset, uint8_t(value));
            else if (width == 2) put_u16(data, size, offset, uint16_t(value));
            else put_u32(data, size, offset, uint32_t(value));
            break;
        default:
            break;
    }
}

std::string read_text(const uint8_t* data, size_t size, uint32_t offset, uint32_t width, field_type type) {
    if (offset >= size) return {};
    if (type == field_type::pstring) return get_pstring(data, size, offset, width);
    if (type == field_type::text) return get_fixed_text(data, size, offset, width);
    if (type == field_type::chr) {
        char c = char(get_u8(data, size, offset));
        return c ? std::string(1, c) : std::string();
    }
    return {};
}

void write_text(uint8_t* data, size_t size, uint32_t offset, uint32_t width, field_type type,
                std::string_view value) {
    if (offset >= size) return;
    if (type == field_type::pstring) put_pstring(data, size, offset, width, value);
    else if (type == field_type::text) put_fixed_text(data, size, offset, width, value);
    else if (type == field_type::chr) put_u8(data, size, offset, value.empty() ? 0 : uint8_t(value[0]));
}

bool area_member(const uint8_t* data, size_t size, uint32_t offset, int area) {
    if (area < 0 || area >= 8192 || offset >= size) return false;
    uint16_t word = get_u16(data, size, offset + size_t(area / 16) * 2);
    return (word & (1u << (area % 16))) != 0;
}

void set_area_member(uint8_t* data, size_t size, uint32_t offset, int area, bool member) {
    if (area < 0 || area >= 8192 || offset >= size) return;
    size_t off = offset + size_t(area / 16) * 2;
    uint16_t word = get_u16(data, size, off);
    uint16_t mask = uint16_t(1u << (area % 16));
    put_u16(data, size, off, member ? uint16_t(word | mask) : uint16_t(word & ~mask));
}

const record_schema empty_schema{"", nullptr, -2, 0, -1, {}};

}  // namespace

int64_t record_ref::get(const field& f) const { return read_number(data_, size_, f.offset, f.width, f.type); }
void record_ref::set(const field& f, int64_t value) { write_number(data_, size_, f.offset, f.width, f.type, value); }
std::string record_ref::text(const field& f) const { return read_text(data_, size_, f.offset, f.width, f.type); }
void record_ref::set_text(const field& f, std::string_view value) {
    write_text(data_, size_, f.offset, f.width, f.type, value);
}

int64_t record_ref::get(number_field f) const { return read_number(data_, size_, f.offset, f.width, f.type); }
void record_ref::set(number_field f, int64_t value) { write_number(data_, size_, f.offset, f.width, f.type, value); }
std::string record_ref::text(text_field f) const { return read_text(data_, size_, f.offset, f.width, f.type); }
void record_ref::set_text(text_field f, std::string_view value) {
    write_text(data_, size_, f.offset, f.width, f.type, value);
}
bool record_ref::area_in(area_set_field f, int area) const { return area_member(data_, size_, f.offset, area); }
void record_ref::set_area(area_set_field f, int area, bool member) {
    set_area_member(data_, size_, f.offset, area, member);
}

record_ref record_ref::entry(table_field f, uint32_t index) const {
    if (!f.sub || index >= f.count) return record_ref(empty_schema, data_, 0);
    size_t off = f.offset + size_t(index) * f.width;
    if (off >= size_) return record_ref(*f.sub, data_, 0);
    size_t avail = std::min<size_t>(f.width, size_ - off);
    return record_ref(*f.sub, data_ + off, avail);
}

const field& record_ref::must_find(std::string_view name) const {
    const field* f = schema_->find(name);
    if (!f) {
        // A misspelt name would read as zero and write nothing, silently;
        // no build type may go on with it.
        std::fprintf(stderr, "zeb: record layout '%s' has no field '%.*s'\n", schema_->name, int(name.size()),
                     name.data());
        std::abort();
    }
    return *f;
}

int64_t record_ref::get(std::string_view name) const { return get(must_find(name)); }
void record_ref::set(std::string_view name, int64_t value) { set(must_find(name), value); }
std::string record_ref::text(std::string_view name) const { return text(must_find(name)); }
void record_ref::set_text(std::string_view name, std::string_view value) { set_text(must_find(name), value); }

bool record_ref::area_in(std::string_view name, int area) const {
    const field& f = must_find(name);
    return f.type == field_type::area_set && area_member(data_, size_, f.offset, area);
}

void record_ref::set_area(std::string_view name, int area, bool member) {
    const field& f = must_find(name);
    if (f.type == field_type::area_set) set_area_member(data_, size_, f.offset, area, member);
}

record_ref record_ref::entry(std::string_view table_name, uint32_t index) const {
    const field& f = must_find(table_name);
    if (f.type != field_type::table) return record_ref(empty_schema, data_, 0);
    return entry(table_field{f.offset, f.width, f.count, f.sub}, index);
}

void apply_defaults(const record_schema& schema, uint8_t* record) {
    std::memset(record, 0, schema.size);
    record_ref ref(schema, record, schema.size);
    for (const field& f : schema.fields) {
        if (f.type == field_type::table && f.sub) {
            for (uint32_t i = 0; i < f.count; ++i) {
                size_t off = f.offset + size_t(i) * f.width;
                if (off + f.sub->size > schema.size) break;
                apply_defaults(*f.sub, record + off);
            }
            continue;
        }
        if (!f.def) continue;
        if (default_is_number(f.type)) ref.set(f, std::strtoll(f.def, nullptr, 0));
        else ref.set_text(f, f.def);
    }
    if (schema.extra_defaults) schema.extra_defaults(record);
}

void bring_into_range(std::span<const field* const> checked, const record_schema& schema, uint8_t* record,
                      size_t size, std::vector<range_fix>& fixes) {
    record_ref ref(schema, record, size);
    for (const field* f : checked) {
        if (size_t(f->offset) + f->width > size) continue;
        int64_t was = ref.get(*f);
        if (f->allowed(was)) continue;
        if (!f->has_range()) {
            // A closed word keeps its value: the code that reads it does
            // what it does with an unknown one.
            fixes.push_back({f, was, was});
            continue;
        }
        // No character is nearer to none than another: the field's own one.
        int64_t now = f->type == field_type::chr && f->def ? int64_t(uint8_t(f->def[0])) : f->nearest_in_range(was);
        ref.set(*f, now);
        fixes.push_back({f, was, now});
    }
}

std::vector<const field*> checked_fields(const record_schema& schema) {
    std::vector<const field*> out;
    for (const field& f : schema.fields)
        if (f.checked()) out.push_back(&f);
    return out;
}

std::vector<range_fix> bring_into_range(const record_schema& schema, uint8_t* record, size_t size) {
    std::vector<range_fix> fixes;
    bring_into_range(checked_fields(schema), schema, record, size, fixes);
    return fixes;
}

std::string value_names_text(std::span<const value_name> names) {
    std::string out;
    for (const value_name& n : names) {
        if (!out.empty()) out += ", ";
        out += std::string(n.name) + " (" + std::to_string(n.value) + ")";
    }
    return out;
}

std::string range_fix_text(std::string_view place, const range_fix& fix) {
    std::string head = std::string(place) + ": " + fix.f->name;
    char buf[96];
    if (fix.f->type == field_type::chr) {
        std::snprintf(buf, sizeof buf, " is empty; '%c' is used", char(fix.now));
        return head + buf;
    }
    if (!fix.f->has_range())
        return head + " " + std::to_string(fix.was) + " is not one of " + value_names_text(fix.f->names) +
               "; it is left as it is";
    std::snprintf(buf, sizeof buf, " %lld is not in %d..%d; %lld is used", (long long)fix.was, int(fix.f->lo),
                  int(fix.f->hi), (long long)fix.now);
    return head + buf;
}

}  // namespace zeb
