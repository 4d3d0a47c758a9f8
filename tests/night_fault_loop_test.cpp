// The whole night of the sample BBS in-process, with every step the program
// has, under the fault loop: each call of a kind is made to fail in turn,
// and every listing, record file, user file, statistics file and message
// base must then be its old or its new version (or a state between that the
// design allows), the failure reported, and the next night must complete.
#include "tests/support/fault_loop.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "program_steps.h"
#include "tests/support/sample_night.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;
using host::call_kind;
using host::kind_bit;

class NightFaultLoop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(test::build_sample_bbs(drive(), error)) << error;
        before = test::snapshot_tree(drive());
    }
    path drive() const { return tmp.path() / "c"; }
    test::fault_loop night(unsigned kinds) {
        test::fault_loop l;
        l.tree = drive();
        l.prepare = test::drive_c_host(drive(), host::make_local_time(2026, 12, 20, 10, 0, 0));
        l.ignore = test::is_run_log;
        l.kinds = kinds;
        l.repeatable = false;   // OLD moves files on, BACKUP keeps what the run before wrote
        l.goes_on = true;
        l.run = [this](host::system& h) {
            return test::run_zeb_in_process(h, steps, test::sample_night_words(), drive() / "ZEB" / "ZEB.LOG");
        };
        l.between = [this](const std::string& rel, const std::string& bytes, const std::string& new_bytes) {
            auto old_version = before.find(rel);
            return test::night_between(rel, bytes, old_version == before.end() ? std::string() : old_version->second.bytes,
                                       new_bytes);
        };
        return l;
    }

    // Hundreds of nights, each flushing its files: in memory they cost
    // nothing of the disk.
    test::temp_dir tmp{test::memory_directory()};
    const run_steps steps = program_run_steps();
    test::tree_snapshot before;
};

// The night makes some 40 renames, 10 removals, 10 attribute changes, 190
// opens, 270 reads, 30 directory reads, a lock and 730 writes. Renames,
// removals, attribute changes and opens fail each in turn; of the reads
// and the writes every k-th fails, and the first one of each file, where a
// file that does not read or a full disk is first met.

TEST_F(NightFaultLoop, FailedRenamesAreReportedAndRepaired) {
    EXPECT_GT(test::run_fault_loop(night(kind_bit(call_kind::rename))), 30);
}

TEST_F(NightFaultLoop, FailedRemovalsAndAttributeChangesAreReportedAndRepaired) {
    EXPECT_GT(test::run_fault_loop(night(kind_bit(call_kind::remove) | kind_bit(call_kind::attribute))), 15);
}

TEST_F(NightFaultLoop, FailedOpensAreReportedAndRepaired) {
    EXPECT_GT(test::run_fault_loop(night(kind_bit(call_kind::open))), 150);
}

TEST_F(NightFaultLoop, FailedReadsDirectoryReadsAndLocksAreReportedAndRepaired) {
    test::fault_loop l =
        night(kind_bit(call_kind::read) | kind_bit(call_kind::directory_read) | kind_bit(call_kind::lock));
    l.tries = test::every_kth_and_first_of_each(4);
    EXPECT_GT(test::run_fault_loop(l), 60);
}

TEST_F(NightFaultLoop, FailedWritesAreReportedAndRepaired) {
    test::fault_loop l = night(kind_bit(call_kind::write));
    l.tries = test::every_kth_and_first_of_each(8);
    EXPECT_GT(test::run_fault_loop(l), 80);
}

// From the Nth write on the disk is full, the logs' writes too: the run
// says so on standard error.
TEST_F(NightFaultLoop, FullDiskIsReportedAndRepaired) {
    test::fault_loop l = night(kind_bit(call_kind::write));
    l.disk_full = true;
    l.tries = test::every_kth_and_first_of_each(16);
    EXPECT_GT(test::run_fault_loop(l), 50);
}

}  // namespace
}  // namespace zeb
