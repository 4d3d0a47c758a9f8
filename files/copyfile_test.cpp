/*
 * Checks copyfile by the bytes and stamp of the target, by whether the target is still the same
 * file, and by the log. The tests prepare and read files through the host directory of drive() and
 * hand copyfile the DOS names on C: for the same files. Successful copies must log nothing; a
 * failed one logs its reason and leaves the old target.
 */
#include "files/copyfile.h"

#include "core/activity_log.h"
#include "core/dates.h"
#include "platform/dos_path.h"
#include "tests/support/config_dir.h"

namespace zeb {
namespace {

class Copyfile : public test::config_dir_test {};

TEST_F(Copyfile, CopiesBytesAndStamp) {
    load();
    activity_log log(ctx);
    // More than four blocks of 64 KiB: the copy loop reads 262144 bytes in full blocks and then a
    // short one of 37856. The pattern runs through all 256 byte values, so zeros and line ends are
    // among them.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    test::write_file(drive() / "A.BIN", big);
    test::write_file(drive() / "B.BIN", "old target");
    // DOS times count in steps of two seconds; an even second comes back unchanged.
    const host::dos_stamp stamp{dos_date(1994, 7, 8), dos_time(9, 10, 12)};
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\A.BIN", stamp));
    EXPECT_TRUE(copyfile(log, "C:\\A.BIN", "C:\\B.BIN"));
    EXPECT_EQ(test::read_file(drive() / "B.BIN"), big);
    host::dos_stamp got;
    ASSERT_TRUE(host::get_file_stamp(host, "C:\\B.BIN", got));
    EXPECT_EQ(got, stamp);
    // Onto itself: nothing is lost.
    EXPECT_TRUE(copyfile(log, "C:\\A.BIN", "C:\\a.bin"));
    EXPECT_EQ(test::read_file(drive() / "A.BIN"), big);
    EXPECT_TRUE(log_texts().empty());
}

// A target that already holds the source's bytes keeps its file (seen
// through a hard link to it, which a rename would part from) and takes the
// source's stamp; one whose bytes differ is replaced.
TEST_F(Copyfile, ATargetThatHoldsTheCopyIsNotRewritten) {
    load();
    activity_log log(ctx);
    const host::dos_stamp stamp{dos_date(1994, 7, 8), dos_time(9, 10, 12)};
    // Two seconds later, the smallest difference a DOS stamp can show.
    const host::dos_stamp other{dos_date(1994, 7, 8), dos_time(9, 10, 14)};
    // The last case has the length and stamp of the source and differs in one byte, so only a
    // comparison of the contents can tell that it must be replaced.
    struct {
        const char* target;
        host::dos_stamp target_stamp;
        bool kept;
    } cases[] = {
        {"listing bytes", stamp, true},
        {"listing bytes", other, true},
        {"listing byteZ", stamp, false},
    };
    test::write_file(drive() / "S.BIN", "listing bytes");
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\S.BIN", stamp));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.kept ? " kept" : " replaced"));
        std::filesystem::remove(drive() / "T.BIN");
        // The link of the round before must go: creating it again over an existing name would
        // fail.
        std::filesystem::remove(drive() / "LINK");
        test::write_file(drive() / "T.BIN", c.target);
        ASSERT_TRUE(host::set_file_stamp(host, "C:\\T.BIN", c.target_stamp));
        std::filesystem::create_hard_link(drive() / "T.BIN", drive() / "LINK");
        EXPECT_TRUE(copyfile(log, "C:\\S.BIN", "C:\\T.BIN"));
        EXPECT_EQ(test::read_file(drive() / "T.BIN"), "listing bytes");
        host::dos_stamp got;
        ASSERT_TRUE(host::get_file_stamp(host, "C:\\T.BIN", got));
        EXPECT_EQ(got, stamp);
        // Both names lead to one file until a rename puts a new file at T.BIN; LINK then keeps the
        // old one.
        EXPECT_EQ(std::filesystem::equivalent(drive() / "T.BIN", drive() / "LINK"), c.kept);
    }
    EXPECT_TRUE(log_texts().empty());
}

TEST_F(Copyfile, FailuresAreLoggedAndLeaveTheTarget) {
    load();
    activity_log log(ctx);
    test::write_file(drive() / "T.BIN", "keep");
    EXPECT_FALSE(copyfile(log, "C:\\NONE.BIN", "C:\\T.BIN"));
    EXPECT_EQ(test::read_file(drive() / "T.BIN"), "keep");

    test::write_file(drive() / "S.BIN", "source");
    // The source opens this time, so the failure comes from the target.
    ASSERT_TRUE(host::set_read_only(host, "C:\\T.BIN", true));
    EXPECT_FALSE(copyfile(log, "C:\\S.BIN", "C:\\T.BIN"));
    EXPECT_EQ(test::read_file(drive() / "T.BIN"), "keep");
    EXPECT_EQ(log_texts(), (std::vector<std::string>{
                               "! [COPYFILE] Could not open source file 'C:\\NONE.BIN' - (No such file or directory)",
                               "! [COPYFILE] Could not open target file 'C:\\T.BIN' - (Permission denied)"}));
    EXPECT_EQ(log.failed_operations, 2);

    // The stamp that does not go on: the target stays as it was, and the
    // copy is not called done with the time of the copy on it.
    ASSERT_TRUE(host::set_read_only(host, "C:\\T.BIN", false));
    // The bytes are written and setting the stamp fails. As that comes before the rename, the
    // temporary file is given up and the old target remains.
    host::plan_fault(host, 1, host::kind_bit(host::call_kind::attribute), EIO);
    EXPECT_FALSE(copyfile(log, "C:\\S.BIN", "C:\\T.BIN"));
    host::clear_faults(host);
    EXPECT_EQ(test::read_file(drive() / "T.BIN"), "keep");
    EXPECT_EQ(log_texts().back(), "! [COPYFILE] Could not write target file 'C:\\T.BIN' - (cannot set its date and time)");
}

}  // namespace
}  // namespace zeb
