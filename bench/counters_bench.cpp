// The download counter update of one area: N listing entries against N
// transfer records (one in ten a name the area does not have), for N from
// 12,500 to 100,000. The first entry of a name comes from an index built
// once per area, so the time grows as N and not as N squared; Google
// Benchmark fits it to N. Beside it the bare cost of the same N counters
// raised through pointers in the same order: the entries outgrow the
// caches as N grows, and the ratio of the two shows what the look-up adds.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "files/counters.h"
#include "logs/stats_files.h"
#include "tests/support/zeb_test.h"

namespace {

using namespace zeb;

struct counter_world {
    test::temp_dir tmp;
    host::system host;
    run_context ctx{host};
    std::unique_ptr<activity_log> log;
    std::unique_ptr<file_area> area;

    std::vector<file_entry*> touched;   // the entry of each download, for the bare cost

    explicit counter_world(int n) {
        host::map_drive(host, 'C', tmp.str());
        test::config_fixture cfg = test::make_config("C:\\");
        cfg.ref().set(config_f::log_level, -1);   // the counter lines would be the cost measured
        std::copy(cfg.bytes.begin(), cfg.bytes.end(), ctx.config_bytes.begin());
        log = std::make_unique<activity_log>(ctx);
        area = std::make_unique<file_area>(ctx, *log);
        record_ref r = area->record();
        r.entry(filearea_f::options, uint32_t(area_option::bbsdl)).set(option_word_f::on, 1);
        for (int i = 0; i < n; ++i) {
            entry_ptr e = new_entry();
            e->name = host::format("F%07d.ZIP", i);
            append_entry(area->list, std::move(e));
        }
        std::vector<file_entry*> by_number;
        for (file_entry* e = area->list.head; e; e = e->next) by_number.push_back(e);
        std::string stats;
        std::vector<uint8_t> rec(layouts::transfer_layout.size);
        for (int i = 0; i < n; ++i) {
            std::fill(rec.begin(), rec.end(), 0);
            record_ref t(layouts::transfer_layout, rec.data(), rec.size());
            // Downloads spread over the whole list, so no name is near the head.
            const int which = int((int64_t(i) * 7919) % n);
            t.set_text(transfer_f::file_name, host::format(i % 10 ? "F%07d.ZIP" : "X%07d.ZIP", which));
            t.set(transfer_f::kind, 3);
            if (i % 10) touched.push_back(by_number[size_t(which)]);
            stats.append(reinterpret_cast<const char*>(rec.data()), rec.size());
        }
        test::write_file(tmp.path() / "XUPDINFO.ZEB", stats);
    }
};

void BM_UpdateCounters(benchmark::State& state) {
    const int n = int(state.range(0));
    counter_world w(n);
    for (auto _ : state) benchmark::DoNotOptimize(update_counters(*w.area));
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UpdateCounters)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_RaiseThroughPointers(benchmark::State& state) {
    const int n = int(state.range(0));
    counter_world w(n);
    for (auto _ : state)
        for (file_entry* e : w.touched) benchmark::DoNotOptimize(++e->times_downloaded);
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RaiseThroughPointers)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
