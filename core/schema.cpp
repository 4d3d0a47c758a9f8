// The generic half of the record layouts: defaults and field access by name.
#include "core/schema.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"

namespace zeb {

const field* record_schema::find(std::string_view field_name) const {
    for (const field& f : fields)
        if (field_name == f.name) return &f;
    return nullptr;
}

namespace {

bool is_number_type(field_type t) {
    switch (t) {
        case field_type::u8: case field_type::i8: case field_type::u16: case field_type::i16:
        case field_type::u32: case field_type::i32: case field_type::dos_date: case field_type::dos_time:
        case field_type::bits:
            return true;
        default:
            return false;
    }
}

// Bounds of a field inside a record of `size` bytes; a field that would run
// past the buffer is cut to what is there.
bool field_fits(const field& f, size_t size) { return f.offset < size; }

}  // namespace

int64_t record_ref::get(const field& f) const {
    if (!field_fits(f, size_)) return 0;
    switch (f.type) {
        case field_type::u8:
        case field_type::chr:
            return get_u8(data_, size_, f.offset);
        case field_type::i8:
            return int8_t(get_u8(data_, size_, f.offset));
        case field_type::u16:
        case field_type::dos_date:
        case field_type::dos_time:
            return get_u16(data_, size_, f.offset);
        case field_type::i16:
            return int16_t(get_u16(data_, size_, f.offset));
        case field_type::u32:
            return get_u32(data_, size_, f.offset);
        case field_type::i32:
            return int32_t(get_u32(data_, size_, f.offset));
        case field_type::bits:
            if (f.width == 1) return get_u8(data_, size_, f.offset);
            if (f.width == 2) return get_u16(data_, size_, f.offset);
            return get_u32(data_, size_, f.offset);
        default:
            return 0;
    }
}

void record_ref::set(const field& f, int64_t value) {
    if (!field_fits(f, size_)) return;
    switch (f.type) {
        case field_type::u8:
        case field_type::i8:
        case field_type::chr:
            put_u8(data_, size_, f.offset, uint8_t(value));
            break;
        case field_type::u16:
        case field_type::i16:
        case field_type::dos_date:
        case field_type::dos_time:
            put_u16(data_, size_, f.offset, uint16_t(value));
            break;
        case field_type::u32:
        case field_type::i32:
            put_u32(data_, size_, f.offset, uint32_t(value));
            break;
        case field_type::bits:
            if (f.width == 1) put_u8(data_, size_, f.offset, uint8_t(value));
            else if (f.width == 2) put_u16(data_, size_, f.offset, uint16_t(value));
            else put_u32(data_, size_, f.offset, uint32_t(value));
            break;
        default:
            break;
    }
}

std::string record_ref::text(const field& f) const {
    if (f.type == field_type::pstring) return get_pstring(data_, size_, f.offset, f.width);
    if (f.type == field_type::text) return get_fixed_text(data_, size_, f.offset, f.width);
    if (f.type == field_type::chr) {
        char c = char(get_u8(data_, size_, f.offset));
        return c ? std::string(1, c) : std::string();
    }
    return {};
}

void record_ref::set_text(const field& f, std::string_view value) {
    if (f.type == field_type::pstring) put_pstring(data_, size_, f.offset, f.width, value);
    else if (f.type == field_type::text) put_fixed_text(data_, size_, f.offset, f.width, value);
    else if (f.type == field_type::chr) put_u8(data_, size_, f.offset, value.empty() ? 0 : uint8_t(value[0]));
}

const field& record_ref::must_find(std::string_view name) const {
    const field* f = schema_->find(name);
    if (!f) {
        // A misspelt field name is a programming error; fail loudly in tests.
        assert(!"unknown record field");
        static const field none{"", UINT32_MAX, 0, field_type::bytes};
        return none;
    }
    return *f;
}

int64_t record_ref::get(std::string_view name) const { return get(must_find(name)); }
void record_ref::set(std::string_view name, int64_t value) { set(must_find(name), value); }
std::string record_ref::text(std::string_view name) const { return text(must_find(name)); }
void record_ref::set_text(std::string_view name, std::string_view value) { set_text(must_find(name), value); }

bool record_ref::area_in(std::string_view name, int area) const {
    const field& f = must_find(name);
    if (area < 0 || area >= int(f.width) * 8 || !field_fits(f, size_)) return false;
    uint16_t word = get_u16(data_, size_, f.offset + size_t(area / 16) * 2);
    return (word & (1u << (area % 16))) != 0;
}

void record_ref::set_area(std::string_view name, int area, bool member) {
    const field& f = must_find(name);
    if (area < 0 || area >= int(f.width) * 8 || !field_fits(f, size_)) return;
    size_t off = f.offset + size_t(area / 16) * 2;
    uint16_t word = get_u16(data_, size_, off);
    uint16_t mask = uint16_t(1u << (area % 16));
    put_u16(data_, size_, off, member ? uint16_t(word | mask) : uint16_t(word & ~mask));
}

record_ref record_ref::entry(std::string_view table_name, uint32_t index) const {
    const field& f = must_find(table_name);
    static const record_schema empty{"", nullptr, -2, 0, -1, {}};
    if (f.type != field_type::table || !f.sub || index >= f.count) return record_ref(empty, data_, 0);
    size_t off = f.offset + size_t(index) * f.width;
    if (off >= size_) return record_ref(*f.sub, data_, 0);
    size_t avail = std::min<size_t>(f.width, size_ - off);
    return record_ref(*f.sub, data_ + off, avail);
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
        if (is_number_type(f.type)) ref.set(f, std::strtoll(f.def, nullptr, 0));
        else ref.set_text(f, f.def);
    }
    if (schema.extra_defaults) schema.extra_defaults(record);
}

}  // namespace zeb
