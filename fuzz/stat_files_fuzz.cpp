// The statistics files on any bytes: the first byte picks the layout
// (USERINFO.ZEB, XUPDINFO.ZEB, MSGBINFO.ZEB or the user index TMPUSERS.ZEB),
// the rest is the file, read through the host layer. Every whole record
// comes back with its bytes, a short last one is left out, and a record
// written back from what was read is the same bytes.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "logs/stats_files.h"
#include "users/user_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeb;
    if (size < 1) return 0;
    static const record_schema* const layouts_by_selector[] = {
        &layouts::caller_layout, &layouts::transfer_layout, &layouts::area_activity_layout,
        &layouts::user_index_layout};
    const record_schema& layout = *layouts_by_selector[data[0] % 4];
    fuzz::scratch_drive& d = fuzz::drive();
    d.empty_dir("ZEB");
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    d.write("ZEB/STATS.ZEB", bytes);
    std::vector<record> records;
    if (!read_stat_records(d.host, "C:\\ZEB\\STATS.ZEB", layout, records)) std::abort();
    if (records.size() != bytes.size() / layout.size) std::abort();
    for (size_t i = 0; i < records.size(); ++i) {
        const record_ref r = records[i].view();
        if (r.size() != layout.size || std::memcmp(r.data(), bytes.data() + i * layout.size, layout.size) != 0)
            std::abort();
    }
    return 0;
}
