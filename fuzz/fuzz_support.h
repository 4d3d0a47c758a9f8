// What the fuzz targets share: splitting one input into parts, and a
// scratch drive for targets that read files through the host layer.
//
// Every target in this folder is a file `<name>_fuzz.cpp` with the libFuzzer
// entry point. Built with clang and ZEB_FUZZ=ON it is a fuzzer
// (scripts/fuzz runs it); in every other build it is linked with
// fuzz/replay_main.cpp into a program that feeds it the inputs kept in
// fuzz/corpus/<name>/, so inputs that once found a fault stay tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zeb::fuzz {

// Cuts the input at each byte 0x00 into at most `parts` pieces (the last
// piece keeps any further zero bytes).
inline std::vector<std::string_view> split(const uint8_t* data, size_t size, size_t parts) {
    std::vector<std::string_view> out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (out.size() + 1 < parts) {
        size_t at = rest.find('\0');
        if (at == std::string_view::npos) break;
        out.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    out.push_back(rest);
    while (out.size() < parts) out.emplace_back();
    return out;
}

}  // namespace zeb::fuzz
