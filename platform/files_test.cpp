#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>

#include "platform/dos_path.h"
#include "tests/support/zeb_test.h"

namespace zeb::host {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.str() + "/c";
        fs::create_directories(root + "/AREA");
        map_drive(sys, 'C', root);
    }
    std::string at(const std::string& rel) const { return root + rel; }
    mode_t mode_of(const std::string& rel) const {
        struct stat st;
        return stat(at(rel).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    bool temp_left_in(const std::string& rel) const {
        for (const auto& e : fs::directory_iterator(at(rel)))
            if (e.path().filename().string().find(".zebtmp") != std::string::npos) return true;
        return false;
    }

    test::temp_dir tmp;
    std::string root;
    system sys;
};

TEST_F(Files, OpenModesReadWriteAndReportFailures) {
    std::string why;
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\NONE.DAT", open_mode::read, share_mode::shared, &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\NONE.DAT", open_mode::update, share_mode::shared, &why));
    EXPECT_FALSE(file::open(sys, "D:\\X", open_mode::create, share_mode::shared, &why));
    EXPECT_EQ(why, "drive D: is not mapped; set ZEB_DRIVE_D to its host directory");
    EXPECT_FALSE(file::open(sys, "C:\\AREA", open_mode::read, share_mode::shared, &why));
    EXPECT_EQ(why, error_text(EISDIR));

    {
        file f = file::open(sys, "C:\\AREA\\Data.Bin", open_mode::create, share_mode::exclusive);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f.write("hello world"));
        EXPECT_EQ(f.size(), 11);
        // A read straight after a write, and a write straight after a read,
        // without a seek between.
        ASSERT_TRUE(f.seek(6));
        char five[5];
        EXPECT_EQ(f.read(five, 5), 5u);
        EXPECT_EQ(std::string(five, 5), "world");
        EXPECT_TRUE(f.write("!"));
        ASSERT_TRUE(f.seek(0));
        EXPECT_TRUE(f.write("J"));
        EXPECT_EQ(f.read(five, 4), 4u);
        EXPECT_EQ(std::string(five, 4), "ello");
        EXPECT_TRUE(f.truncate(5));
        EXPECT_EQ(f.size(), 5);
        EXPECT_TRUE(f.close());
    }
    EXPECT_EQ(test::read_file(at("/AREA/Data.Bin")), "Jello");

    file a = file::open(sys, "c:\\area\\DATA.BIN", open_mode::append, share_mode::deny_write);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.host_path(), at("/AREA/Data.Bin"));
    EXPECT_TRUE(a.write(" tail"));
    a.close();
    EXPECT_EQ(test::read_file(at("/AREA/Data.Bin")), "Jello tail");

    file w = file::open(sys, "C:\\AREA\\DATA.BIN", open_mode::write, share_mode::shared);
    ASSERT_TRUE(w);
    w.close();
    EXPECT_EQ(test::read_file(at("/AREA/Data.Bin")), "");
}

TEST_F(Files, SharingIntentConflictsBetweenOpeners) {
    test::write_file(at("/AREA/SHARED.DAT"), "content");
    struct case_ {
        share_mode first, second;
        open_mode second_mode;
        bool second_opens;
    } cases[] = {
        {share_mode::exclusive, share_mode::exclusive, open_mode::read, false},
        {share_mode::exclusive, share_mode::deny_write, open_mode::read, false},
        {share_mode::deny_write, share_mode::exclusive, open_mode::read, false},
        {share_mode::deny_write, share_mode::deny_write, open_mode::read, true},
        {share_mode::shared, share_mode::shared, open_mode::read, true},
        {share_mode::shared, share_mode::exclusive, open_mode::read, true},   // a shared opener takes no lock
        // Writers are kept out by deny-write and exclusive holders.
        {share_mode::deny_write, share_mode::shared, open_mode::update, false},
        {share_mode::deny_write, share_mode::deny_write, open_mode::update, false},
        {share_mode::deny_write, share_mode::shared, open_mode::append, false},
        {share_mode::exclusive, share_mode::shared, open_mode::update, false},
        {share_mode::shared, share_mode::shared, open_mode::update, true},
        {share_mode::deny_write, share_mode::shared, open_mode::read, true},
        {share_mode::exclusive, share_mode::shared, open_mode::read, false},   // deny-all keeps readers out
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(int(c.first) * 100 + int(c.second) * 10 + int(c.second_mode));
        file one = file::open(sys, "C:\\AREA\\SHARED.DAT", open_mode::update, c.first);
        ASSERT_TRUE(one);
        std::string why;
        file two = file::open(sys, "C:\\AREA\\SHARED.DAT", c.second_mode, c.second, &why);
        EXPECT_EQ(two.is_open(), c.second_opens);
        if (!c.second_opens) {
            EXPECT_NE(why.find("sharing violation"), std::string::npos) << why;
        }
    }
    // Gone with the close.
    { file one = file::open(sys, "C:\\AREA\\SHARED.DAT", open_mode::update, share_mode::exclusive); }
    EXPECT_TRUE(file::open(sys, "C:\\AREA\\SHARED.DAT", open_mode::update, share_mode::exclusive));
}

TEST_F(Files, RefusedCreateLeavesTheHeldFileAlone) {
    test::write_file(at("/AREA/HELD.DAT"), "keep me");
    file holder = file::open(sys, "C:\\AREA\\HELD.DAT", open_mode::read, share_mode::exclusive);
    ASSERT_TRUE(holder);
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\HELD.DAT", open_mode::create, share_mode::deny_write));
    EXPECT_EQ(test::read_file(at("/AREA/HELD.DAT")), "keep me");
}

TEST_F(Files, ByteLocksConflictAcrossOpeners) {
    test::write_file(at("/AREA/BASE.JHR"), std::string(16, 'x'));
    file a = file::open(sys, "C:\\AREA\\BASE.JHR", open_mode::update, share_mode::shared);
    file b = file::open(sys, "C:\\AREA\\BASE.JHR", open_mode::update, share_mode::shared);
    ASSERT_TRUE(a && b);
    std::string why;
    EXPECT_TRUE(a.lock_byte(0));
    EXPECT_FALSE(b.lock_byte(0, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(b.lock_byte(1));
    EXPECT_TRUE(b.lock_byte(0x7FFFFFFF));   // past the end is fine
    EXPECT_TRUE(a.unlock_byte(0));
    EXPECT_TRUE(b.lock_byte(0));
    b.close();
    EXPECT_TRUE(a.lock_byte(1));
    a.close();

    // Unlocking a byte hands it back to the opener's deny-write lock, not to
    // nobody.
    // (The other writer opened first: once the deny-write lock is held, no
    // writer opens at all.)
    file other = file::open(sys, "C:\\AREA\\BASE.JHR", open_mode::update, share_mode::shared);
    file guard = file::open(sys, "C:\\AREA\\BASE.JHR", open_mode::update, share_mode::deny_write);
    ASSERT_TRUE(guard && other);
    EXPECT_TRUE(guard.lock_byte(5));
    EXPECT_TRUE(guard.unlock_byte(5));
    EXPECT_FALSE(other.lock_byte(5));
}

TEST_F(Files, DosStampsRoundTripInTwoSecondSteps) {
    test::write_file(at("/AREA/STAMP.ZIP"), "z");
    // 2024-03-15 13:45:58
    dos_stamp want{uint16_t(((2024 - 1980) << 9) | (3 << 5) | 15), uint16_t((13 << 11) | (45 << 5) | 29)};
    ASSERT_TRUE(set_file_stamp(sys, "c:\\area\\stamp.zip", want));
    dos_stamp got;
    ASSERT_TRUE(get_file_stamp(sys, "C:\\AREA\\STAMP.ZIP", got));
    EXPECT_EQ(got, want);
    EXPECT_EQ(stamp_from_time(time_from_stamp(want) + 1), want);   // odd seconds round down
    EXPECT_EQ(stamp_from_time(0).date, (1 << 5) | 1);   // before 1980: 1980-01-01

    // On an open file the buffered writes go out first, so the stamp holds.
    file f = file::open(sys, "C:\\AREA\\STAMP.ZIP", open_mode::append, share_mode::shared);
    ASSERT_TRUE(f.write("more"));
    ASSERT_TRUE(set_file_stamp(f, want));
    f.close();
    ASSERT_TRUE(get_file_stamp(sys, "C:\\AREA\\STAMP.ZIP", got));
    EXPECT_EQ(got, want);
    EXPECT_FALSE(get_file_stamp(sys, "C:\\AREA\\NONE", got));
}

TEST_F(Files, ReadOnlyIsTheOwnerWriteBit) {
    test::write_file(at("/AREA/RO.TXT"), "old");
    chmod(at("/AREA/RO.TXT").c_str(), 0664);
    EXPECT_FALSE(is_read_only(sys, "C:\\AREA\\RO.TXT"));
    ASSERT_TRUE(set_read_only(sys, "C:\\AREA\\RO.TXT", true));
    EXPECT_TRUE(is_read_only(sys, "C:\\AREA\\RO.TXT"));
    EXPECT_EQ(mode_of("/AREA/RO.TXT"), 0444u);

    // As on DOS, also for root: no writing, no replacing, no deleting.
    std::string why;
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\RO.TXT", open_mode::update, share_mode::shared, &why));
    EXPECT_EQ(why, error_text(EACCES));
    EXPECT_FALSE(file::open(sys, "C:\\AREA\\RO.TXT", open_mode::write, share_mode::shared));
    EXPECT_FALSE(replacement::begin(sys, "C:\\AREA\\RO.TXT").is_open());
    EXPECT_FALSE(remove_file(sys, "C:\\AREA\\RO.TXT", &why));
    EXPECT_TRUE(file::open(sys, "C:\\AREA\\RO.TXT", open_mode::read, share_mode::exclusive));
    EXPECT_EQ(test::read_file(at("/AREA/RO.TXT")), "old");

    ASSERT_TRUE(set_read_only(sys, "C:\\AREA\\RO.TXT", false));
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of("/AREA/RO.TXT"), (0664u & ~mask) | 0444u);
    EXPECT_TRUE(remove_file(sys, "C:\\AREA\\RO.TXT"));
    EXPECT_FALSE(set_read_only(sys, "C:\\AREA\\RO.TXT", true));
}

TEST_F(Files, DosMasks) {
    struct case_ {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README", true},        {"*.*", "a.b", true},           {"*", "a.b.c", true},
        {"*.ZIP", "file.zip", true},    {"*.ZIP", "file.zipx", false},  {"*.ZIP", "ZIP", false},
        {"*.GZ", "a.tar.gz", true},     {"*.", "README", true},         {"*.", "a.txt", false},
        {"FILE?.TXT", "file1.txt", true}, {"FILE?.TXT", "FILE.TXT", true}, {"FILE?.TXT", "FILE12.TXT", false},
        {"?", "a", true},               {"?", "ab", false},             {"F?O", "FO", false},
        {"A*B.*", "AxxB.Z", true},      {"A*B.*", "AxxC.Z", false},     {"*.Z?P", "x.zip", true},
        {"README", "readme", true},     {"README", "readme.txt", false}, {"????????.???", "A.B", true},
        {"FILES.BBS", "FILES.BBS", true}, {"*.BBS", "FILES.BAK", false},
    };
    for (const case_& c : cases) EXPECT_EQ(dos_mask_matches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

TEST_F(Files, FindFilesListsNormalFilesByMask) {
    test::write_file(at("/AREA/B.ZIP"), "12345");
    test::write_file(at("/AREA/a.zip"), "1");
    test::write_file(at("/AREA/c.txt"), "");
    test::write_file(at("/AREA/NOEXT"), "");
    test::write_file(at("/AREA/.hidden.zip"), "");
    fs::create_directories(at("/AREA/DIR.ZIP"));

    std::vector<found_file> zips = find_files(sys, "C:\\area\\*.zip");
    ASSERT_EQ(zips.size(), 2u);
    EXPECT_EQ(zips[0].name, "B.ZIP");   // byte order
    EXPECT_EQ(zips[0].size, 5u);
    EXPECT_EQ(zips[1].name, "a.zip");
    dos_stamp stamp;
    ASSERT_TRUE(get_file_stamp(sys, "C:\\AREA\\B.ZIP", stamp));
    EXPECT_EQ(zips[0].stamp, stamp);

    auto names = [](const std::vector<found_file>& v) {
        std::string out;
        for (const found_file& f : v) out += f.name + " ";
        return out;
    };
    EXPECT_EQ(names(find_files(sys, "C:\\AREA\\*.*")), "B.ZIP NOEXT a.zip c.txt ");
    EXPECT_EQ(names(find_files(sys, "C:\\AREA\\")), "B.ZIP NOEXT a.zip c.txt ");
    EXPECT_EQ(names(find_files(sys, "C:\\AREA", "*.TXT")), "c.txt ");
    ASSERT_TRUE(change_to_directory(sys, "C:\\AREA"));
    EXPECT_EQ(names(find_files(sys, "NOEXT")), "NOEXT ");
    EXPECT_TRUE(find_files(sys, "C:\\MISSING\\*.*").empty());
    EXPECT_TRUE(find_files(sys, "D:\\*.*").empty());

    // The names alone take no look at the files: a link that leads nowhere
    // is among them, and only among them.
    fs::create_symlink(at("/nowhere"), at("/AREA/LINK.ZIP"));
    forget_directory_cache(sys);
    EXPECT_EQ(names(find_files(sys, "C:\\AREA\\*.ZIP")), "B.ZIP a.zip ");
    bool readable = false;
    EXPECT_EQ(find_names(sys, "C:\\AREA\\", "*.ZIP", readable), (std::vector<std::string>{"B.ZIP", "LINK.ZIP", "a.zip"}));
    EXPECT_TRUE(readable);
    EXPECT_TRUE(find_names(sys, "C:\\MISSING\\", "*.*", readable).empty());
    EXPECT_FALSE(readable);
}

// A new file has its name only once it is whole: never over a name that is
// there (in any case of its letters), never after a failed or missing
// close, and where the file system has unnamed files, not after a kill.
TEST_F(Files, CreateNewNamesTheFileOnlyWhole) {
    test::write_file(at("/AREA/17.msg"), "another program's");
    fs::create_directories(at("/AREA/18.MSG"));
    bool readable = false;
    ASSERT_EQ(find_names(sys, "C:\\AREA\\", "*.MSG", readable).size(), 1u);
    for (const char* taken : {"C:\\AREA\\17.MSG", "C:\\AREA\\18.MSG"}) {
        file f = file::open(sys, taken, open_mode::create_new, share_mode::shared);
        if (!f) continue;   // refused at once where the name is made at the open
        EXPECT_TRUE(f.write("x"));
        EXPECT_FALSE(f.close()) << taken;
        EXPECT_EQ(f.error_number(), EEXIST) << taken;
    }
    EXPECT_EQ(test::read_file(at("/AREA/17.msg")), "another program's");
    EXPECT_TRUE(fs::is_directory(at("/AREA/18.MSG")));
    {
        file f = file::open(sys, "C:\\AREA\\19.MSG", open_mode::create_new, share_mode::shared);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f.write("ours"));
        EXPECT_TRUE(f.close());
        file dropped = file::open(sys, "C:\\AREA\\20.MSG", open_mode::create_new, share_mode::shared);
        ASSERT_TRUE(dropped);
        EXPECT_TRUE(dropped.write("never closed"));
        file failed = file::open(sys, "C:\\AREA\\21.MSG", open_mode::create_new, share_mode::shared);
        ASSERT_TRUE(failed.write("cut short"));
        ASSERT_TRUE(fail_writes_for_tests(failed));
        EXPECT_FALSE(failed.close());
    }
    EXPECT_EQ(test::read_file(at("/AREA/19.MSG")), "ours");
    EXPECT_EQ(find_names(sys, "C:\\AREA\\", "*.MSG", readable), (std::vector<std::string>{"17.msg", "19.MSG"}));
    forget_directory_cache(sys);
    EXPECT_EQ(find_names(sys, "C:\\AREA\\", "*.MSG", readable), (std::vector<std::string>{"17.msg", "19.MSG"}));

    int probe = ::open(at("/AREA").c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files here: a killed writer may leave its file";
    ::close(probe);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        file f = file::open(sys, "C:\\AREA\\22.MSG", open_mode::create_new, share_mode::shared);
        (void)(f.write("half") && f.flush());
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(at("/AREA/22.MSG")));
}

TEST_F(Files, OwnChangesKeepTheDirectoryCacheCurrent) {
    const std::string dir = at("/AREA");
    EXPECT_TRUE(directory_entries(sys, dir).empty());

    ASSERT_TRUE(file::open(sys, "C:\\AREA\\New.Txt", open_mode::create, share_mode::shared));
    EXPECT_EQ(find_in_directory(sys, dir, "NEW.TXT"), "New.Txt");
    EXPECT_TRUE(file_exists(sys, "C:\\AREA\\NEW.TXT"));

    ASSERT_TRUE(rename_file(sys, "C:\\AREA\\NEW.TXT", "C:\\AREA\\OTHER.TXT"));
    EXPECT_FALSE(find_in_directory(sys, dir, "NEW.TXT"));
    EXPECT_EQ(find_in_directory(sys, dir, "other.txt"), "OTHER.TXT");
    // Only the case changes.
    ASSERT_TRUE(rename_file(sys, "C:\\AREA\\OTHER.TXT", "C:\\AREA\\other.txt"));
    EXPECT_EQ(find_in_directory(sys, dir, "OTHER.TXT"), "other.txt");
    EXPECT_TRUE(fs::exists(at("/AREA/other.txt")));

    ASSERT_TRUE(make_directory(sys, "C:\\AREA\\SUB"));
    ASSERT_EQ(directory_entries(sys, dir).size(), 2u);
    EXPECT_TRUE(directory_entries(sys, dir)[0].is_dir);
    EXPECT_TRUE(directory_exists(sys, "c:\\area\\sub"));
    ASSERT_TRUE(file::open(sys, "C:\\AREA\\SUB\\IN.DAT", open_mode::write, share_mode::shared));
    EXPECT_EQ(find_in_directory(sys, at("/AREA/SUB"), "in.dat"), "IN.DAT");
    std::string why;
    EXPECT_FALSE(remove_directory(sys, "C:\\AREA\\SUB", &why));
    EXPECT_EQ(why, error_text(ENOTEMPTY));
    ASSERT_TRUE(remove_file(sys, "C:\\AREA\\SUB\\IN.DAT"));
    ASSERT_TRUE(remove_directory(sys, "C:\\AREA\\SUB"));
    ASSERT_TRUE(remove_file(sys, "C:\\AREA\\OTHER.TXT"));
    EXPECT_TRUE(directory_entries(sys, dir).empty());
    EXPECT_FALSE(file_exists(sys, "C:\\AREA\\OTHER.TXT"));

    // A directory made anew is not taken for the one of the same name
    // whose (cached) content went with it.
    ASSERT_TRUE(make_directory(sys, "C:\\AREA\\SUB"));
    EXPECT_TRUE(directory_entries(sys, at("/AREA/SUB")).empty());
}

TEST_F(Files, CacheKeepsNamesThatDifferOnlyInCaseInByteOrder) {
    const std::string dir = at("/AREA");
    for (const char* name : {"readme.txt", "ReadMe.txt", "README.TXT"}) test::write_file(dir + "/" + name, "x");
    EXPECT_EQ(find_in_directory(sys, dir, "Readme.Txt"), "README.TXT");
    EXPECT_EQ(find_in_directory(sys, dir, "readme.txt"), "readme.txt");   // exact first
    EXPECT_EQ(directory_entries(sys, dir).size(), 3u);
    // Removing the leader hands the lookup to the next one, then the last.
    ASSERT_TRUE(remove_file(sys, dir + "/README.TXT"));
    EXPECT_EQ(find_in_directory(sys, dir, "Readme.Txt"), "ReadMe.txt");
    ASSERT_TRUE(remove_file(sys, dir + "/readme.txt"));
    EXPECT_EQ(find_in_directory(sys, dir, "Readme.Txt"), "ReadMe.txt");
    EXPECT_EQ(directory_entries(sys, dir).size(), 1u);
    // A new name that is another spelling of an existing one is that file.
    ASSERT_TRUE(file::open(sys, dir + "/README.TXT", open_mode::create, share_mode::shared));
    EXPECT_EQ(directory_entries(sys, dir).size(), 1u);
    ASSERT_TRUE(remove_file(sys, dir + "/ReadMe.txt"));
    EXPECT_FALSE(find_in_directory(sys, dir, "README.TXT"));
    EXPECT_TRUE(directory_entries(sys, dir).empty());
}

TEST_F(Files, ReplacementRespectsOtherOpenersLocks) {
    test::write_file(at("/AREA/HELD.TXT"), "old");
    file holder = file::open(sys, "C:\\AREA\\HELD.TXT", open_mode::read, share_mode::deny_write);
    ASSERT_TRUE(holder);
    std::string why;
    replacement r = replacement::begin(sys, "C:\\AREA\\HELD.TXT", &why);
    EXPECT_FALSE(r.is_open());
    EXPECT_NE(why.find("sharing violation"), std::string::npos) << why;
    // The holder itself may replace the file it holds.
    replacement own = replacement::begin(sys, "C:\\AREA\\HELD.TXT", &why, &holder);
    ASSERT_TRUE(own.is_open()) << why;
    ASSERT_TRUE(own.out().write("new"));
    EXPECT_TRUE(own.commit());
    EXPECT_EQ(test::read_file(at("/AREA/HELD.TXT")), "new");
}

// A BBS that writes its file while the replacement is under way keeps what
// it wrote: the rename is refused, alone or in a set, and says why.
TEST_F(Files, ReplacementKeepsWhatAnotherProgramWroteMeanwhile) {
    test::write_file(at("/AREA/FILES.BBS"), "OLD.ZIP old\r\n");
    test::write_file(at("/AREA/OTHER.TXT"), "other");
    auto bbs_appends = [&] {
        std::FILE* f = std::fopen(at("/AREA/FILES.BBS").c_str(), "ab");
        std::fputs("NEW.ZIP uploaded\r\n", f);
        std::fclose(f);
    };
    std::string why;
    {
        replacement r = replacement::begin(sys, "C:\\AREA\\FILES.BBS");
        ASSERT_TRUE(r.out().write("OLD.ZIP sorted\r\n"));
        bbs_appends();
        EXPECT_FALSE(r.commit(&why));
        EXPECT_EQ(why, "another program changed the file while it was being replaced");
    }
    EXPECT_EQ(test::read_file(at("/AREA/FILES.BBS")), "OLD.ZIP old\r\nNEW.ZIP uploaded\r\n");
    {
        replacement a = replacement::begin(sys, "C:\\AREA\\OTHER.TXT");
        replacement b = replacement::begin(sys, "C:\\AREA\\FILES.BBS");
        ASSERT_TRUE(a.out().write("new other"));
        ASSERT_TRUE(b.out().write("sorted"));
        bbs_appends();
        replacement* set[] = {&a, &b};
        size_t failed = 9;
        EXPECT_FALSE(commit_together(set, &why, &failed));
        EXPECT_EQ(failed, 1u);
    }
    EXPECT_EQ(test::read_file(at("/AREA/OTHER.TXT")), "other");
    EXPECT_EQ(test::read_file(at("/AREA/FILES.BBS")), "OLD.ZIP old\r\nNEW.ZIP uploaded\r\nNEW.ZIP uploaded\r\n");
}

TEST_F(Files, RenameNeverReplacesAFile) {
    test::write_file(at("/AREA/A.TXT"), "a");
    test::write_file(at("/AREA/b.txt"), "b");
    std::string why;
    EXPECT_FALSE(rename_file(sys, "C:\\AREA\\A.TXT", "C:\\AREA\\B.TXT", &why));
    EXPECT_EQ(why, error_text(EEXIST));
    EXPECT_EQ(test::read_file(at("/AREA/A.TXT")), "a");
    EXPECT_EQ(test::read_file(at("/AREA/b.txt")), "b");
    EXPECT_FALSE(rename_file(sys, "C:\\AREA\\NONE", "C:\\AREA\\X", &why));
    EXPECT_EQ(why, error_text(ENOENT));
}

TEST_F(Files, ReplacementCommitsOrLeavesTheOldFile) {
    test::write_file(at("/AREA/LIST.TXT"), "old");
    chmod(at("/AREA/LIST.TXT").c_str(), 0640);

    {   // committed: new content, old mode, no temporary left
        replacement r = replacement::begin(sys, "c:\\area\\list.txt");
        ASSERT_TRUE(r.is_open());
        EXPECT_EQ(test::read_file(at("/AREA/LIST.TXT")), "old");
        ASSERT_TRUE(r.out().write("new"));
        std::string why;
        ASSERT_TRUE(r.commit(&why)) << why;
        EXPECT_FALSE(r.commit());
    }
    EXPECT_EQ(test::read_file(at("/AREA/LIST.TXT")), "new");
    EXPECT_EQ(mode_of("/AREA/LIST.TXT"), 0640u);
    EXPECT_FALSE(temp_left_in("/AREA"));

    {   // abandoned, and destroyed uncommitted
        replacement r = replacement::begin(sys, "C:\\AREA\\LIST.TXT");
        ASSERT_TRUE(r.out().write("lost"));
        EXPECT_EQ(find_files(sys, "C:\\AREA\\*.*").size(), 1u);   // the temporary is not listed
        EXPECT_FALSE(replacement::begin(sys, "C:\\AREA\\LIST.TXT").is_open());   // one at a time
        r.abandon();
        replacement q = replacement::begin(sys, "C:\\AREA\\LIST.TXT");
        ASSERT_TRUE(q.out().write("lost too"));
    }
    EXPECT_EQ(test::read_file(at("/AREA/LIST.TXT")), "new");
    EXPECT_FALSE(temp_left_in("/AREA"));

    {   // a write that fails on its way to the disk: the commit fails cleanly
        replacement r = replacement::begin(sys, "C:\\AREA\\LIST.TXT");
        ASSERT_TRUE(r.out().write("broken"));
        ASSERT_TRUE(fail_writes_for_tests(r.out()));
        std::string why;
        EXPECT_FALSE(r.commit(&why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(test::read_file(at("/AREA/LIST.TXT")), "new");
    EXPECT_FALSE(temp_left_in("/AREA"));

    {   // a file that did not exist before, seen by the cache
        directory_entries(sys, at("/AREA"));
        replacement r = replacement::begin(sys, "C:\\AREA\\FRESH.TXT");
        ASSERT_TRUE(r.out().write("fresh"));
        ASSERT_TRUE(r.commit());
        EXPECT_EQ(find_in_directory(sys, at("/AREA"), "fresh.txt"), "FRESH.TXT");
        EXPECT_FALSE(find_in_directory(sys, at("/AREA"), ".FRESH.TXT.zebtmp" + std::to_string(getpid())));
    }
    EXPECT_EQ(test::read_file(at("/AREA/FRESH.TXT")), "fresh");
    EXPECT_FALSE(replacement::begin(sys, "C:\\AREA\\").is_open());
}

// A failed call keeps the system's reason for the caller's line: a full disk
// says so, however many buffers and calls lie between the write and the
// report, and also once the file is closed.
TEST_F(Files, FailedCallsKeepTheSystemsErrorText) {
    test::write_file(at("/AREA/LIST.TXT"), "old");
    const std::string full = error_text(ENOSPC);
    ASSERT_EQ(full, "No space left on device");
    // The disk fills at the first write, at the flush of the buffer, or at
    // the flush before the sync.
    for (int64_t nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        plan_fault(sys, nth, kind_bit(call_kind::write), EIO, true);
        replacement r = replacement::begin(sys, "C:\\AREA\\LIST.TXT");
        ASSERT_TRUE(r.is_open());
        (void)r.out().write("new");
        (void)r.out().flush();
        (void)r.out().write("more");
        std::string why;
        EXPECT_FALSE(r.commit(&why));
        EXPECT_EQ(why, full);
        EXPECT_EQ(test::read_file(at("/AREA/LIST.TXT")), "old");
    }
    clear_faults(sys);

    plan_fault(sys, 1, kind_bit(call_kind::write), EIO, true);
    file f = file::open(sys, "C:\\AREA\\LIST.TXT", open_mode::append, share_mode::shared);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f.write("x"));
    EXPECT_EQ(f.error_number(), ENOSPC);
    EXPECT_FALSE(f.close());
    EXPECT_EQ(f.reason(), full);   // still there for the line written after the close
    clear_faults(sys);

    plan_fault(sys, 1, kind_bit(call_kind::read), EIO);
    std::string bytes, why;
    EXPECT_FALSE(read_whole_file(sys, "C:\\AREA\\LIST.TXT", bytes, &why));
    EXPECT_EQ(why, error_text(EIO));
    clear_faults(sys);

    plan_fault(sys, 1, kind_bit(call_kind::rename), EXDEV);
    replacement r = replacement::begin(sys, "C:\\AREA\\LIST.TXT");
    ASSERT_TRUE(r.out().write("new"));
    EXPECT_FALSE(r.commit(&why));
    EXPECT_EQ(why, error_text(EXDEV));
    clear_faults(sys);
}

// Files that belong together are all written out before any is renamed:
// prepare() reports every write error while the old files still stand.
TEST_F(Files, ReplacementsPreparedFirstAreRenamedOnlyOnCommit) {
    test::write_file(at("/AREA/A.TXT"), "old a");
    test::write_file(at("/AREA/B.TXT"), "old b");
    chmod(at("/AREA/B.TXT").c_str(), 0604);

    {   // both prepared: the new content is on disk, the old files in place
        replacement a = replacement::begin(sys, "C:\\AREA\\A.TXT");
        replacement b = replacement::begin(sys, "C:\\AREA\\B.TXT");
        ASSERT_TRUE(a.out().write("new a"));
        ASSERT_TRUE(b.out().write("new b"));
        std::string why;
        ASSERT_TRUE(a.prepare(&why)) << why;
        ASSERT_TRUE(b.prepare(&why)) << why;
        EXPECT_TRUE(a.is_open() && a.prepared());
        EXPECT_TRUE(a.prepare());   // once is enough
        EXPECT_FALSE(a.out().write("late"));   // nothing goes in after it
        EXPECT_EQ(test::read_file(at("/AREA/A.TXT")), "old a");
        EXPECT_EQ(test::read_file(at("/AREA/B.TXT")), "old b");
        std::string temp_b = at("/AREA/.B.TXT.zebtmp") + std::to_string(getpid());
        EXPECT_EQ(test::read_file(temp_b), "new b");
        EXPECT_EQ(mode_of("/AREA/.B.TXT.zebtmp" + std::to_string(getpid())), 0604u);
        ASSERT_TRUE(a.commit(&why)) << why;
        ASSERT_TRUE(b.commit(&why)) << why;
        EXPECT_FALSE(a.is_open() || a.prepared());
    }
    EXPECT_EQ(test::read_file(at("/AREA/A.TXT")), "new a");
    EXPECT_EQ(test::read_file(at("/AREA/B.TXT")), "new b");
    EXPECT_FALSE(temp_left_in("/AREA"));

    {   // the second one's last buffer does not reach the disk: its prepare
        // fails, and the first, prepared but not committed, goes too
        replacement a = replacement::begin(sys, "C:\\AREA\\A.TXT");
        replacement b = replacement::begin(sys, "C:\\AREA\\B.TXT");
        ASSERT_TRUE(a.out().write("lost a"));
        ASSERT_TRUE(b.out().write("lost b"));
        ASSERT_TRUE(a.prepare());
        ASSERT_TRUE(fail_writes_for_tests(b.out()));
        std::string why;
        EXPECT_FALSE(b.prepare(&why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(b.is_open());
        EXPECT_FALSE(b.commit());
        a.abandon();
        EXPECT_FALSE(a.commit());
    }
    EXPECT_EQ(test::read_file(at("/AREA/A.TXT")), "new a");
    EXPECT_EQ(test::read_file(at("/AREA/B.TXT")), "new b");
    EXPECT_FALSE(temp_left_in("/AREA"));

    {   // moved while prepared, then dropped uncommitted
        replacement a = replacement::begin(sys, "C:\\AREA\\A.TXT");
        ASSERT_TRUE(a.out().write("moved"));
        ASSERT_TRUE(a.prepare());
        replacement moved = std::move(a);
        EXPECT_TRUE(moved.is_open() && moved.prepared());
        EXPECT_FALSE(a.is_open() || a.prepared());
    }
    EXPECT_EQ(test::read_file(at("/AREA/A.TXT")), "new a");
    EXPECT_FALSE(temp_left_in("/AREA"));
}

// Rewriting a file with its own bytes leaves it alone (no rename: the inode
// and stamp stay); a link is replaced at its target and stays a link.
TEST_F(Files, ReplacementOfTheSameBytesOrThroughALink) {
    test::write_file(at("/AREA/SAME.TXT"), "same");
    test::fs::last_write_time(at("/AREA/SAME.TXT"), test::fs::file_time_type::clock::now() - std::chrono::hours(100));
    struct stat before, after;
    ASSERT_EQ(stat(at("/AREA/SAME.TXT").c_str(), &before), 0);
    replacement r = replacement::begin(sys, "C:\\AREA\\SAME.TXT");
    ASSERT_TRUE(r.out().write("same"));
    ASSERT_TRUE(r.prepare());
    EXPECT_TRUE(r.unchanged());
    ASSERT_TRUE(r.commit());
    ASSERT_EQ(stat(at("/AREA/SAME.TXT").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtime, after.st_mtime);
    EXPECT_FALSE(temp_left_in("/AREA"));

    test::fs::create_directories(at("/REAL"));
    test::write_file(at("/REAL/LIST.TXT"), "old");
    test::fs::create_symlink("../REAL/LIST.TXT", at("/AREA/LINK.TXT"));
    replacement l = replacement::begin(sys, "C:\\AREA\\LINK.TXT");
    ASSERT_TRUE(l.out().write("new"));
    ASSERT_TRUE(l.commit());
    EXPECT_TRUE(test::fs::is_symlink(at("/AREA/LINK.TXT")));
    EXPECT_EQ(test::read_file(at("/REAL/LIST.TXT")), "new");
}

// A replacement begun over the bytes the caller read makes no temporary
// file while the writes repeat them: the same bytes leave the old file as
// it was; bytes that differ anywhere (in the middle, past the end, a
// shorter file) give the new file whole, its first bytes taken from the old.
// A temporary file that cannot be made fails the first differing write.
// A replacement begun later takes an existing file as itself (a second
// name) while that file is as it was read and has no other name; otherwise
// nothing is made and the bytes are written as for any replacement.
TEST_F(Files, ReplacementTakesAnUnchangedFileAsItself) {
    struct source {
        const char* name;
        bool changed;       // written after it was read
        bool other_name;    // already has a second name
        bool symlink;
        bool linked;
    };
    const source sources[] = {
        {"unchanged", false, false, false, true},
        {"changed", true, false, false, false},
        {"with another name", false, true, false, false},
        {"a symbolic link", false, false, true, false},
    };
    auto inode = [&](const std::string& rel) {
        struct stat st {};
        return lstat(at(rel).c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    for (const source& s : sources) {
        SCOPED_TRACE(s.name);
        fs::remove_all(at("/AREA"));
        fs::create_directories(at("/AREA"));
        forget_directory_cache(sys);
        test::write_file(at("/AREA/REAL.TXT"), "listing");
        if (s.symlink) fs::create_symlink(at("/AREA/REAL.TXT"), at("/AREA/LIST.TXT"));
        else fs::rename(at("/AREA/REAL.TXT"), at("/AREA/LIST.TXT"));
        test::write_file(at("/AREA/LIST.BAK"), "earlier");
        uint64_t size = 0;
        dos_stamp stamp;
        ASSERT_TRUE(file_info(sys, "C:\\AREA\\LIST.TXT", size, stamp));
        if (s.changed) test::write_file(at("/AREA/LIST.TXT"), "listing, longer");
        if (s.other_name) fs::create_hard_link(at("/AREA/LIST.TXT"), at("/AREA/ELSEWHERE.TXT"));
        const ino_t source_inode = inode("/AREA/LIST.TXT");

        replacement backup = replacement::begin_later(sys, "C:\\AREA\\LIST.BAK");
        ASSERT_TRUE(backup.is_open());
        EXPECT_EQ(backup.link_from("C:\\AREA\\LIST.TXT", size, stamp), s.linked);
        if (!s.linked) {
            EXPECT_FALSE(temp_left_in("/AREA"));
            ASSERT_TRUE(backup.out().write("listing"));
        }
        // The source is replaced before the backup goes in place.
        replacement listing = replacement::begin(sys, "C:\\AREA\\LIST.TXT");
        ASSERT_TRUE(listing.out().write("new listing"));
        ASSERT_TRUE(listing.commit());
        ASSERT_TRUE(backup.commit());
        EXPECT_EQ(test::read_file(at("/AREA/LIST.BAK")), "listing");   // as read
        EXPECT_EQ(inode("/AREA/LIST.BAK") == source_inode, s.linked);
        EXPECT_FALSE(temp_left_in("/AREA"));
    }
}

TEST_F(Files, ReplacementOverTheOldBytesWritesOnlyWhatDiffers) {
    const std::string old_bytes = "0123456789";
    struct each {
        std::vector<std::string> writes;
        bool unchanged;
    } cases[] = {
        {{"01234", "56789"}, true},
        {{"0123456789"}, true},
        {{"01234", "x6789"}, false},
        {{"0123456789", "more"}, false},
        {{"0123"}, false},
        {{}, false},
        {{"x", "123456789"}, false},
    };
    for (const each& c : cases) {
        std::string joined;
        for (const std::string& w : c.writes) joined += w;
        test::write_file(at("/AREA/OVER.TXT"), old_bytes);
        struct stat before, after;
        ASSERT_EQ(stat(at("/AREA/OVER.TXT").c_str(), &before), 0);
        replacement r = replacement::begin_over(sys, "C:\\AREA\\OVER.TXT", old_bytes);
        ASSERT_TRUE(r.is_open()) << joined;
        for (const std::string& w : c.writes) ASSERT_TRUE(r.write(w)) << joined;
        ASSERT_TRUE(r.prepare()) << joined;
        EXPECT_EQ(r.unchanged(), c.unchanged) << joined;
        EXPECT_EQ(temp_left_in("/AREA"), !c.unchanged) << joined;
        ASSERT_TRUE(r.commit()) << joined;
        EXPECT_EQ(test::read_file(at("/AREA/OVER.TXT")), joined) << joined;
        ASSERT_EQ(stat(at("/AREA/OVER.TXT").c_str(), &after), 0);
        EXPECT_EQ(before.st_ino == after.st_ino, c.unchanged) << joined;
        EXPECT_FALSE(temp_left_in("/AREA")) << joined;
    }

    test::write_file(at("/AREA/OVER.TXT"), old_bytes);
    replacement r = replacement::begin_over(sys, "C:\\AREA\\OVER.TXT", old_bytes);
    plan_fault(sys, 1, kind_bit(call_kind::open), ENOSPC);
    ASSERT_TRUE(r.write("0123"));
    EXPECT_FALSE(r.write("x"));
    std::string why;
    EXPECT_FALSE(r.commit(&why));
    EXPECT_EQ(why, error_text(ENOSPC));
    EXPECT_EQ(test::read_file(at("/AREA/OVER.TXT")), old_bytes);
    EXPECT_FALSE(temp_left_in("/AREA"));
}

// A set goes in through a journal; the journal of a run that stopped after
// the first rename is finished by the next look at the directory, a cut-off
// journal and the temporaries of a stopped run are removed, and those of a
// live process stay.
TEST_F(Files, ASetOfReplacementsIsFinishedAfterAStop) {
    for (const char* n : {"A", "B", "C"}) test::write_file(at(std::string("/AREA/") + n + ".TXT"), "old");
    {
        replacement a = replacement::begin(sys, "C:\\AREA\\A.TXT");
        replacement b = replacement::begin(sys, "C:\\AREA\\B.TXT");
        replacement c = replacement::begin(sys, "C:\\AREA\\C.TXT");
        ASSERT_TRUE(a.out().write("new a") && b.out().write("old") && c.out().write("new c"));
        replacement* set[] = {&a, &b, &c};
        std::string why;
        ASSERT_TRUE(commit_together(set, &why)) << why;
    }
    EXPECT_EQ(test::read_file(at("/AREA/A.TXT")), "new a");
    EXPECT_EQ(test::read_file(at("/AREA/C.TXT")), "new c");
    EXPECT_FALSE(temp_left_in("/AREA"));

    // What a run of process 999999 (gone) left: A renamed, C not yet.
    const std::string dead = "999999";
    test::write_file(at("/AREA/.C.TXT.zebtmp" + dead), "newer c");
    test::write_file(at("/AREA/.A.TXT.zebjnl" + dead),
                     ".A.TXT.zebtmp" + dead + "\tA.TXT\n.C.TXT.zebtmp" + dead + "\tC.TXT\nend\n");
    test::write_file(at("/AREA/.B.TXT.zebjnl" + dead), ".B.TXT.zebtmp" + dead + "\tB.TXT\n");   // cut off
    test::write_file(at("/AREA/.B.TXT.zebtmp" + dead), "half");
    const std::string live = std::to_string(getppid());
    test::write_file(at("/AREA/.A.TXT.zebtmp" + live), "someone else's");
    forget_directory_cache(sys);   // they were there before this run looked
    recovery done;
    recover_directory(sys, "C:\\AREA\\A.TXT", false, done);
    EXPECT_EQ(test::read_file(at("/AREA/C.TXT")), "newer c");
    EXPECT_EQ(test::read_file(at("/AREA/B.TXT")), "old");
    ASSERT_EQ(done.finished.size(), 1u);
    EXPECT_EQ(done.finished[0], at("/AREA/C.TXT"));
    EXPECT_FALSE(test::fs::exists(at("/AREA/.A.TXT.zebjnl" + dead)));
    EXPECT_TRUE(test::fs::exists(at("/AREA/.B.TXT.zebtmp" + dead)));   // only a rewrite clears them

    recovery swept;
    recover_directory(sys, "C:\\AREA\\B.TXT", true, swept);
    EXPECT_TRUE(swept.finished.empty());
    EXPECT_EQ(swept.removed, std::vector<std::string>{at("/AREA/.B.TXT.zebtmp" + dead)});
    EXPECT_TRUE(test::fs::exists(at("/AREA/.A.TXT.zebtmp" + live)));
    recovery again;   // once per directory and run
    test::write_file(at("/AREA/.B.TXT.zebtmp" + dead), "half");
    recover_directory(sys, "C:\\AREA\\B.TXT", true, again);
    EXPECT_TRUE(again.removed.empty());
}

// The sets renamed in one directory while the flushes are held share one
// journal, each set added at its end. After a stop the sets that were
// begun are finished in their order, and a set cut off at the end, never
// begun, is not.
TEST_F(Files, SetsThatShareAJournalAreFinishedInTheirOrder) {
    for (const char* n : {"A", "B", "C", "D"}) test::write_file(at(std::string("/AREA/") + n + ".TXT"), "old");
    hold_directory_syncs(sys);
    auto commit_pair = [&](const char* first, const char* second) {
        replacement a = replacement::begin(sys, first);
        replacement b = replacement::begin(sys, second);
        replacement* set[] = {&a, &b};
        return a.out().write("new") && b.out().write("new") && commit_together(set);
    };
    ASSERT_TRUE(commit_pair("C:\\AREA\\A.TXT", "C:\\AREA\\B.TXT"));
    ASSERT_TRUE(commit_pair("C:\\AREA\\C.TXT", "C:\\AREA\\D.TXT"));
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(test::read_file(at("/AREA/.A.TXT.zebjnl" + pid)),
              ".A.TXT.zebtmp" + pid + "\tA.TXT\n.B.TXT.zebtmp" + pid + "\tB.TXT\nend\n" + ".C.TXT.zebtmp" + pid +
                  "\tC.TXT\n.D.TXT.zebtmp" + pid + "\tD.TXT\nend\n");
    EXPECT_FALSE(fs::exists(at("/AREA/.C.TXT.zebjnl" + pid)));
    sync_directories(sys);
    EXPECT_FALSE(fs::exists(at("/AREA/.A.TXT.zebjnl" + pid)));

    // What a run of process 999999 (gone) left: the first set renamed, the
    // second stopped after its first rename, the third cut off.
    const std::string dead = "999999";
    for (const char* n : {"B", "D", "E"}) test::write_file(at(std::string("/AREA/.") + n + ".TXT.zebtmp" + dead), "newer");
    test::write_file(at("/AREA/E.TXT"), "old");
    test::write_file(at("/AREA/.A.TXT.zebjnl" + dead),
                     ".A.TXT.zebtmp" + dead + "\tA.TXT\nend\n" + ".C.TXT.zebtmp" + dead + "\tC.TXT\n.D.TXT.zebtmp" +
                         dead + "\tD.TXT\nend\n" + ".E.TXT.zebtmp" + dead + "\tE.TXT\n");
    forget_directory_cache(sys);
    recovery done;
    recover_directory(sys, "C:\\AREA\\A.TXT", true, done);
    EXPECT_EQ(done.finished, std::vector<std::string>{at("/AREA/D.TXT")});
    EXPECT_EQ(test::read_file(at("/AREA/D.TXT")), "newer");
    EXPECT_EQ(test::read_file(at("/AREA/E.TXT")), "old");
    EXPECT_EQ(test::read_file(at("/AREA/B.TXT")), "new");   // named by no set that was begun
    EXPECT_FALSE(fs::exists(at("/AREA/.A.TXT.zebjnl" + dead)));
    EXPECT_FALSE(temp_left_in("/AREA"));
}

// Held directory flushes: the commits under a hold are in place at once and
// leave the flushes of their directories to the end of the outermost hold; a
// set's journal stays until then, and a temporary file that it names is not
// made again before that flush.
TEST_F(Files, HeldDirectoryFlushesWaitForTheEndOfTheWork) {
    fs::create_directories(at("/OTHER"));
    for (const char* n : {"/AREA/A.TXT", "/AREA/B.TXT", "/OTHER/C.TXT"}) test::write_file(at(n), "old");
    const std::string journal = at("/AREA/.B.TXT.zebjnl" + std::to_string(getpid()));
    hold_directory_syncs(sys);
    hold_directory_syncs(sys);
    auto commit_one = [&](const char* name, const char* bytes) {
        replacement r = replacement::begin(sys, name);
        return r.out().write(bytes) && r.commit();
    };
    ASSERT_TRUE(commit_one("C:\\AREA\\A.TXT", "new") && commit_one("C:\\OTHER\\C.TXT", "new"));
    EXPECT_EQ(test::read_file(at("/AREA/A.TXT")), "new");
    EXPECT_EQ(sys.unsynced_dirs, (std::set<std::string>{at("/AREA"), at("/OTHER")}));
    {
        replacement b = replacement::begin(sys, "C:\\AREA\\B.TXT");
        replacement a = replacement::begin(sys, "C:\\AREA\\A.TXT");
        ASSERT_TRUE(b.out().write("new b") && a.out().write("newer a"));
        replacement* set[] = {&b, &a};
        ASSERT_TRUE(commit_together(set));
    }
    EXPECT_EQ(test::read_file(at("/AREA/B.TXT")), "new b");
    EXPECT_TRUE(fs::exists(journal));
    sync_directories(sys);   // the inner hold
    EXPECT_EQ(sys.unsynced_dirs, (std::set<std::string>{at("/AREA"), at("/OTHER")}));
    EXPECT_TRUE(fs::exists(journal));
    {
        replacement again = replacement::begin(sys, "C:\\AREA\\B.TXT");
        EXPECT_TRUE(sys.unsynced_dirs.empty());
        EXPECT_FALSE(fs::exists(journal));
    }
    ASSERT_TRUE(commit_one("C:\\OTHER\\C.TXT", "newer"));
    EXPECT_EQ(sys.unsynced_dirs, std::set<std::string>{at("/OTHER")});
    sync_directories(sys);
    EXPECT_TRUE(sys.unsynced_dirs.empty());
    ASSERT_TRUE(commit_one("C:\\OTHER\\C.TXT", "newest"));   // no longer held
    EXPECT_TRUE(sys.unsynced_dirs.empty());
}

TEST_F(Files, FreeSpaceAndSizes) {
    uint64_t bytes = 0;
    EXPECT_TRUE(free_space(sys, "C:\\", bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_TRUE(free_space(sys, "C:\\NOT\\YET\\THERE.TXT", bytes));
    EXPECT_FALSE(free_space(sys, "D:\\", bytes));
    test::write_file(at("/AREA/S.DAT"), "123");
    uint64_t size = 0;
    EXPECT_TRUE(file_size(sys, "C:\\AREA\\S.DAT", size));
    EXPECT_EQ(size, 3u);
    EXPECT_FALSE(file_size(sys, "C:\\AREA", size));
    EXPECT_FALSE(file_exists(sys, "C:\\AREA"));
}

TEST_F(Files, ReadWholeFileReadsEveryByteOrSaysWhy) {
    const std::string content("one\r\n\0two\x1a", 10);
    test::write_file(at("/AREA/W.BIN"), content);
    std::string text = "left over";
    EXPECT_TRUE(read_whole_file(sys, "C:\\AREA\\w.bin", text));
    EXPECT_EQ(text, content);
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(read_whole_file(sys, "C:\\AREA\\W.BIN", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

    test::write_file(at("/AREA/EMPTY"), "");
    EXPECT_TRUE(read_whole_file(sys, "C:\\AREA\\EMPTY", text));
    EXPECT_EQ(text, "");

    std::string why;
    text = "left over";
    EXPECT_FALSE(read_whole_file(sys, "C:\\AREA\\NONE", text, &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_EQ(text, "");
    EXPECT_FALSE(read_whole_file(sys, "C:\\AREA", bytes, &why));
    EXPECT_EQ(why, error_text(EISDIR));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace zeb::host
