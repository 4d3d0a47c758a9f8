// Messages that the posting code writes, read back by software we did not
// write: jamnntpd (JAMLIB, over NNTP on 127.0.0.1) and the npm module
// fidonet-jam for JAM, crashmail for *.MSG. The reader scripts live in
// ZEB_MSGBASE_READERS (default ../shared/tools/msgbase-readers beside the source tree) and
// install their readers themselves; without them the tests are skipped.
#include "tests/support/msgbase_fixture.h"
#include "tests/support/msgbase_readers.h"

namespace zeb::test {
namespace {

std::string read_with(const std::string& script, const fs::path& base, const std::vector<std::string>& extra = {}) {
    return read_with_msgbase_reader(script, base, extra);
}

class readers_test : public msgbase_test {
protected:
    void post_three(const record& a) {
        ASSERT_EQ(post_msg(poster, request(a, "Hello @SYSOP@,\nthe run of @DATE@ is done.\n\n--- ZEB 3.01")), 1);
        message_request r = request(a, "Second message\nwith two lines\n", "All");
        r.from_name = "Thirty Five Characters Name Here XY";
        r.subject = "A subject of thirty-five characters";
        ASSERT_EQ(post_msg(poster, r), 1);
        ASSERT_EQ(post_msg(poster, request(a, "")), 1);
    }
};

TEST_F(readers_test, JamBaseReadByJamnntpdAndFidonetJam) {
    make_jam();
    post_three(area(base_type::jam, 1, "C:\\JAM\\AREA"));
    std::string nntp = read_with("read-jam.sh", at("JAM/AREA"));
    std::string node = read_with("read-jam-node.sh", at("JAM/AREA"));
    if (nntp.empty() && node.empty()) GTEST_SKIP() << "no readers in " << msgbase_readers_dir();
    // jamnntpd: the lines as the base holds them, CR LF as one line end.
    if (!nntp.empty()) {
        EXPECT_EQ(nntp, R"(=== Message 1 (id 1) [ok]
From: ZEB
From-Address: 
To: Sysop Jones
To-Address: 
Subject: Run completed
Date: Sat, 26 Oct 1996 14:05:00 GMT
Attributes: Local Private
Text-Lines: 4
Hello Sysop Jones,
the run of 10-26-96 is done.

--- ZEB 3.01
=== Message 2 (id 2) [ok]
From: Thirty Five Characters Name Here XY
From-Address: 
To: All
To-Address: 
Subject: A subject of thirty-five characters
Date: Sat, 26 Oct 1996 14:05:00 GMT
Attributes: Local Private
Text-Lines: 3
Second message
with two lines

=== Message 3 (id 3) [ok]
From: ZEB
From-Address: 
To: Sysop Jones
To-Address: 
Subject: Run completed
Date: Sat, 26 Oct 1996 14:05:00 GMT
Attributes: Local Private
Text-Lines: 0
)");
    }
    // fidonet-jam ends a line at every CR and keeps the LF as another line.
    if (!node.empty()) {
        EXPECT_EQ(node, R"(=== Message 1 (id 1) [ok]
From: ZEB
From-Address: 
To: Sysop Jones
To-Address: 
Subject: Run completed
Date: 1996-10-26 14:05:00
Attributes: 0x00000005
Text-Lines: 7
Hello Sysop Jones,

the run of 10-26-96 is done.



--- ZEB 3.01
=== Message 2 (id 2) [ok]
From: Thirty Five Characters Name Here XY
From-Address: 
To: All
To-Address: 
Subject: A subject of thirty-five characters
Date: 1996-10-26 14:05:00
Attributes: 0x00000005
Text-Lines: 4
Second message

with two lines

=== Message 3 (id 3) [ok]
From: ZEB
From-Address: 
To: Sysop Jones
To-Address: 
Subject: Run completed
Date: 1996-10-26 14:05:00
Attributes: 0x00000005
Text-Lines: 0
)");
    }
}

TEST_F(readers_test, MsgDirectoryReadByCrashmail) {
    post_three(area(base_type::msg, 1, "C:\\NETMAIL\\"));
    std::string toss = read_with("read-msg.sh", at("NETMAIL"));
    std::string scan = read_with("read-msg.sh", at("NETMAIL"), {"--scan"});
    if (toss.empty()) GTEST_SKIP() << "no readers in " << msgbase_readers_dir();
    // SCAN exports the local messages as they are (no addresses are set).
    EXPECT_EQ(scan, R"(=== Message 1 (id 1.MSG) [ok]
From: ZEB
From-Address: 1:0/0.0
To: Sysop Jones
To-Address: 1:0/0.0
Subject: Run completed
Date: 26 Oct 96 14:05:00
Text-Lines: 4
Hello Sysop Jones,
the run of 10-26-96 is done.

--- ZEB 3.01
=== Message 2 (id 2.MSG) [ok]
From: Thirty Five Characters Name Here XY
From-Address: 1:0/0.0
To: All
To-Address: 1:0/0.0
Subject: A subject of thirty-five characters
Date: 26 Oct 96 14:05:00
Text-Lines: 3
Second message
with two lines

=== Message 3 (id 3.MSG) [ok]
From: ZEB
From-Address: 1:0/0.0
To: Sysop Jones
To-Address: 1:0/0.0
Subject: Run completed
Date: 26 Oct 96 14:05:00
Text-Lines: 0
)");
    // RESCAN and TOSS: the same texts; the tosser's SEEN-BY follows a text
    // that ends without a line end, as the tear line does.
    EXPECT_NE(toss.find("Subject: A subject of thirty-five characters\nDate: 26 Oct 96 14:05:00\nText-Lines: 2\n"
                        "Second message\nwith two lines\n"),
              std::string::npos);
    EXPECT_NE(toss.find("Hello Sysop Jones,\nthe run of 10-26-96 is done.\n\n--- ZEB 3.01"), std::string::npos);
}

}  // namespace
}  // namespace zeb::test
