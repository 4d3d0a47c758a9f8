// CRC-32 (the reflected IEEE 802.3 polynomial 0xEDB88320, start 0xFFFFFFFF)
// in the variants the formats need: name and path keys, JAM name checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zeb {

// One table step per byte over raw bytes; no inversion.
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);

// Upper-cased characters, result inverted (name and path keys).
uint32_t crc32_upper(std::string_view text);

// Lower-cased characters, result not inverted (JAM name checksums).
uint32_t crc32_lower_raw(std::string_view text);

}  // namespace zeb
