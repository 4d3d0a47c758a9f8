#include "users/process_users.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "tests/support/config_dir.h"
#include "tests/support/cut_flip.h"
#include "tests/support/fault_loop.h"
#include "users/user_file.h"

namespace zeb {
namespace {

using test::read_bytes;
using test::write_bytes;

class users_test : public test::config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        fs::create_directories(drive() / "BBS");
        config.ref().set_text(config_f::user_file_path, "C:\\BBS\\");
    }
    void use(int type) {
        config.ref().set(config_f::bbs_type.number, type);
        layout = user_layout_for(type);
    }
    // A main record of the package with a name, a location and a level.
    std::vector<uint8_t> user(const char* name, const char* location, int security = 10) {
        std::vector<uint8_t> rec(layout->main->size, 0xA5);   // unnamed bytes are not zero
        record_ref r(*layout->main, rec.data(), rec.size());
        r.set_text("name", name);
        r.set_text("location", location);
        r.set("security", security);
        if (layout->main->find("alias")) r.set_text("alias", "");
        return rec;
    }
    static std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& recs, size_t header = 0) {
        std::vector<uint8_t> out(header, 0x11);
        for (const auto& r : recs) out.insert(out.end(), r.begin(), r.end());
        return out;
    }
    fs::path file(const char* name) const { return drive() / "BBS" / name; }

    void run_once(std::vector<std::string> args) {
        if (!loaded_) {
            load();
            loaded_ = true;
        }
        host::console screen{false};
        status_console console{screen};
        command_line line{std::move(args)};
        activity_log log{ctx};
        run_services run{ctx, log, console, line};
        process_users(run);
    }
    std::vector<std::string> index_names() {
        std::vector<std::string> out;
        std::vector<uint8_t> b = read_bytes(zeb_dir() / "TMPUSERS.ZEB");
        EXPECT_EQ(b.size() % 96, 0u);
        for (size_t at = 0; at + 96 <= b.size(); at += 96)
            out.push_back(get_fixed_text(b.data(), b.size(), at, 36) + "/" +
                          get_fixed_text(b.data(), b.size(), at + 36, 36));
        return out;
    }
    // The run of a test that calls the reading and the write-back itself.
    struct direct_run {
        explicit direct_run(run_context& ctx) : log{ctx}, run{ctx, log, console, line} {}
        host::console screen{false};
        status_console console{screen};
        command_line line;
        activity_log log;
        run_services run;
    };
    void open_and_read(run_services& run, user_files& files, user_list& users) {
        ASSERT_TRUE(open_user_files(run, files));
        ASSERT_TRUE(read_user(run, files, users));
    }
    const user_file_layout* layout = nullptr;
    bool loaded_ = false;
};

// A hidden user is not in the index, a user without an alias is there by
// name, a partial last record is neither read nor written, and CLEAN
// changes only the locations' characters.
TEST_F(users_test, IndexAndCleaningOfRemoteAccessUsers) {
    use(0);
    auto ann = user("Ann Smith", "NEW YORK");
    auto bob = user("Bob Hidden", "oslo");
    record_ref(*layout->main, bob.data(), bob.size()).set("attribute2", 8);
    auto cy = user("Cy Young", "Rome");
    record_ref(*layout->main, cy.data(), cy.size()).set_text("alias", "Cyclone");
    std::vector<uint8_t> bytes = joined({ann, bob, cy});
    bytes.insert(bytes.end(), 500, 'p');   // a record cut short
    write_bytes(file("USERS.BBS"), bytes);

    run_once({"CLEAN"});
    EXPECT_EQ(index_names(), (std::vector<std::string>{"Ann Smith/Ann Smith", "Cy Young/Cyclone"}));
    std::vector<uint8_t> after = read_bytes(file("USERS.BBS"));
    ASSERT_EQ(after.size(), bytes.size());
    std::vector<uint8_t> want = bytes;
    std::memcpy(&want[37], "New York", 8);
    std::memcpy(&want[1016 + 37], "Oslo", 4);
    EXPECT_EQ(after, want);
    EXPECT_TRUE(logged("Cleaning user records"));
    EXPECT_FALSE(logged("Processing enforcement records"));
}

// Without ENFORCE or CLEAN (and clean_users off) the user file is never
// written; without any user word it is not even opened.
TEST_F(users_test, ReadingAloneWritesNothing) {
    use(0);
    write_bytes(file("USERS.BBS"), joined({user("Ann", "LOWER"), user("Bob", "case")}));
    auto stamp_before = fs::last_write_time(file("USERS.BBS"));
    run_once({"TOPUSERS"});
    EXPECT_EQ(index_names().size(), 2u);
    EXPECT_EQ(fs::last_write_time(file("USERS.BBS")), stamp_before);
    EXPECT_EQ(read_bytes(file("USERS.BBS")), joined({user("Ann", "LOWER"), user("Bob", "case")}));

    fs::remove(zeb_dir() / "TMPUSERS.ZEB");
    run_once({"SORT"});
    EXPECT_FALSE(fs::exists(zeb_dir() / "TMPUSERS.ZEB"));

    // clean_users cleans on every run, also on an empty command line.
    config.ref().set(config_f::clean_users, 1);
    loaded_ = false;
    run_once({});
    EXPECT_EQ(read_bytes(file("USERS.BBS")), joined({user("Ann", "Lower"), user("Bob", "Case")}));
}

// Which steps the words select: an empty command line selects every user
// option but leaves cleaning to clean_users; CLEAN on the command line
// cleans, and ENFORCE and CLEAN each write the file back.
TEST_F(users_test, TheWordsSelectTheSteps) {
    use(0);
    write_bytes(file("USERS.BBS"), joined({user("Ann", "a")}));
    struct {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        {{}, {"Processing user messages", "Processing enforcement records"}},
        {{"CLEAN"}, {"Cleaning user records"}},
        {{"BDAY_MSG[3]"}, {"Processing user messages"}},
        {{"ENFORCE", "CLEAN"}, {"Processing enforcement records", "Cleaning user records"}},
        {{"DAILYUL"}, {}},
    };
    for (const auto& c : cases) {
        fs::remove(zeb_dir() / "ZEB.L$G");
        // The calls of the logs, none this time (the user messages consume
        // the file).
        write_bytes(zeb_dir() / "USERINFO.ZEB", {});
        run_once(c.args);
        EXPECT_EQ(log_texts(), c.lines) << (c.args.empty() ? "" : c.args[0]);
    }
}

// Extension files: USERSXI.BBS in step (its end ends the users), ALIAS.BBS
// by index (a missing record leaves the alias to the name), Concord after
// its header.
TEST_F(users_test, ExtensionFilesAndHeaders) {
    use(4);
    std::vector<uint8_t> xi(253 * 1, 0);
    record_ref(*layout->ext, xi.data(), 253).set_text("alias", "Annie");
    write_bytes(file("USERS.BBS"), joined({user("Ann", "a"), user("Bob", "b")}));
    write_bytes(file("USERSXI.BBS"), xi);
    run_once({"TOPUSERS"});
    EXPECT_EQ(index_names(), (std::vector<std::string>{"Ann/Annie"}));

    use(5);
    loaded_ = false;
    auto a = user("Ann", "a"), b = user("Bob", "b");
    put_u16(a.data(), a.size(), 152, 1);
    put_u16(b.data(), b.size(), 152, 7);
    std::vector<uint8_t> aliases(72, 0);
    record_ref(*layout->ext, aliases.data() + 36, 36).set_text("alias", "Annie");
    write_bytes(file("USERS.BBS"), joined({a, b}));
    write_bytes(file("ALIAS.BBS"), aliases);
    run_once({"TOPUSERS"});
    EXPECT_EQ(index_names(), (std::vector<std::string>{"Ann/Annie", "Bob/Bob"}));

    use(8);
    loaded_ = false;
    write_bytes(file("USERINFO.DAT"), joined({user("Ann", "ROME")}, 510));
    run_once({"CLEAN"});
    EXPECT_EQ(index_names(), (std::vector<std::string>{"Ann/Ann"}));
    std::vector<uint8_t> after = read_bytes(file("USERINFO.DAT"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&after[510 + 77]), 4), "Rome");
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 510), std::vector<uint8_t>(510, 0x11));
}

TEST_F(users_test, FilesThatDoNotOpen) {
    use(1);
    write_bytes(file("USERS.BBS"), joined({user("Ann", "a")}));
    write_bytes(zeb_dir() / "TMPUSERS.ZEB", std::vector<uint8_t>(96, 1));
    run_once({"TOPUSERS"});
    ASSERT_EQ(log_texts().size(), 1u);
    EXPECT_EQ(log_texts()[0].rfind("? [USERS] Could not open 'C:\\BBS\\SUSERS.BBS' - (", 0), 0u) << log_texts()[0];
    // The index an earlier run left is not this run's: the bulletins must
    // not rank its users.
    EXPECT_FALSE(fs::exists(zeb_dir() / "TMPUSERS.ZEB"));

    use(7);   // no user file: nothing to do
    loaded_ = false;
    run_once({"TOPUSERS"});
    EXPECT_EQ(log_texts().size(), 1u);
}

// The BBS may change the file while the list is held: the fields that are
// not written keep the BBS's values, a file that became shorter gets no
// records beyond its end, and a record that holds another user now (the
// file was packed) does not get this user's changes.
TEST_F(users_test, TheBbsChangesTheFileMeanwhile) {
    use(0);
    load();
    loaded_ = true;
    write_bytes(file("USERS.BBS"), joined({user("Ann", "AAA"), user("Bob", "BBB"), user("Cy", "CCC")}));
    direct_run direct{ctx};
    run_services& run = direct.run;
    user_files files;
    user_list users;
    ASSERT_NO_FATAL_FAILURE(open_and_read(run, files, users));
    ASSERT_EQ(users.size(), 3u);
    clean_user_records(users);

    // Meanwhile: Ann's calls go up, Bob and Cy are packed into one record.
    auto ann = user("Ann", "AAA");
    put_u32(ann.data(), ann.size(), 456, 99);
    write_bytes(file("USERS.BBS"), joined({ann, user("Cy", "CCC")}));
    EXPECT_TRUE(update_user_file(run, files, users));
    files.close();

    auto want_ann = user("Ann", "Aaa");
    put_u32(want_ann.data(), want_ann.size(), 456, 99);
    EXPECT_EQ(read_bytes(file("USERS.BBS")), joined({want_ann, user("Cy", "CCC")}));
    EXPECT_TRUE(logged("? [USERS] 'C:\\BBS\\USERS.BBS' holds 2 users now, 3 were read; the others were not written"));
    EXPECT_TRUE(logged("? [USERS] 1 users of 'C:\\BBS\\USERS.BBS' are in other records than when read; they were not "
                       "written"));
}

// A file of many times the records that go through at a time: every
// record and its extension record are read at their places across the
// runs, only the changed ones are written, and a record that holds another
// user now, or lies beyond the end of a file that became shorter, is left.
TEST_F(users_test, ALargeFileGoesThroughInRunsOfRecords) {
    use(4);
    load();
    loaded_ = true;
    const int count = 9000;
    std::vector<std::vector<uint8_t>> mains, exts;
    for (int i = 0; i < count; ++i) {
        const std::string name = "User " + std::to_string(i);
        const std::string place = (i % 3 == 0 ? "PLACE " : "Place ") + std::to_string(i);
        mains.push_back(user(name.c_str(), place.c_str()));
        std::vector<uint8_t> x(layout->ext->size, 0x5A);
        record_ref(*layout->ext, x.data(), x.size()).set_text("alias", "Alias " + std::to_string(i));
        exts.push_back(x);
    }
    write_bytes(file("USERS.BBS"), joined(mains));
    write_bytes(file("USERSXI.BBS"), joined(exts));
    direct_run direct{ctx};
    run_services& run = direct.run;
    user_files files;
    user_list users;
    ASSERT_NO_FATAL_FAILURE(open_and_read(run, files, users));
    ASSERT_EQ(users.size(), size_t(count));
    for (int i : {0, 4143, 4144, 4145, count - 1}) {
        EXPECT_EQ(users[size_t(i)].name, "User " + std::to_string(i));
        EXPECT_EQ(users[size_t(i)].alias, "Alias " + std::to_string(i));
    }
    clean_user_records(users);

    // Meanwhile the BBS gives record 5000 to another user and cuts the
    // file after 8500 records.
    const int moved = 5000, kept = 8500;
    mains[moved] = user("Someone Else", "ELSEWHERE");
    mains.resize(kept);
    write_bytes(file("USERS.BBS"), joined(mains));
    EXPECT_TRUE(update_user_file(run, files, users));
    files.close();

    std::vector<std::vector<uint8_t>> want = mains;
    for (int i = 0; i < kept; ++i)
        if (i % 3 == 0 && i != moved) std::memcpy(&want[size_t(i)][37], "Place", 5);
    EXPECT_EQ(read_bytes(file("USERS.BBS")), joined(want));
    EXPECT_EQ(read_bytes(file("USERSXI.BBS")), joined(exts));
    EXPECT_TRUE(logged("? [USERS] 'C:\\BBS\\USERS.BBS' holds 8500 users now, 9000 were read; the others were not "
                       "written"));
    EXPECT_TRUE(logged("? [USERS] 1 users of 'C:\\BBS\\USERS.BBS' are in other records than when read; they were "
                       "not written"));
}

// The file reader on every cut, for a package of each kind of reading
// (one file, an extension in step, ALIAS.BBS by index, a header first):
// the whole records before the cut are the users. The record readers of
// all packages are the same code on every cut (user_file_test).
TEST_F(users_test, EveryCutOfTheFiles) {
    load();
    for (int type : {0, 4, 5, 8}) {
        SCOPED_TRACE(type);
        use(type);
        const user_file_layout& l = *layout;
        user_files files;
        files.layout = &l;
        auto reopen = [&] {
            files.close();
            files.main = host::file::open(host, "C:\\BBS\\" + std::string(l.main_name), host::open_mode::read,
                                          host::share_mode::shared);
            if (l.ext)
                files.ext = host::file::open(host, "C:\\BBS\\" + std::string(l.extension_name),
                                             host::open_mode::read, host::share_mode::shared);
        };
        std::vector<uint8_t> bytes = joined({user("Ann", "a")}, l.header_size);
        bytes.resize(bytes.size() + 40, 0x42);
        std::vector<uint8_t> ext = l.ext ? std::vector<uint8_t>(l.ext->size + 20, 0x20) : std::vector<uint8_t>();
        if (l.ext) write_bytes(file(l.extension_name), ext);
        test::for_each_cut(bytes, [&](const std::vector<uint8_t>& cut) {
            write_bytes(file(l.main_name), cut);
            reopen();
            user_list users;
            ASSERT_TRUE(read_user_entries(files, users));
            size_t whole = cut.size() < l.header_size + l.main->size ? 0 : 1;
            ASSERT_EQ(users.size(), whole) << cut.size();
            if (whole) {
                EXPECT_EQ(users[0].name, "Ann");
            }
        });
        if (!l.ext) continue;
        write_bytes(file(l.main_name), bytes);
        test::for_each_cut(ext, [&](const std::vector<uint8_t>& cut) {
            write_bytes(file(l.extension_name), cut);
            reopen();
            user_list users;
            ASSERT_TRUE(read_user_entries(files, users));
            // In step, the shorter file ends the users; ALIAS.BBS only gives
            // aliases.
            size_t want = l.extension == extension_kind::in_step ? cut.size() / l.ext->size : 1;
            ASSERT_EQ(users.size(), want) << cut.size();
        });
        files.close();
    }
}

// update_user_file under the fault loop: every record of USERS.BBS is its
// old or its new version, never a mix, whichever call fails.
TEST_F(users_test, WriteBackUnderTheFaultLoop) {
    use(4);
    std::vector<std::vector<uint8_t>> mains = {user("Ann", "AAA"), user("Bob", "bbb"), user("Cy", "Ccc")};
    std::vector<uint8_t> xi(253 * 3, 0x33);
    write_bytes(file("USERS.BBS"), joined(mains));
    write_bytes(file("USERSXI.BBS"), xi);
    config.write(zeb_dir());
    std::string old_main(reinterpret_cast<const char*>(joined(mains).data()), joined(mains).size());
    run_steps steps;
    steps.process_users = process_users;
    test::fault_loop l;
    l.tree = drive();
    l.prepare = [this](host::system& h) { prepare(h); };
    // The index is removed at the run end without a report when that fails;
    // any later run rewrites it before it is read.
    l.ignore = [](const std::string& rel) { return test::is_run_log(rel) || rel == "ZEB/TMPUSERS.ZEB"; };
    l.goes_on = true;
    l.run = [&](host::system& h) { return test::run_zeb_in_process(h, steps, {"CLEAN"}, zeb_dir() / "ZEB.LOG"); };
    l.between = [&](const std::string& rel, const std::string& bytes, const std::string& new_bytes) {
        if (rel != "BBS/USERS.BBS" || bytes.size() != new_bytes.size()) return false;
        for (size_t at = 0; at < bytes.size(); at += 158) {
            std::string rec = bytes.substr(at, 158);
            if (rec != new_bytes.substr(at, 158) && rec != old_main.substr(at, 158)) return false;
        }
        return true;
    };
    EXPECT_GT(test::run_fault_loop(l), 3);
}

}  // namespace
}  // namespace zeb
