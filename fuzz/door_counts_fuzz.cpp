// The door bulletin on any data file, door list and door log: the input is
// split at its first two NUL bytes into DOORS.ZEB, DOORS.CTL and
// DOORINFO.ZEB, written to a scratch drive, and the bulletin is written.
// The counts written back are sorted, most used first, belong to listed
// doors only, and grew by no more than one use per door log line; every
// line of the bulletin fits its 79 columns.
#include <cstdlib>
#include <unordered_set>

#include "bulletins/bulletins.h"
#include "core/status_console.h"
#include "fuzz/fuzz_support.h"
#include "platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeb;
    fuzz::scratch_drive& d = fuzz::drive();
    d.empty_dir("Z");
    const auto parts = fuzz::split(data, size, 3);
    d.write("Z/DOORS.ZEB", parts[0]);
    d.write("Z/DOORS.CTL", parts[1]);
    d.write("Z/DOORINFO.ZEB", parts[2]);

    run_context ctx(d.host);
    ctx.set_text(config_f::system_path, "C:\\Z\\");
    ctx.set_number(config_f::log_level, -1);
    activity_log log(ctx);
    host::console screen(false);
    status_console console(screen);
    command_line line;
    run_services run{ctx, log, console, line};

    record rec = record::with_defaults(layouts::bulletin_layout);
    rec.set_text(bulletin_f::output_path, "C:\\Z\\DOORS");
    rec.set_text(bulletin_f::data_file, "DOORS");
    bulletin_writer w(ctx, log);
    if (!open_bull(w, rec)) std::abort();
    const std::vector<door_count> before = parse_door_counts(parts[0]);
    doors_bulletin(run, w);
    close_bull(w);

    const std::vector<door_count> after = parse_door_counts(d.read("Z/DOORS.ZEB"));
    std::unordered_set<uint32_t> listed;
    std::vector<door_line> doors;
    if (read_door_list(run, "C:\\Z\\DOORS.CTL", doors))
        for (const door_line& door : doors) listed.insert(door.crc);
    uint64_t before_uses = 0, after_uses = 0;
    for (const door_count& c : before)
        if (listed.count(c.crc)) before_uses += c.uses;
    for (size_t i = 0; i < after.size(); ++i) {
        if (!listed.count(after[i].crc)) std::abort();
        if (i > 0 && after[i].uses > after[i - 1].uses) std::abort();
        after_uses += after[i].uses;
    }
    size_t lines = 0;
    for (char c : parts[2]) lines += c == '\n';
    // A written file has at most one use more per piece of the door log
    // (a line of more than 98 characters is several pieces).
    if (!after.empty() && after_uses > before_uses + lines + parts[2].size() / 98 + 1) std::abort();

    const std::string bulletin = d.read("Z/DOORS.ASC");
    size_t at = 0;
    for (size_t end; (end = bulletin.find("\r\n", at)) != std::string::npos; at = end + 2)
        if (end - at > 79) std::abort();
    return 0;
}
