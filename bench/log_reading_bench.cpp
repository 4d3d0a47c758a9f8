// Log reading beside grep: a BBS log of type 0 and a mailer log of type 8,
// 1 GB each (ZEB_LOG_BENCH_MB sets another size), read through the
// recognisers from start to end, and the same file counted by
// `grep -F -c` for one of the rule texts. Reading must stay linear and at
// half of grep's throughput or better; the counters show both rates.
//
// ZEB_LOG_BENCH_FILE=PATH ZEB_LOG_BENCH_TYPE=N with
// --benchmark_filter=read_log_file reads that log once, as read_logs does,
// for timing the whole process beside grep's on the same file;
// ZEB_LOG_BENCH_EVERY=1 has it look at every line instead of passing over
// the quiet ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "logs/log_events.h"
#include "platform/files.h"
#include "tests/support/zeb_test.h"

namespace {

using namespace zeb;

int64_t bench_bytes() {
    const char* mb = std::getenv("ZEB_LOG_BENCH_MB");
    return (mb && std::atoll(mb) > 0 ? std::atoll(mb) : 1024) * 1024 * 1024;
}

// A night of calls again and again until the file has the size.
void write_log(const std::string& path, int type, int64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (int call = 0; block.size() < (1u << 20); ++call) {
        std::string n = std::to_string(call % 1000);
        if (type == 0) {
            block += "+ 20 Dec 10:00:01  Caller " + n + " on-line at 28800 baud\r\n";
            block += "+ 20 Dec 10:00:05  Sent the news bulletin\r\n";
            block += "+ 20 Dec 10:01:10  Reading message area #" + n + "\r\n";
            block += "+ 20 Dec 10:02:00  Time left: 55 minutes, 12 seconds\r\n";
            block += "+ 20 Dec 10:03:11  Download [Zmodem] C:\\FILES\\UTILS\\FILE" + n + ".ZIP\r\n";
            block += "+ 20 Dec 10:03:40  Transfer completed at 3400 cps\r\n";
            block += "+ 20 Dec 10:04:00  Message posted in area #" + n + "\r\n";
            block += "+ 20 Dec 10:05:00  User logged off normally after 5 minutes\r\n";
            block += "+ 20 Dec 10:05:01  ------------------------------------\r\n";
        } else {
            block += "+ 20 Dec 02:00:01 BINK begin, 1 session with 2:280/1\r\n";
            block += "+ 20 Dec 02:00:02 BINK connect 33600/V34, protocol ZedZap\r\n";
            block += "+ 20 Dec 02:00:10 BINK Sent FILE" + n + ".ZIP 3400 cps\r\n";
            block += "+ 20 Dec 02:00:12 BINK Sent 0000FFFF.PKT 900 cps\r\n";
            block += "+ 20 Dec 02:00:13 BINK Received 00AB12CD.MO0 1200 cps\r\n";
            block += "+ 20 Dec 02:00:14 BINK end of session, 4 files, 64 KB\r\n";
        }
    }
    for (int64_t written = 0; written < bytes; written += int64_t(block.size()))
        out.write(block.data(), std::streamsize(std::min<int64_t>(int64_t(block.size()), bytes - written)));
}

double grep_seconds(const std::string& needle, const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    auto r = test::run_program({"grep", "-F", "-c", needle, path}, {});
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r.exit_code == 0 ? s : -1;
}

void read_whole_log(benchmark::State& state, int type, const char* needle) {
    test::temp_dir tmp;
    const std::string path = (tmp.path() / "BENCH.LOG").string();
    const int64_t bytes = bench_bytes();
    write_log(path, type, bytes);
    host::system sys;
    int64_t events = 0;
    double seconds = 0;
    for (auto _ : state) {
        host::file f = host::file::open(sys, path, host::open_mode::read, host::share_mode::shared);
        auto start = std::chrono::steady_clock::now();
        log_reader r;
        r.log_type = type;
        r.skip_quiet_lines = true;
        r.in = file_input(f, 0, f.size());
        while (!r.at_end)
            if (next_log_event(r) != event_none) ++events;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double grep = grep_seconds(needle, path);
    double mb = double(bytes) / (1024.0 * 1024.0);
    state.counters["zeb_MB_per_s"] = mb * double(state.iterations()) / seconds;
    state.counters["grep_MB_per_s"] = grep > 0 ? mb / grep : 0;
    // The goal: 0.5 or more.
    state.counters["zeb_to_grep"] = grep > 0 ? (mb * double(state.iterations()) / seconds) / (mb / grep) : 0;
    state.counters["events"] = double(events) / double(state.iterations());
    state.SetBytesProcessed(bytes * int64_t(state.iterations()));
}

void BM_read_bbs_log_type0(benchmark::State& state) { read_whole_log(state, 0, "Download ["); }
BENCHMARK(BM_read_bbs_log_type0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_read_mailer_log_type8(benchmark::State& state) { read_whole_log(state, 8, " Sent"); }
BENCHMARK(BM_read_mailer_log_type8)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_read_log_file(benchmark::State& state) {
    const char* path = std::getenv("ZEB_LOG_BENCH_FILE");
    const char* type = std::getenv("ZEB_LOG_BENCH_TYPE");
    if (!path) {
        state.SkipWithError("ZEB_LOG_BENCH_FILE is not set");
        return;
    }
    host::system sys;
    int64_t events = 0, bytes = 0;
    for (auto _ : state) {
        host::file f = host::file::open(sys, path, host::open_mode::read, host::share_mode::shared);
        log_reader r;
        r.log_type = type ? std::atoi(type) : 0;
        r.skip_quiet_lines = !std::getenv("ZEB_LOG_BENCH_EVERY");
        bytes = f.size();
        r.in = file_input(f, 0, bytes);
        while (!r.at_end)
            if (next_log_event(r) != event_none) ++events;
    }
    state.counters["events"] = double(events);
    state.SetBytesProcessed(bytes * int64_t(state.iterations()));
}
BENCHMARK(BM_read_log_file)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
