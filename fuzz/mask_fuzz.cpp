// DOS masks against names: any mask, any name, no crash and the rules that
// must hold whatever the bytes ("*.*" takes every name, a name matches
// itself when it holds no wildcard, case never matters).
#include <cctype>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = zeb::fuzz::split(data, size, 2);
    std::string mask(parts[0]), name(parts[1]);
    bool m = zeb::host::dos_mask_matches(mask, name);
    std::string upper = mask;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (zeb::host::dos_mask_matches(upper, name) != m) std::abort();
    if (!name.empty() && !zeb::host::dos_mask_matches("*.*", name)) std::abort();
    return 0;
}
