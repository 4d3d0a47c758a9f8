#include <chrono>
#include <set>
#include <thread>

#include "tests/support/fault_loop.h"
#include "tests/support/lock_holder.h"
#include "tests/support/msgbase_fixture.h"

namespace zeb::test {
namespace {

class held_posts_test_base : public msgbase_test {
public:
    using msgbase_test::area;
    void jam() {
        make_jam();
        make_jam("OTHER");
    }
    void squish() { make_squish(); }
    void hudson() { make_hudson(); }
    void goldbase() { make_hudson(".DAT"); }
    void netmail() {}
};

// A base of each format, and the area of the i-th post into it.
struct base_case {
    const char* name;
    const char* dir;
    void (held_posts_test_base::*make)();
    record (*area_of)(int i);
};

const base_case cases[] = {
    // Two bases in turn: each has its own batch.
    {"JAM", "JAM", &held_posts_test_base::jam,
     [](int i) { return held_posts_test_base::area(base_type::jam, 3, i % 3 ? "C:\\JAM\\AREA" : "C:\\JAM\\OTHER"); }},
    {"Squish", "SQ", &held_posts_test_base::squish,
     [](int) { return held_posts_test_base::area(base_type::squish, 3, "C:\\SQ\\AREA"); }},
    // Boards of the one base.
    {"Hudson", "HMB", &held_posts_test_base::hudson,
     [](int i) { return held_posts_test_base::area(base_type::hudson, i % 2 ? 7 : 1, ""); }},
    {"GoldBase", "HMB", &held_posts_test_base::goldbase,
     [](int i) { return held_posts_test_base::area(base_type::goldbase, i % 2 ? 300 : 2, ""); }},
    {"*.MSG", "NETMAIL", &held_posts_test_base::netmail,
     [](int) { return held_posts_test_base::area(base_type::msg, 1, "C:\\NETMAIL\\"); }},
};

class held_posts_test : public held_posts_test_base {
protected:
    void SetUp() override {
        held_posts_test_base::SetUp();
        // A short text and one of several Hudson blocks, each with the
        // addressee's name, whose length changes the texts' lengths.
        write_file(at("TEMP/SHORT.TXT"), "Dear @USER_NAME@,\r\nyour credit is low.\r\n");
        std::string lines;
        for (int i = 0; i < 5; ++i) lines += std::string(120, char('a' + i)) + " @USER_FIRST@\r\n";
        write_file(at("TEMP/LONG.TXT"), lines + "--- @PRODUCT_ID@");
    }

    message_request request_of(const base_case& c, int i) {
        message_request r;
        r.area = c.area_of(i);
        r.to_name = user_of(i).name;
        r.from_name = "Sysop Jones";
        r.subject = "Low credit " + std::to_string(i);
        r.text_file = i % 2 ? "C:\\TEMP\\LONG.TXT" : "C:\\TEMP\\SHORT.TXT";
        return r;
    }
    static message_user user_of(int i) {
        message_user u;
        u.name = std::string("User ") + std::string(size_t(i % 4 + 1), char('A' + i)) + " Number" + std::to_string(i);
        return u;
    }
    int post(message_poster& p, const base_case& c, int i) {
        message_user u = user_of(i);
        return post_msg(p, request_of(c, i), &u);
    }
    void fresh(const base_case& c) {
        fs::remove_all(at(c.dir));
        fs::create_directories(at(c.dir));
        (this->*c.make)();
    }
};

// Held posts leave the very bytes that the same posts leave one by one,
// across batches that end in the middle of the posts.
TEST_F(held_posts_test, BatchesWriteTheBytesOfSinglePosts) {
    constexpr int posts = 8;
    for (const base_case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c);
        for (int i = 0; i < posts; ++i) ASSERT_EQ(post(poster, c, i), 1);
        auto one_by_one = contents(c.dir);

        fresh(c);
        poster.batch_posts = 3;
        hold_posts(poster);
        for (int i = 0; i < posts; ++i) ASSERT_EQ(post(poster, c, i), 1);
        // A count waits for no batch.
        int32_t in_area = 0;
        for (int i = 0; i < posts; ++i)
            in_area += c.area_of(i).get(msgarea_f::board) == c.area_of(1).get(msgarea_f::board) &&
                       c.area_of(i).text(msgarea_f::msg_base_path) == c.area_of(1).text(msgarea_f::msg_base_path);
        EXPECT_EQ(msg_info(poster, c.area_of(1)), in_area);
        write_held_posts(poster);
        EXPECT_EQ(contents(c.dir), one_by_one);
        EXPECT_EQ(log.failed_operations, 0);
    }
    EXPECT_FALSE(fs::exists(at("TEMP/TMPPOST.TXT")));
}

// A single post whose write or flush fails leaves the whole base as it
// was, every file of it together (a base information whose flush failed
// must not reach the file when it is closed).
TEST_F(held_posts_test, AFailedWriteLeavesTheWholeBaseAsItWas) {
    for (const base_case& c : cases) {
        SCOPED_TRACE(c.name);
        bool reached = true;
        for (int64_t n = 1; reached && n < 50; ++n) {
            fresh(c);
            ASSERT_EQ(post(poster, c, 0), 1);
            auto before = contents(c.dir);
            host::plan_fault(host, n, host::kind_bit(host::call_kind::write));
            bool posted = post(poster, c, 1) == 1;
            reached = host.sys.faults.failed > 0;
            host::clear_faults(host);
            if (reached) {
                EXPECT_FALSE(posted) << n;
                EXPECT_EQ(contents(c.dir), before) << "write " << n;
            }
        }
        EXPECT_FALSE(reached);
    }
}

// Whatever call fails, each base file holds whole posts only: a batch that
// fails is undone and written post by post.
TEST_F(held_posts_test, AFailingBatchLeavesWholePostsOnly) {
    constexpr int posts = 3;
    for (const base_case& c : cases) {
        for (bool full : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (full ? ", disk full" : ""));
            // Each file after any of the posts, in order (a post refused,
            // say for its template, leaves the others to go on).
            std::map<std::string, std::set<std::string>> states;
            for (unsigned some = 0; some < 1u << posts; ++some) {
                fresh(c);
                for (int i = 0; i < posts; ++i)
                    if (some & (1u << i)) {
                        EXPECT_EQ(post(poster, c, i), 1);
                    }
                for (const auto& [rel, entry] : snapshot_tree(at(c.dir))) states[rel].insert(entry.bytes);
            }
            fresh(c);
            auto between = [&](const std::string& rel, const std::string& bytes, const std::string&) {
                return states[rel].count(bytes) > 0;
            };
            auto held_batch = [&](message_poster& p) {
                {
                    held_posts_scope held(p);
                    for (int i = 0; i < posts; ++i) (void)post(p, c, i);
                }
                return p.log.failed_operations == 0;
            };
            EXPECT_GT(run_posts_fault_loop(held_batch, full, between, at(c.dir)), 5);
        }
    }
}

// A batch waits a little for a base that a BBS is writing; one whose lock
// stays held fails post by post, each with the line of a single post.
TEST_F(held_posts_test, ABatchWaitsForTheLockAndElseFailsPostByPost) {
    const base_case& c = cases[0];
    fresh(c);
    auto before = contents("JAM");
    poster.lock_tries = 3;
    poster.lock_wait_ms = 5;
    {
        lock_holder other(at("JAM/AREA.JHR"), 0, 1);
        ASSERT_TRUE(other.held());
        held_posts_scope held(poster);
        for (int i : {1, 2}) ASSERT_EQ(post(poster, c, i), 1);
    }
    EXPECT_EQ(log.failed_operations, 2);
    EXPECT_TRUE(logged("? [POST_JAM] Unable to lock 'C:\\JAM\\AREA.JHR' - (the byte is locked by another program)"));
    EXPECT_EQ(contents("JAM"), before);

    poster.lock_tries = 200;
    lock_holder other(at("JAM/AREA.JHR"), 0, 1);
    ASSERT_TRUE(other.held());
    std::thread bbs([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        other.release();
    });
    {
        held_posts_scope held(poster);
        for (int i : {1, 2}) ASSERT_EQ(post(poster, c, i), 1);
    }
    bbs.join();
    EXPECT_EQ(log.failed_operations, 2);
    EXPECT_EQ(jam_info(poster, c.area_of(1)), 2);
}

}  // namespace
}  // namespace zeb::test
