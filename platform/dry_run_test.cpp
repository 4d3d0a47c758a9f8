/*
 * Drives the file and process services through a dry run on a small temporary tree mapped as drive
 * C. Each test makes changes through DOS names, checks what the run then sees, and compares the
 * real tree with a snapshot taken before the start. The snapshot in the fixture is what proves
 * that nothing reached the disk. The first test also ends the dry run and looks for the old bytes
 * and the removed overlay.
 */
#include "platform/dry_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/process.h"
#include "platform/scratch_tree.h"
#include "platform/text_file.h"
#include "tests/support/zeb_test.h"

namespace zeb::host {
namespace {

namespace fs = std::filesystem;

class DryRun : public ::testing::Test {
protected:
    // The order matters: the three files are written and the snapshot taken before start_dry_run,
    // so they are real files of the disk and not part of the overlay.
    void SetUp() override {
        fs::create_directories(tmp.path() / "AREA");
        test::write_file(tmp.path() / "AREA" / "OLD.TXT", "old\r\n");
        test::write_file(tmp.path() / "AREA" / "KEEP.TXT", "keep\r\n");
        test::write_file(tmp.path() / "AREA" / "GONE.TXT", "gone\r\n");
        map_drive(sys, 'C', tmp.str());
        before = test::tree_state(tmp.path());
        ASSERT_TRUE(start_dry_run(sys));
    }
    test::temp_dir tmp;
    system sys;
    std::map<std::string, std::string> before;
};

// The run sees its own changes as if they were made, and the disk keeps
// every byte, mode and stamp; the overlay says what changed.
TEST_F(DryRun, ChangesAreSeenByTheRunAndKeptOffTheDisk) {
    {
        // Each inner block destroys its file or replacement and so closes it. LOG.TXT is opened
        // deny-write twice, and the second open would be refused while the first still held its
        // lock.
        replacement r = replacement::begin(sys, "C:\\AREA\\OLD.TXT");
        ASSERT_TRUE(r.is_open());
        ASSERT_TRUE(r.out().write("new\r\n"));
        ASSERT_TRUE(r.commit());
    }
    {
        file f = file::open(sys, "C:\\AREA\\LOG.TXT", open_mode::append, share_mode::deny_write);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f.write("line 1\r\n"));
    }
    {
        file f = file::open(sys, "C:\\AREA\\LOG.TXT", open_mode::append, share_mode::deny_write);
        ASSERT_TRUE(f.write("line 2\r\n"));
    }
    {
        file f = file::open(sys, "C:\\AREA\\NEW.MSG", open_mode::create_new, share_mode::shared);
        ASSERT_TRUE(f.write("message"));
        ASSERT_TRUE(f.close());
    }
    ASSERT_TRUE(remove_file(sys, "C:\\AREA\\GONE.TXT"));
    ASSERT_TRUE(make_directory(sys, "C:\\AREA\\SUB"));
    // The target directory exists only in the overlay, so this also tests a lookup of the parent
    // there.
    ASSERT_TRUE(rename_file(sys, "C:\\AREA\\KEEP.TXT", "C:\\AREA\\SUB\\MOVED.TXT"));
    // A DOS date packs years since 1980, month and day: 16, 10 and 26 give 26 October 1996, or
    // 8538. The time 0 is midnight.
    ASSERT_TRUE(set_file_stamp(sys, "C:\\AREA\\OLD.TXT", {uint16_t((16 << 9) | (10 << 5) | 26), 0}));
    // Comes after the appends, as a read-only file refuses a writer.
    ASSERT_TRUE(set_read_only(sys, "C:\\AREA\\LOG.TXT", true));

    // What the run sees.
    std::string bytes;
    ASSERT_TRUE(read_whole_file(sys, "C:\\AREA\\OLD.TXT", bytes));
    EXPECT_EQ(bytes, "new\r\n");
    // The lower-case spelling must find LOG.TXT although no such name is on the disk.
    ASSERT_TRUE(read_whole_file(sys, "c:\\area\\log.txt", bytes));
    EXPECT_EQ(bytes, "line 1\r\nline 2\r\n");
    ASSERT_TRUE(read_whole_file(sys, "C:\\AREA\\NEW.MSG", bytes));
    EXPECT_EQ(bytes, "message");
    EXPECT_TRUE(is_read_only(sys, "C:\\AREA\\LOG.TXT"));
    EXPECT_FALSE(file_exists(sys, "C:\\AREA\\GONE.TXT"));
    EXPECT_FALSE(file_exists(sys, "C:\\AREA\\KEEP.TXT"));
    EXPECT_TRUE(directory_exists(sys, "C:\\AREA\\SUB"));
    ASSERT_TRUE(read_whole_file(sys, "C:\\AREA\\SUB\\MOVED.TXT", bytes));
    EXPECT_EQ(bytes, "keep\r\n");
    dos_stamp s;
    ASSERT_TRUE(get_file_stamp(sys, "C:\\AREA\\OLD.TXT", s));
    EXPECT_EQ(s.date >> 9, 16);
    std::vector<std::string> names;
    for (const found_file& f : find_files(sys, "C:\\AREA\\*.*")) names.push_back(f.name);
    // SUB is missing here because find_files leaves out directories.
    EXPECT_EQ(names, (std::vector<std::string>{"LOG.TXT", "NEW.MSG", "OLD.TXT"}));
    // A fresh look at the directory (the cache forgotten) shows the same.
    forget_directory_cache(sys);
    names.clear();
    for (const found_file& f : find_files(sys, "C:\\AREA\\*.*")) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"LOG.TXT", "NEW.MSG", "OLD.TXT"}));

    // Checked while the dry run is still on, so a change made early and undone at the end would
    // show.
    EXPECT_EQ(test::tree_state(tmp.path()), before);

    std::vector<std::string> changed;
    // The suffix tells the kind of change: "-" for a name that is gone, "+" for new bytes in the
    // overlay, "<" for a file that was only renamed.
    for (const dry_change& c : dry_run_changes(sys))
        changed.push_back(dos_name_of(sys, c.path) + (c.now.empty() ? " -" : c.moved_from.empty() ? " +" : " <"));
    // The rename shows as two changes, KEEP.TXT gone and SUB\MOVED.TXT moved. LOG.TXT shows once
    // despite two appends and a change of mode.
    EXPECT_EQ(changed, (std::vector<std::string>{"C:\\AREA\\GONE.TXT -", "C:\\AREA\\KEEP.TXT -", "C:\\AREA\\LOG.TXT +",
                                                 "C:\\AREA\\NEW.MSG +", "C:\\AREA\\OLD.TXT +", "C:\\AREA\\SUB +",
                                                 "C:\\AREA\\SUB\\MOVED.TXT <"}));

    // Copied now, since end_dry_run frees the state that holds it.
    std::string root = sys.dry->root;
    EXPECT_TRUE(fs::exists(root));
    end_dry_run(sys);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(test::tree_state(tmp.path()), before);
    ASSERT_TRUE(read_whole_file(sys, "C:\\AREA\\OLD.TXT", bytes));
    EXPECT_EQ(bytes, "old\r\n");
}

// The refusals of the disk hold in the overlay: a rename onto a name that is
// there, an update of a file that is not, a create in a missing directory,
// a write to a read-only file.
TEST_F(DryRun, RefusesWhatTheDiskWouldRefuse) {
    EXPECT_FALSE(rename_file(sys, "C:\\AREA\\OLD.TXT", "C:\\AREA\\KEEP.TXT"));
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\NONE.TXT", open_mode::update, share_mode::shared));
    EXPECT_FALSE(file::open(sys, "C:\\NODIR\\NEW.TXT", open_mode::create, share_mode::shared));
    // keep.txt matches KEEP.TXT without regard to case, so the name counts as taken.
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\keep.txt", open_mode::create_new, share_mode::shared));
    // The read-only mark is set in the overlay alone, and the two calls after it must obey it.
    ASSERT_TRUE(set_read_only(sys, "C:\\AREA\\OLD.TXT", true));
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\OLD.TXT", open_mode::update, share_mode::shared));
    EXPECT_FALSE(remove_file(sys, "C:\\AREA\\OLD.TXT"));
    EXPECT_FALSE(make_directory(sys, "C:\\AREA"));
    EXPECT_FALSE(remove_directory(sys, "C:\\AREA"));   // not empty
    EXPECT_EQ(test::tree_state(tmp.path()), before);
    // A refused rename or create must not leave its target in the list of changes.
    for (const dry_change& c : dry_run_changes(sys)) EXPECT_NE(dos_name_of(sys, c.path), "C:\\AREA\\KEEP.TXT");
}

// Programs are not started but noted; a scratch directory is emptied in the
// overlay only.
TEST_F(DryRun, ProgramsAreNotedNotStarted) {
    ASSERT_TRUE(change_to_directory(sys, "C:\\AREA"));
    // Were it started, touch would leave MADE.TXT in AREA. The result still reports a start and
    // exit code 0, so the caller goes on as after a success.
    process_result r = run_process(sys, {"touch", "MADE.TXT"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(fs::exists(tmp.path() / "AREA" / "MADE.TXT"));
    ASSERT_EQ(dry_run_commands(sys).size(), 1u);
    EXPECT_EQ(dry_run_commands(sys)[0].argv, (std::vector<std::string>{"touch", "MADE.TXT"}));
    // The directory is noted as a host path and has to be turned back into its DOS name.
    EXPECT_EQ(dos_name_of(sys, dry_run_commands(sys)[0].directory), "C:\\AREA");

    // empty_tree is given a host path here, not a DOS name.
    EXPECT_TRUE(empty_tree(sys, tmp.str() + "/AREA"));
    EXPECT_TRUE(find_files(sys, "C:\\AREA\\*.*").empty());
    EXPECT_EQ(test::tree_state(tmp.path()), before);
}

}  // namespace
}  // namespace zeb::host
