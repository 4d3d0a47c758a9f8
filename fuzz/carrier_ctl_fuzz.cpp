// CARRIER.CTL on any bytes (the first part, up to a zero byte, is the line
// before the lost carrier): its texts are pieces of at most 98 characters
// without line ends, and an empty one excuses every lost carrier.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "logs/read_logs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = zeb::fuzz::split(data, size, 2);
    static const std::string scratch = zeb::fuzz::scratch_file("CARRIER.CTL");
    std::FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) return 0;
    if (!parts[1].empty()) std::fwrite(parts[1].data(), 1, parts[1].size(), f);
    std::fclose(f);
    zeb::host::system sys;
    std::vector<std::string> texts = zeb::read_carrier_texts(sys, scratch);
    bool any_empty = false;
    for (const std::string& t : texts) {
        if (t.size() > 98 || t.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
        any_empty = any_empty || t.empty();
    }
    bool excused = zeb::carrier_excused(texts, parts[0]);
    if ((any_empty || parts[0].empty()) && !excused) std::abort();
    return 0;
}
