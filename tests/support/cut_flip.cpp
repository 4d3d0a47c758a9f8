// Cut and flip variants, each in a buffer of its own size.
#include "tests/support/cut_flip.h"

#include <gtest/gtest.h>

namespace zeb::test {

// Makes damaged variants of a binary input and checks what a reader still gets from them. The two
// loops hand each variant to a callback and stop once the running test has failed. The rest serves
// flip tests: a record is flattened through its schema into named values with the byte range of
// each, and the values of the original and the variant are then compared, leaving out those whose
// range holds the flipped byte.
void for_each_cut(const std::vector<uint8_t>& input, const byte_reader& read) {
    for (size_t length = 0; length <= input.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(input.size()));
        std::vector<uint8_t> variant(input.begin(), input.begin() + std::ptrdiff_t(length));
        variant.shrink_to_fit();
        read(variant);
        // HasFailure covers the whole current test, so after an earlier failure just the first
        // variant is read.
        if (::testing::Test::HasFailure()) return;
    }
}

void for_each_flip(const std::vector<uint8_t>& input,
                   const std::function<void(const std::vector<uint8_t>& variant, size_t flipped_at)>& read) {
    for (size_t at = 0; at < input.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(input.size()) + " flipped");
        std::vector<uint8_t> variant = input;
        variant[at] = uint8_t(~variant[at]);
        read(variant, at);
        if (::testing::Test::HasFailure()) return;
    }
}

namespace {

// Appends the fields of one record to `out`, calling itself for table entries. `data` and `size`
// describe the current entry, while `base` is its offset in the outermost record, so ranges stay
// absolute: in a table at offset 10 with width 4, entry 1 starts at 14, and its field at offset 2
// begins at 16.
void read_into(const record_schema& schema, const uint8_t* data, size_t size, uint32_t base, const std::string& prefix,
               std::vector<field_value>& out) {
    record_ref r(schema, const_cast<uint8_t*>(data), size);
    for (const field& f : schema.fields) {
        std::string name = prefix + f.name;
        if (f.type == field_type::table && f.sub) {
            for (uint32_t i = 0; i < f.count; ++i) {
                uint32_t at = f.offset + i * f.width;
                if (at + f.width > size) break;
                read_into(*f.sub, data + at, f.width, base + at, name + "." + std::to_string(i) + ".", out);
            }
            continue;
        }
        field_value v{name, base + f.offset, base + f.offset + f.width, {}};
        switch (f.type) {
        case field_type::text:
        case field_type::pstring: v.value = r.text(f); break;
        case field_type::area_set:
        case field_type::bytes:
            // Raw bytes are copied from `data` directly, so a field that does not fit in `size`
            // keeps an empty value.
            if (f.offset + f.width <= size) v.value.assign(reinterpret_cast<const char*>(data) + f.offset, f.width);
            break;
        default: v.value = std::to_string(r.get(f)); break;
        }
        out.push_back(std::move(v));
    }
}

}  // namespace

std::vector<field_value> read_fields(const record_schema& schema, const uint8_t* data, size_t size) {
    std::vector<field_value> out;
    read_into(schema, data, size, 0, "", out);
    return out;
}

void expect_untouched_fields_kept(const record_schema& schema, const uint8_t* original, const uint8_t* variant,
                                  size_t flipped_at) {
    std::vector<field_value> before = read_fields(schema, original, schema.size);
    std::vector<field_value> after = read_fields(schema, variant, schema.size);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // `end` is exclusive: a field at 4 of width 2 is skipped for flips at 4 and 5, and
        // compared for 6.
        if (flipped_at >= before[i].begin && flipped_at < before[i].end) continue;
        EXPECT_EQ(after[i].value, before[i].value) << before[i].name;
    }
}

}  // namespace zeb::test
