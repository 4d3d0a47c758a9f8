// Positioning a log with its resume record on any bytes: the first eight
// bytes are the record's checksum and offset, the rest is the log, written
// to a scratch file. Reading starts inside the log and never after the new
// resume point, which is the log's length; a log that only grew goes on
// where it stopped.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config_store.h"
#include "fuzz/fuzz_support.h"
#include "logs/log_events.h"
#include "logs/read_logs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    static const std::string scratch = zeb::fuzz::scratch_file("LOG.TXT");
    std::FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 8, 1, size - 8, f);
    std::fclose(f);

    zeb::host::system sys;
    zeb::host::file log = zeb::host::file::open(sys, scratch, zeb::host::open_mode::read, zeb::host::share_mode::shared);
    if (!log) return 0;
    zeb::record rec(zeb::layouts::logs_layout);
    uint32_t crc, offset;
    std::memcpy(&crc, data, 4);
    std::memcpy(&offset, data + 4, 4);
    rec.set(zeb::logs_f::first_line_crc, crc);
    rec.set(zeb::logs_f::resume_offset, offset);
    zeb::log_position pos = zeb::position_log(log, rec);
    const int64_t length = int64_t(size - 8);
    if (pos.start < 0 || pos.start > pos.limit || pos.limit != length) std::abort();
    if (rec.get(zeb::logs_f::resume_offset) != length) std::abort();
    if (uint32_t(rec.get(zeb::logs_f::first_line_crc)) == crc && int32_t(offset) >= 0 && int64_t(int32_t(offset)) <= length &&
        pos.start != int32_t(offset))
        std::abort();

    zeb::log_reader r;
    r.log_type = data[0] % 22;
    r.in = zeb::file_input(log, pos.start, pos.limit);
    while (!r.at_end) {
        zeb::next_log_event(r);
        if (r.in.buffer_offset + int64_t(r.in.pos) > pos.limit) std::abort();
    }
    return 0;
}
