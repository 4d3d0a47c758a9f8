// What the fuzz targets share: splitting one input into parts, and a
// scratch drive for targets that read files through the host layer.
//
// Every target in this folder is a file `<name>_fuzz.cpp` with the libFuzzer
// entry point. Built with clang and ZEB_FUZZ=ON it is a fuzzer
// (scripts/fuzz runs it); in every other build it is linked with
// fuzz/replay_main.cpp into a program that feeds it the inputs kept in
// fuzz/corpus/<name>/, so inputs that once found a fault stay tests.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host.h"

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

// A fresh host directory mapped as drive C: of a host object of its own,
// made once per fuzzer process and removed when it ends. Targets write
// their input into it as files and read them through the host layer; each
// input starts by emptying the directories it uses, so no input sees what
// another left.
struct scratch_drive {
    std::filesystem::path root;
    host::system host;

    scratch_drive() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zebfuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        std::filesystem::create_directories(root / "c");
        host::map_drive(host, 'C', (root / "c").string());
    }
    ~scratch_drive() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    scratch_drive(const scratch_drive&) = delete;
    scratch_drive& operator=(const scratch_drive&) = delete;

    // The host path of a name relative to drive C:'s root ("ZEB/CONFIG.ZEB").
    std::filesystem::path at(std::string_view relative) const { return root / "c" / relative; }
    // An empty directory under C:\ (made, or emptied).
    void empty_dir(std::string_view relative) {
        std::error_code ec;
        std::filesystem::remove_all(at(relative), ec);
        std::filesystem::create_directories(at(relative));
        // This program's own cache must not remember what was removed.
        host::forget_directory_cache(host);
    }
    void write(std::string_view relative, std::string_view bytes) {
        std::ofstream out(at(relative), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) std::abort();
    }
    std::string read(std::string_view relative) const {
        std::ifstream in(at(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The one scratch drive of the process.
inline scratch_drive& drive() {
    static scratch_drive d;
    return d;
}

// A host path for a file of the target's own, in a directory made once per
// fuzzer process and removed when it ends.
inline std::string scratch_file(std::string_view name) {
    static scratch_drive scratch;
    return scratch.at(name).string();
}

}  // namespace zeb::fuzz
