// A JAM base of any header info and index (the input split by its leading length
// into the .JHR and the .JDX): a post either appends exactly one message or
// leaves the three files as they were; the count reads without a crash.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "fuzz/msgbase_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = zeb::fuzz::scratch();
    auto [first, second] = zeb::fuzz::two_files(data, size);
    std::string_view parts[] = {first, second};
    s.write("BASE/A.JHR", parts[0]);
    s.write("BASE/A.JDX", parts[1]);
    s.write("BASE/A.JDT", "");
    zeb::message_request r = s.request(zeb::base_type::jam, 1, "C:\\BASE\\A");
    int posted = zeb::post_msg(*s.poster, r);
    std::string jhr = s.read("BASE/A.JHR"), jdx = s.read("BASE/A.JDX"), jdt = s.read("BASE/A.JDT");
    if (posted == 1) {
        if (jhr.size() != parts[0].size() + 76 + 51 || jdx.size() != parts[1].size() + 8 || jdt.empty()) std::abort();
    } else if (jhr != parts[0] || jdx != parts[1] || !jdt.empty()) {
        std::abort();
    }
    (void)zeb::jam_info(*s.poster, r.area);
    s.end_input();
    return 0;
}
