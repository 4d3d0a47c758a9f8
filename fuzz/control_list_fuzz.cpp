// Control list lines (ADD.CTL, TRASH.CTL) from any text: every mask is
// non-empty, trimmed, holds no line end and is no comment.
#include <cstdlib>
#include <string>

#include "archives/archive_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& m : zeb::control_list_masks(text)) {
        if (m.empty() || m[0] == ';' || m.find_first_of("\r\n") != std::string::npos) std::abort();
        if (m.front() == ' ' || m.front() == '\t' || m.back() == ' ' || m.back() == '\t') std::abort();
        if (m.size() > 253) std::abort();
    }
    return 0;
}
