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
#include "tools/lib/conf_files.h"
#include "tools/lib/conf_text.h"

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
        add_user_mail();
        before = test::snapshot_tree(drive());
    }
    path drive() const { return tmp.path() / "c"; }
    // The user options of the sample's demo: a *.MSG area "User mail" that
    // welcomes the new callers (a copy to the sysop), thanks the uploaders,
    // writes to those who dropped carrier and greets a birthday; two
    // enforcement rules raise and lower levels, telling user and sysop. The
    // night then posts into a base of each kind it writes.
    void add_user_mail() {
        test::fs::create_directories(drive() / "RA" / "MSGBASE" / "USERMAIL");
        auto name = [](const char* file) { return std::string("C:\\ZEB\\") + file; };
        for (const char* file : {"WELCOME.MSG", "THANKS.MSG", "CARRIER.MSG", "BIRTHDAY.MSG", "LEVEL.MSG"})
            test::write_file(drive() / "ZEB" / file, std::string("Hello @USER_FIRST@, from @BBSNAME@.\r\n\r\n--- @PRODUCT_ID@\r\n"));
        test::write_file(drive() / "ZEB" / "SYSCOPY.MSG", "@USER_NAME@: level @USER_SECURITY@, @USER_ULS@ uploads.\r\n");
        std::vector<std::string> settings = {
            "msgarea.4.msg_area_name=User mail", "msgarea.4.msg_base_path=C:\\RA\\MSGBASE\\USERMAIL\\",
            "msgarea.4.base_type=MSG", "msgarea.4.board=4", "msgarea.4.msg_security=5",
            "usermsgs.1.copy_area=4", "usermsgs.1.copy_template=" + name("SYSCOPY.MSG"),
            "enforce.1.match_level=10", "enforce.1.new_level=20", "enforce.1.rule_kind=ULS",
            "enforce.1.comparison=MORE", "enforce.1.threshold=0", "enforce.1.user_template=" + name("LEVEL.MSG"),
            "enforce.1.user_area=4", "enforce.1.sysop_template=" + name("SYSCOPY.MSG"), "enforce.1.sysop_area=4",
            "enforce.1.enabled=1", "enforce.2.match_level=10", "enforce.2.new_level=5", "enforce.2.rule_kind=DLS",
            "enforce.2.comparison=MORE", "enforce.2.threshold=20", "enforce.2.enabled=1"};
        const std::pair<const char*, const char*> rules[] = {
            {"NEWUSER_MSG", "WELCOME.MSG"}, {"UPLOADS_MSG", "THANKS.MSG"}, {"CARRIER_MSG", "CARRIER.MSG"},
            {"BDAY_MSG", "BIRTHDAY.MSG"}};
        for (size_t i = 0; i < std::size(rules); ++i) {
            const std::string rec = "usermsgs." + std::to_string(i + 1) + ".";
            for (const std::string& v : {"message_kind=" + std::string(rules[i].first), std::string("message_area=4"),
                                         "template=" + name(rules[i].second), std::string("enabled=1")})
                settings.push_back(rec + v);
        }
        test::test_host h(drive());
        conf::configuration c;
        std::string error;
        ASSERT_TRUE(conf::read_configuration(h, "C:\\ZEB\\", c, error)) << error;
        for (const std::string& setting : settings) {
            conf::problem p;
            ASSERT_TRUE(conf::set_value(c, setting, p)) << p.text();
        }
        ASSERT_TRUE(conf::write_configuration(h, "C:\\ZEB\\", c, true, error)) << error;
    }
    test::fault_loop night(unsigned kinds) {
        test::fault_loop l;
        l.tree = drive();
        l.prepare = test::drive_c_host(drive(), host::make_local_time(2026, 12, 20, 10, 0, 0));
        l.ignore = test::is_run_log;
        l.kinds = kinds;
        l.repeatable = false;   // OLD moves files on, BACKUP keeps what the run before wrote
        l.goes_on = true;
        l.run = [this](host::system& h) {
            return test::run_zeb_in_process(h, steps, words, drive() / "ZEB" / "ZEB.LOG");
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
    // The night with the user messages. Maintenance (DAILY_MAINT, ARCHIVES)
    // starts the sysop's programs and archivers, and SWITCH draws by chance:
    // they are left out.
    const std::vector<std::string> words = [] {
        std::vector<std::string> w = test::sample_night_words();
        w.insert(w.end(), {"NEWUSER_MSG", "UPLOADS_MSG", "CARRIER_MSG", "BDAY_MSG"});
        return w;
    }();
    test::tree_snapshot before;
};

// The night makes some 40 renames, 14 removals and attribute changes, 230
// opens, 330 reads, directory reads and locks, and 870 writes. Renames,
// removals, attribute changes and opens fail each in turn (about 300
// nights); of the reads and the writes every k-th fails, and the first one
// on each file, where a file that does not read or a full disk is first met
// (160 nights of reads, 170 of writes, 120 of a full disk).

TEST_F(NightFaultLoop, FailedRenamesAreReportedAndRepaired) {
    EXPECT_GT(test::run_fault_loop(night(kind_bit(call_kind::rename))), 30);
    // The loop leaves the clean night's tree: the users got their mail.
    size_t posted = 0;
    for (const auto& e : test::fs::directory_iterator(drive() / "RA" / "MSGBASE" / "USERMAIL")) posted += e.is_regular_file();
    EXPECT_GT(posted, 3u);
}

TEST_F(NightFaultLoop, FailedRemovalsAndAttributeChangesAreReportedAndRepaired) {
    EXPECT_GT(test::run_fault_loop(night(kind_bit(call_kind::remove) | kind_bit(call_kind::attribute))), 10);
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
