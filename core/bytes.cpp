// Bounded text fields inside byte buffers: NUL-terminated fixed fields and
// length-prefixed (Pascal) texts. A field that runs past the buffer is cut
// to what is there; a length byte is never trusted beyond its field.
#include "core/bytes.h"

#include <algorithm>
#include <cstring>

namespace zeb {

namespace {

// Width of the part of a field at `off` that lies inside the buffer.
size_t field_room(size_t size, size_t off, size_t width) {
    if (off >= size) return 0;
    return std::min(width, size - off);
}

}  // namespace

std::string get_fixed_text(const uint8_t* p, size_t size, size_t off, size_t width) {
    size_t room = field_room(size, off, width);
    if (room == 0) return {};
    const auto* start = reinterpret_cast<const char*>(p + off);
    const void* nul = std::memchr(start, 0, room);
    size_t n = nul ? size_t(static_cast<const char*>(nul) - start) : room;
    return std::string(start, n);
}

void put_fixed_text(uint8_t* p, size_t size, size_t off, size_t width, std::string_view text) {
    size_t room = field_room(size, off, width);
    if (room == 0) return;
    size_t n = std::min(text.size(), std::min(width - 1, room));
    // An empty view may have no data at all, which memcpy must not be given.
    if (n) std::memcpy(p + off, text.data(), n);
    std::memset(p + off + n, 0, room - n);
}

std::string get_pstring(const uint8_t* p, size_t size, size_t off, size_t width) {
    size_t room = field_room(size, off, width);
    if (room == 0) return {};
    size_t n = std::min<size_t>(p[off], room - 1);
    return std::string(reinterpret_cast<const char*>(p + off + 1), n);
}

void put_pstring(uint8_t* p, size_t size, size_t off, size_t width, std::string_view text) {
    size_t room = field_room(size, off, width);
    if (room == 0) return;
    size_t n = std::min({text.size(), width - 1, room - 1, size_t(255)});
    p[off] = uint8_t(n);
    if (n) std::memcpy(p + off + 1, text.data(), n);
    std::memset(p + off + 1 + n, 0, room - 1 - n);
}

void put_chars(uint8_t* p, size_t size, size_t off, std::string_view text) {
    size_t room = field_room(size, off, text.size());
    if (room) std::memcpy(p + off, text.data(), room);
}

}  // namespace zeb
