#include "platform/host.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "tests/support/zeb_test.h"

namespace zeb::host {
namespace {

namespace fs = std::filesystem;

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "AREA");
        test::write_file(tmp.path() / "AREA" / "OLD.TXT", "old\r\n");
        map_drive(sys, 'C', tmp.str());
    }
    test::temp_dir tmp;
    system sys;
};

// Two host objects keep their own drives, current directories and caches:
// nothing of one is seen through the other.
TEST_F(Host, HostObjectsShareNoState) {
    test::temp_dir other_root;
    system other;
    map_drive(other, 'C', other_root.str());
    EXPECT_TRUE(file_exists(sys, "C:\\AREA\\OLD.TXT"));
    EXPECT_FALSE(file_exists(other, "C:\\AREA\\OLD.TXT"));
    ASSERT_TRUE(change_to_directory(sys, "C:\\AREA"));
    EXPECT_EQ(current_directory(sys).host, tmp.str() + "/AREA");
    EXPECT_EQ(current_directory(other).drive, '\0');
    set_clock(other, make_local_time(1996, 10, 26));
    EXPECT_EQ(now(other).year, 1996);
    EXPECT_NE(now(sys).year, 1996);
}

// The Nth counted call fails with the chosen errno, once; the kinds select
// which calls are counted.
TEST_F(Host, FaultPlanFailsTheNthCallOfTheChosenKinds) {
    struct {
        call_kind kind;
        int nth;
    } cases[] = {{call_kind::open, 1}, {call_kind::read, 2}, {call_kind::directory_read, 1}};
    for (auto c : cases) {
        SCOPED_TRACE(call_kind_name(c.kind));
        forget_directory_cache(sys);
        plan_fault(sys, c.nth, kind_bit(c.kind), EACCES);
        std::string why;
        file f = file::open(sys, "C:\\AREA\\OLD.TXT", open_mode::read, share_mode::shared, &why);
        char buf[2];
        size_t first = f ? f.read(buf, 2) : 0;
        size_t second = f ? f.read(buf, 2) : 0;
        switch (c.kind) {
        case call_kind::open:
            EXPECT_FALSE(f);
            EXPECT_EQ(why, error_text(EACCES));
            break;
        case call_kind::read:
            EXPECT_EQ(first, 2u);
            EXPECT_EQ(second, 0u);
            EXPECT_TRUE(f.error());
            break;
        default:
            // An unreadable directory: the name is taken as written, and
            // the exact spelling still opens.
            EXPECT_TRUE(f);
            break;
        }
        EXPECT_EQ(sys.faults.failed, 1);
        EXPECT_EQ(sys.faults.first_failed, c.kind);
    }
    clear_faults(sys);
    EXPECT_TRUE(file::open(sys, "C:\\AREA\\OLD.TXT", open_mode::read, share_mode::shared));
}

// A directory that failed to read says so, and is read again at the next
// look instead of staying empty for the run.
TEST_F(Host, FailedDirectoryReadIsToldAndNotKept) {
    std::string dir = tmp.str() + "/AREA";
    plan_fault(sys, 1, kind_bit(call_kind::directory_read));
    bool readable = true;
    EXPECT_TRUE(directory_entries(sys, dir, &readable).empty());
    EXPECT_FALSE(readable);
    EXPECT_EQ(directory_entries(sys, dir, &readable).size(), 1u);
    EXPECT_TRUE(readable);
    EXPECT_TRUE(directory_entries(sys, tmp.str() + "/MISSING", &readable).empty());
    EXPECT_FALSE(readable);
}

// A program of the run starts in the host object's current directory, and
// what it makes there is seen afterwards although the directory was cached.
TEST_F(Host, ProgramStartsInTheCurrentDirectoryAndItsChangesAreSeen) {
    ASSERT_TRUE(change_to_directory(sys, "C:\\AREA"));
    ASSERT_EQ(directory_entries(sys, tmp.str() + "/AREA").size(), 1u);
    process_result r = run_process(sys, {"/bin/sh", "-c", "echo made > MADE.TXT"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(directory_entries(sys, tmp.str() + "/AREA").size(), 2u);
    EXPECT_TRUE(file_exists(sys, "made.txt"));

    // A program that names the directories it changes costs the cache
    // those listings only (with everything below them).
    fs::create_directories(tmp.path() / "AREA" / "SUB");
    fs::create_directories(tmp.path() / "OTHER");
    const std::string area = tmp.str() + "/AREA", sub = area + "/SUB", other = tmp.str() + "/OTHER";
    for (const std::string& d : {area, sub, other}) (void)directory_entries(sys, d);
    process_options named;
    named.changes = {area};
    r = run_process(sys, {"/bin/sh", "-c", "touch NEW.TXT SUB/NEW.TXT ../OTHER/NEW.TXT"}, named);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(find_in_directory(sys, area, "NEW.TXT"));
    EXPECT_TRUE(find_in_directory(sys, sub, "NEW.TXT"));
    EXPECT_FALSE(find_in_directory(sys, other, "NEW.TXT"));   // not named: still the listing read before

    // A file it names alone: after a good end only that entry is read
    // again (made, or gone), after a failed one its whole directory.
    fs::create_directories(tmp.path() / "UP");
    const std::string up = tmp.str() + "/UP";
    test::write_file(tmp.path() / "UP" / "GONE.ZIP", "x");
    (void)directory_entries(sys, up);
    process_options one;
    one.changes = {area};
    for (int rc : {0, 1}) {
        SCOPED_TRACE(rc);
        one.entries = {up + "/NEW.ZIP", up + "/GONE.ZIP"};
        r = run_process(sys, {"/bin/sh", "-c", "rm -f ../UP/GONE.ZIP; touch ../UP/NEW.ZIP ../UP/SCRATCH." +
                                                   std::to_string(rc) + "; exit " + std::to_string(rc)},
                        one);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_TRUE(find_in_directory(sys, up, "new.zip"));
        EXPECT_FALSE(find_in_directory(sys, up, "gone.zip"));
        EXPECT_EQ(find_in_directory(sys, up, "scratch." + std::to_string(rc)).has_value(), rc != 0);
    }
}

// A program started by name is the first of PATH's directories that holds
// it, found once for the run and looked for again
// when it is gone from there. A relative directory in PATH before it
// leaves the search to the start, in the directory the program starts in.
TEST_F(Host, ProgramsByNameAreFoundOnPath) {
    const char* was = std::getenv("PATH");
    const std::string saved = was ? was : "";
    for (const char* d : {"P1", "P2", "AREA/REL"}) fs::create_directories(tmp.path() / d);
    auto make = [&](const char* dir, const char* said) {
        const fs::path p = tmp.path() / dir / "zebprog";
        test::write_file(p, std::string("#!/bin/sh\necho ") + said + "\n");
        fs::permissions(p, fs::perms::owner_all);
    };
    auto said = [&] {
        process_result r = run_process(sys, {"zebprog"});
        return r.started ? r.output : "not started: " + r.error;
    };
    make("P1", "one");
    make("P2", "two");
    test::write_file(tmp.path() / "P1" / "zebdata", "not a program\n");
    setenv("PATH", (tmp.str() + "/P1:" + tmp.str() + "/P2:/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(said(), "one\n");
    EXPECT_FALSE(run_process(sys, {"zebdata"}).started);
    fs::remove(tmp.path() / "P1" / "zebprog");
    EXPECT_EQ(said(), "two\n");
    fs::remove(tmp.path() / "P2" / "zebprog");
    EXPECT_EQ(said().rfind("not started: ", 0), 0u);

    make("P2", "two");
    setenv("PATH", (tmp.str() + "/P1:" + tmp.str() + "/P2:/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(said(), "two\n");
    make("P1", "one");
    setenv("PATH", (tmp.str() + "/P1:/usr/bin:/bin").c_str(), 1);   // another PATH: searched again
    EXPECT_EQ(said(), "one\n");
    make("AREA/REL", "relative");
    setenv("PATH", ("REL:" + tmp.str() + "/P2:/usr/bin:/bin").c_str(), 1);
    ASSERT_TRUE(change_to_directory(sys, "C:\\AREA"));
    EXPECT_EQ(said(), "relative\n");
    setenv("PATH", saved.c_str(), 1);
}

TEST_F(Host, RenameRemoveLockAndAttributeFaults) {
    plan_fault(sys, 1, kind_bit(call_kind::rename), EXDEV);
    std::string why;
    EXPECT_FALSE(rename_file(sys, "C:\\AREA\\OLD.TXT", "C:\\AREA\\NEW.TXT", &why));
    EXPECT_EQ(why, error_text(EXDEV));
    EXPECT_TRUE(fs::exists(tmp.path() / "AREA" / "OLD.TXT"));

    plan_fault(sys, 1, kind_bit(call_kind::remove));
    EXPECT_FALSE(remove_file(sys, "C:\\AREA\\OLD.TXT"));
    EXPECT_TRUE(fs::exists(tmp.path() / "AREA" / "OLD.TXT"));

    plan_fault(sys, 1, kind_bit(call_kind::attribute));
    EXPECT_FALSE(set_file_stamp(sys, "C:\\AREA\\OLD.TXT", dos_stamp{0x2156, 0}));

    plan_fault(sys, 1, kind_bit(call_kind::lock), EAGAIN);
    file f = file::open(sys, "C:\\AREA\\OLD.TXT", open_mode::update, share_mode::shared);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f.lock_byte(0, &why));
    EXPECT_TRUE(f.lock_byte(0));   // the second call is not failed
}

// A full disk: the write that fills it and every one after it fail with
// ENOSPC; a replacement then keeps the old file and leaves no temporary.
TEST_F(Host, FullDiskKeepsTheOldFileOfAReplacement) {
    plan_fault(sys, 1, kind_bit(call_kind::write), EIO, true);
    replacement r = replacement::begin(sys, "C:\\AREA\\OLD.TXT");
    ASSERT_TRUE(r.is_open());
    EXPECT_FALSE(r.out().write("new text"));
    EXPECT_FALSE(r.out().write("more"));
    std::string why;
    EXPECT_FALSE(r.commit(&why));
    EXPECT_EQ(test::read_file(tmp.path() / "AREA" / "OLD.TXT"), "old\r\n");
    for (const auto& e : fs::directory_iterator(tmp.path() / "AREA"))
        EXPECT_EQ(e.path().filename(), "OLD.TXT");
    EXPECT_GE(sys.faults.failed, 2);
}

// A text read that fails part way is a failure, not an early end.
TEST_F(Host, FailedTextReadIsNotTheEndOfTheText) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line of text\r\n";
    test::write_file(tmp.path() / "AREA" / "BIG.TXT", big);
    plan_fault(sys, 2, kind_bit(call_kind::read));
    text_reader in = text_reader::open(sys, "C:\\AREA\\BIG.TXT");
    ASSERT_TRUE(in);
    std::string line;
    int lines = 0;
    while (in.read_line(line)) ++lines;
    EXPECT_LT(lines, 20000);
    EXPECT_TRUE(in.failed());
}

}  // namespace
}  // namespace zeb::host
