#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "tests/support/zeb_test.h"

namespace zeb::host {
namespace {

namespace fs = std::filesystem;

// Drive C: mapped to a fresh directory; D: unmapped.
class DosPath : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.str() + "/c";
        fs::create_directories(root);
        map_drive(sys, 'C', root);
    }
    std::string at(const std::string& rel) const { return root + rel; }
    void make(const std::string& rel) { test::write_file(at(rel), "x"); }

    test::temp_dir tmp;
    std::string root;
    system sys;
};

TEST_F(DosPath, DriveLetterMapsToItsHostDirectory) {
    fs::create_directories(at("/BBS/FILES"));
    EXPECT_EQ(resolve(sys, "C:\\BBS\\FILES\\X.ZIP").path, at("/BBS/FILES/X.ZIP"));
    EXPECT_EQ(resolve(sys, "c:/bbs/files/x.zip").path, at("/BBS/FILES/x.zip"));
    EXPECT_EQ(resolve(sys, "C:\\BBS/FILES\\").path, at("/BBS/FILES/"));   // the trailing separator stays
    EXPECT_EQ(resolve(sys, "C:\\").path, at("/"));

}

// The environment is read in one place; the variable's letter may be lower
// case too.
TEST_F(DosPath, EnvironmentGivesTheDrivesAndZeb) {
    std::string e = tmp.str() + "/e";
    fs::create_directories(e);
    setenv("ZEB_DRIVE_e", e.c_str(), 1);
    setenv("ZEB", "E:\\ZEB", 1);
    system from_env;
    read_environment(from_env);
    unsetenv("ZEB_DRIVE_e");
    unsetenv("ZEB");
    resolved_path r = resolve(from_env, "E:\\NEW.TXT");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, e + "/NEW.TXT");
    EXPECT_EQ(from_env.zeb_variable, "E:\\ZEB");
}

TEST_F(DosPath, UnmappedDriveNamesTheVariable) {
    resolved_path r = resolve(sys, "d:\\BBS\\FILES.BBS");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "drive D: is not mapped; set ZEB_DRIVE_D to its host directory");
}

TEST_F(DosPath, ComponentsMatchExactlyFirstThenCaseInsensitivelyInByteOrder) {
    make("/Area/files.bbs");
    make("/Area/Files.bbs");
    make("/Area/FILES.BBS");
    EXPECT_EQ(resolve(sys, "C:\\Area\\files.bbs").path, at("/Area/files.bbs"));
    EXPECT_EQ(resolve(sys, "C:\\Area\\Files.bbs").path, at("/Area/Files.bbs"));
    // No exact match: the first of the byte order ("FILES.BBS" < "Files.bbs").
    EXPECT_EQ(resolve(sys, "C:\\AREA\\fIlEs.BbS").path, at("/Area/FILES.BBS"));
    // A name that does not exist yet is taken as written, below a matched
    // directory and below a missing one.
    EXPECT_EQ(resolve(sys, "C:\\AREA\\New.Txt").path, at("/Area/New.Txt"));
    EXPECT_EQ(resolve(sys, "C:\\area\\Sub\\Deeper\\x.y").path, at("/Area/Sub/Deeper/x.y"));
}

TEST_F(DosPath, DotsResolveByTheTextAndNeverLeaveTheDrive) {
    fs::create_directories(at("/BBS/FILES"));
    EXPECT_EQ(resolve(sys, "C:\\BBS\\.\\FILES\\..\\X").path, at("/BBS/X"));
    EXPECT_EQ(resolve(sys, "C:\\BBS\\..\\..\\..\\etc\\passwd").path, at("/etc/passwd"));
    EXPECT_EQ(resolve(sys, "C:..\\..").path, root);
    ASSERT_TRUE(change_to_directory(sys, "C:\\BBS\\FILES"));
    EXPECT_EQ(resolve(sys, "..\\..\\..\\x").path, at("/x"));
    EXPECT_EQ(resolve(sys, "\\..\\x").path, at("/x"));
}

TEST_F(DosPath, HostPathsStandOnTheirOwn) {
    make("/BBS/files.bbs");
    // A leading "/" is a host path, even with a current drive; backslashes
    // still separate (a directory setting ends in one).
    ASSERT_TRUE(change_to_directory(sys, "C:\\BBS"));
    EXPECT_EQ(resolve(sys, root + "/BBS\\files.bbs").path, at("/BBS/files.bbs"));
    EXPECT_EQ(resolve(sys, root + "/BBS/").path, at("/BBS/"));
    EXPECT_EQ(resolve(sys, "/usr/../etc").path, "/etc");
}

TEST_F(DosPath, RootedAndRelativeNamesFollowTheCurrentDirectory) {
    fs::create_directories(at("/BBS/FILES"));
    fs::create_directories(at("/ZEB"));
    // Before any change the current directory is the process's.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(current_directory(sys).drive, '\0');
    EXPECT_EQ(current_directory(sys).host, cwd);
    EXPECT_EQ(resolve(sys, "rel.txt").path, std::string(cwd) + "/rel.txt");

    ASSERT_TRUE(change_to_directory(sys, "c:\\bbs\\files\\"));
    EXPECT_EQ(current_directory(sys).drive, 'C');
    EXPECT_EQ(current_directory(sys).host, at("/BBS/FILES"));
    EXPECT_EQ(resolve(sys, "X.ZIP").path, at("/BBS/FILES/X.ZIP"));
    EXPECT_EQ(resolve(sys, "..\\Y.ZIP").path, at("/BBS/Y.ZIP"));
    EXPECT_EQ(resolve(sys, "\\ZEB\\CONFIG.ZEB").path, at("/ZEB/CONFIG.ZEB"));
    EXPECT_EQ(resolve(sys, "C:NAME").path, at("/BBS/FILES/NAME"));
    EXPECT_EQ(resolve(sys, "").path, at("/BBS/FILES"));

    // Each drive keeps its own current directory.
    std::string e = tmp.str() + "/e";
    fs::create_directories(e + "/IN");
    map_drive(sys, 'E', e);
    ASSERT_TRUE(change_to_directory(sys, "C:\\BBS"));
    ASSERT_TRUE(change_to_directory(sys, "E:\\IN"));
    EXPECT_EQ(current_directory(sys).drive, 'E');
    EXPECT_EQ(resolve(sys, "C:A.TXT").path, at("/BBS/A.TXT"));
    EXPECT_EQ(resolve(sys, "A.TXT").path, e + "/IN/A.TXT");
}

TEST_F(DosPath, ChangeToDirectoryNeedsADriveLetterAndAnExistingDirectory) {
    fs::create_directories(at("/BBS"));
    ASSERT_TRUE(change_to_directory(sys, "C:\\BBS\\"));
    current_dir before = current_directory(sys);

    EXPECT_TRUE(change_to_directory(sys, "\\ZEB\\"));   // nothing happens
    EXPECT_TRUE(change_to_directory(sys, ""));
    EXPECT_FALSE(change_to_directory(sys, "D:\\BBS"));
    EXPECT_FALSE(change_to_directory(sys, "C:\\MISSING"));
    make("/BBS/FILE");
    EXPECT_FALSE(change_to_directory(sys, "C:\\BBS\\FILE"));
    EXPECT_EQ(current_directory(sys).drive, before.drive);
    EXPECT_EQ(current_directory(sys).host, before.host);
}

TEST_F(DosPath, ProcessStartedInsideAMappedDriveMakesItCurrent) {
    fs::create_directories(at("/BBS/Work"));
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(at("/BBS/Work").c_str()), 0);
    system started_inside;
    map_drive(started_inside, 'C', root);
    current_dir now = current_directory(started_inside);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(now.drive, 'C');
    EXPECT_EQ(now.host, at("/BBS/Work"));
    EXPECT_EQ(resolve(started_inside, "..\\..\\..\\A").path, at("/A"));
}

TEST_F(DosPath, NameHelpers) {
    EXPECT_EQ(drive_of("C:\\X"), 'C');
    EXPECT_EQ(drive_of("d:"), 'D');
    EXPECT_EQ(drive_of("\\X"), '\0');
    EXPECT_EQ(drive_of("1:X"), '\0');
    for (const char* bad : {"", ".", "..", "A\\B", "A/B", "C:X", "..\\X"}) EXPECT_FALSE(is_plain_file_name(bad)) << bad;
    EXPECT_FALSE(is_plain_file_name(std::string_view("A\0B", 3)));
    for (const char* good : {"FILES.BBS", "a", "...x", "NAME WITH BLANKS"}) EXPECT_TRUE(is_plain_file_name(good)) << good;
}

TEST_F(DosPath, ListingsAreReadOncePerRun) {
    make("/A/b.txt");
    make("/A/A.TXT");
    const std::vector<cached_entry>& first = directory_entries(sys, at("/A"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, "A.TXT");   // byte order
    EXPECT_EQ(first[1].name, "b.txt");

    // Another program's new file is not seen until the cache is dropped.
    make("/A/c.txt");
    EXPECT_FALSE(find_in_directory(sys, at("/A"), "C.TXT"));
    forget_directory_cache(sys);
    EXPECT_EQ(find_in_directory(sys, at("/A"), "C.TXT"), "c.txt");
    EXPECT_EQ(directory_entries(sys, at("/A/")).size(), 3u);
    EXPECT_TRUE(directory_entries(sys, at("/missing")).empty());
}

// Byte order also where names share their first eight bytes, where one
// begins another, and for bytes above 127; the same after the cache took in
// a name of this program's own.
TEST_F(DosPath, ListingsAreInByteOrderOfTheWholeNames) {
    std::vector<std::string> names = {"ABCDEFGH.2", "ABCDEFGH", "ABCDEFGH.10", "ABCDEFGHI", "ABCDEFGG.ZIP", "AB",
                                      "A",          "ABC",      "\xe9t\xe9",    "z",         "Z",            "a b"};
    for (const std::string& n : names) make("/A/" + n);
    auto listed = [&] {
        std::vector<std::string> out;
        for (const cached_entry& e : directory_entries(sys, at("/A"))) out.push_back(e.name);
        return out;
    };
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed(), names);
    make("/A/ABCDEFGH.1");
    cache_added(sys, at("/A/ABCDEFGH.1"), false);
    names.push_back("ABCDEFGH.1");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed(), names);
}

// A file of a name, in any case, where a directory may come first in byte
// order under that name.
TEST_F(DosPath, ADirectoryHoldsAFileOfANameInAnyCase) {
    fs::create_directories(at("/A/NAME.ZIP"));
    fs::create_directories(at("/A/DIR"));
    make("/A/name.zip");
    make("/A/File.Txt");
    for (const char* name : {"NAME.ZIP", "name.zip", "FILE.TXT", "file.txt"})
        EXPECT_TRUE(directory_holds_file(sys, at("/A"), name)) << name;
    for (const char* name : {"DIR", "NONE.TXT", ""}) EXPECT_FALSE(directory_holds_file(sys, at("/A"), name)) << name;
    EXPECT_FALSE(directory_holds_file(sys, at("/missing"), "FILE.TXT"));
}

TEST_F(DosPath, ForgettingAListingLetsGoOfThatDirectoryOrOfItsTreeOnly) {
    for (const char* f : {"/A/x", "/A/B/y", "/AB/z"}) make(f);
    for (const char* d : {"/A", "/A/B", "/AB"}) ASSERT_EQ(directory_entries(sys, at(d)).size(), d == std::string("/A") ? 2u : 1u);
    for (const char* f : {"/A/n", "/A/B/n", "/AB/n"}) make(f);
    auto sees_new = [&](const char* d) { return find_in_directory(sys, at(d), "N").has_value(); };

    forget_directory(sys, at("/A/"));   // that one listing, not those below it
    EXPECT_TRUE(sees_new("/A"));
    EXPECT_FALSE(sees_new("/A/B"));
    EXPECT_FALSE(sees_new("/AB"));
    for (const char* f : {"/A/B/p", "/AB/p"}) make(f);
    forget_directory_tree(sys, at("/A"));   // that listing and those below it, no neighbour's
    EXPECT_TRUE(find_in_directory(sys, at("/A/B"), "P").has_value());
    EXPECT_FALSE(find_in_directory(sys, at("/AB"), "P").has_value());

    // A directory gone takes the listings below it along, and no neighbour
    // whose name begins with its own.
    make("/A/B/m");
    make("/AB/m");
    cache_removed(sys, at("/A"));
    EXPECT_TRUE(find_in_directory(sys, at("/A/B"), "M").has_value());
    EXPECT_FALSE(find_in_directory(sys, at("/AB"), "M").has_value());
}

// The look at a file of a cached directory goes to the directory as it is
// now: one removed and made again through the host is not the old one.
TEST_F(DosPath, FileInfoFollowsADirectoryMadeAgain) {
    test::write_file(at("/A/x"), "x");
    uint64_t size = 0;
    dos_stamp stamp;
    ASSERT_EQ(find_in_directory(sys, at("/A"), "X"), "x");
    ASSERT_TRUE(file_info_in(sys, at("/A"), "x", size, stamp));
    EXPECT_EQ(size, 1u);
    ASSERT_TRUE(remove_file(sys, "C:\\A\\x"));
    ASSERT_TRUE(remove_directory(sys, "C:\\A"));
    ASSERT_TRUE(make_directory(sys, "C:\\A"));
    test::write_file(at("/A/x"), "xyz");
    ASSERT_EQ(find_in_directory(sys, at("/A"), "X"), "x");
    ASSERT_TRUE(file_info_in(sys, at("/A"), "x", size, stamp));
    EXPECT_EQ(size, 3u);
    EXPECT_FALSE(file_info_in(sys, at("/A"), "missing", size, stamp));
}

TEST_F(DosPath, LookupsInALargeDirectoryDoNotRescanIt) {
    const int count = 10000;
    fs::create_directories(at("/BIG"));
    for (int i = 0; i < count; ++i) test::write_file(at("/BIG/file") + std::to_string(i) + ".zip", "");
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::string name = "C:\\BIG\\FILE" + std::to_string(i) + ".ZIP";
        ASSERT_EQ(resolve(sys, name).path, at("/BIG/file") + std::to_string(i) + ".zip");
    }
    // Linear work takes milliseconds; a listing per lookup takes minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace zeb::host
