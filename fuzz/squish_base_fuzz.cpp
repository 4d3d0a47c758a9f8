// A Squish base of any bytes (the input split by its leading length into the .SQD
// and the .SQI): a post appends one frame at the end and keeps the base
// header's chain inside the file, or leaves both files as they were.
#include <cstdlib>

#include "core/bytes.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/msgbase_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = zeb::fuzz::scratch();
    auto [first, second] = zeb::fuzz::two_files(data, size);
    std::string_view parts[] = {first, second};
    s.write("BASE/S.SQD", parts[0]);
    s.write("BASE/S.SQI", parts[1]);
    zeb::message_request r = s.request(zeb::base_type::squish, 1, "C:\\BASE\\S");
    int posted = zeb::post_msg(*s.poster, r);
    std::string sqd = s.read("BASE/S.SQD"), sqi = s.read("BASE/S.SQI");
    if (posted == 1) {
        auto* b = reinterpret_cast<const uint8_t*>(sqd.data());
        uint32_t last = zeb::get_u32(b, sqd.size(), 108), end = zeb::get_u32(b, sqd.size(), 120);
        if (sqd.size() <= parts[0].size() || last != parts[0].size() || end != sqd.size()) std::abort();
    } else if (sqd != parts[0] || sqi != parts[1]) {
        std::abort();
    }
    (void)zeb::sq_info(*s.poster, r.area);
    s.end_input();
    return 0;
}
