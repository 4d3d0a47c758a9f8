// The GIF header reader on any header and description: an empty text for a
// header shorter than 11 bytes, otherwise empty or " (WxHxC)".
#include <cstdlib>
#include <string>

#include "archives/descriptions.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = zeb::fuzz::split(data, size, 2);
    std::string text = zeb::gif_info_from_header(parts[0], parts[1]);
    if (parts[0].size() < 11 && !text.empty()) std::abort();
    if (!text.empty() && (text.rfind(" (", 0) != 0 || text.back() != ')')) std::abort();
    return 0;
}
