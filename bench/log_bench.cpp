// The activity log writer: lines per second into a working log, beside a
// plain write of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "platform/dos_path.h"
#include "tests/support/zeb_test.h"

namespace {

using namespace zeb;

void BM_write_log(benchmark::State& state) {
    test::temp_dir tmp;
    test::test_host host(tmp.path());
    run_context ctx(host);
    auto cfg = test::make_config("C:\\");
    ctx.config_bytes = {};
    std::copy(cfg.bytes.begin(), cfg.bytes.end(), ctx.config_bytes.begin());
    activity_log log(ctx);
    int64_t lines = 0;
    for (auto _ : state) {
        // The number wraps at 100,000, so the name always has five digits and the line length
        // stays the same however long the run.
        log.printf(0, "[ADOPT_FILES] Adding 'FILE%05lld.ZIP' to area #%d", static_cast<long long>(lines % 100000), 7);
        ++lines;
    }
    state.SetItemsProcessed(lines);
    // The byte rate counts a flat 64 bytes a line; it is not measured from the log.
    state.SetBytesProcessed(lines * 64);
}
BENCHMARK(BM_write_log);

void BM_plain_write(benchmark::State& state) {
    test::temp_dir tmp;
    std::ofstream out(tmp.path() / "plain.log", std::ios::binary);
    const std::string line = "12-20-26 10:00  [ADOPT_FILES] Adding 'FILE00001.ZIP' to area #7\r\n";
    int64_t lines = 0;
    for (auto _ : state) {
        out.write(line.data(), std::streamsize(line.size()));
        // Flushing hands every line to the system separately. Without it the stream would gather
        // many lines in its buffer, and the loop would mostly time copying in memory.
        out.flush();
        ++lines;
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(lines * int64_t(line.size()));
}
BENCHMARK(BM_plain_write);

}  // namespace
