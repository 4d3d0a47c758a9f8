#include <chrono>

#include "tests/support/cut_flip.h"
#include "tests/support/fault_loop.h"
#include "tests/support/lock_holder.h"
#include "tests/support/msgbase_fixture.h"

namespace zeb::test {
namespace {

// CRC-32 bit by bit, start 0xFFFFFFFF, no final inversion: the JAM
// receiver checksum worked out without the program's table.
uint32_t bitwise_crc(const std::string& s) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : s) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    }
    return crc;
}

class jam_test : public msgbase_test {
protected:
    std::vector<uint8_t> jhr() { return read_bytes(at("JAM/AREA.JHR")); }
    record jam_area() { return area(base_type::jam, 3, "C:\\JAM\\AREA"); }
};

TEST_F(jam_test, FirstMessageFieldByField) {
    make_jam();
    ASSERT_EQ(post_msg(poster, request(jam_area(), "Line one\nLine two\n")), 1);
    std::vector<uint8_t> h = jhr();
    std::string text = read_file(at("JAM/AREA.JDT"));
    std::vector<uint8_t> idx = read_bytes(at("JAM/AREA.JDX"));
    EXPECT_EQ(text, "Line one\r\nLine two\r\n");
    ASSERT_EQ(h.size(), 1024u + 76 + 51 + 0u);
    // Header info: counter from 0 to 1, one active message, the rest kept.
    EXPECT_EQ(get32(h, 0), 0x004D414Au);
    EXPECT_EQ(get32(h, 4), 851600000u);
    EXPECT_EQ(get32(h, 8), 1u);
    EXPECT_EQ(get32(h, 12), 1u);
    EXPECT_EQ(get32(h, 20), 1u);
    // The message header.
    const size_t m = 1024;
    EXPECT_EQ(std::string(h.begin() + m, h.begin() + m + 4), std::string("JAM\0", 4));
    EXPECT_EQ(get16(h, m + 4), 1);
    EXPECT_EQ(get32(h, m + 8), 51u);   // 11 + 3 + 13 + 24
    using namespace std::chrono;
    int64_t days = (sys_days{year{1996} / 10 / 26} - sys_days{year{1970} / 1 / 1}).count();
    EXPECT_EQ(get32(h, m + 36), uint32_t(days * 86400 + 14 * 3600 + 5 * 60));
    EXPECT_EQ(get32(h, m + 48), 1u);   // base number 1, empty index
    EXPECT_EQ(get32(h, m + 52), 5u);
    EXPECT_EQ(get32(h, m + 60), 0u);
    EXPECT_EQ(get32(h, m + 64), uint32_t(text.size()));
    EXPECT_EQ(get32(h, m + 68), 0xFFFFFFFFu);
    for (size_t off : {12, 16, 20, 24, 28, 32, 40, 44, 56, 72}) EXPECT_EQ(get32(h, m + off), 0u) << off;
    // Receiver, sender, subject.
    std::string subs(h.begin() + m + 76, h.end());
    EXPECT_EQ(subs, std::string("\x03\0\0\0\x0B\0\0\0Sysop Jones", 19) + std::string("\x02\0\0\0\x03\0\0\0ZEB", 11) +
                        std::string("\x06\0\0\0\x0D\0\0\0Run completed", 21));
    ASSERT_EQ(idx.size(), 8u);
    EXPECT_EQ(get32(idx, 0), bitwise_crc("sysop jones"));
    EXPECT_EQ(get32(idx, 4), 1024u);
}

TEST_F(jam_test, NumbersFollowTheIndexAndAWrappedCounterStartsAgain) {
    make_jam();
    std::vector<uint8_t> info = read_bytes(at("JAM/AREA.JHR"));
    put32(info, 8, 0xFFFFFFFF);
    write_bytes(at("JAM/AREA.JHR"), info);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(post_msg(poster, request(jam_area(), "x\n")), 1);
    std::vector<uint8_t> h = jhr();
    EXPECT_EQ(get32(h, 8), 4u);   // 0xFFFFFFFF taken as 0
    EXPECT_EQ(get32(h, 12), 4u);
    std::vector<uint8_t> idx = read_bytes(at("JAM/AREA.JDX"));
    uint32_t fourth = get32(idx, 28);
    EXPECT_EQ(get32(h, fourth + 48), 4u);
    EXPECT_EQ(get32(h, fourth + 60), 9u);   // three texts of "x\r\n" before it
    EXPECT_EQ(jam_info(poster, jam_area()), 4);
}

TEST_F(jam_test, ABaseLockedByAnotherProgramIsLeftAlone) {
    make_jam();
    auto before = contents("JAM");
    lock_holder other(at("JAM/AREA.JHR"), 0, 1);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(post_msg(poster, request(jam_area(), "x\n")), 0);
    other.release();
    EXPECT_EQ(log.failed_operations, 1);
    EXPECT_TRUE(logged("? [POST_JAM] Unable to lock 'C:\\JAM\\AREA.JHR' - (the byte is locked by another program)"));
    EXPECT_EQ(contents("JAM"), before);
}

TEST_F(jam_test, MissingFilesAndADamagedHeaderInfo) {
    EXPECT_EQ(post_msg(poster, request(jam_area(), "x\n")), 0);
    EXPECT_TRUE(logged("? [POST_JAM] Unable to open 'C:\\JAM\\AREA.JHR' - (No such file or directory)"));
    EXPECT_EQ(jam_info(poster, jam_area()), -1);
    make_jam();
    fs::remove(at("JAM/AREA.JDX"));
    EXPECT_EQ(post_msg(poster, request(jam_area(), "x\n")), 0);
    EXPECT_TRUE(logged("? [POST_JAM] Unable to open 'C:\\JAM\\AREA.JDX' - (No such file or directory)"));

    // The header info cut at every length: nothing posted, nothing changed.
    make_jam();
    std::vector<uint8_t> info = read_bytes(at("JAM/AREA.JHR"));
    info.pop_back();
    for_each_cut(info, [&](const std::vector<uint8_t>& cut) {
        write_bytes(at("JAM/AREA.JHR"), cut);
        int failures = log.failed_operations;
        EXPECT_EQ(post_msg(poster, request(jam_area(), "x\n")), 0);
        EXPECT_EQ(jam_info(poster, jam_area()), -1);
        EXPECT_EQ(log.failed_operations, failures + 2);
        EXPECT_EQ(read_bytes(at("JAM/AREA.JHR")), cut);
        EXPECT_EQ(fs::file_size(at("JAM/AREA.JDT")), 0u);
    });
    EXPECT_TRUE(logged("! [POST_JAM] Unable to post to 'C:\\JAM\\AREA.JHR' - (header info cut short)"));

    // Each byte of the header info's fields flipped: a flipped signature
    // refuses the post; any other flip posts one message and keeps the bytes
    // it does not own.
    make_jam();
    std::vector<uint8_t> good = read_bytes(at("JAM/AREA.JHR"));
    std::vector<uint8_t> fields(good.begin(), good.begin() + 32);
    for_each_flip(fields, [&](const std::vector<uint8_t>& flipped_fields, size_t at_byte) {
        make_jam();
        std::vector<uint8_t> flipped = flipped_fields;
        flipped.insert(flipped.end(), good.begin() + 32, good.end());
        write_bytes(at("JAM/AREA.JHR"), flipped);
        int posted = post_msg(poster, request(jam_area(), "x\n"));
        std::vector<uint8_t> now = read_bytes(at("JAM/AREA.JHR"));
        if (at_byte < 4) {
            EXPECT_EQ(posted, 0);
            EXPECT_EQ(now, flipped);
        } else {
            ASSERT_EQ(posted, 1);
            // The counters at 8 and 12 are the post's; every other byte stays.
            for (size_t i = 0; i < 1024; ++i) EXPECT_TRUE((i >= 8 && i < 16) || now[i] == flipped[i]) << i;
        }
    });
    EXPECT_TRUE(logged("? [JAM_INFO] Unable to read 'C:\\JAM\\AREA.JHR' - (header info cut short)"));
}

// Every host call of a post failing in turn, and a disk that fills: the
// base keeps its old message count with no bytes of the failed post.
TEST_F(jam_test, AFailedWriteLeavesTheOldBase) {
    make_jam();
    ASSERT_EQ(post_msg(poster, request(jam_area(), "first\n")), 1);
    for (bool full : {false, true})
        EXPECT_GT(run_post_fault_loop([&] { return request(jam_area(), "second\n"); }, full), 5);
}

}  // namespace
}  // namespace zeb::test
