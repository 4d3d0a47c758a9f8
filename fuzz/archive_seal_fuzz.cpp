// The seal test of ARJ, ZIP and RAR headers on any bytes: never a read
// outside them, the same answer every time, and no ZIP seal without the
// central directory signature somewhere in the bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "archives/archive_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto read_at = [&](uint64_t off, uint8_t* out, size_t n) -> size_t {
        if (off >= size) return 0;
        size_t k = std::min(n, size_t(size - off));
        std::memcpy(out, data + off, k);
        return k;
    };
    bool a = zeb::sealed_archive(read_at, size);
    if (zeb::sealed_archive(read_at, size) != a) std::abort();
    if (a && size >= 2 && data[0] == 'P' && data[1] == 'K') {
        static const uint8_t cd[] = {'P', 'K', 1, 2};
        if (std::search(data, data + size, cd, cd + 4) == data + size) std::abort();
    }
    return 0;
}
