// The message area counts on any data file and MSGBINFO.ZEB: the first two
// bytes are the number of message areas, the rest is split at its first
// NUL byte into the data file and the area activity records. The counts
// read back as written, have a record for every area, and grew by exactly
// the reads and posts of areas 1 and up (in 32 bits, where counts wrap).
#include <cstdlib>

#include "bulletins/bulletins.h"
#include "core/bytes.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeb;
    if (size < 2) return 0;
    const size_t areas = get_u16(data, size, 0) % 2048;
    const auto parts = fuzz::split(data + 2, size - 2, 2);
    std::vector<area_count> counts = parse_area_counts(parts[0]);
    if (counts.size() != parts[0].size() / 8) std::abort();
    counts.resize(areas);
    // Counts kept in 32 bits wrap, so the sums are taken in them too.
    uint32_t before = 0;
    for (const area_count& c : counts) before += uint32_t(c.reads) + uint32_t(c.posts);
    const auto* events = reinterpret_cast<const uint8_t*>(parts[1].data());
    uint32_t counted = 0;
    size_t highest = areas;
    for (size_t at = 0; at + 4 <= parts[1].size(); at += 4) {
        const int code = int16_t(get_u16(events, parts[1].size(), at));
        const int area = int16_t(get_u16(events, parts[1].size(), at + 2));
        count_area_activity(counts, code, area);
        if (area >= 1 && (code == 4 || code == 5)) {
            ++counted;
            if (size_t(area) > highest) highest = size_t(area);
        }
    }
    if (counts.size() != highest) std::abort();
    uint32_t after = 0;
    for (const area_count& c : counts) after += uint32_t(c.reads) + uint32_t(c.posts);
    if (after - before != counted) std::abort();
    const std::string bytes = area_counts_bytes(counts);
    const std::vector<area_count> again = parse_area_counts(bytes);
    if (again.size() != counts.size()) std::abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].reads != counts[i].reads || again[i].posts != counts[i].posts) std::abort();
    return 0;
}
