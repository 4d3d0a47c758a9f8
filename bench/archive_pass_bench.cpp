// REARC of 1,000 small ARJ uploads into ZIP through the archive pass, beside
// a shell loop that runs the same unpack and pack commands on copies of the
// same files: ZEB's own cost around the archivers (tracking, seal tests,
// the work directory, stamps) must keep the pass within 1.3 times the loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "archives/archive_pass.h"
#include "archives/linux_tables.h"
#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/status_console.h"
#include "files/listing.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "tests/support/zeb_test.h"

namespace {

using namespace zeb;
namespace fs = std::filesystem;

// Both sides get this many copies of the same archive. Names run from U0000 to U0999, and pass()
// looks for the last of them to tell whether the work was done.
constexpr int uploads = 1000;

class workload {
public:
    workload() {
        host::map_drive(host, 'C', tmp.str());
        auto cfg = test::make_config("C:\\ZEB\\");
        put_linux_tables(cfg.ref());
        cfg.ref().set_text(config_f::temp_path, "C:\\TEMP\\");
        std::copy(cfg.bytes.begin(), cfg.bytes.end(), ctx.config_bytes.begin());
        for (const char* d : {"ZEB", "TEMP", "SRC", "AREA", "LOOP"}) fs::create_directories(tmp.path() / d);
        log = std::make_unique<activity_log>(ctx);
        test::write_file(tmp.path() / "SRC/README.TXT", "A small upload of the benchmark\r\n");
        test::write_file(tmp.path() / "SRC/FILE_ID.DIZ", "Benchmark upload\r\n");
        host::process_options o;
        o.directory = (tmp.path() / "SRC").string();
        // The child starts in SRC, so both members can be given by bare name, while the archive
        // has its full path. Every upload of every round is a copy of this one file.
        host::run_process({"arj", "a", "-e", "-y", (tmp.path() / "SRC/ONE.ARJ").string(), "README.TXT", "FILE_ID.DIZ"}, o);
    }

    // Fresh uploads in `dir`: U0000.ARJ, ... (and no ZIPs, no tracking).
    void lay_out(const fs::path& dir) {
        // Clearing the whole directory also removes the ZIPs of the round before; otherwise the
        // check for the last ZIP in pass() could be met by an old file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::remove(tmp.path() / "ZEB/TRACKING.ZEB");
        for (int i = 0; i < uploads; ++i) fs::copy_file(tmp.path() / "SRC/ONE.ARJ", dir / name(i, ".ARJ"));
        // The files above were changed through std::filesystem and not through the host, so
        // whatever the host remembers of the directory is dropped before the timed part.
        host::forget_directory_cache(host);
    }
    // With i = 7 and ".ARJ" this gives U0007.ARJ: nine characters and the terminator, well inside
    // the buffer.
    static std::string name(int i, const char* ext) {
        char n[16];
        std::snprintf(n, sizeof n, "U%04d%s", i, ext);
        return n;
    }

    // Returns the seconds spent in archive_pass alone; laying out the files and building the list
    // in memory happen before the clock starts. The list is filled by hand, in the order of the
    // file numbers, so no listing file is read.
    double pass() {
        lay_out(tmp.path() / "AREA");
        file_area area(ctx, *log);
        record_ref rec = area.record();
        rec.set_text(filearea_f::area_name, "Bench");
        rec.set_text(filearea_f::area_path, "C:\\AREA\\");
        rec.set(filearea_f::storage_type, storage_type::filesbbs);
        rec.set(filearea_f::rearc_type, archive_type::zip);
        rec.entry(filearea_f::options, uint32_t(area_option::rearc)).set(option_word_f::on, 1);
        area.area_number = 1;
        for (int i = 0; i < uploads; ++i) {
            entry_ptr e = new_entry();
            e->name = name(i, ".ARJ");
            e->description = description_text::from_lines("A benchmark upload\n");
            append_entry(area.list, std::move(e));
        }
        host::console screen(false);
        status_console con(screen);
        command_line line;
        run_services run{ctx, *log, con, line};
        auto start = std::chrono::steady_clock::now();
        archive_pass(area, run);
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A missing last ZIP turns the result into -1. As that is below any real time, std::min in
        // the caller keeps it whatever the other round gives.
        if (!fs::exists(tmp.path() / "AREA" / name(uploads - 1, ".ZIP"))) t = -1;
        return t;
    }

    // The same unpack and pack commands, one upload after the other.
    double loop() {
        // Each upload is unpacked into a new directory T, so the * given to zip matches its
        // members only. ${f%.ARJ} turns U0007.ARJ into U0007.ZIP, and the first failing step
        // leaves the shell with exit code 1, which becomes -1 below.
        lay_out(tmp.path() / "LOOP");
        const std::string script =
            "cd \"$1\" && for f in *.ARJ; do mkdir T && cd T && arj e -y \"../$f\" >/dev/null && "
            "zip -q -j \"../${f%.ARJ}.ZIP\" * && cd .. && rm -rf T && rm \"$f\" || exit 1; done";
        auto start = std::chrono::steady_clock::now();
        // The second "sh" fills $0 and the path arrives as $1, so the path needs no quoting inside
        // the script text.
        host::process_result r = host::run_process({"sh", "-c", script, "sh", (tmp.path() / "LOOP").string()});
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return r.started && r.exit_code == 0 ? t : -1;
    }

    // The order of these members matters: ctx is built on host and log on ctx, and destruction
    // runs the other way round, with the temporary directory last.
    test::temp_dir tmp;
    host::system host;
    run_context ctx{host};
    std::unique_ptr<activity_log> log;
};

void BM_rearc_arj_to_zip(benchmark::State& state) {
    workload w;
    double pass_t = 0, loop_t = 0;
    for (auto _ : state) {
        // Alternating, so that a busy moment of the machine falls on both.
        pass_t = loop_t = 1e9;
        for (int round = 0; round < 2; ++round) {
            pass_t = std::min(pass_t, w.pass());
            loop_t = std::min(loop_t, w.loop());
        }
        state.SetIterationTime(pass_t);
    }
    // Tested before the division, so that a -1 from either side never gets into the ratio.
    if (pass_t < 0 || loop_t < 0) {
        state.SkipWithError("the archivers did not run");
        return;
    }
    const double ratio = pass_t / loop_t;
    state.counters["pass_s"] = pass_t;
    state.counters["loop_s"] = loop_t;
    state.counters["ratio"] = ratio;
    std::printf("REARC of %d ARJ uploads: archive pass %.2f s, shell loop %.2f s, ratio %.2f (limit 1.30)\n", uploads,
                pass_t, loop_t, ratio);
    // The limit itself still passes: 13.0 s against 10.0 s is accepted, 13.1 s is not.
    if (ratio > 1.3) state.SkipWithError("the archive pass took more than 1.3 times the shell loop");
}
// One iteration is enough, as it already holds two rounds of each side. Manual time makes the
// reported figure pass_t, without the loop or the laying out.
BENCHMARK(BM_rearc_arj_to_zip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
