// DOS names to host paths. The input is a directory to change to and a name
// to resolve, cut at a zero byte; drive C: is a scratch directory with a
// few directories in it, and drive D: a sibling whose host name begins
// with C:'s. A name resolved on a drive never leaves that drive's host
// directory, holds no "." or ".." component, and is resolved the same way
// twice.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dos_path.h"

using namespace zeb;

namespace {

struct drives {
    std::string c, d;
    drives() {
        fuzz::scratch_drive& s = fuzz::drive();
        for (const char* dir : {"FILES/Sub", "FILES/UPLOADS", "files2", "ZEB"})
            std::filesystem::create_directories(s.at(dir));
        c = s.at("").string();
        while (c.size() > 1 && c.back() == '/') c.pop_back();
        d = c + "d";
        std::filesystem::create_directories(d + "/FILES");
        host::map_drive(s.host, 'D', d);
    }
};

bool inside(const std::string& path, const std::string& root) {
    return path == root || path == root + "/" || path.rfind(root + "/", 0) == 0;
}

void check(host::system& h, std::string_view name, const drives& roots) {
    char letter = host::drive_of(name);
    // A host path stands as it is; reading the host's directories is no
    // part of the property.
    if (letter == '\0' && !name.empty() && name[0] == '/') return;
    host::resolved_path r = host::resolve(h, name);
    if (!r.ok) return;
    if (letter == '\0') letter = host::current_directory(h).drive;
    letter = char(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == 'C' && !inside(r.path, roots.c)) std::abort();
    if (letter == 'D' && !inside(r.path, roots.d)) std::abort();
    std::string p = r.path + "/";
    if (p.find("/../") != std::string::npos || p.find("/./") != std::string::npos) std::abort();
    host::resolved_path again = host::resolve(h, name);
    if (!again.ok || again.path != r.path) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static drives roots;
    fuzz::scratch_drive& s = fuzz::drive();
    host::system& h = s.host;
    auto parts = fuzz::split(data, size, 2);
    // The cache lives for one run; here one input is one run.
    host::forget_directory_cache(h);
    // Each input starts on C:\ with every drive at its root.
    (void)host::change_to_directory(h, "C:\\");
    (void)host::change_to_directory(h, "D:\\");
    (void)host::change_to_directory(h, "C:\\");
    (void)host::change_to_directory(h, parts[0]);
    check(h, parts[0], roots);
    check(h, parts[1], roots);
    return 0;
}
