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

#include <map>
#include <regex>

#include "core/record_schemas.h"
#include "tests/support/fault_loop.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

constexpr const char* when = "2026-12-20 10:00:00";

// Files of the run itself, not of the BBS: the logs, the statistics files
// of the day (records appended whole; a short last one is never read) and
// the temporary files of replacements under way, which the next run that
// opens their directory finishes or removes.
bool run_scratch(const std::string& rel) {
    static const std::regex scratch(
        R"(ZEB/(ZEB\.LOG|ZEB\.L\$G|ERRORS\.ZEB|USERINFO\.ZEB|XUPDINFO\.ZEB|XBULINFO\.ZEB|MSGBINFO\.ZEB|DOORINFO\.ZEB|TMPUSERS\.ZEB|TMPPOST\.TXT)|.*/\.[^/]*\.zeb(tmp|jnl)[0-9]+|TEMP/.*)",
        std::regex::icase);
    return std::regex_match(rel, scratch);
}

bool message_base_file(const std::string& rel) {
    static const std::regex base(R"(RA/MSGBASE/.*\.(JDT|JHR|JDX|SQD|SQI|MSG)|RA/MSGBASE/.*/.*)", std::regex::icase);
    return std::regex_match(rel, base);
}

// The record size of a file written record by record in place: the record
// files of the configuration and the sample's user file (RemoteAccess 2.02).
size_t record_size_of(const std::string& rel) {
    for (const record_schema* s : layouts::record_files)
        if (rel == std::string("ZEB/") + s->file_name) return s->size;
    return rel == "RA/USERS.BBS" ? 1016 : 0;
}

// The list totals of LISTS.ZEB grow with the list while it is written: a
// stopped run leaves them part way, and the next list starts them again.
std::string without_run_totals(const std::string& rel, std::string bytes) {
    if (rel != "ZEB/LISTS.ZEB") return bytes;
    const size_t size = layouts::lists_layout.size;
    const size_t from = layouts::lists_layout.find("list_files")->offset;
    const size_t to = layouts::lists_layout.find("list_downloads")->offset + 4;
    for (size_t at = 0; at + size <= bytes.size(); at += size) std::fill(bytes.begin() + long(at + from), bytes.begin() + long(at + to), '\0');
    return bytes;
}

// Each record its old or its new version.
bool records_old_or_new(const std::string& now, const std::string& old_bytes, const std::string& new_bytes,
                        size_t size) {
    if (now.size() != old_bytes.size() && now.size() != new_bytes.size()) return false;
    for (size_t at = 0; at < now.size(); at += size) {
        std::string_view r = std::string_view(now).substr(at, size);
        bool is_old = at < old_bytes.size() && std::string_view(old_bytes).substr(at, size) == r;
        bool is_new = at < new_bytes.size() && std::string_view(new_bytes).substr(at, size) == r;
        if (!is_old && !is_new) return false;
    }
    return true;
}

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
    const std::vector<std::string> night = {"ADOPT", "ORPHAN", "SORT", "OLD", "BACKUP", "PACK", "OKFILE100",
                                            "HEADERS", "BBSDL", "MAILERDL", "LISTS", "CLEAN", "ENFORCE",
                                            "TOPUSERS", "TOPFILE", "FILEOVR", "MSGOVR", "DOORS", "DAILYDL", "DAILYUL"};
    test::temp_dir tmp;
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
                if (e.is_dir || run_scratch(rel)) continue;
                auto old_version = before.find(rel);
                auto new_version = after.find(rel);
                bool is_old = old_version != before.end() && old_version->second.bytes == e.bytes;
                bool is_new = new_version != after.end() && new_version->second.bytes == e.bytes;
                // A post cut before its base header: the old base with bytes
                // after it that the header does not count.
                const std::string& old_bytes = old_version == before.end() ? std::string() : old_version->second.bytes;
                const std::string& new_bytes = new_version == after.end() ? std::string() : new_version->second.bytes;
                const bool old_prefix = e.bytes.compare(0, old_bytes.size(), old_bytes) == 0;
                bool between = false;
                if (message_base_file(rel)) {
                    between = old_prefix;
                } else if (size_t size = record_size_of(rel)) {
                    between = records_old_or_new(without_run_totals(rel, e.bytes), without_run_totals(rel, old_bytes),
                                                 without_run_totals(rel, new_bytes), size);
                } else if (rel.size() > 9 && rel.compare(rel.size() - 9, 9, "FILES.BBS") == 0) {
                    // The listing of an area that old files were moved into
                    // gets their entries, whole lines, before its own pass.
                    between = old_prefix && e.bytes.size() > old_bytes.size() &&
                              e.bytes.compare(e.bytes.size() - 2, 2, "\r\n") == 0;
                }
                EXPECT_TRUE(is_old || is_new || between) << rel << " is torn, killed at " << at;
            }
            // Nothing of the BBS is gone that either version has.
            for (const auto& [rel, e] : before) {
                if (e.is_dir || run_scratch(rel) || now.count(rel)) continue;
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
