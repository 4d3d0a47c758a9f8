// Option words with area lists: any command line, any area number. The
// test must answer 1, 0 or -1 and never read past an argument.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int area = int(int8_t(data[0])) * 64 + data[1];
    auto parts = zeb::fuzz::split(data + 2, size - 2, 4);
    (void)zeb::area_list_selects(parts[0], area);
    zeb::command_line line;
    for (size_t i = 1; i < parts.size(); ++i)
        if (!parts[i].empty()) line.args.emplace_back(parts[i]);
    for (const char* word : {"SORT", "ADOPT", "OKFILE", "X"}) {
        int r = zeb::option_selected(line, word, area);
        if (r < -1 || r > 1) std::abort();
    }
    return 0;
}
