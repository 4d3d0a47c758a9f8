// The users step on a RemoteAccess 2.02 user file of 10,000 and 100,000
// users: the file read into the user list, TMPUSERS.ZEB written, every
// location cleaned and every record written back (each one changed, the
// worst case). The time per user must stay flat from 10,000 to 100,000
// users; the counters show users per second and the rate of a plain copy
// of the same bytes beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/run_services.h"
#include "core/status_console.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tests/support/zeb_test.h"
#include "users/process_users.h"
#include "users/user_file.h"

namespace {

using namespace zeb;
namespace fs = std::filesystem;

// Records lie end to end with no header, each main->size bytes long; a field not set here stays
// zero.
std::vector<uint8_t> user_file(int64_t users) {
    const user_file_layout& l = *user_layout_for(0);
    std::vector<uint8_t> bytes(size_t(users) * l.main->size, 0);
    for (int64_t i = 0; i < users; ++i) {
        record_ref r(*l.main, bytes.data() + i * l.main->size, l.main->size);
        r.set_text("name", "User Number " + std::to_string(i));
        r.set_text("location", "SOME CITY, SOME COUNTRY");
        // The values repeat over the list: user 1234 gets security 10 + 34 = 44 and calls 234.
        r.set("security", 10 + i % 50);
        r.set("calls", i % 1000);
        r.set_text("birth_date", "12-25-70");
    }
    return bytes;
}

void users_step(benchmark::State& state) {
    const int64_t users = state.range(0);
    test::temp_dir tmp;
    fs::create_directories(tmp / "c" / "ZEB");
    fs::create_directories(tmp / "c" / "RA");
    test::config_fixture config = test::make_config("C:\\ZEB\\");
    config.ref().set_text(config_f::user_file_path, "C:\\RA\\");
    config.ref().set(config_f::bbs_type.number, 0);
    config.write(tmp / "c" / "ZEB");
    const std::vector<uint8_t> bytes = user_file(users);
    const fs::path path = tmp / "c" / "RA" / "USERS.BBS";

    double seconds = 0, copy_seconds = 0;
    for (auto _ : state) {
        // process_users writes the records back, so each iteration must start from the same fresh
        // bytes and a new context. This setup stays out of the benchmark's own time.
        state.PauseTiming();
        test::write_bytes(path, bytes);
        host::system sys;
        host::map_drive(sys, 'C', (tmp / "c").string());
        sys.zeb_variable = "C:\\ZEB\\";
        run_context ctx(sys);
        if (!open_record_file(ctx, CONFIG_FILE) || load_configuration(ctx).status != load_status::loaded)
            state.SkipWithError("no configuration");
        close_record_file(ctx, CONFIG_FILE);
        host::console screen(false);
        status_console console(screen);
        command_line line{{"CLEAN"}};
        activity_log log(ctx);
        run_services run{ctx, log, console, line};
        state.ResumeTiming();

        // A clock of its own around process_users alone feeds the counters, so neither the setup
        // nor the copy below enters their rates.
        auto start = std::chrono::steady_clock::now();
        process_users(run);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        // The copy runs after the step, on the file the step has left, and with the benchmark's
        // timer paused. From the second iteration on COPY.BBS is already there, hence
        // overwrite_existing.
        start = std::chrono::steady_clock::now();
        fs::copy_file(path, tmp / "c" / "RA" / "COPY.BBS", fs::copy_options::overwrite_existing);
        copy_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    // Both sums of seconds run over all iterations, so users and bytes are multiplied by n: three
    // iterations of 10,000 users in 0.6 s give 50,000 users per second and 20 us per user.
    double n = double(state.iterations());
    state.counters["users_per_s"] = double(users) * n / seconds;
    state.counters["us_per_user"] = seconds * 1e6 / (double(users) * n);
    state.counters["copy_MB_per_s"] = double(bytes.size()) / (1024.0 * 1024.0) * n / copy_seconds;
    state.counters["zeb_MB_per_s"] = double(bytes.size()) / (1024.0 * 1024.0) * n / seconds;
}

// Both sizes run the same three iterations, so us_per_user can be compared directly between them.
BENCHMARK(users_step)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
