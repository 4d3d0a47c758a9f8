/*
 * Checks DOS text mode by writing exact bytes to real files in a temporary directory and reading
 * them back. The fixture maps that directory as drive C, so the readers and writers under test go
 * through DOS names while the helpers make and inspect the same files by host path. Reading is
 * checked both by whole lines and by pieces of limited size, mostly on the same contents. Writing
 * is checked by comparing the finished file byte for byte, including appending and writing into a
 * replacement.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/dos_path.h"
#include "tests/support/zeb_test.h"

namespace zeb::host {
namespace {

class TextFile : public ::testing::Test {
protected:
    void SetUp() override { map_drive(sys, 'C', tmp.str()); }
    text_reader reader(const std::string& content) {
        test::write_file(tmp / "IN.TXT", content);
        text_reader r = text_reader::open(sys, "C:\\IN.TXT");
        EXPECT_TRUE(r);
        return r;
    }
    std::vector<std::string> lines_of(const std::string& content) {
        text_reader r = reader(content);
        std::vector<std::string> out;
        for (std::string line; r.read_line(line);) out.push_back(line);
        return out;
    }
    std::vector<std::string> pieces_of(const std::string& content, size_t size) {
        text_reader r = reader(content);
        std::vector<std::string> out;
        for (std::string piece; r.gets(piece, size);) out.push_back(piece);
        return out;
    }

    // Declared before sys and so destroyed after it: the directory outlasts the object that has it
    // mapped.
    test::temp_dir tmp;
    system sys;
};

using lines = std::vector<std::string>;

TEST_F(TextFile, GetsDeliversLongLinesInPieces) {
    // A size of 5 leaves room for four characters. The third piece "ij\n" comes from four bytes,
    // as CR LF counts as one character.
    EXPECT_EQ(pieces_of("abcdefghij\r\nk\n", 5), (lines{"abcd", "efgh", "ij\n", "k\n"}));
    // A CR LF that does not fit arrives as a piece of its own.
    EXPECT_EQ(pieces_of("abcd\r\nx", 5), (lines{"abcd", "\n", "x"}));
    // A size of 1 has no room for any character, so gets must refuse at once instead of delivering
    // empty pieces forever.
    EXPECT_EQ(pieces_of("abc", 1), lines{});
}

TEST_F(TextFile, LineEndsAndCtrlZ) {
    struct case_ {
        std::string content;
        lines want_lines;
        lines want_pieces;   // gets with room to spare
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}, {"a\n", "b\n"}},
        {"a\nb\n", {"a", "b"}, {"a\n", "b\n"}},
        {"a\r\nlast", {"a", "last"}, {"a\n", "last"}},
        {"a\r\nb\x1a", {"a", "b"}, {"a\n", "b"}},
        {"a\r\n\x1a", {"a"}, {"a\n"}},
        {"a\x1a" "b\r\n\x1a", {"a\x1a" "b"}, {"a\x1a" "b\n"}},   // only the last byte ends the text
        {"a\rb\r\n", {"a\rb"}, {"a\rb\n"}},                        // a lone CR is kept
        {"x\r", {"x\r"}, {"x\r"}},
        {"\r\n\n", {"", ""}, {"\n", "\n"}},
        {"", {}, {}},
        {"\x1a", {}, {}},
        {"\x1a\x1a", {"\x1a"}, {"\x1a"}},
    };
    // Both ways of reading must agree on where the text ends; 200 is larger than any content
    // above, so a piece is always a full line.
    for (const case_& c : cases) {
        EXPECT_EQ(lines_of(c.content), c.want_lines) << testing::PrintToString(c.content);
        EXPECT_EQ(pieces_of(c.content, 200), c.want_pieces) << testing::PrintToString(c.content);
    }
}

TEST_F(TextFile, EofSeesThroughAFinalCtrlZOnly) {
    text_reader r = reader("one\r\n\x1a");
    std::string line;
    EXPECT_FALSE(r.eof());
    ASSERT_TRUE(r.read_line(line));
    // The Ctrl-Z is still unread here, yet nothing readable is left.
    EXPECT_TRUE(r.eof());

    text_reader m = reader("\x1a" "after");
    // To answer, eof() has to look past the Ctrl-Z; the line read next shows that it was put back.
    EXPECT_FALSE(m.eof());
    ASSERT_TRUE(m.read_line(line));
    EXPECT_EQ(line, "\x1a" "after");
    EXPECT_TRUE(m.eof());
}

TEST_F(TextFile, ReadLineTakesLinesOfAnyLength) {
    // Longer than the reader's buffer of 65536 bytes, so one line has to be joined from two reads.
    std::string big(100000, 'x');
    big[54321] = 'y';
    EXPECT_EQ(lines_of(big + "\r\nnext\r\n"), (lines{big, "next"}));
}

TEST_F(TextFile, AHundredThousandLinesReadWhole) {
    std::string content;
    for (int i = 0; i < 100000; ++i) content += "FILE" + std::to_string(i) + ".ZIP  12345  Some description\r\n";
    text_reader r = reader(content);
    size_t count = 0, bytes = 0;
    for (std::string line; r.read_line(line);) ++count, bytes += line.size();
    EXPECT_EQ(count, 100000u);
    // Each line gave up exactly its CR and LF. A byte lost or a CR kept where two buffers meet
    // would upset the sum.
    EXPECT_EQ(bytes + 2 * count, content.size());
}

TEST_F(TextFile, WriterWritesCrLf) {
    {
        text_writer w = text_writer::open(sys, "C:\\OUT.TXT");
        ASSERT_TRUE(w);
        EXPECT_TRUE(w.write("a\nb"));
        EXPECT_TRUE(w.line(""));
        EXPECT_TRUE(w.printf("%-4s|%3d\n", "x", 7));
        EXPECT_TRUE(w.line("end"));
        EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(test::read_file(tmp / "OUT.TXT"), "a\r\nb\r\nx   |  7\r\nend\r\n");

    {
        // The name in lower case must reach the same file, and append must keep what is there.
        text_writer w = text_writer::open(sys, "c:\\out.txt", open_mode::append);
        ASSERT_TRUE(w);
        EXPECT_TRUE(w.line("more"));
    }
    EXPECT_EQ(test::read_file(tmp / "OUT.TXT"), "a\r\nb\r\nx   |  7\r\nend\r\nmore\r\n");

    // Into a replacement's output.
    replacement r = replacement::begin(sys, "C:\\OUT.TXT");
    // The writer only borrows the replacement's file: its close() leaves the file to commit(),
    // which puts the new text in place of the old.
    text_writer into(&r.out());
    EXPECT_TRUE(into.line("new"));
    EXPECT_TRUE(into.close());
    ASSERT_TRUE(r.commit());
    EXPECT_EQ(test::read_file(tmp / "OUT.TXT"), "new\r\n");

    // Only drive C is mapped, so opening on D fails; a writer that was never opened refuses to
    // write.
    EXPECT_FALSE(text_writer::open(sys, "D:\\X.TXT"));
    EXPECT_FALSE(text_writer().write("x"));
}

TEST_F(TextFile, FormatGrowsAsNeeded) {
    EXPECT_EQ(format("%s %02d:%02d  %s", "01-02-24", 9, 5, "text"), "01-02-24 09:05  text");
    // Too long for the 512 bytes that vformat tries first, so this takes its second pass.
    std::string long_text(3000, 'q');
    EXPECT_EQ(format("[%s]", long_text.c_str()), "[" + long_text + "]");
    EXPECT_EQ(format("%s", ""), "");
}

}  // namespace
}  // namespace zeb::host
