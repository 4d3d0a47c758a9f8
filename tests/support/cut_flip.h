// Cut and flip tests of binary readers: the input cut at every length, and
// a small fixture with each of its bytes flipped in turn. Every variant is
// handed over in a buffer of exactly its size, so that a read past its end
// is an error of the sanitizer build; the reader's test says what must be
// kept (the whole records before a cut, the records a flip does not touch).
// A reader of files writes the variant to its file in the callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/schema.h"

namespace zeb::test {

using byte_reader = std::function<void(const std::vector<uint8_t>& variant)>;

// The input cut at every length from 0 to its whole size. Stops at the
// first length whose reading fails the test.
void for_each_cut(const std::vector<uint8_t>& input, const byte_reader& read);

// A copy of the input with the byte at each offset flipped (all its bits
// inverted), in turn; `flipped_at` tells the reader which. Stops at the
// first offset whose reading fails the test.
void for_each_flip(const std::vector<uint8_t>& input,
                   const std::function<void(const std::vector<uint8_t>& variant, size_t flipped_at)>& read);

// Every field of a record read through its schema (table entries one by
// one), with the bytes it covers: what a reader of the record gives.
struct field_value {
    std::string name;
    uint32_t begin = 0, end = 0;   // offsets in the record
    std::string value;
};
std::vector<field_value> read_fields(const record_schema& schema, const uint8_t* data, size_t size);

// The fields of `variant` that do not cover `flipped_at` read as in
// `original` (both records of the schema's size).
void expect_untouched_fields_kept(const record_schema& schema, const uint8_t* original, const uint8_t* variant,
                                  size_t flipped_at);

}  // namespace zeb::test
