// The power goes at any point of a whole night on the sample BBS: zeb is
// killed (SIGKILL, through strace) at its Nth write, rename or removal, for
// N through the run. Every listing, record file, user file, bulletin, list
// and message base is then its old version or its new one (a message base
// may also hold the bytes of a post whose header was not yet written, which
// its own header leaves out; a record file each record old or new, the
// list totals that grow with a list aside; the
// listing that receives moved files the old one with their entries after
// it), and the next night completes.
#include <gtest/gtest.h>

#include "tests/support/fault_loop.h"
#include "tests/support/sample_night.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

constexpr const char* when = "2026-12-20 10:00:00";

class KilledNight : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
        auto r = test::run_program({ZEBCONF_BINARY, "demo", ZEB_SOURCE_DIR "/demo", bbs().string()}, {}, tmp.str(), when);
        ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    }
    path bbs() const { return tmp.path() / "demo-bbs"; }
    std::map<std::string, std::string> env() const {
        return {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}, {"NO_FAKE_STAT", "1"}};
    }
    host::process_result killed_at(const std::string& calls, int n) {
        std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls,
                                         "-e", "inject=" + calls + ":signal=SIGKILL:when=" + std::to_string(n),
                                         ZEB_BINARY};
        argv.insert(argv.end(), night.begin(), night.end());
        return test::run_program(argv, env(), bbs().string(), when);
    }
    const std::vector<std::string>& night = test::sample_night_words();
    // Hundreds of nights, each flushing its files: in memory they cost
    // nothing of the disk.
    test::temp_dir tmp{test::memory_directory()};
};

TEST_F(KilledNight, EveryFileIsOldOrNewAndTheNextNightCompletes) {
    const test::tree_snapshot before = test::snapshot_tree(bbs());
    auto clean = test::run_zeb(night, env(), bbs().string(), when);
    ASSERT_EQ(clean.exit_code, 0) << clean.output << clean.errors;
    const test::tree_snapshot after = test::snapshot_tree(bbs());

    struct kind {
        const char* calls;
        int step;   // every step-th call of the run is a kill point
    };
    const kind kinds[] = {
        {"rename,renameat,renameat2", 1},
        {"write,pwrite64,writev", 5},
        {"unlink,unlinkat", 2},
    };
    for (const kind& k : kinds) {
        int killed = 0;
        for (int n = 1; n < 5000; n += k.step) {
            test::restore_tree(bbs(), before);
            auto r = killed_at(k.calls, n);
            if (r.exit_code == 0) break;   // the run no longer reaches its Nth call
            ASSERT_TRUE(r.exit_code == 128 + 9 || r.errors.find("Killed") != std::string::npos)
                << k.calls << " " << n << ": " << r.exit_code << " " << r.errors;
            ++killed;
            const std::string at = std::string(k.calls) + " #" + std::to_string(n);
            const test::tree_snapshot now = test::snapshot_tree(bbs());
            for (const auto& [rel, e] : now) {
                if (e.is_dir || test::night_scratch(rel)) continue;
                auto old_version = before.find(rel);
                auto new_version = after.find(rel);
                bool is_old = old_version != before.end() && old_version->second.bytes == e.bytes;
                bool is_new = new_version != after.end() && new_version->second.bytes == e.bytes;
                const bool between = test::night_between(
                    rel, e.bytes, old_version == before.end() ? std::string() : old_version->second.bytes,
                    new_version == after.end() ? std::string() : new_version->second.bytes);
                EXPECT_TRUE(is_old || is_new || between) << rel << " is torn, killed at " << at;
            }
            // Nothing of the BBS is gone that either version has.
            for (const auto& [rel, e] : before) {
                if (e.is_dir || test::night_scratch(rel) || now.count(rel)) continue;
                EXPECT_FALSE(after.count(rel)) << rel << " is lost, killed at " << at;
            }
            auto next = test::run_zeb(night, env(), bbs().string(), when);
            EXPECT_EQ(next.exit_code, 0) << at << ": " << next.output << next.errors;
            std::string log = test::read_file(bbs() / "ZEB" / "ZEB.LOG");
            EXPECT_NE(log.rfind("---- Elapsed time: "), std::string::npos) << at;
        }
        EXPECT_GT(killed, 3) << k.calls;
    }
}

}  // namespace
}  // namespace zeb
