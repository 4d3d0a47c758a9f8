// ADOPT, ORPHAN and SORT on areas of 100,000 and 200,000 listed files: the
// options must cost linear time, so twice the files may take at most 2.3
// times as long. Each area's directory holds its listed files but one in
// twenty, plus one unlisted file per ten listed; the listing is shuffled and
// divided by a comment line every 500 entries. Each measured pass starts
// with a cold directory cache and a freshly built list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "files/adopt_orphan.h"
#include "files/listing.h"
#include "files/sort_pack.h"
#include "platform/dos_path.h"
#include "tests/support/zeb_test.h"

namespace {

using namespace zeb;

struct bench_area {
    uint32_t number = 0;
    std::string dos_dir;
    std::vector<std::string> listing;   // names in listing order; "" a comment line
};

// The drive with both areas, made once for the whole benchmark run.
class workload {
public:
    workload() {
        use_drive();
        auto cfg = test::make_config("C:\\ZEB\\");
        std::copy(cfg.bytes.begin(), cfg.bytes.end(), ctx.config_bytes.begin());
        test::fs::create_directories(tmp.path() / "ZEB");
        log = std::make_unique<activity_log>(ctx);
        small = make_area(1, 100000);
        large = make_area(2, 200000);
    }
    void use_drive() { host::map_drive(host, 'C', tmp.str()); }

    // One pass of the three options; seconds, without building the list.
    double pass(const bench_area& b) {
        file_area area(ctx, *log);
        record_ref rec = area.record();
        rec.set_text(filearea_f::area_name, "Bench");
        rec.set_text(filearea_f::area_path, b.dos_dir);
        rec.set(filearea_f::storage_type, storage_type::filesbbs);
        area.area_number = b.number;
        for (const std::string& name : b.listing) {
            file_entry* e = append_entry(area.list, new_entry());
            if (name.empty()) {
                e->description.add_line(" ----");
                e->flags = file_entry::comment_line;
            } else {
                e->name = name;
                e->description.add_line("A file of the benchmark");
            }
        }
        host::forget_directory_cache(host);
        using clock = std::chrono::steady_clock;
        auto seconds = [](clock::time_point a, clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
        auto start = clock::now();
        adopt_files(area);
        auto adopted = clock::now();
        remove_orphans(area);
        auto orphaned = clock::now();
        sort_entries(area, 0);
        auto end = clock::now();
        stages = {seconds(start, adopted), seconds(adopted, orphaned), seconds(orphaned, end)};
        return seconds(start, end);
    }
    test::temp_dir tmp;
    host::system host;
    run_context ctx{host};
    std::unique_ptr<activity_log> log;
    bench_area small, large;
    std::array<double, 3> stages{};   // adopt, orphan, sort of the last pass

private:
    bench_area make_area(uint32_t number, int listed) {
        bench_area b;
        b.number = number;
        b.dos_dir = "C:\\AREA" + std::to_string(number) + "\\";
        test::fs::path dir = tmp.path() / ("AREA" + std::to_string(number));
        test::fs::create_directories(dir);
        std::mt19937 random(number);
        std::vector<std::string> names;
        for (int i = 0; i < listed; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "L%07d.ZIP", i);
            names.push_back(name);
            if (i % 20 != 19) std::ofstream(dir / name).put('x');   // one in twenty is an orphan
        }
        for (int i = 0; i < listed / 10; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "U%07d.ZIP", i);
            std::ofstream(dir / name).put('y');
        }
        std::shuffle(names.begin(), names.end(), random);
        for (size_t i = 0; i < names.size(); ++i) {
            if (i % 500 == 0) b.listing.push_back("");
            b.listing.push_back(names[i]);
        }
        return b;
    }
};

workload& shared_workload() {
    static workload w;
    w.use_drive();
    return w;
}

void BM_adopt_orphan_sort(benchmark::State& state) {
    workload& w = shared_workload();
    const bench_area& b = state.range(0) == 100000 ? w.small : w.large;
    for (auto _ : state) state.SetIterationTime(w.pass(b));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_adopt_orphan_sort)->Arg(100000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Both sizes in one measurement, and the linearity limit.
void BM_adopt_orphan_sort_scaling(benchmark::State& state) {
    workload& w = shared_workload();
    double t100 = 0, t200 = 0;
    std::array<double, 3> s100{}, s200{};
    for (auto _ : state) {
        // Alternating, so that a busy moment of the machine falls on both.
        t100 = t200 = 1e9;
        for (int round = 0; round < 5; ++round) {
            double t = w.pass(w.small);
            if (t < t100) {
                t100 = t;
                s100 = w.stages;
            }
            t = w.pass(w.large);
            if (t < t200) {
                t200 = t;
                s200 = w.stages;
            }
        }
        state.SetIterationTime(t100 + t200);
    }
    const double ratio = t200 / t100;
    state.counters["ms_100k"] = t100 * 1e3;
    state.counters["ms_200k"] = t200 * 1e3;
    state.counters["ratio"] = ratio;
    std::printf("ADOPT+ORPHAN+SORT: 100,000 files %.1f ms, 200,000 files %.1f ms, ratio %.2f (limit 2.30)\n",
                t100 * 1e3, t200 * 1e3, ratio);
    std::printf("  ADOPT %.1f / %.1f ms, ORPHAN %.1f / %.1f ms, SORT %.1f / %.1f ms\n", s100[0] * 1e3,
                s200[0] * 1e3, s100[1] * 1e3, s200[1] * 1e3, s100[2] * 1e3, s200[2] * 1e3);
    if (ratio > 2.3) state.SkipWithError("200,000 files took more than 2.3 times as long as 100,000");
}
BENCHMARK(BM_adopt_orphan_sort_scaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
