/*
 * Runs posts and macro expansions against a base tree on disk and compares the resulting files,
 * log lines and failure count with exact expected values. The tests post through post_msg, or
 * through the alert and report calls above it, mostly into one *.MSG area, and read the message
 * files back byte by byte. The poster, log, clock and configuration come from the fixture and are
 * shared by the steps of a test, so the order inside a test matters: failure counts add up and
 * each post takes the next message number.
 */
#include "tests/support/msgbase_fixture.h"

namespace zeb::test {
namespace {

class post_test : public msgbase_test {
protected:
    std::string expand(const std::string& line, const message_user* user = nullptr) {
        return expand_template_line(host, ctx, line, user);
    }
    record netmail() { return area(base_type::msg, 1, "C:\\NETMAIL\\"); }
    // The text of a *.MSG file (after its 190-byte header, without the NUL).
    std::string msg_text(const std::string& name) {
        // The file ends in one NUL, so the text is size - 191 bytes from offset 190; a message
        // with empty text gives "" too.
        std::string b = read_file(at("NETMAIL/" + name));
        return b.size() > 191 ? b.substr(190, b.size() - 191) : "";
    }
};

// The markers after a name set the width of the field: SYSOP with nine markers is 14 characters,
// so the 11 of "Sysop Jones" get 3 blanks of padding, and one blank on each side stands for the
// two "@". A value too long is cut on the side away from its alignment. An unknown name stays as
// written, and a closing "@" may be missing.
TEST_F(post_test, TemplateMacros) {
    message_user jane;
    jane.name = "Jane Q Public";
    jane.alias = "JQ";
    jane.calls = 12;
    // The largest 16-bit value, which would show as -1 if it were expanded as a signed number.
    jane.security = 65535;
    jane.birth_month = 4, jane.birth_day = 1, jane.birth_year = 1970;
    // Without a user, USER_NAME stays as written, while USER_ALIAS and USER_BDATE still expand, to
    // "The Boss" and the date of the run. With a user the birth date has a four-digit year.
    struct {
        const char* line;
        bool with_user;
        const char* out;
    } cases[] = {
        {"No macros here", false, "No macros here"},
        {"Dear @SYSOP@.", false, "Dear Sysop Jones."},
        {"[@SYSOP<<<<<<<<<@]", false, "[ Sysop Jones    ]"},
        {"[@SYSOP>>>>>>>>>@]", false, "[    Sysop Jones ]"},
        {"[@SYSOP|||||||||@]", false, "[  Sysop Jones   ]"},
        {"[@BBSNAME||@]", false, "[ ght Owl B ]"},   // the middle of a value too long
        {"[@BBSNAME<<@]", false, "[ Night Owl ]"},
        {"[@BBSNAME>>@]", false, "[ t Owl BBS ]"},
        {"@NOSUCH@ and @ alone", false, "@NOSUCH@ and @ alone"},
        {"at @TIME", false, "at 14:05"},
        {"@DATE@ @DAYNAME@ @DAYNUM@ @MONTHNAME@ @MONTHNUM@ @YEAR@", false, "10-26-96 Saturday 26 October 10 1996"},
        {"@product_id@", false, "ZEB 3.01"},
        {"@USER_NAME@ @USER_ALIAS@ @USER_BDATE@", false, "@USER_NAME@ The Boss 10-26-96"},
        {"@USER_FIRST@ @USER_LAST@ @USER_CALLS@ @USER_ALIAS@", true, "Jane Public 12 JQ"},
        {"@USER_SECURITY@ @USER_BDATE@ @USER_NAME@", true, "65535 04-01-1970 Jane Q Public"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.line, c.with_user ? &jane : nullptr), c.out) << c.line;

    // Hundreds of "@" and a macro token that runs to the end of a long line.
    EXPECT_EQ(expand(std::string(148, '@')), std::string(148, '@'));
    // 148 characters in and 149 out: no closing "@" is there to make room for the blank after the
    // field.
    std::string wide = "@SYSOP" + std::string(142, '<');
    std::string out = expand(wide);
    EXPECT_EQ(out.size(), 149u);   // blank, the 147 characters of the token, blank
    EXPECT_EQ(out.substr(0, 12), " Sysop Jones");
    // 37 times 6 is 222 characters, more than the 200 a line may have, and the result stops at
    // 200.
    std::string many;
    for (int i = 0; i < 37; ++i) many += "@SYSOP";
    EXPECT_EQ(expand(many).size(), 200u);
}

TEST_F(post_test, NopostCtlAndRefusedRequests) {
    // The entry is longer than the addressee and in capitals: the name is looked for anywhere in a
    // line, without regard to case, and after its blanks and tab are trimmed.
    write_file(zeb_dir() / "NOPOST.CTL", "someone\r\nJOHN SMITHSON\r\n");
    EXPECT_EQ(post_msg(poster, request(netmail(), "x\n", "  John Smith\t")), 1);
    EXPECT_TRUE(logged("[POST_MSG] 'John Smith' found in NOPOST.CTL, message not posted"));
    EXPECT_EQ(msg_count(poster, netmail()), 0);
    // A post left out by NOPOST.CTL returns 1 and is no failure.
    EXPECT_EQ(log.failed_operations, 0);

    EXPECT_EQ(post_msg(poster, request(area(base_type::msg, 0, "C:\\NETMAIL\\"), "x\n")), 0);
    EXPECT_TRUE(logged(
        "! [POST_MSG] Unable to post message - specified message area number must be greater than zero"));
    message_request missing = request(netmail(), "x\n");
    missing.text_file = "C:\\TEMP\\NONE.TXT";
    EXPECT_EQ(post_msg(poster, missing), 0);
    EXPECT_TRUE(logged("! [POST_MSG] Unable to open msg file 'C:\\TEMP\\NONE.TXT'"));
    EXPECT_EQ(post_msg(poster, request(area(base_type::unknown, 9, ""), "x\n")), 0);
    EXPECT_TRUE(logged("? [POST_MSG] Unrecognized message base type - Area #9"));
    EXPECT_EQ(msg_info(poster, area(base_type::unknown, 9, "")), -1);
    EXPECT_TRUE(logged("? [MSG_INFO] Unsupported message base type - Area #9"));
    // One each for area number 0, the missing template, the post to an unknown base type and the
    // count of one; lines tagged "?" count as failures just like those tagged "!".
    EXPECT_EQ(log.failed_operations, 4);
    // The text is built in memory: a temporary directory that is not there
    // stops no post.
    ctx.set_text(config_f::temp_path, "C:\\NOWHERE\\");
    EXPECT_EQ(post_msg(poster, request(netmail(), "x\n")), 1);
    EXPECT_EQ(msg_text("1.MSG"), "x\r\n");
    EXPECT_FALSE(fs::exists(at("TEMP/TMPPOST.TXT")));
    EXPECT_EQ(log.failed_operations, 4);
}

// The next number is the highest numeric name plus one, so gaps are not filled: after 1, 2 and 17
// comes 18, and neither the directory 30.MSG nor the dangling link 40.MSG raises it.
TEST_F(post_test, MsgFilesAreNumberedAfterTheHighest) {
    for (const char* n : {"1.MSG", "2.MSG", "17.msg", "LASTREAD.MSG", "NOTES.TXT"})
        write_file(at("NETMAIL") / n, "");
    // Names that hold no message do not count.
    fs::create_directories(at("NETMAIL/30.MSG"));
    fs::create_symlink(at("nowhere"), at("NETMAIL/40.MSG"));
    // 1, 2, 17 and LASTREAD count: the extension decides, in either case, and the name need not be
    // a number.
    EXPECT_EQ(msg_count(poster, netmail()), 4);
    ASSERT_EQ(post_msg(poster, request(netmail(), "Hi\n")), 1);
    std::string b = read_file(at("NETMAIL/18.MSG"));
    // Header, "Hi" with CR LF, and the closing NUL.
    ASSERT_EQ(b.size(), 190u + 4 + 1);
    EXPECT_EQ(b.substr(0, 4), std::string("ZEB\0", 4));
    EXPECT_EQ(b.substr(36, 12), std::string("Sysop Jones\0", 12));
    EXPECT_EQ(b.substr(72, 14), std::string("Run completed\0", 14));
    // The date text is 18 characters, filled up with NULs to its 20 bytes.
    EXPECT_EQ(b.substr(144, 20), std::string("26 Oct 96 14:05:00\0\0", 20));
    EXPECT_EQ(b.substr(164, 22), std::string(22, '\0'));
    EXPECT_EQ(b.substr(186, 4), std::string("\x01\x01\0\0", 4));
    EXPECT_EQ(b.substr(190), std::string("Hi\r\n\0", 5));
    // Another program's message of the next number, made after the
    // directory was listed, stays as it is.
    write_file(at("NETMAIL/19.MSG"), "theirs");
    // The post still picks 19 although that file is now there, so creating the file must refuse an
    // existing name rather than overwrite it.
    EXPECT_EQ(post_msg(poster, request(netmail(), "Hi\n")), 0);
    EXPECT_TRUE(logged("! [MSG_POST] Unable to create 'C:\\NETMAIL\\19.MSG' - (a message of that number is there)"));
    EXPECT_EQ(read_file(at("NETMAIL/19.MSG")), "theirs");
    // A directory written without its backslash, and one of names only.
    fs::remove_all(at("NETMAIL"));
    fs::create_directories(at("NETMAIL"));
    for (const char* n : {"LASTREAD.MSG", "ABC.MSG"}) write_file(at("NETMAIL") / n, "");
    // Neither name left in the directory is a number, so numbering starts at 1.
    EXPECT_EQ(post_msg(poster, request(area(base_type::msg, 1, "C:\\NETMAIL"), "x\n")), 1);
    EXPECT_TRUE(fs::exists(at("NETMAIL/1.MSG")));
}

// A *.MSG file is there whole or not at all, whatever call fails.
TEST_F(post_test, AFailedMsgWriteLeavesNoHalfMessage) {
    ASSERT_EQ(post_msg(poster, request(netmail(), "first\n")), 1);
    // The first round fails single calls, the second keeps the disk full from the failure on. The
    // lower bound makes sure that several points of the post were really hit.
    for (bool full : {false, true})
        EXPECT_GT(run_post_fault_loop([&] { return request(netmail(), std::string(700, 'm')); }, full), 3);
}

TEST_F(post_test, VirusAlertsAndRunReportsGoToTheSysopArea) {
    // The area goes in as the second record of MSGAREA.ZEB and the configuration names area 2,
    // which shows that sysop_message_area counts records from 1.
    std::vector<uint8_t> rec = default_record(layouts::msgarea_layout);
    record_ref r(layouts::msgarea_layout, rec.data(), rec.size());
    r.set(msgarea_f::base_type, base_type::msg);
    r.set(msgarea_f::board, 4);
    r.set_text(msgarea_f::msg_base_path, "C:\\NETMAIL\\");
    write_records(zeb_dir(), layouts::msgarea_layout, {default_record(layouts::msgarea_layout), rec});
    ctx.set_number(config_f::sysop_message_area, 2);

    post_virus_alert(poster, 0, "C:\\FILES\\NEW\\GAME.ZIP");
    post_virus_alert(poster, 3, "..\\INNER.ZIP");
    // The alert's last line has no CR LF, and none is added to it.
    EXPECT_EQ(msg_text("1.MSG"),
              "At the post time of this message, scanner #0 returned the\r\n"
              "errorlevel defined to indicate a virus was found in 'C:\\FILES\\NEW\\GAME.ZIP'.\r\n"
              "\r\n\r\n--- ZEB 3.01");
    EXPECT_NE(msg_text("2.MSG").find("scanner #3 returned"), std::string::npos);
    EXPECT_NE(msg_text("2.MSG").find("'..\\INNER.ZIP'"), std::string::npos);
    // The subject starts at offset 72; 21 characters and their NUL make the 22 bytes compared.
    EXPECT_EQ(read_file(at("NETMAIL/2.MSG")).substr(72, 22), std::string("Possible virus found!\0", 22));
    EXPECT_FALSE(fs::exists(at("TEMP/ZEBVIRUS.MSG")));

    write_file(at("TEMP/RUN.LOG"), "10-26-96 14:05  ---- Elapsed time: 00:00:01; Failed operations: 0\n");
    EXPECT_EQ(post_to_sysop(poster, "Run completed", "C:\\TEMP\\RUN.LOG"), 1);
    EXPECT_EQ(msg_text("3.MSG"), "10-26-96 14:05  ---- Elapsed time: 00:00:01; Failed operations: 0\r\n");

    // No such area: refused as area number 0.
    ctx.set_number(config_f::sysop_message_area, 7);
    // Area 7 lies past the two records written above.
    EXPECT_EQ(post_to_sysop(poster, "Run completed", "C:\\TEMP\\RUN.LOG"), 0);
    EXPECT_TRUE(logged(
        "! [POST_MSG] Unable to post message - specified message area number must be greater than zero"));
}

}  // namespace
}  // namespace zeb::test
