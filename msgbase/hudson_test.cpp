/*
 * Posts messages into freshly made Hudson and GoldBase message bases and compares the files byte
 * by byte with the expected layout, then shows that a refused or failed post leaves the base as it
 * was. The tests share one pattern: make_hudson() lays down the base, with ".DAT" for GoldBase,
 * post_msg() returns how many messages went in, and the files are read back raw. hmb_info() and
 * gold_info() cross-check the per-board counts through the program's own reader. Log texts are
 * matched whole, so a change of wording in the poster breaks these tests too.
 */
#include "tests/support/cut_flip.h"
#include "tests/support/lock_holder.h"
#include "tests/support/msgbase_fixture.h"

namespace zeb::test {
namespace {

class hudson_test : public msgbase_test {
protected:
    std::vector<uint8_t> file(const std::string& name) { return read_bytes(at("HMB/" + name)); }
    // Reads a string field whose first byte is its length. Bytes after that length are ignored, so
    // padding in the fixed-width field is not checked. The offset must lie inside the buffer,
    // because nothing here tests it.
    std::string pstring(const std::vector<uint8_t>& b, size_t off) {
        return std::string(b.begin() + off + 1, b.begin() + off + 1 + b[off]);
    }
};

// The header of a Hudson message and of a GoldBase one, field by field.
TEST_F(hudson_test, EmptyBaseGetsMessageOneInTwoBlocks) {
    make_hudson();
    std::vector<uint8_t> info = file("MSGINFO.BBS");
    put_u16(info.data(), info.size(), 0, 1);   // the lowest number stays
    write_bytes(at("HMB/MSGINFO.BBS"), info);
    // Three lines of 98 letters make 297 bytes with LF ends and 300 with CR LF. A text block holds
    // one length byte and 255 text bytes, so 300 splits into 255 + 45 and exercises both a full
    // block and a partly filled one.
    std::string line = std::string(98, 'x') + "\n";
    std::string text = line + line + line;   // 300 bytes with the CR LF line ends
    std::string stored = std::string(98, 'x') + "\r\n";
    stored = stored + stored + stored;
    ASSERT_EQ(post_msg(poster, request(area(base_type::hudson, 7, ""), text)), 1);
    info = file("MSGINFO.BBS");
    EXPECT_EQ(get16(info, 0), 1);
    EXPECT_EQ(get16(info, 2), 1);
    EXPECT_EQ(get16(info, 4), 1);
    // The board counters are 16-bit values starting at offset 6, so board 7 is at 6 + 2 * 6 = 18.
    // The loop below covers all 200 counters, up to byte 405, to catch a count added to the wrong
    // board.
    EXPECT_EQ(get16(info, 18), 1);   // board 7
    for (size_t off = 6; off < 406; off += 2)
        EXPECT_EQ(get16(info, off), off == 18 ? 1 : 0) << off;
    // An index record is the 16-bit message number, low byte first, and then the board.
    EXPECT_EQ(file("MSGIDX.BBS"), (std::vector<uint8_t>{1, 0, 7}));
    std::vector<uint8_t> to = file("MSGTOIDX.BBS");
    ASSERT_EQ(to.size(), 36u);
    EXPECT_EQ(pstring(to, 0), "Sysop Jones");
    std::vector<uint8_t> txt = file("MSGTXT.BBS");
    ASSERT_EQ(txt.size(), 512u);
    EXPECT_EQ(txt[0], 255);
    EXPECT_EQ(txt[256], 45);
    EXPECT_EQ(std::string(txt.begin() + 1, txt.begin() + 256), stored.substr(0, 255));
    EXPECT_EQ(std::string(txt.begin() + 257, txt.begin() + 257 + 45), stored.substr(255));
    // The unused tail of the last block must be zeros, not leftovers from a buffer.
    for (size_t i = 257 + 45; i < 512; ++i) EXPECT_EQ(txt[i], 0) << i;
    std::vector<uint8_t> h = file("MSGHDR.BBS");
    ASSERT_EQ(h.size(), 187u);
    EXPECT_EQ(get16(h, 0), 1);    // number
    EXPECT_EQ(get16(h, 8), 0);    // first block
    EXPECT_EQ(get16(h, 10), 2);   // blocks
    EXPECT_EQ(h[24], 0x48);
    EXPECT_EQ(h[26], 7);
    EXPECT_EQ(pstring(h, 27), "14:05");
    EXPECT_EQ(pstring(h, 33), "10-26-96");
    EXPECT_EQ(pstring(h, 42), "Sysop Jones");
    EXPECT_EQ(pstring(h, 78), "ZEB");
    EXPECT_EQ(pstring(h, 114), "Run completed");
    for (size_t off : {2, 4, 6, 12, 14, 16, 18, 22}) EXPECT_EQ(get16(h, off), 0) << off;
    EXPECT_EQ(hmb_info(poster, area(base_type::hudson, 7, "")), 1);
    // Board 8 has no messages, which gives 0 and not the -1 of a base that cannot be read.
    EXPECT_EQ(hmb_info(poster, area(base_type::hudson, 8, "")), 0);

    // The second message follows the first's blocks.
    ASSERT_EQ(post_msg(poster, request(area(base_type::hudson, 7, ""), "y\n")), 1);
    h = file("MSGHDR.BBS");
    // Headers are 187 bytes each, so the second one starts at 187. Its text starts at block 2,
    // since the first message took blocks 0 and 1, and "y" with CR LF needs one block.
    EXPECT_EQ(get16(h, 187), 2);
    EXPECT_EQ(get16(h, 187 + 8), 2);
    EXPECT_EQ(get16(h, 187 + 10), 1);
}

TEST_F(hudson_test, GoldBaseFieldsAreWider) {
    make_hudson(".DAT");
    ASSERT_EQ(post_msg(poster, request(area(base_type::goldbase, 300, ""), "Hi\n")), 1);
    std::vector<uint8_t> info = file("MSGINFO.DAT");
    EXPECT_EQ(get32(info, 4), 1u);
    EXPECT_EQ(get32(info, 8), 1u);
    // Board counters start at 12 here, after the 32-bit fields, so board 300 is at 12 + 2 * 299 =
    // 610.
    EXPECT_EQ(get16(info, 12 + 2 * 299), 1);
    // The number takes four bytes and the board two: 0x2C, 0x01 is 0x012C, or 300.
    EXPECT_EQ(file("MSGIDX.DAT"), (std::vector<uint8_t>{1, 0, 0, 0, 0x2C, 0x01}));
    std::vector<uint8_t> h = file("MSGHDR.DAT");
    ASSERT_EQ(h.size(), 198u);
    EXPECT_EQ(get32(h, 0), 1u);
    EXPECT_EQ(get32(h, 14), 0u);
    EXPECT_EQ(get16(h, 18), 1);
    EXPECT_EQ(get16(h, 32), 0x48);
    EXPECT_EQ(get16(h, 36), 300);
    EXPECT_EQ(pstring(h, 38), "14:05");
    EXPECT_EQ(pstring(h, 44), "10-26-96");
    EXPECT_EQ(pstring(h, 53), "Sysop Jones");
    EXPECT_EQ(pstring(h, 89), "ZEB");
    EXPECT_EQ(pstring(h, 125), "Run completed");
    // The length byte of the first block: "Hi" with CR LF is 4 bytes.
    EXPECT_EQ(file("MSGTXT.DAT")[0], 4);
    EXPECT_EQ(gold_info(poster, area(base_type::goldbase, 300, "")), 1);

    // GoldBase is locked at byte 407, Hudson at byte 406. The holder must let go before the next
    // case, or the post would stop at the lock and never reach the missing text file.
    lock_holder writer(at("HMB/MSGINFO.DAT"), 407, 1);
    ASSERT_TRUE(writer.held());
    EXPECT_EQ(post_msg(poster, request(area(base_type::goldbase, 300, ""), "Hi\n")), 0);
    EXPECT_TRUE(logged("? [GOLD_POST] Unable to lock 'C:\\HMB\\MSGINFO.DAT' - (the byte is locked by another program)"));
    writer.release();
    fs::remove(at("HMB/MSGTXT.DAT"));
    EXPECT_EQ(post_msg(poster, request(area(base_type::goldbase, 300, ""), "Hi\n")), 0);
    EXPECT_TRUE(logged("? [GOLD_POST] Unable to open 'C:\\HMB\\MSGTXT.DAT'"));
    EXPECT_EQ(gold_info(poster, area(base_type::goldbase, 300, "")), 1);   // nothing counted
}

TEST_F(hudson_test, AFullHudsonBaseAndAShortBaseInformation) {
    make_hudson();
    // Only the header file's size is changed, to 32766 records of 187 bytes, so that size alone
    // makes the base count as full. The same number of GoldBase headers is accepted below.
    fs::resize_file(at("HMB/MSGHDR.BBS"), 32766 * 187);
    auto before = contents("HMB");
    EXPECT_EQ(post_msg(poster, request(area(base_type::hudson, 1, ""), "x\n")), 0);
    EXPECT_TRUE(logged("! [HMB_POST] Hudson message base is full, aborting."));
    EXPECT_EQ(contents("HMB"), before);
    make_hudson(".DAT");
    fs::resize_file(at("HMB/MSGHDR.DAT"), 32766 * 198);
    EXPECT_EQ(post_msg(poster, request(area(base_type::goldbase, 1, ""), "x\n")), 1);

    make_hudson();
    write_bytes(at("HMB/MSGINFO.BBS"), std::vector<uint8_t>(10, 0));
    // The snapshot is taken again because the base was rebuilt and its MSGINFO.BBS shortened.
    before = contents("HMB");
    EXPECT_EQ(post_msg(poster, request(area(base_type::hudson, 1, ""), "x\n")), 0);
    EXPECT_TRUE(logged("! [HMB_POST] Unable to post to 'C:\\HMB\\MSGINFO.BBS' - (base information cut short)"));
    EXPECT_EQ(hmb_info(poster, area(base_type::hudson, 1, "")), -1);
    EXPECT_TRUE(logged("? [HMB_INFO] Unable to read 'C:\\HMB\\MSGINFO.BBS' - (base information cut short)"));
    EXPECT_EQ(contents("HMB"), before);
    // MSGINFO.BBS cut at every length: refused, and the other files untouched.
    make_hudson();
    // A whole MSGINFO.BBS is 6 + 200 * 2 = 406 bytes, so 405 is one byte short.
    for_each_cut(std::vector<uint8_t>(405, 1), [&](const std::vector<uint8_t>& cut) {
        write_bytes(at("HMB/MSGINFO.BBS"), cut);
        EXPECT_EQ(post_msg(poster, request(area(base_type::hudson, 1, ""), "x\n")), 0);
        EXPECT_EQ(file("MSGINFO.BBS"), cut);
        EXPECT_EQ(fs::file_size(at("HMB/MSGHDR.BBS")), 0u);
    });
    // A fresh base is needed, as the loop leaves a cut MSGINFO.BBS that would be refused before
    // the board number mattered.
    make_hudson();
    EXPECT_EQ(post_msg(poster, request(area(base_type::hudson, 201, ""), "x\n")), 0);
    EXPECT_TRUE(logged("! [HMB_POST] Unable to post to 'C:\\HMB\\MSGINFO.BBS' - (board 201 is not 1 to 200)"));
}

// A program that holds MSGINFO is asked to let go with MBUNLOCK.NOW; the
// poster waits its ten tries and gives up, or posts once it is let go.
TEST_F(hudson_test, MbunlockWaitForAProgramThatHoldsTheBase) {
    make_hudson();
    auto before = contents("HMB");
    {
        // With -1 as the offset the holder keeps the whole file from being opened instead of
        // locking one byte, hence the sharing violation in the log.
        lock_holder other(at("HMB/MSGINFO.BBS"), -1, 0);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(post_msg(poster, request(area(base_type::hudson, 1, ""), "x\n")), 0);
        EXPECT_TRUE(logged("? [HMB_POST] Unable to open 'C:\\HMB\\MSGINFO.BBS' - (sharing violation: the file is in use by another program)"))
            << testing::PrintToString(log_texts());
        // The request file must be gone after giving up as well as after success.
        EXPECT_FALSE(fs::exists(at("HMB/MBUNLOCK.NOW")));
    }
    EXPECT_EQ(contents("HMB"), before);
    {
        lock_holder other(at("HMB/MSGINFO.BBS"), -1, 0, at("HMB/MBUNLOCK.NOW"), 30);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(post_msg(poster, request(area(base_type::hudson, 1, ""), "x\n")), 1);
        EXPECT_TRUE(other.release());   // it saw the request
        EXPECT_FALSE(fs::exists(at("HMB/MBUNLOCK.NOW")));
    }
    // The byte lock of a program that writes the base.
    lock_holder writer(at("HMB/MSGINFO.BBS"), 406, 1);
    ASSERT_TRUE(writer.held());
    EXPECT_EQ(post_msg(poster, request(area(base_type::hudson, 1, ""), "x\n")), 0);
    EXPECT_TRUE(logged("? [HMB_POST] Unable to lock 'C:\\HMB\\MSGINFO.BBS' - (the byte is locked by another program)"));
}

TEST_F(hudson_test, FailedWritesLeaveTheOldBase) {
    make_hudson();
    // The first message gives the failed posts an old base with content to preserve.
    ASSERT_EQ(post_msg(poster, request(area(base_type::hudson, 2, ""), "first\n")), 1);
    for (bool full : {false, true})
        EXPECT_GT(run_post_fault_loop([&] { return request(area(base_type::hudson, 2, ""), std::string(600, 'z')); }, full), 5);
}

}  // namespace
}  // namespace zeb::test
