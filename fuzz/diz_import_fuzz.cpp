// FILE_ID.DIZ import into each storage type on any file: the text stays
// within the type's limit, holds no backspace (it would mark a header
// line), and with stripping on no character above 173.
#include <cstdlib>
#include <string>

#include "archives/descriptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);
    for (int storage = 0; storage < 4; ++storage) {
        zeb::diz_settings s;
        s.storage_type = storage < 3 ? storage : 2;
        s.keep_lines = storage != 3;
        s.max_lines = data[0] % 8;
        s.max_width = data[1] % 100;
        s.strip_high = (data[0] & 0x80) != 0;
        s.joined_limit = 1024;
        bool cut = false;
        std::string text = zeb::diz_text(file, s, cut);
        size_t limit = storage == 0 ? 4096 : storage == 1 ? 1024 : storage == 2 ? 2049 : 1024;
        if (text.size() > limit) std::abort();
        for (char c : text) {
            if (c == '\b') std::abort();
            if (s.strip_high && uint8_t(c) > 173) std::abort();
        }
    }
    return 0;
}
