// A Hudson or GoldBase base (first byte: which) whose MSGINFO and MSGIDX
// are any bytes (the rest split by its leading length): a post adds one message or
// leaves every file as it was; the board count reads without a crash.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "fuzz/msgbase_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto& s = zeb::fuzz::scratch();
    bool gold = data[0] & 1;
    int board = data[0] >> 1;
    auto [first, second] = zeb::fuzz::two_files(data + 1, size - 1);
    std::string_view parts[] = {first, second};
    std::string ext = gold ? ".DAT" : ".BBS";
    s.write("HMB/MSGINFO" + ext, parts[0]);
    s.write("HMB/MSGIDX" + ext, parts[1]);
    for (const char* n : {"MSGTOIDX", "MSGHDR", "MSGTXT"}) s.write(std::string("HMB/") + n + ext, "");
    zeb::message_request r = s.request(gold ? zeb::base_type::goldbase : zeb::base_type::hudson, board, "");
    int posted = zeb::post_msg(*s.poster, r);
    std::string info = s.read("HMB/MSGINFO" + ext), idx = s.read("HMB/MSGIDX" + ext);
    std::string hdr = s.read("HMB/MSGHDR" + ext), txt = s.read("HMB/MSGTXT" + ext);
    if (posted == 1) {
        if (info.size() != parts[0].size() || idx.size() != parts[1].size() + (gold ? 6 : 3) ||
            hdr.size() != (gold ? 198u : 187u) || txt.size() != 256)
            std::abort();
    } else if (info != parts[0] || idx != parts[1] || !hdr.empty() || !txt.empty()) {
        std::abort();
    }
    (void)zeb::msg_info(*s.poster, r.area);
    s.end_input();
    return 0;
}
