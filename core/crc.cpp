// CRC-32 over the reflected IEEE 802.3 polynomial, table-driven, with the
// case-folding variants used for name keys and JAM name checksums.
#include "core/crc.h"

#include <array>

#include "core/text_util.h"

namespace zeb {

namespace {

constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crc_table = make_table();

inline uint32_t step(uint32_t crc, uint8_t byte) { return (crc >> 8) ^ crc_table[(crc ^ byte) & 0xFF]; }

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) crc = step(crc, p[i]);
    return crc;
}

// The keys are made from C texts in the stored formats, so an embedded NUL
// ends the text here as it does there.
uint32_t crc32_upper(std::string_view text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : text) {
        if (c == '\0') break;
        crc = step(crc, uint8_t(dos_upper(c)));
    }
    return ~crc;
}

uint32_t crc32_lower_raw(std::string_view text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : text) {
        if (c == '\0') break;
        crc = step(crc, uint8_t(dos_lower(c)));
    }
    return crc;
}

}  // namespace zeb
