// The BBS at work while zeb runs: a second process puts uploads into two
// listings, posts into the JAM base zeb reports to (under the base's lock)
// and appends to a log, while zeb does a night's run on the sample BBS with
// each of its flushes to disk held back a little (strace), so that the two
// meet inside zeb's replacements. Nothing the BBS wrote may be lost; zeb's own
// changes land or are reported as refused, and the next night completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/record_schemas.h"
#include "msgbase/post.h"
#include "platform/dos_path.h"
#include "platform/host.h"
#include "tests/support/msgbase_readers.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

constexpr const char* when = "2026-12-20 10:00:00";
constexpr int uploads = 40;

class ConcurrentBbs : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
        auto r = test::run_program({ZEBCONF_BINARY, "demo", ZEB_SOURCE_DIR "/demo", bbs().string()}, {}, tmp.str(), when);
        ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
        test::fs::create_directories(tmp.path() / "bbs-temp");
        test::write_file(tmp.path() / "note.txt", "A message of the BBS itself\r\n");
    }
    path bbs() const { return tmp.path() / "demo-bbs"; }
    std::map<std::string, std::string> env() const { return {{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", bbs().string()}}; }

    // The second process: an upload (file, then its listing line, appended
    // as the BBS does), a log line and a message every 200 ms. Its own
    // configuration, read once, with its own temporary directory and no log.
    pid_t start_bbs(int ready_fd) {
        pid_t pid = fork();
        if (pid != 0) return pid;
        host::system sys;
        host::map_drive(sys, 'C', bbs().string());
        sys.zeb_variable = "C:\\ZEB";
        run_context ctx(sys);
        activity_log log(ctx);
        if (!open_record_file(ctx, CONFIG_FILE) || load_configuration(ctx).status != load_status::loaded) _exit(3);
        close_record_file(ctx, CONFIG_FILE);
        ctx.set_text(config_f::temp_path, (tmp.path() / "bbs-temp").string() + "/");
        ctx.set_number(config_f::log_level, -9);
        message_poster poster{ctx, log};
        poster.unlock_wait_ms = 20;
        (void)!write(ready_fd, "r", 1);
        int failed = 0;
        for (int i = 0; i < uploads; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "UP%02d.TXT", i);
            // Into the uploads area (which its own moves keep busy) and into
            // one that zeb only sorts, in turn.
            const path dir = bbs() / "FILES" / (i % 2 ? "UTILS" : "UPLOADS");
            test::write_file(dir / name, "an upload\r\n");
            std::FILE* listing = std::fopen((dir / "FILES.BBS").c_str(), "ab");
            std::fprintf(listing, "%-12s [00] Upload number %d\r\n", name, i);
            std::fclose(listing);
            std::FILE* logf = std::fopen((bbs() / "LOGS" / "BBS-OWN.LOG").c_str(), "ab");
            std::fprintf(logf, "line %d of the BBS's own log\r\n", i);
            std::fclose(logf);
            message_request req;
            req.area = record(layouts::msgarea_layout);
            req.area.set(msgarea_f::base_type, base_type::jam);
            req.area.set(msgarea_f::board, 2);
            req.area.set_text(msgarea_f::msg_base_path, "C:\\RA\\MSGBASE\\ZEBREP");
            req.to_name = "Sam Sysop";
            req.from_name = "The BBS";
            req.subject = "BBS message " + std::to_string(i);
            req.text_file = (tmp.path() / "note.txt").string();
            // A base that zeb holds just now is tried again, as a BBS would.
            bool posted = false;
            for (int tries = 0; tries < 100 && !posted; ++tries) {
                posted = post_msg(poster, req) == 1;
                if (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!posted) ++failed;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        _exit(failed == 0 ? 0 : 4);
    }

    test::temp_dir tmp;
};

TEST_F(ConcurrentBbs, NothingTheBbsWroteIsLostAndZebsChangesLandOrAreRefused) {
    const std::vector<std::string> night = {"ADOPT", "ORPHAN", "SORT", "OLD", "BACKUP", "PACK", "OKFILE100"};
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t bbs_pid = start_bbs(ready[1]);
    ASSERT_GT(bbs_pid, 0);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);

    // Each flush to disk held back: the one of a new listing falls between
    // the reading of the old one and the rename of the new.
    std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync",
                                     "-e", "inject=fsync,fdatasync:delay_enter=150000", ZEB_BINARY};
    argv.insert(argv.end(), night.begin(), night.end());
    // The machine's clock: strace's delays would wait for ever on a clock
    // that stands still.
    // LeakSanitizer cannot work under ptrace.
    auto traced_env = env();
    traced_env["ASAN_OPTIONS"] = "detect_leaks=0";
    auto run = test::run_program(argv, traced_env, bbs().string());
    int status = 0;
    ASSERT_EQ(waitpid(bbs_pid, &status, 0), bbs_pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the BBS could not post all its messages";
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;

    // zeb's failures are only refusals of what the BBS changed meanwhile.
    std::string log = test::read_file(bbs() / "ZEB" / "ZEB.LOG");
    for (const std::string& line : test::read_lines(bbs() / "ZEB" / "ZEB.LOG")) {
        if (line.size() <= 16 || line[16] != '!') continue;
        EXPECT_TRUE(line.find("changed since it was read") != std::string::npos ||
                        line.find("another program changed the file") != std::string::npos)
            << line;
    }

    // Every upload line, every log line and every message is there.
    auto check_bbs_writes = [&] {
        const std::string listings[2] = {test::read_file(bbs() / "FILES" / "UPLOADS" / "FILES.BBS"),
                                         test::read_file(bbs() / "FILES" / "UTILS" / "FILES.BBS")};
        std::string own_log = test::read_file(bbs() / "LOGS" / "BBS-OWN.LOG");
        std::string jhr = test::read_file(bbs() / "RA" / "MSGBASE" / "ZEBREP.JHR");
        for (int i = 0; i < uploads; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "UP%02d.TXT", i);
            const std::string& listing = listings[i % 2];
            EXPECT_NE(listing.find(std::string(name) + "     [00] Upload number " + std::to_string(i) + "\r\n"),
                      std::string::npos)
                << name << "\n" << listing;
            EXPECT_NE(own_log.find("line " + std::to_string(i) + " of the BBS's own log\r\n"), std::string::npos);
            EXPECT_NE(jhr.find("BBS message " + std::to_string(i)), std::string::npos) << i;
        }
    };
    check_bbs_writes();
    const std::string jam = (bbs() / "RA" / "MSGBASE" / "ZEBREP").string();
    std::string served = test::read_with_msgbase_reader("read-jam.sh", jam);
    if (!served.empty()) {
        for (int i = 0; i < uploads; ++i)
            EXPECT_NE(served.find("Subject: BBS message " + std::to_string(i) + "\n"), std::string::npos) << served;
        EXPECT_NE(served.find("Subject: Run completed\n"), std::string::npos) << served;
    }

    // The next night completes and still loses nothing.
    auto next = test::run_zeb(night, env(), bbs().string());
    EXPECT_EQ(next.exit_code, 0) << next.output << next.errors;
    std::string second = test::read_file(bbs() / "ZEB" / "ZEB.LOG").substr(log.size());
    EXPECT_NE(second.find("Failed operations: 0\r\n"), std::string::npos) << second;
    check_bbs_writes();
}

}  // namespace
}  // namespace zeb
