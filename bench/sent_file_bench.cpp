// The sent-message memory of the user messages: one message record's pass
// over a user list (the file read once into a hash, every user asked
// about, the new ones appended, the file pruned), for lists of 1,000 to
// 100,000 users of whom none, a tenth or all are new. The time per user
// should stay flat as the list grows.
#include <benchmark/benchmark.h>

#include "core/crc.h"
#include "tests/support/zeb_test.h"
#include "users/user_msgs.h"

namespace {

using namespace zeb;

void BM_already_sent(benchmark::State& state) {
    const int64_t users_count = state.range(0);
    const int64_t new_percent = state.range(1);
    test::temp_dir tmp;
    test::test_host host(tmp.path());
    user_list users(static_cast<size_t>(users_count));
    std::vector<uint8_t> old_file;
    for (int64_t i = 0; i < users_count; ++i) {
        users[size_t(i)].name = "User Number " + std::to_string(i);
        users[size_t(i)].credit = 3;
        if (i % 100 >= new_percent) {
            sent_record s;
            s.name_crc = crc32_upper(users[size_t(i)].name);
            s.sent_credit = 3;
            std::vector<uint8_t> b = sent_record_bytes(s);
            old_file.insert(old_file.end(), b.begin(), b.end());
        }
    }
    const prune_today today{15, 3, 96};
    int64_t asked = 0, added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::write_bytes(tmp.path() / "CREDIT.ZEB", old_file);
        state.ResumeTiming();
        sent_file f;
        if (!open_sent_file(host, "C:\\CREDIT.ZEB", f)) state.SkipWithError("open failed");
        for (const user_entry& u : users) {
            sent_record s;
            s.name_crc = crc32_upper(u.name);
            s.sent_credit = u.credit;
            if (!already_sent(f, s)) ++added;
            ++asked;
        }
        if (!prune_sent(host, message_kind::credit_msg, f, today, users)) state.SkipWithError("prune failed");
    }
    state.SetItemsProcessed(asked);
    state.counters["new"] = benchmark::Counter(double(added), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_already_sent)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 10, 100}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
