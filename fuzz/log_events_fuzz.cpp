// The recognisers of every log type on any bytes: the first byte chooses
// the type (0 to 21, 21 standing for every type without rules), the rest is
// the log. Reading ends, every call moves on, and what the reader keeps
// stays within its sizes. A reader that passes over the quiet lines gives
// the same events with the same fields and the same line before each.
#include <cstdlib>
#include <string>

#include "logs/log_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    zeb::log_reader r;
    r.log_type = data[0] % 22;
    std::string log(reinterpret_cast<const char*>(data + 1), size - 1);
    r.in = zeb::memory_input(log);
    r.find_msg_area = [](std::string_view name, zeb::log_reader::area_names) -> int32_t {
        return name.size() % 3 == 0 ? 0 : int32_t(name.size());
    };
    zeb::log_reader passing;
    passing.log_type = r.log_type;
    passing.skip_quiet_lines = true;
    passing.in = zeb::memory_input(log);
    passing.find_msg_area = r.find_msg_area;
    size_t calls = 0;
    while (!r.at_end) {
        size_t before = r.in.pos;
        zeb::log_event ev = zeb::next_log_event(r);
        if (!r.at_end && r.in.pos == before) std::abort();   // no progress
        if (r.current_line.size() > 98 || r.user_name.size() > 50 || r.file_name.size() > 255) std::abort();
        if (ev != zeb::event_none && zeb::log_class_of(r.log_type) == zeb::log_class::none &&
            ev != zeb::event_separator)
            std::abort();
        if (++calls > log.size() + 1) std::abort();
        if (ev == zeb::event_none) continue;
        zeb::log_event got;
        do got = zeb::next_log_event(passing);
        while (got == zeb::event_none && !passing.at_end);
        if (got != ev || passing.in.pos != r.in.pos || passing.current_line != r.current_line ||
            zeb::previous_line(passing) != zeb::previous_line(r) || passing.file_name != r.file_name ||
            passing.user_name != r.user_name || passing.speed != r.speed || passing.area != r.area)
            std::abort();
    }
    while (!passing.at_end)
        if (zeb::next_log_event(passing) != zeb::event_none) std::abort();
    return 0;
}
