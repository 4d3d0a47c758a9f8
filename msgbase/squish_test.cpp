#include "msgbase/base_files.h"
#include "tests/support/cut_flip.h"
#include "tests/support/lock_holder.h"
#include "tests/support/msgbase_fixture.h"

namespace zeb::test {
namespace {

class squish_test : public msgbase_test {
protected:
    record sq_area() { return area(base_type::squish, 5, "C:\\SQ\\AREA"); }
    std::vector<uint8_t> sqd() { return read_bytes(at("SQ/AREA.SQD")); }
};

TEST_F(squish_test, HashAndDateWords) {
    // The published hash; for "sysop" by hand: 0x73, 0x7A9, 0x7B03, 0x7B09F, 0x7B0A60.
    uint32_t h = 0;
    for (char c : std::string("sysop")) {
        h = (h << 4) + uint8_t(c);
        if (h & 0xF0000000u) h |= ((h & 0xF0000000u) >> 24) | (h & 0xF0000000u);
    }
    EXPECT_EQ(msgbase_detail::squish_hash("Sysop"), h & 0x7FFFFFFFu);
    EXPECT_EQ(msgbase_detail::squish_hash("Sysop"), msgbase_detail::squish_hash("sysop"));
    EXPECT_EQ(msgbase_detail::squish_hash("Sysop"), 0x7B0A60u);
    EXPECT_EQ(msgbase_detail::squish_date_text(host::make_local_time(1996, 3, 5, 14, 7, 33)), "Tue Mar  5 14:07:33 ");
    host::set_clock(host, host::make_local_time(1996, 3, 5, 14, 7, 33));
    make_squish();
    ASSERT_EQ(post_msg(poster, request(sq_area(), "x\n")), 1);
    std::vector<uint8_t> d = sqd();
    EXPECT_EQ(get16(d, 256 + 28 + 164), 0x2065);
    EXPECT_EQ(get16(d, 256 + 28 + 166), 0x70F0);
    EXPECT_EQ(get16(d, 256 + 28 + 168), 0x2065);
    EXPECT_EQ(get16(d, 256 + 28 + 170), 0x70F0);
    EXPECT_EQ(std::string(d.begin() + 256 + 28 + 218, d.begin() + 256 + 28 + 238), "Tue Mar  5 14:07:33 ");
}

TEST_F(squish_test, FirstAndSecondFrameFieldByField) {
    make_squish();
    ASSERT_EQ(post_msg(poster, request(sq_area(), "Hello\n")), 1);
    std::vector<uint8_t> d = sqd();
    ASSERT_EQ(d.size(), 256u + 28 + 238 + 7);
    EXPECT_EQ(get16(d, 0), 256);          // kept
    EXPECT_EQ(get32(d, 4), 1u);           // messages
    EXPECT_EQ(get32(d, 8), 1u);           // highest
    EXPECT_EQ(get32(d, 20), 2u);          // next unique id
    EXPECT_EQ(get32(d, 104), 256u);       // first frame
    EXPECT_EQ(get32(d, 108), 256u);       // last frame
    EXPECT_EQ(get32(d, 120), d.size());   // end of file
    EXPECT_EQ(get16(d, 130), 28);         // kept
    const size_t f = 256;
    EXPECT_EQ(get32(d, f), 0xAFAE4453u);
    EXPECT_EQ(get32(d, f + 4), 0u);
    EXPECT_EQ(get32(d, f + 8), 0u);
    EXPECT_EQ(get32(d, f + 12), 7u + 238);
    EXPECT_EQ(get32(d, f + 16), 7u + 238);
    EXPECT_EQ(get32(d, f + 20), 0u);
    EXPECT_EQ(get32(d, f + 24), 0u);
    const size_t m = f + 28;
    EXPECT_EQ(get32(d, m), 0x00020101u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[m + 4])), "ZEB");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[m + 40])), "Sysop Jones");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[m + 76])), "Run completed");
    for (size_t off = m + 148; off < m + 164; ++off) EXPECT_EQ(d[off], 0) << off;
    for (size_t off = m + 172; off < m + 214; ++off) EXPECT_EQ(d[off], 0) << off;
    EXPECT_EQ(get32(d, m + 214), 1u);
    EXPECT_EQ(std::string(d.begin() + m + 238, d.end()), "Hello\r\n");
    std::vector<uint8_t> i = read_bytes(at("SQ/AREA.SQI"));
    ASSERT_EQ(i.size(), 12u);
    EXPECT_EQ(get32(i, 0), 256u);
    EXPECT_EQ(get32(i, 4), 1u);
    EXPECT_EQ(get32(i, 8), msgbase_detail::squish_hash("sysop jones"));

    // The second frame is chained to the first both ways.
    uint32_t second = uint32_t(d.size());
    ASSERT_EQ(post_msg(poster, request(sq_area(), "Again\n")), 1);
    d = sqd();
    EXPECT_EQ(get32(d, f + 4), second);
    EXPECT_EQ(get32(d, second + 8), 256u);
    EXPECT_EQ(get32(d, 104), 256u);
    EXPECT_EQ(get32(d, 108), second);
    EXPECT_EQ(get32(d, 4), 2u);
    EXPECT_EQ(get32(d, 20), 3u);
    EXPECT_EQ(get32(read_bytes(at("SQ/AREA.SQI")), 12), second);
    EXPECT_EQ(sq_info(poster, sq_area()), 2);
}

TEST_F(squish_test, LockedOrDamagedBasesAreLeftAlone) {
    make_squish();
    ASSERT_EQ(post_msg(poster, request(sq_area(), "one\n")), 1);
    auto before = contents("SQ");
    {
        lock_holder other(at("SQ/AREA.SQD"), 0, 1);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(post_msg(poster, request(sq_area(), "x\n")), 0);
        EXPECT_TRUE(logged("? [SQ_POST] Unable to lock 'C:\\SQ\\AREA.SQD'"));
    }
    EXPECT_EQ(contents("SQ"), before);
    std::vector<uint8_t> d = sqd();
    put32(d, 108, uint32_t(d.size() + 100));
    write_bytes(at("SQ/AREA.SQD"), d);
    before = contents("SQ");
    EXPECT_EQ(post_msg(poster, request(sq_area(), "x\n")), 0);
    EXPECT_TRUE(logged("! [SQ_POST] Unable to post to 'C:\\SQ\\AREA.SQD' - (last frame offset past the end)"));
    EXPECT_EQ(contents("SQ"), before);

    // A count far beyond the index would put its record gigabytes out.
    make_squish();
    d = sqd();
    put32(d, 4, 100000000);
    write_bytes(at("SQ/AREA.SQD"), d);
    EXPECT_EQ(post_msg(poster, request(sq_area(), "x\n")), 0);
    EXPECT_TRUE(logged("! [SQ_POST] Unable to post to 'C:\\SQ\\AREA.SQD' - (index shorter than the message count)"));
    EXPECT_EQ(fs::file_size(at("SQ/AREA.SQI")), 0u);

    // The base cut at every length and every byte of its header flipped:
    // a clean post or a clean refusal, never a crash.
    make_squish();
    ASSERT_EQ(post_msg(poster, request(sq_area(), "one\n")), 1);
    std::vector<uint8_t> good = sqd();
    for_each_cut(good, [&](const std::vector<uint8_t>& cut) {
        write_bytes(at("SQ/AREA.SQD"), cut);
        write_bytes(at("SQ/AREA.SQI"), {});
        if (post_msg(poster, request(sq_area(), "x\n")) == 0) {
            EXPECT_EQ(sqd(), cut);
        }
    });
    std::vector<uint8_t> head(good.begin(), good.begin() + 256 + 28);
    for_each_flip(head, [&](const std::vector<uint8_t>& flipped, size_t) {
        std::vector<uint8_t> base = flipped;
        base.insert(base.end(), good.begin() + 256 + 28, good.end());
        write_bytes(at("SQ/AREA.SQD"), base);
        if (post_msg(poster, request(sq_area(), "x\n")) == 0) {
            EXPECT_EQ(sqd(), base);
        }
        (void)sq_info(poster, sq_area());
    });
}

TEST_F(squish_test, FailedWritesLeaveTheOldBase) {
    make_squish();
    ASSERT_EQ(post_msg(poster, request(sq_area(), "first\n")), 1);
    EXPECT_GT(run_post_fault_loop([&] { return request(sq_area(), "second\n"); }, false), 5);
}

// The disk fills at each write of a post in turn and takes no write after
// that, not even one in place: the base keeps its old header, message count
// and index, and the line names the base and the full disk. The one thing
// that cannot be put back is the old last frame's link, written in place
// just before the base header: it may be left pointing at the end of the
// base, where the new frame would have gone. No reader follows it, since
// the header still names that frame as the last, and the next post writes
// it again.
TEST_F(squish_test, AFullDiskLeavesTheOldBase) {
    make_squish();
    ASSERT_EQ(post_msg(poster, request(sq_area(), "first\n")), 1);
    const std::vector<uint8_t> old = sqd();
    const uint32_t last = get32(old, 108);
    auto only_the_link = [&](const std::string& rel, const std::string& bytes, const std::string&) {
        if (rel != "SQ/AREA.SQD" || bytes.size() != old.size()) return false;
        std::vector<uint8_t> b(bytes.begin(), bytes.end());
        if (get32(b, last + 4) != old.size()) return false;
        put32(b, last + 4, get32(old, last + 4));
        return b == old;
    };
    EXPECT_GT(run_post_fault_loop([&] { return request(sq_area(), "second\n"); }, true, only_the_link), 3);
    // The line gives the system's reason: the first write of the base that
    // finds no space.
    const std::string line = "! [SQ_POST] Unable to post to 'C:\\SQ\\AREA.SQD' - (" + host::error_text(ENOSPC) + ")";
    const std::vector<uint8_t> old_index = read_bytes(at("SQ/AREA.SQI"));
    for (int64_t n = 1; n < 20 && !logged(line); ++n) {
        write_bytes(at("SQ/AREA.SQD"), old);
        write_bytes(at("SQ/AREA.SQI"), old_index);
        host::plan_fault(host, n, host::kind_bit(host::call_kind::write), ENOSPC, false);
        (void)post_msg(poster, request(sq_area(), "second\n"));
        host::clear_faults(host);
    }
    EXPECT_TRUE(logged(line));
    EXPECT_EQ(sqd(), old);
}

}  // namespace
}  // namespace zeb::test
