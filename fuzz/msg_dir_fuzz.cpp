// A *.MSG directory of any names (the input cut at each NUL, at most 20
// names; names that are not plain file names are left out): the new message
// is one above the highest number that a name starts with.
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "fuzz/msgbase_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = zeb::fuzz::scratch();
    std::filesystem::remove_all(s.root / "NETMAIL");
    std::filesystem::create_directories(s.root / "NETMAIL");
    for (std::string_view name : zeb::fuzz::split(data, size, 20)) {
        if (name.empty() || name.size() > 40 || name == "." || name == ".." || name.find('/') != name.npos) continue;
        s.write("NETMAIL/" + std::string(name), "");
    }
    zeb::message_request r = s.request(zeb::base_type::msg, 1, "C:\\NETMAIL\\");
    int32_t before = zeb::msg_count(*s.poster, r.area);
    int posted = zeb::post_msg(*s.poster, r);
    int32_t after = zeb::msg_count(*s.poster, r.area);
    if (posted == 1 && after != before + 1) std::abort();
    s.end_input();
    return 0;
}
