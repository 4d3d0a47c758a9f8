// Little-endian get and put on byte buffers, bounded: a read past the end
// gives zero, a write past the end does nothing. Never a struct laid over
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeb {

inline uint8_t get_u8(const uint8_t* p, size_t size, size_t off) { return off < size ? p[off] : 0; }
inline uint16_t get_u16(const uint8_t* p, size_t size, size_t off) {
    return off + 2 <= size ? uint16_t(p[off] | (p[off + 1] << 8)) : 0;
}
inline uint32_t get_u32(const uint8_t* p, size_t size, size_t off) {
    return off + 4 <= size ? uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 |
                                 uint32_t(p[off + 3]) << 24
                           : 0;
}
inline void put_u8(uint8_t* p, size_t size, size_t off, uint8_t v) { if (off < size) p[off] = v; }
inline void put_u16(uint8_t* p, size_t size, size_t off, uint16_t v) {
    if (off + 2 <= size) { p[off] = uint8_t(v); p[off + 1] = uint8_t(v >> 8); }
}
inline void put_u32(uint8_t* p, size_t size, size_t off, uint32_t v) {
    if (off + 4 <= size) {
        p[off] = uint8_t(v); p[off + 1] = uint8_t(v >> 8); p[off + 2] = uint8_t(v >> 16); p[off + 3] = uint8_t(v >> 24);
    }
}

// A NUL-terminated text in a fixed field: the characters up to the first
// NUL or the end of the field.
std::string get_fixed_text(const uint8_t* p, size_t size, size_t off, size_t width);
// Stores the text cut to width - 1 characters, NUL-terminated, rest zero.
void put_fixed_text(uint8_t* p, size_t size, size_t off, size_t width, std::string_view text);

// A length-prefixed text: a length byte and up to width - 1 characters; a
// length byte larger than the field is bounded by the field.
std::string get_pstring(const uint8_t* p, size_t size, size_t off, size_t width);
// Stores the text cut to width - 1 characters, the rest of the field zero.
void put_pstring(uint8_t* p, size_t size, size_t off, size_t width, std::string_view text);

// Copies the characters of the text over the buffer from `off` on, without
// a terminator and without touching the bytes after them (texts written over
// part of a BBS field, such as a date over a P-string's characters). What
// would run past the buffer is left out.
void put_chars(uint8_t* p, size_t size, size_t off, std::string_view text);

}  // namespace zeb
