// The 500 slots of the most popular files on any sequence of download
// counters (two bytes each): after the offers the slots hold exactly the
// largest counters offered (as many as there were, up to 500), and sorted
// they run from most downloads to fewest, the empty slots last.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "bulletins/bulletins.h"
#include "core/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeb;
    top_files top;
    std::vector<int32_t> offered;
    for (size_t at = 0; at + 2 <= size; at += 2) {
        const uint16_t downloads = get_u16(data, size, at);
        top.offer("F" + std::to_string(at / 2), downloads, int32_t(at / 2));
        offered.push_back(downloads);
    }
    std::sort(offered.begin(), offered.end(), std::greater<>());
    offered.resize(std::min(offered.size(), top_files::slot_count));
    offered.resize(top_files::slot_count, -1);
    top.sort();
    for (size_t i = 0; i < top_files::slot_count; ++i) {
        if (top.slots[i].downloads != offered[i]) std::abort();
        if (offered[i] >= 0 && top.slots[i].name != "F" + std::to_string(top.slots[i].area)) std::abort();
    }
    return 0;
}
