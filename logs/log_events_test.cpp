/*
 * Feeds short logs to next_log_event and compares the event and the fields left in the reader:
 * first from a table, then for behaviour that spans several lines, pieces, limits or file blocks.
 * first_event makes a fresh reader and a single call; all_events keeps calling until a call has
 * examined no line. The two large tests run a second reader in step with one over a log in memory,
 * whose results are the measure for reading in blocks and for passing over quiet lines. Their logs
 * come from fixed arithmetic on a counter, so a failure repeats exactly.
 */
#include "logs/log_events.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/files.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

// A sentinel that no row expects as a real number. 0 could not serve, since several rows require
// that a rule has written 0.
constexpr int32_t unset = INT32_MIN;

// The rows fill this by position, so the order of the members is part of the table. A row that
// checks just the area has to write nullptr, nullptr, unset before it; members left off at the end
// take the defaults below.
struct line_case {
    int type;
    // A plain C string, so a row ends at its first NUL. Logs with a NUL inside are tested further
    // down, from string_view literals that carry their length.
    const char* log;          // one or more lines
    log_event event;
    const char* file = nullptr;   // nullptr: not checked
    const char* user = nullptr;
    int32_t speed = unset;        // unset: must keep its value (-7)
    int32_t area = unset;         // unset: must keep its value (-7)
};

// The first event of the log, with the fields it leaves.
log_reader first_event(int type, std::string_view log, log_event& ev) {
    // The reader is returned by value, and current_line and in.kept are views into its own
    // strings, which may move with it. Callers should look at file_name, user_name and the
    // numbers, which the reader owns, and not at those views.
    log_reader r;
    r.log_type = type;
    r.in = memory_input(log);
    // -7 appears in no row as a speed or an area, so a field that still holds it was left alone,
    // while a rule that wrongly stored 0 shows up.
    r.speed = -7;
    r.area = -7;
    // Stands in for the area table with the same contract: a case-sensitive substring search that
    // gives a record number from 1, or 0. The names are in capitals, so the row with "zebra_talk"
    // finds area 2 only if the reader has put the name in upper case and treats underscores as
    // `prepare` says.
    r.find_msg_area = [](std::string_view name, log_reader::area_names prepare) -> int32_t {
        // Two areas: "SYSOP CHAT" (1) and "ZEBRA_TALK" (2) as a table would hold them.
        std::string one = prepare == log_reader::area_names::underscores_to_blanks ? "SYSOP CHAT" : "SYSOP_CHAT";
        std::string two = prepare == log_reader::area_names::underscores_to_blanks ? "ZEBRA TALK" : "ZEBRA_TALK";
        // Area 1 is tried first, so a text that both names contain, such as "T", gives 1.
        if (one.find(name) != std::string::npos) return 1;
        if (two.find(name) != std::string::npos) return 2;
        return 0;
    };
    // One call, but it may take several lines: the type 15 row that starts with "Connect
    // 14400/ARQ" expects the logon from its third line, with the speed from its first.
    ev = next_log_event(r);
    return r;
}

// Each row gets a fresh reader, so rows can be added or moved freely. Expected names keep the
// blanks that the rules leave: after "10:00  Sam Sysop on-line" the name starts behind the last
// digit and loses one character before the marker, giving two leading blanks. In "R2D2 Fan" the
// last digit is the second 2, so " Fan" remains. Rows for packets and requests expect event_none
// with the file name filled in and speed 0, because the name is extracted before the file is
// refused.
const line_case cases[] = {
    // type 0
    {0, "+ 21-Dec 10:01  Completed new-user procedure\r\n", event_new_user},
    {0, "+ 21-Dec 10:02  DOS shell\r\n", event_door},
    {0, "+ 21-Dec 10:03  Upload [Zmodem] C:\\FILES\\UPLOADS\\zebra.zip\r\n", event_upload, "ZEBRA.ZIP"},
    {0, "+ 21-Dec 10:03  Download [Zmodem] /files/utils/PKZ204G.EXE\r\n", event_download, "PKZ204G.EXE"},
    {0, "+ 21-Dec 10:03  Download [Zmodem] C:NOPATH.TXT\r\n", event_download, "NOPATH.TXT"},
    {0, "+ 21-Dec 10:03  Upload [Zmodem\r\n", event_none, ""},
    {0, "+ 21-Dec 10:00  Sam Sysop on-line at 28800 baud\r\n", event_logon, nullptr, "  Sam Sysop", 28800},
    {0, "+ 21-Dec 10:00  R2D2 Fan on-line at LOCAL\r\n", event_logon, nullptr, " Fan", unset},
    {0, "on-line at 2400 baud\r\n", event_none},
    {0, "+ 21-Dec 10:09  Lost carrier\r\n", event_carrier_lost},
    {0, "+ 21-Dec 10:10  Message posted in area #12\r\n", event_message_posted, nullptr, nullptr, unset, 12},
    {0, "+ 21-Dec 10:10  Message posted in the lobby\r\n", event_none},
    {0, "+ 21-Dec 10:10  Reading message area #3 (Local)\r\n", event_area_read, nullptr, nullptr, unset, 3},
    // type 1
    {1, "Name not in user file\r\n", event_new_user},
    {1, "Command Line: DOORS\\TW2002.BAT\r\n", event_door},
    {1, "Download-Z C:\\FILES\\A.ZIP\r\n", event_download, "A.ZIP"},
    {1, "Upload-Z D:\\UP\\B.ARJ\r\n", event_upload, "B.ARJ"},
    {1, "Upload-\r\n", event_none},
    {1, "10:00 Jane Doe on-line at 14400 bps\r\n", event_logon, nullptr, " Jane Doe", 14400},
    {1, "10:00 Jane Doe on-line at console locally\r\n", event_logon, nullptr, " Jane Doe", 0},
    {1, "Lost carrier in external program\r\n", event_none},
    {1, "Lost carrier\r\n", event_carrier_lost},
    {1, "ACF Terminate: Carrier Dropped\r\n", event_carrier_lost},
    {1, "Message entered in Msg Area #7\r\n", event_message_posted, nullptr, nullptr, unset, 7},
    // type 2
    {2, "Newuser questions completed.\r\n", event_new_user},
    {2, "Returned at errorlevel 3\r\n", event_door},
    {2, "Download-X C:\\F\\C.LZH\r\n", event_download, "C.LZH"},
    {2, "11:00 Bob Smith online at 9600\r\n", event_logon, nullptr, " Bob Smith", 9600},
    {2, "11:00 Bob Smith online (local)\r\n", event_logon, nullptr, " Bob Smith", unset},
    {2, "Carrier lost\r\n", event_carrier_lost},
    {2, "Msg entered (Area 4)\r\n", event_message_posted, nullptr, nullptr, unset, 4},
    // type 3
    {3, "Creating new user record\r\n", event_new_user},
    {3, "DOS SHELL\r\n", event_door},
    {3, "Download-Zmodem C:\\FILES\\D.ZIP\r\n", event_download, "D.ZIP"},
    {3, "Upload-Zmodem C:\\FILES\\E.ZIP (Personal)\r\n", event_none},
    {3, "Upload-Zmodem C:\\FILES\\E.ZIP\r\n", event_upload, "E.ZIP"},
    {3, "Upload-Zmodem\r\n", event_none},
    {3, "Incoming call at 19200 baud\r\n", event_none, nullptr, nullptr, 19200},
    {3, "User logged in:   Ann Lee  \r\n", event_logon, nullptr, "Ann Lee"},
    {3, "User not located : New Guy\r\n", event_logon, nullptr, "New Guy"},
    {3, "Caller hung up\r\n", event_carrier_lost},
    {3, "Message read (area 9)\r\n", event_area_read, nullptr, nullptr, unset, 9},
    {3, "Message entered (Area 2)\r\n", event_message_posted, nullptr, nullptr, unset, 2},
    // type 13
    {13, "New user\r\n", event_new_user},
    {13, "Start exec LORD\r\n", event_door},
    {13, "Upload C:\\UP\\F.ZIP\r\n", event_upload, "F.ZIP"},
    {13, "Download G.ZIP\r\n", event_download, "G.ZIP"},
    {13, "12:00 Tim Tam online at 2400\r\n", event_logon, nullptr, " Tim Tam", 2400},
    {13, "User offline (No Carrier)\r\n", event_carrier_lost},
    {13, "Message entered in #5\r\n", event_message_posted, nullptr, nullptr, unset, 5},
    {13, "Message entered without number\r\n", event_none},
    {13, "+ 12:00 BINK -S: C:\\OUT\\H.ZIP, 1234 bytes\r\n12345 cps\r\n", event_download, "H.ZIP"},
    // type 15
    {15, "John isn't in user list\r\n", event_new_user},
    {15, "External: door.bat\r\n", event_door},
    {15, "UL-Z C:\\UP\\I.ZIP\r\n", event_upload, "I.ZIP"},
    {15, "UL-Z 10:00:00 C:\\UP\\J.ZIP\r\n", event_upload, "J.ZIP"},
    {15, "UL-Z C:\\UP\\NEWS.PKT\r\n", event_none, "NEWS.PKT", nullptr, 0},
    {15, "DL-Z C:\\FILES\\K.ZIP\r\n", event_download, "K.ZIP"},
    {15, "DL-\r\n", event_none},
    {15, "Connect 14400/ARQ\r\nnoise\r\n+ 10:00 LORA  Ann Lee calling\r\n", event_logon, nullptr, "Ann Lee", 14400},
    {15, "Connect Local\r\n+ 10:00  Ann Lee calling\r\n", event_logon, nullptr, "Ann Lee", 0},
    {15, "Connect 2400\r\n+ 10:00 LORA Ann (Guest) calling\r\n", event_none, nullptr, nullptr, 2400},
    {15, "Connect 2400\r\n+ Lost Carrier\r\n", event_none, nullptr, nullptr, 2400},
    {15, "Lost Carrier\r\n", event_carrier_lost},
    {15, "Message posted in #8\r\n", event_message_posted, nullptr, nullptr, unset, 8},
    {15, "Message Area #6 read\r\n", event_area_read, nullptr, nullptr, unset, 6},
    // type 17
    {17, "Application filled\r\n", event_new_user},
    {17, "External program started\r\n", event_door},
    {17, "UL-Z C:\\UP\\L.ZIP\r\n", event_upload, "L.ZIP"},
    {17, "DL-Z C:\\FILES\\M.ZIP\r\n", event_download, "M.ZIP"},
    {17, "+ 10:00 MAX  Caller at 33600 bps\r\n+ 10:00 MAX  Joe Bloggs calling (line 1)\r\n", event_logon, nullptr,
     "Joe Bloggs", 33600},
    {17, "+ 10:00 MAX  Caller at 33600 bps\r\n+ 10:00 MAX Caller dropped carrier\r\n", event_carrier_lost, nullptr,
     nullptr, 33600},
    {17, "+ 10:00 MAX  Caller dropped carrier\r\n", event_carrier_lost},
    {17, "Msg to Sam in area 11\r\n", event_message_posted, nullptr, nullptr, unset, 11},
    {17, "Msg to Sam in area zebra_talk, #12\r\n", event_message_posted, nullptr, nullptr, unset, 2},
    {17, "Msg to Sam in area nowhere, Msg.area 4\r\n", event_area_read, nullptr, nullptr, unset, 4},
    {17, "QWK msg to Sam #13\r\n", event_area_read, nullptr, nullptr, unset, 13},
    {17, "QWK msg to Sam in lobby\r\n", event_none},
    // type 7, 5/6/16, 8/9/18/19
    {7, "+ 10:00 -S: C:\\OUT\\N.ZIP, 99 bytes\r\nCPS\r\n", event_download, "N.ZIP"},
    {7, "+ 10:00 -S: C:\\OUT\\00AB12CD.MO1, 99 bytes\r\nCPS\r\n", event_none, "00AB12CD.MO1", nullptr, 0},
    {7, "+ 10:00 -S: C:\\OUT\\N.ZIP\r\n", event_none},
    {5, "10:00 Sent C:\\OUT\\O.ZIP;1000 cps\r\n", event_download, "O.ZIP"},
    {16, "10:00 Sent REQUEST.REQ ok\r\n", event_none, "REQUEST.REQ", nullptr, 0},
    {6, "10:00 x;Sent O.ZIP\r\n", event_none},
    {8, "10:00 Sent  P.ZIP 2000 cps\r\n", event_download, "P.ZIP"},
    {19, "10:00 Sent 0000FFFF.PKT\r\n", event_none, "0000FFFF.PKT", nullptr, 0},
    // message doors
    {10, "Area 14 scanned\r\n", event_area_read, nullptr, nullptr, unset, 14},
    {10, "NEW MSG in AREA 3\r\n", event_message_posted, nullptr, nullptr, unset, 3},
    {11, "BWRA Bundled 12 messages  [21]\r\n", event_area_read, nullptr, nullptr, unset, 21},
    {11, "BWQB Bundled 4 messages in area  Zebra Talk \r\n", event_area_read, nullptr, nullptr, unset, 2},
    {11, "BWQB Bundled 0 messages in area Zebra Talk\r\n", event_none, nullptr, nullptr, unset, 0},
    {11, "BWQB Bundled 4 messages in area Nowhere\r\n", event_none, nullptr, nullptr, unset, 4},
    {11, "Bundled 3 messages in area 17\r\n", event_area_read, nullptr, nullptr, unset, 17},
    {11, "NEW message in area 5\r\n", event_message_posted, nullptr, nullptr, unset, 5},
    {12, "Area 9 read\r\n", event_area_read, nullptr, nullptr, unset, 9},
    {12, "Reply posted in area #6\r\n", event_message_posted, nullptr, nullptr, unset, 6},
    {20, "Packed 10 msgs from area 15\r\n", event_area_read, nullptr, nullptr, unset, 15},
    {20, "Posted in 16\r\n", event_message_posted, nullptr, nullptr, unset, 16},
    // types without rules, out of range
    {4, "Download [Zmodem] C:\\A.ZIP\r\n", event_none},
    {14, "Sent A.ZIP\r\n", event_none},
    {21, "Lost carrier\r\n", event_none},
    {-1, "Lost carrier\r\n", event_none},
    // common steps
    {1, "\r\n", event_separator},
    {5, "==== ------ ====\r\n", event_separator},
    {10, "******\r\n", event_separator},
    {0, "Lost carrier", event_none},   // no line end: not examined
};

TEST(LogEvents, TableOfLinesPerType) {
    // EXPECT rather than ASSERT is used in the loop, so one failing row does not hide those after
    // it; the trace names the type and the log of the row that failed.
    for (const line_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ": " << c.log);
        log_event ev;
        log_reader r = first_event(c.type, c.log, ev);
        EXPECT_EQ(ev, c.event);
        if (c.file) {
            EXPECT_EQ(r.file_name, c.file);
        }
        if (c.user) {
            EXPECT_EQ(r.user_name, c.user);
        }
        // Speed and area are compared for every row, also where the row names neither. A rule that
        // changes a number it should not touch therefore fails here without any extra entry in the
        // table.
        EXPECT_EQ(r.speed, c.speed == unset ? -7 : c.speed);
        EXPECT_EQ(r.area, c.area == unset ? -7 : c.area);
    }
}

// Collects the result of each call, event_none included, so the size of the vector is the number
// of calls that examined a line. The reader keeps skip_quiet_lines at false; with it on, quiet
// lines would be missing from the count.
std::vector<log_event> all_events(int type, std::string_view log, std::vector<std::string>* lines = nullptr) {
    log_reader r;
    r.log_type = type;
    r.in = memory_input(log);
    std::vector<log_event> out;
    while (true) {
        log_event ev = next_log_event(r);
        // event_none cannot end the loop, as it is also the answer for an ordinary line without an
        // event. The test stands before push_back so that the last call, which finds nothing left,
        // adds no entry.
        if (!r.line_examined) break;
        out.push_back(ev);
        // Copied into a string, because the view holds only until the next call.
        if (lines) lines->emplace_back(r.current_line);
    }
    return out;
}

TEST(LogEvents, ExitToDosSkipsTheLinesItsDoorWrote) {
    std::vector<std::string> lines;
    // Followed by an empty line: that one and four more are passed over.
    auto ev = all_events(0, "Exit to DOS at 10:12\r\n\r\na\r\nb\r\nc\r\nd\r\nLost carrier\r\n", &lines);
    // ASSERT, because lines[0] is read next and must exist. The lines passed over yield no entry
    // at all, not even event_none: seven lines give two results.
    ASSERT_EQ(ev, (std::vector<log_event>{event_door, event_carrier_lost}));
    EXPECT_EQ(lines[0], "Exit to DOS at 10:12");
    // Followed by a non-empty line: only that one.
    ev = all_events(0, "Exit to DOS at 10:12\r\nLost carrier\r\nLost carrier\r\n");
    // The first "Lost carrier" is consumed with the door and the second is reported. Three entries
    // here would mean that nothing had been passed over.
    EXPECT_EQ(ev, (std::vector<log_event>{event_door, event_carrier_lost}));
    // The door test comes before the separator test, in type 0 only.
    EXPECT_EQ(all_events(0, "------ Exit to DOS at 10:12\r\nx\r\n"), (std::vector<log_event>{event_door}));
    // Type 1 has no door rule for this text, so the dashes at the start decide.
    EXPECT_EQ(all_events(1, "------ Exit to DOS at 10:12\r\n"), (std::vector<log_event>{event_separator}));
}

TEST(LogEvents, FileAttachBlocksAreNotTestedButTheirLastLineIs) {
    std::vector<std::string> lines;
    auto ev = all_events(1, "Following message has attaches\r\nLost carrier\r\nDownload-Z X.ZIP\r\n"
                            "End of file attaches, Lost carrier\r\nUpload-Z Y.ZIP\r\n", &lines);
    // The carrier and download lines inside the block give nothing, and the opening line gives no
    // entry of its own. The whole block is one call, whose current_line is the closing line, as
    // the next check shows.
    ASSERT_EQ(ev, (std::vector<log_event>{event_carrier_lost, event_upload}));
    EXPECT_EQ(lines[0], "End of file attaches, Lost carrier");
}

TEST(LogEvents, LongLinesArriveInPiecesOf98Characters) {
    // A line of exactly 98 characters is one piece and its line end another
    // (an empty line: the end of a call).
    std::string line98(90, 'x');
    // 90 filler characters and the 8 of "DL-Z A.Z" make exactly 98, so the piece is full before
    // its CR LF is reached. It is examined all the same, and the CR LF left over is then read as
    // an empty line.
    line98 += "DL-Z A.Z";
    ASSERT_EQ(line98.size(), 98u);
    EXPECT_EQ(all_events(15, line98 + "\r\n"), (std::vector<log_event>{event_download, event_separator}));
    // 100 KB without a line end until its last byte: every piece is looked at,
    // none reads past the buffer.
    std::string huge(100 * 1024, 'q');
    huge += "\n";
    auto ev = all_events(0, huge);
    // The size divided by 98, rounded up: 102401 bytes make 1044 full pieces and a last one of 89
    // bytes with the LF, 1045 in all.
    EXPECT_EQ(ev.size(), (huge.size() + 97) / 98);
    // A lone CR is a character of the piece; the line ends at it.
    std::vector<std::string> lines;
    all_events(0, "Lost carrier\rjunk\r\n", &lines);
    // A single entry shows that "junk" was consumed with its piece and does not come back as a
    // line.
    EXPECT_EQ(lines, (std::vector<std::string>{"Lost carrier"}));
    // A NUL ends the line as it ended the text of the BBS's own reader.
    lines.clear();
    using namespace std::literals;
    // The sv suffix keeps the length of the literal; converted from a plain char pointer, the log
    // would stop at "Lost". The second line starts with a NUL, so it is empty and counts as a
    // separator.
    EXPECT_EQ(all_events(0, "Lost\0 carrier\r\n\0\0\r\n"sv, &lines),
              (std::vector<log_event>{event_none, event_separator}));
    EXPECT_EQ(lines[0], "Lost");
}

TEST(LogEvents, ReaderStopsAtItsLimit) {
    std::string log = "Lost carrier\r\nLost carrier\r\n";
    log_reader r;
    r.log_type = 0;
    r.in = memory_input(log);
    // Set after memory_input, which puts the limit at the length of the log. The first line takes
    // 14 bytes with its CR LF, so 20 leaves the 6 bytes "Lost c" of the second, a piece without a
    // line end that must not be examined.
    r.in.limit = 20;   // the second line was written after the length was taken
    EXPECT_EQ(next_log_event(r), event_carrier_lost);
    EXPECT_EQ(next_log_event(r), event_none);
    // event_none alone does not tell a quiet line from the end of the log; these two flags do.
    EXPECT_TRUE(r.at_end);
    EXPECT_FALSE(r.line_examined);
}

TEST(LogEvents, ExtractionRules) {
    // Carried from one read to the next on purpose: after the two failed reads it must still be
    // -12, from the last one that matched.
    int32_t n = 5;
    EXPECT_TRUE(scan_number("at   33600 baud", "at %d ", n));
    EXPECT_EQ(n, 33600);
    EXPECT_TRUE(scan_number("#-12", "#%d", n));
    EXPECT_EQ(n, -12);
    EXPECT_FALSE(scan_number("#x", "#%d", n));
    EXPECT_FALSE(scan_number("Connect", "Connect %d", n));
    EXPECT_EQ(n, -12);
    EXPECT_TRUE(scan_number("99999999999", "%d", n));   // wraps as a 32-bit read
    // 99999999999 less 23 times 2^32 is 1215752191, which fits an int32_t, so the expected value
    // is positive.
    EXPECT_EQ(n, int32_t(uint32_t(99999999999ull)));

    EXPECT_EQ(file_from_path("c:\\dir/sub\\name.ext"), "NAME.EXT");
    EXPECT_EQ(file_from_path("D:FILE.TXT"), "FILE.TXT");
    EXPECT_EQ(file_from_path(std::string(300, 'a')).size(), 255u);
    // Paths are taken several characters at a time: every place of the
    // last separator and of the letters next to the small ones ('`', '{'),
    // capitals and characters of 128 and more, against one at a time.
    const std::string chars = "az`{AZ\\/.:\xe1\xfa";
    // Each seed gives one path of 0 to 40 characters, compared with a plain version of the rule
    // written out below. The characters come from the upper bits of k, since the low bits of such
    // a generator repeat after a few steps.
    for (unsigned seed = 1; seed < 3000; ++seed) {
        std::string path;
        for (unsigned k = seed, n = seed % 41; n > 0; --n, k = k * 1103515245u + 12345u)
            path += chars[(k >> 16) % chars.size()];
        size_t start = path.find_last_of("\\/");
        start = start == std::string::npos ? 0 : start + 1;
        // A drive prefix is dropped only where no separator was found, since a separator already
        // cuts off what stands before it. The cast to uint8_t is needed because isalpha is
        // undefined for negative values, which the characters of 128 and more may be as plain
        // char.
        if (start == 0 && path.size() >= 2 && path[1] == ':' && std::isalpha(uint8_t(path[0]))) start = 2;
        // With a separator at the very end, start equals the size, for which substr gives an empty
        // string and does not throw.
        std::string expected = path.substr(start, 255);
        // Only a to z are changed, by hand, so the two bytes above 127 stay as they are whatever
        // the locale.
        for (char& c : expected)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        ASSERT_EQ(file_from_path(path), expected) << path;
    }

    std::string name;
    EXPECT_TRUE(name_before("10:00:01 Mary Ann Smith on-line at 2400", "on-line", name));
    EXPECT_EQ(name, " Mary Ann Smith");
    EXPECT_TRUE(name_before("10:00 Agent 007 Bond on-line", "on-line", name));
    EXPECT_EQ(name, " Bond");
    // Nothing stands before the marker here, so there is no character to drop and no name to give.
    EXPECT_FALSE(name_before("on-line", "on-line", name));
    EXPECT_FALSE(name_before("nothing here", "on-line", name));
}

TEST(LogEvents, ALogReadFromItsFileInBlocksGivesWhatItGivesInMemory) {
    // Lines of every shape, shifted by a growing prefix, over three blocks
    // of the file reader: its block ends fall anywhere within a line.
    using namespace std::literals;
    const std::string_view shapes[] = {
        "Download [Z] C:\\FILES\\A.ZIP\r\n"sv, "Lost carrier\r\n"sv, "\r\n"sv, "Lost carrier\rjunk\r\n"sv,
        "tab\tLost carrier\r\n"sv, "x\0Lost carrier\r\n"sv, "Message posted in area #7\n"sv, "------\r\n"sv};
    std::string log;
    // There are 8 shapes and 131 prefix lengths, which share no factor, so each shape meets each
    // prefix within 1048 lines. Prefixes of 98 and more push the shape into a later piece of its
    // line.
    for (size_t i = 0; log.size() < 3'100'000; ++i) {
        log.append(i % 131, 'q');
        log += shapes[i % std::size(shapes)];
    }
    test::temp_dir tmp;
    test::write_file(tmp / "BIG.LOG", log);
    host::system sys;
    // log_input keeps a bare pointer to the file, so f is declared before the readers and outlives
    // them.
    host::file f = host::file::open(sys, (tmp / "BIG.LOG").string(), host::open_mode::read, host::share_mode::shared);
    ASSERT_TRUE(f);
    log_reader from_file, in_memory;
    from_file.in = file_input(f, 0, f.size());
    in_memory.in = memory_input(log);
    size_t events = 0;
    // The condition is tested before the call, so the call that reaches the end is compared too.
    while (!in_memory.at_end) {
        log_event ev = next_log_event(in_memory);
        ASSERT_EQ(next_log_event(from_file), ev) << "at " << in_memory.in.pos;
        // pos counts within the current block, so the block's offset has to be added. The log in
        // memory is read from 0 in one buffer, and its pos is already the place in the log.
        ASSERT_EQ(from_file.in.buffer_offset + int64_t(from_file.in.pos), int64_t(in_memory.in.pos));
        ASSERT_EQ(from_file.current_line, in_memory.current_line);
        ASSERT_EQ(from_file.file_name, in_memory.file_name);
        ASSERT_EQ(from_file.area, in_memory.area);
        events += ev != event_none;
    }
    EXPECT_TRUE(from_file.at_end);
    // Guards against a comparison that passes because both readers found next to nothing.
    EXPECT_GT(events, 20'000u);
}

TEST(LogEvents, PassingOverQuietLinesGivesTheEventsOfEveryLine) {
    // Lines of every shape, shifted by a growing prefix, over three blocks
    // of the file reader, read by a reader that passes over the quiet lines
    // and by one that looks at every line: the same events with the same
    // lines, names and numbers, and the same line before each.
    using namespace std::literals;
    const std::string_view shapes[] = {
        "Download [Z] C:\\FILES\\A.ZIP\r\n"sv, "Lost carrier\r\n"sv, "\r\n"sv, "Lost carrier\rjunk\r\n"sv,
        "quiet\rLost carrier\r\n"sv, "tab\tLost carrier\r\n"sv, "x\0Lost carrier\r\n"sv, "\0x\r\n"sv, "\rx\n"sv,
        "Message posted in area #7\n"sv, "------------------------------------\r\n"sv, "Ann on-line at 2400\r\n"sv,
        "Following message has\r\nx\r\nEnd of file attaches\r\n"sv, "Exit to DOS at 1\r\n\r\na\r\nb\r\nc\r\nd\r\n"sv,
        "BINK Sent A.ZIP\r\n"sv, "Sent B.ZIP; ok\r\n"sv, "-S: C.ZIP, 3\r\nfigures\r\n"sv, "\n"sv, "\n\n"sv};
    // Stretches of close lines, where the reader goes line by line, take
    // turns with stretches of lines far apart, where it looks ahead.
    std::string log;
    for (size_t i = 0; log.size() < 5'000'000; ++i) {
        // Changes every 3000 rounds: rounds 0 to 2999 write close lines, 3000 to 5999 lines far
        // apart, and so on.
        const bool far_apart = (i / 3000) % 2;
        // The choice reads as (far_apart && i % 9) ? ... : ..., so in a far stretch every ninth
        // prefix can still be long: round 3001 gets 1 character, round 3006 gets 124. Every
        // seventh prefix is made of '*', so that a run of them can be taken for a separator.
        log.append(far_apart && i % 9 ? i % 40 : i % 131, i % 7 ? 'q' : '*');
        // Lines just within a piece and just past it.
        if (i % (far_apart ? 15 : 5) == 0) log.append(80 + i % 23, 'z');
        // The filler before it is 80 to 102 characters long, on both sides of the 98 of a piece.
        log += shapes[i % std::size(shapes)];
        // 20 to 36 quiet lines after a shape in a far stretch; in a close one the comparison gives
        // 1 in every eleventh round and otherwise 0.
        size_t quiet = far_apart ? 20 + i % 17 : i % 11 == 0;
        for (size_t q = 0; q < quiet; ++q) log += q % 3 ? "plain quiet line\r\n" : "a quiet line with a tab\tand a lone\rCR\n";
    }
    test::temp_dir tmp;
    test::write_file(tmp / "BIG.LOG", log);
    host::system sys;
    for (int type : {0, 1, 7, 8, 15}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        host::file f =
            host::file::open(sys, (tmp / "BIG.LOG").string(), host::open_mode::read, host::share_mode::shared);
        ASSERT_TRUE(f);
        log_reader passing, every;
        passing.log_type = every.log_type = type;
        // The one setting that differs on purpose. `every` leaves it off and reads from memory, so
        // it gives the reference for each line.
        passing.skip_quiet_lines = true;
        passing.in = file_input(f, 0, f.size());
        every.in = memory_input(log);
        size_t events = 0, quiet = 0, passing_calls = 0;
        while (!every.at_end) {
            log_event ev = next_log_event(every);
            // The other reader is not called for a quiet line; it catches up at the next event.
            // The call that ends the log also lands here and is counted as quiet.
            if (ev == event_none) {
                ++quiet;
                continue;
            }
            // It may stop at a line that gives nothing, never pass over one that gives something.
            log_event got;
            // The comma counts each call, also those that stop at a line without an event. The
            // at_end test ends the loop if the last event was passed over by mistake, and the
            // comparison that follows then fails.
            do got = next_log_event(passing), ++passing_calls;
            while (got == event_none && !passing.at_end);
            ASSERT_EQ(got, ev) << "at " << every.in.pos;
            ASSERT_EQ(passing.in.buffer_offset + int64_t(passing.in.pos), int64_t(every.in.pos));
            ASSERT_EQ(passing.current_line, every.current_line);
            // The line before an event is often one that was passed over without a call, so this
            // shows that the reader still kept it.
            ASSERT_EQ(previous_line(passing), previous_line(every));
            ASSERT_EQ(passing.file_name, every.file_name);
            ASSERT_EQ(passing.user_name, every.user_name);
            ASSERT_EQ(passing.speed, every.speed);
            ASSERT_EQ(passing.area, every.area);
            ++events;
        }
        // The passing reader may still stop at quiet lines, never at an event.
        while (!passing.at_end) ASSERT_EQ(next_log_event(passing), event_none);
        EXPECT_GT(events, 3'000u);
        EXPECT_GT(quiet, 10'000u);
#if defined(__x86_64__)
        // Where it can look ahead, most quiet lines take no call of their own.
        if (__builtin_cpu_supports("avx2")) {
            // Each event costs at least one call, so the bound is on the rest: with 4000 events
            // and 100000 quiet lines there may be fewer than 54000 calls. Without AVX2 the count
            // is left open and only the results are compared.
            EXPECT_LT(passing_calls, events + quiet / 2);
        }
#endif
    }
}

TEST(LogEvents, SpeedOfAnEarlierLogonIsKept) {
    // Built by hand, since first_event makes a new reader each time and the speed has to survive
    // from one call to the next.
    log_reader r;
    r.log_type = 0;
    r.in = memory_input("Ann on-line at 2400 baud\r\nBob on-line at LOCAL\r\n");
    EXPECT_EQ(next_log_event(r), event_logon);
    EXPECT_EQ(next_log_event(r), event_logon);
    EXPECT_EQ(r.speed, 2400);
    // The line has no digit before the marker, so the name starts at its first character and has
    // no leading blank.
    EXPECT_EQ(r.user_name, "Bob");
}

}  // namespace
}  // namespace zeb
