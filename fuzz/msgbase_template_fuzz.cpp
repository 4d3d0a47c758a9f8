// Template lines of any bytes: the expansion never runs past its line and
// never gives more than 200 characters, with or without a user.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "fuzz/msgbase_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = zeb::fuzz::scratch();
    std::string_view line(reinterpret_cast<const char*>(data), size);
    zeb::message_user user;
    user.name = "Jane Q Public";
    const zeb::message_user* users[] = {nullptr, &user};
    for (const zeb::message_user* u : users) {
        std::string out = zeb::expand_template_line(s.sys, *s.ctx, line, u);
        if (out.size() > 200) std::abort();
        if (line.find('@') == std::string_view::npos && out != line.substr(0, 200)) std::abort();
    }
    return 0;
}
