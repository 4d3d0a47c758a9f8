/*
 * Tests the user messages from the outside: a test writes the calls file and the message records
 * as raw records, runs user_msgs over a user list built in memory, and reads back the posted
 * messages, the log lines and the sent-message files. What one run leaves on disk is the input of
 * the next, so several runs in one test, with the date moved between them, play successive days.
 * The record helpers of the sent-message files are also tested directly, on short, cut and flipped
 * bytes. The later tests fail the system calls of a run, read a JAM base back with a separate
 * reader, and cut the message records short.
 */
#include "users/user_msgs.h"

#include <gtest/gtest.h>

#include "core/crc.h"
#include "logs/stats_files.h"
#include "tests/support/cut_flip.h"
#include "tests/support/fault_loop.h"
#include "tests/support/msgbase_readers.h"
#include "users/enforce.h"
#include "users/user_rules_fixture.h"

namespace zeb {
namespace {

// One logged call, cut down to the fields that choose a message. The three flags are ints because
// they go straight into number fields of a caller record; 1 means yes.
struct call {
    std::string name;
    int new_user = 0, uploaded = 0, carrier_lost = 0;
};

// Holds the input writers and the output readers of these tests. The messages come back as
// "to|from|subject|text" strings, which the expectations below compare whole.
class user_msgs_test : public test::user_rules_test {
protected:
    // Starts with an empty calls file, since a run without one posts nothing at all, not even
    // birthdays.
    void SetUp() override {
        user_rules_test::SetUp();
        set_calls({});
    }
    // Builds the file through the caller layout and joins the records without a header. An empty
    // list gives a file of zero bytes, which counts as a log reading without calls.
    void set_calls(const std::vector<call>& calls) {
        std::vector<uint8_t> bytes;
        for (const call& c : calls) {
            record r(layouts::caller_layout);
            r.set_text(caller_f::user_name, c.name);
            r.set(caller_f::new_user, c.new_user);
            r.set(caller_f::uploaded, c.uploaded);
            r.set(caller_f::carrier_lost, c.carrier_lost);
            bytes.insert(bytes.end(), r.bytes().begin(), r.bytes().end());
        }
        test::write_bytes(zeb_dir() / userinfo_name, bytes);
    }
    // An enabled record that posts to area 1, which the tests read as USERMAIL; with_copy adds the
    // sysop's copy to area 2, read as SYSMAIL. Limits and day counts stay at the layout's
    // defaults, so the subscription and credit tests set their own.
    static record msg_rule(message_kind kind, bool with_copy = false) {
        record r = record::with_defaults(layouts::usermsgs_layout);
        r.set(usermsgs_f::message_kind, kind);
        r.set(usermsgs_f::message_area, 1);
        r.set_text(usermsgs_f::message_template, "C:\\TEMP\\USER.TXT");
        r.set(usermsgs_f::enabled, 1);
        if (with_copy) {
            r.set(usermsgs_f::copy_area, 2);
            r.set_text(usermsgs_f::copy_template, "C:\\TEMP\\SYSOP.TXT");
        }
        return r;
    }
    // The order given here is the order in which user_msgs works through the records, and so the
    // order of the posts.
    void set_rules(const std::vector<record>& rules) {
        std::vector<std::vector<uint8_t>> bytes;
        for (const record& r : rules) bytes.emplace_back(r.bytes().begin(), r.bytes().end());
        test::write_records(zeb_dir(), layouts::usermsgs_layout, bytes);
    }
    // Each run of zeb leaves a USERINFO.ZEB from its log reading, empty
    // when no call was logged.
    void run_msgs(user_list& users, const std::vector<std::string>& words) {
        // An earlier run may have used up the file. One that is still there is left alone, so that
        // the calls a test has just set are not lost.
        if (!fs::exists(zeb_dir() / userinfo_name)) set_calls({});
        line.args = words;
        run_services run = services();
        user_msgs(run, users);
    }
    // The records of a sent-message file as "crc:day/month/year:credit".
    std::vector<std::string> sent(const char* name) const {
        // Goes through parse_sent_records, so a short last record would not show here; a test that
        // cares about it checks the file size too.
        std::vector<std::string> out;
        for (const sent_record& s : parse_sent_records(test::read_bytes(zeb_dir() / name)))
            out.push_back(std::to_string(s.name_crc) + ":" + std::to_string(s.day) + "/" + std::to_string(s.month) +
                          "/" + std::to_string(s.year) + ":" + std::to_string(s.sent_credit));
        return out;
    }
    // The key of a sent record as sent() prints it, made from the user's name and not from the
    // alias.
    static std::string crc(const std::string& name) { return std::to_string(crc32_upper(name)); }
    // The users who got a message in C:\USERMAIL\, in posting order.
    std::vector<std::string> addressees() const {
        // Takes the text before the first '|'. Users who got several messages appear once for
        // each.
        std::vector<std::string> out;
        for (const std::string& m : messages("USERMAIL")) out.push_back(m.substr(0, m.find('|')));
        return out;
    }
};

// Covers the match of a call's name with the user list and the rule that an uploader is thanked
// once per run, even when two records ask for thanks.
TEST_F(user_msgs_test, CallsFromTheLogsAreAnsweredByNameOrAliasAndUploadersThankedOnce) {
    user_list users = {user("Ann Upload"), user("Ann"), user("Zachary Stone"), user("Nina New")};
    users[2].alias = "Zed";
    // Eight calls: "Ann Upload" uploads in three of them and loses the carrier in one. "Ann" comes
    // after "Ann Upload" to show that names already thanked are compared whole and not as parts of
    // one another.
    set_calls({{"Ann Upload", 0, 1, 0},
               {"Nina New", 1, 0, 0},
               {"Ann Upload", 0, 1, 1},
               {"Ann", 0, 1, 0},       // part of a name thanked before
               {"Zed", 0, 1, 0},       // an alias
               {"ann upload", 0, 1, 0},// case counts
               {"Ann Upload", 0, 1, 0},
               {"", 1, 0, 0}});
    set_rules({msg_rule(message_kind::uploads_msg, true), msg_rule(message_kind::newuser_msg),
               msg_rule(message_kind::uploads_msg), msg_rule(message_kind::carrier_msg)});
    run_msgs(users, {"NEWUSER_MSG", "UPLOADS_MSG", "CARRIER_MSG"});

    // Posts go record by record, and within a record call by call: the first upload record thanks
    // Ann Upload, Ann and Zed, the next welcomes Nina New, the second upload record finds nobody
    // left to thank, and the last answers the lost carrier.
    EXPECT_EQ(addressees(), (std::vector<std::string>{"Ann Upload", "Ann", "Zed", "Nina New", "Ann Upload"}));
    std::vector<std::string> got = messages("USERMAIL");
    EXPECT_EQ(got.at(0), "Ann Upload|Sysop Jones|Files uploaded|Dear Ann Upload, level 10, credit 0.\n");
    // The message is addressed to the name used in the call, "Zed", while the template gets the
    // name from the user's entry.
    EXPECT_EQ(got.at(2), "Zed|Sysop Jones|Files uploaded|Dear Zachary Stone, level 10, credit 0.\n");
    EXPECT_EQ(got.at(3), "Nina New|Sysop Jones|Newuser|Dear Nina New, level 10, credit 0.\n");
    EXPECT_EQ(got.at(4), "Ann Upload|Sysop Jones|Improper logoff|Dear Ann Upload, level 10, credit 0.\n");
    // The copies of the first record only, to the sender.
    EXPECT_EQ(messages("SYSMAIL"),
              (std::vector<std::string>{"Sysop Jones|ZEB|Files uploaded|Ann Upload (Ann Upload) is at level 10.\n",
                                        "Sysop Jones|ZEB|Files uploaded|Ann (Ann) is at level 10.\n",
                                        "Sysop Jones|ZEB|Files uploaded|Zachary Stone (Zed) is at level 10.\n"}));
    EXPECT_TRUE(logged("[USER_MSGS] Posting upload 'thank you' message to 'Ann Upload'"));
    EXPECT_TRUE(logged("[USER_MSGS] Posting newuser message to 'Nina New'"));
    EXPECT_TRUE(logged("[USER_MSGS] Posting lost carrier message to 'Ann Upload'"));
    // Names are matched with their case, so "ann upload" is neither the user nor a repeat of the
    // one thanked before; it is logged and skipped.
    EXPECT_TRUE(logged("[USER_MSGS] 'ann upload' is an uploader but not in user file, skipping"));
    EXPECT_TRUE(logged("[USER_MSGS] '' is a newuser but not in user file, skipping"));
    // The calls are used up by the run; if the file stayed, the next run would answer the same
    // calls again.
    EXPECT_FALSE(fs::exists(zeb_dir() / userinfo_name));
}

// The words of the command line choose the kinds, yet the calls file goes even when the selected
// kind does not read it: Nina's newuser call is lost to the birthday run.
TEST_F(user_msgs_test, OnlySelectedKindsRunAndAnyOfThemConsumesTheCalls) {
    set_calls({{"Nina New", 1, 0, 0}});
    user_list users = {user("Nina New")};
    users[0].birth_month = 10;
    users[0].birth_day = 26;
    set_rules({msg_rule(message_kind::newuser_msg), msg_rule(message_kind::bday_msg), msg_rule(message_kind(9))});
    run_msgs(users, {"BDAY_MSG"});
    EXPECT_EQ(messages("USERMAIL"),
              std::vector<std::string>{"Nina New|Sysop Jones|Happy birthday!|Dear Nina New, level 10, credit 0.\n"});
    EXPECT_FALSE(fs::exists(zeb_dir() / userinfo_name));

    // No record of a selected kind: the calls stay for a later run.
    set_calls({{"Nina New", 1, 0, 0}});
    run_msgs(users, {"CARRIER_MSG"});
    EXPECT_TRUE(fs::exists(zeb_dir() / userinfo_name));
}

// The calls file is needed even for kinds that come from the user list.
TEST_F(user_msgs_test, WithoutTheCallsFileNoMessageOfAnyKindGoesOut) {
    fs::remove(zeb_dir() / userinfo_name);
    user_list users = {user("Nina New")};
    users[0].birth_month = 10;
    users[0].birth_day = 26;
    set_rules({msg_rule(message_kind::bday_msg)});
    line.args = {"BDAY_MSG"};
    // Calls user_msgs directly, because run_msgs would put the missing file back.
    run_services run = services();
    user_msgs(run, users);
    EXPECT_TRUE(messages("USERMAIL").empty());
    ASSERT_EQ(logged_with("!").size(), 1u);
    // rfind from position 0 tests for a prefix; the system's own reason after the bracket is left
    // open. The count above shows that the missing file is told once.
    EXPECT_EQ(logged_with("!")[0].rfind("! [USER_MSGS] Unable to open 'C:\\ZEB\\USERINFO.ZEB' - (", 0), 0u);
    EXPECT_FALSE(fs::exists(zeb_dir() / "BIRTHDAY.ZEB"));
}

// The sent record holds the year of birth and not the year of the greeting, so it is the prune
// that makes next year's greeting possible.
TEST_F(user_msgs_test, ABirthdayIsGreetedOnceOnTheDayAndAgainNextYear) {
    user_list users = {user("Bea Day"), user("Hidden Hal"), user("Other Day")};
    for (user_entry& u : users) {
        u.birth_month = 10;
        u.birth_day = 26;
        u.birth_year = 70;
    }
    users[1].hidden = true;
    users[2].birth_day = 27;
    // With aliases in use Bea Day gets her mail as "Bea", and Hidden Hal, who has none, under his
    // name. The sent record still carries the CRC of "Bea Day", so a changed alias would not bring
    // a second greeting.
    use_alias();
    users[0].alias = "Bea";
    set_rules({msg_rule(message_kind::bday_msg)});
    run_msgs(users, {"BDAY_MSG"});
    run_msgs(users, {"BDAY_MSG"});
    EXPECT_EQ(addressees(), (std::vector<std::string>{"Bea", "Hidden Hal"}));
    EXPECT_EQ(messages("USERMAIL").at(0), "Bea|The Boss|Happy birthday!|Dear Bea Day, level 10, credit 0.\n");
    EXPECT_EQ(sent("BIRTHDAY.ZEB"), (std::vector<std::string>{crc("Bea Day") + ":26/10/70:0",
                                                              crc("Hidden Hal") + ":26/10/70:0"}));
    EXPECT_TRUE(logged("[USER_MSGS] Posting birthday message to 'Bea Day'"));

    clear_messages();
    // The run on the 27th drops both records of 26/10 and adds Other Day's. Without a run on
    // another day the old records would still be there a year later and would stop the greeting.
    set_today(1996, 10, 27);
    run_msgs(users, {"BDAY_MSG"});
    EXPECT_EQ(addressees(), std::vector<std::string>{"Other Day"});
    EXPECT_EQ(sent("BIRTHDAY.ZEB"), std::vector<std::string>{crc("Other Day") + ":27/10/70:0"});

    clear_messages();
    set_today(1997, 10, 26);
    run_msgs(users, {"BDAY_MSG"});
    EXPECT_EQ(addressees(), (std::vector<std::string>{"Bea", "Hidden Hal"}));
}

// A warning goes out from days_before days ahead until the day before the date, and is remembered
// while the date has not passed.
TEST_F(user_msgs_test, SubscriptionWarningsWithinTheDaysBeforeOnceUntilTheDate) {
    record r = msg_rule(message_kind::subexp_msg);
    r.set(usermsgs_f::days_before, 7);
    set_rules({r});
    set_today(1999, 12, 26);
    // The year is two-digit, as in the user entry: 0 becomes 100 (2000) in the sent record, 99
    // stays 99.
    auto dated = [](const std::string& name, int year, int month, int day) {
        user_entry u = user(name);
        u.subscription_year = year;
        u.subscription_month = month;
        u.subscription_day = day;
        return u;
    };
    // From 26 December 1999 the second of January is 5 + 2 = 7 days away and just inside the
    // limit, the third is 8 and outside. A date of today, a past one and one of all zeros get no
    // warning.
    user_list users = {dated("Seven Days", 0, 1, 2),   // across the new year
                       dated("Eight Days", 0, 1, 3), dated("Today", 99, 12, 26), dated("Passed", 99, 12, 1),
                       dated("No Date", 0, 0, 0),   dated("One Day", 99, 12, 27)};
    run_msgs(users, {"SUBEXP_MSG"});
    EXPECT_EQ(addressees(), (std::vector<std::string>{"Seven Days", "One Day"}));
    // Compares the first 44 characters, which end inside the subject.
    EXPECT_EQ(messages("USERMAIL").at(0).substr(0, 44), "Seven Days|Sysop Jones|Subscription expirati");
    EXPECT_EQ(sent("SUBEXP.ZEB"),
              (std::vector<std::string>{crc("Seven Days") + ":2/1/100:0", crc("One Day") + ":27/12/99:0"}));

    // Seven Days is not warned again; One Day's date has passed and is
    // forgotten; Eight Days is now six days away.
    clear_messages();
    // Two days on, Seven Days is 5 days away and on record, and Eight Days is 3 + 3 = 6 days away
    // and warned for the first time. The kept record stays ahead of the new one in the file.
    set_today(1999, 12, 28);
    run_msgs(users, {"SUBEXP_MSG"});
    EXPECT_EQ(addressees(), std::vector<std::string>{"Eight Days"});
    EXPECT_EQ(sent("SUBEXP.ZEB"),
              (std::vector<std::string>{crc("Seven Days") + ":2/1/100:0", crc("Eight Days") + ":3/1/100:0"}));

    // A date late in the year is remembered through the months before it.
    fs::remove(zeb_dir() / "SUBEXP.ZEB");
    users = {dated("December", 96, 12, 1)};
    set_today(1996, 11, 28);
    run_msgs(users, {"SUBEXP_MSG"});
    // Sets the clock back to March so that the day of the date (1) is below today's (15) while its
    // month (12) is above. A prune that compared the days by themselves would drop this record.
    set_today(1996, 3, 15);
    run_msgs(users, {"SUBEXP_MSG"});
    EXPECT_EQ(sent("SUBEXP.ZEB"), std::vector<std::string>{crc("December") + ":1/12/96:0"});
}

// The limit itself is not low: with 10, a credit of 5 gets the message and 10 does not. Zero is
// left out until the record includes it, and -1 counts as the large unsigned number.
TEST_F(user_msgs_test, LowCreditOnceUntilTheCreditRoseAboveWhatItWas) {
    record r = msg_rule(message_kind::credit_msg);
    r.set(usermsgs_f::credit_limit, 10);
    set_rules({r});
    user_list users = {user("Zero"), user("Low"), user("Enough"), user("Edge")};
    users[0].credit = 0;
    users[1].credit = 5;
    users[2].credit = 10;
    users[3].credit = -1;   // 65535 as the user file holds it
    run_msgs(users, {"CREDIT_MSG"});
    EXPECT_EQ(addressees(), std::vector<std::string>{"Low"});
    EXPECT_EQ(sent("CREDIT.ZEB"), std::vector<std::string>{crc("Low") + ":0/0/0:5"});

    // Neither the same credit nor a lower one is above the 5 on record, so the record stays and no
    // message goes out.
    for (int16_t credit : {5, 3}) {
        clear_messages();
        users[1].credit = credit;
        run_msgs(users, {"CREDIT_MSG"});
        EXPECT_TRUE(addressees().empty()) << credit;
    }
    users[1].credit = 6;   // above 5: forgotten
    // Shows that the prune follows the posts. At 6 the user is still under the limit of 10, but
    // the record stops the message; then the prune drops it, as 6 is above 5. A prune before the
    // posts would have sent a second message here.
    run_msgs(users, {"CREDIT_MSG"});
    EXPECT_TRUE(sent("CREDIT.ZEB").empty());
    users[1].credit = 4;
    run_msgs(users, {"CREDIT_MSG"});
    EXPECT_EQ(addressees(), std::vector<std::string>{"Low"});

    // With users of credit 0 included.
    clear_messages();
    // The record was copied to disk by set_rules, so the change needs a new write. Low, now at 4,
    // is on record from the run before, which leaves Zero.
    r.set(usermsgs_f::include_zero_credit, 1);
    set_rules({r});
    run_msgs(users, {"CREDIT_MSG"});
    EXPECT_EQ(addressees(), std::vector<std::string>{"Zero"});
}

// Both records start with a complete copy set-up and lose one half of it, and the user meets both:
// the two messages go out, the copies do not.
TEST_F(user_msgs_test, NoCopyWithoutACopyAreaOrTemplate) {
    record no_area = msg_rule(message_kind::bday_msg, true);
    no_area.set(usermsgs_f::copy_area, 0);
    record no_template = msg_rule(message_kind::credit_msg, true);
    no_template.set_text(usermsgs_f::copy_template, "");
    no_template.set(usermsgs_f::credit_limit, 10);
    set_rules({no_area, no_template});
    user_list users = {user("Bea Day")};
    users[0].birth_month = 10;
    users[0].birth_day = 26;
    users[0].credit = 1;
    run_msgs(users, {"BDAY_MSG", "CREDIT_MSG"});
    EXPECT_EQ(messages("USERMAIL").size(), 2u);
    EXPECT_TRUE(messages("SYSMAIL").empty());
}

// The file starts with 14 + 3 = 17 bytes. The append has to go to offset 14, over the torn bytes,
// and ends at 28; written at the end of the file, it would be out of step with the 14-byte
// records.
TEST_F(user_msgs_test, ASentRecordAfterAShortLastRecordLandsOnTheWholeRecords) {
    sent_record old;
    old.name_crc = 7;
    std::vector<uint8_t> bytes = sent_record_bytes(old);
    bytes.insert(bytes.end(), {1, 2, 3});   // a crash during an append
    test::write_bytes(zeb_dir() / "CREDIT.ZEB", bytes);
    sent_file f;
    ASSERT_TRUE(open_sent_file(host, "C:\\ZEB\\CREDIT.ZEB", f));
    sent_record added;
    added.name_crc = 9;
    added.sent_credit = 2;
    EXPECT_TRUE(already_sent(f, old));
    EXPECT_FALSE(already_sent(f, added));
    // The same record again is now found in the hash that the call before filled, without another
    // read of the file.
    EXPECT_TRUE(already_sent(f, added));
    // Closed before the file is read back, so that nothing is left waiting in the stream's buffer.
    f.stream.close();
    EXPECT_EQ(sent("CREDIT.ZEB"), (std::vector<std::string>{"7:0/0/0:0", "9:0/0/0:2"}));
    EXPECT_EQ(fs::file_size(zeb_dir() / "CREDIT.ZEB"), 28u);
}

// Damage must stay where it is: a cut costs no more than the record it falls in, and a flipped
// byte no more than the field that holds it.
TEST(sent_records, CutAndFlippedFilesKeepTheWholeRecords) {
    std::vector<uint8_t> file;
    for (uint32_t i = 1; i <= 3; ++i) {
        // The multiplied CRC and the running dates make the records differ, so one read at a wrong
        // offset would show. The negative credits check that the field comes back signed.
        sent_record s{0x01020304u * i, int16_t(i), int16_t(i + 1), int16_t(90 + i), int16_t(-int(i))};
        std::vector<uint8_t> b = sent_record_bytes(s);
        file.insert(file.end(), b.begin(), b.end());
    }
    std::vector<sent_record> whole = parse_sent_records(file);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[2].year, 93);
    EXPECT_EQ(whole[2].sent_credit, -3);
    test::for_each_cut(file, [&](const std::vector<uint8_t>& cut) {
        std::vector<sent_record> got = parse_sent_records(cut);
        // Integer division leaves the torn record out: a cut at 27 bytes must give one record, one
        // at 28 two.
        ASSERT_EQ(got.size(), cut.size() / sent_record_size);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].name_crc, whole[i].name_crc);
    });
    test::for_each_flip(file, [&](const std::vector<uint8_t>& variant, size_t at) {
        ASSERT_EQ(parse_sent_records(variant).size(), 3u);
        // Finds the record and the offset in it that were hit: byte 17 is offset 3 of the second
        // record, inside its name_crc. The credit layout serves here because the three layouts
        // share their fields.
        size_t rec = at / sent_record_size;
        test::expect_untouched_fields_kept(layouts::credit_layout, file.data() + rec * sent_record_size,
                                           variant.data() + rec * sent_record_size, at % sent_record_size);
    });
}

// Whatever call fails, the birthday and credit files must be left with their old bytes, their new
// ones, or whole appended records in between.
TEST_F(user_msgs_test, AFailingCallLeavesEverySentFileOldOrNew) {
    record credit = msg_rule(message_kind::credit_msg);
    credit.set(usermsgs_f::credit_limit, 10);
    set_rules({msg_rule(message_kind::bday_msg), credit});
    // A birthday of 1 January is not today's, so the prune has a record to drop and the
    // replacement of the file is really put to the test.
    sent_record stale;
    stale.name_crc = 1;
    stale.day = 1;
    stale.month = 1;
    test::write_bytes(zeb_dir() / "BIRTHDAY.ZEB", sent_record_bytes(stale));
    // Each run below loads its configuration from disk into a context of its own, so the fixture's
    // values have to be written first.
    config.write(zeb_dir());
    test::fault_loop loop;
    loop.tree = drive();
    loop.repeatable = false;
    loop.prepare = test::drive_c_host(drive(), host::make_local_time(1996, 10, 26, 14, 5, 0));
    // The log files, the temporary post text and the message base are not what this test judges;
    // they may be left in other states after a fault.
    loop.ignore = [](const std::string& rel) {
        return rel == "ZEB/ZEB.L$G" || rel == "ZEB/ERRORS.ZEB" || rel == "TEMP/TMPPOST.TXT" ||
               rel.rfind("USERMAIL/", 0) == 0;
    };
    // A sent-message file may hold the records appended before the fault
    // and not yet pruned.
    loop.between = [](const std::string& rel, const std::string& bytes, const std::string&) {
        // Accepts 0, 14 or 28 bytes but not 20: a torn record fails the test even though the
        // reader could cope with it.
        return (rel == "ZEB/BIRTHDAY.ZEB" || rel == "ZEB/CREDIT.ZEB") && bytes.size() % sent_record_size == 0;
    };
    loop.run = [&](host::system& sys) {
        // Written around the host under test, so that the missing calls file is not taken for a
        // fault and does not end the run early.
        if (!fs::exists(zeb_dir() / userinfo_name)) test::write_bytes(zeb_dir() / userinfo_name, {});
        run_context c(sys);
        test::fault_run r;
        // A configuration that cannot be loaded counts as one failure and ends the run before any
        // message is tried.
        if (!open_record_file(c, CONFIG_FILE) || load_configuration(c).status != load_status::loaded) {
            r.failures = 1;
            return r;
        }
        close_record_file(c, CONFIG_FILE);
        activity_log l(c);
        host::console s{false};
        status_console con{s};
        command_line words{{"BDAY_MSG", "CREDIT_MSG"}};
        run_services run{c, l, con, words};
        // One user for each of the two kinds: Bea Day has her birthday on the host's date, and
        // Low's credit of 3 is under the limit of 10.
        user_list users = {user("Bea Day"), user("Low")};
        users[0].birth_month = 10;
        users[0].birth_day = 26;
        users[1].credit = 3;
        user_msgs(run, users);
        r.failures = l.failed_operations;
        r.completed = r.failures == 0;
        return r;
    };
    EXPECT_GT(test::run_fault_loop(loop), 0);
}

// Message posts and enforcement posts go to the same JAM base, one after the other, and must read
// back as one well-formed base.
TEST_F(user_msgs_test, MessagesAndLevelChangesReadBackFromAJamBaseByAnotherReader) {
    make_jam("USERS");
    record jam = area(base_type::jam, 3, "C:\\JAM\\USERS");
    // Replaces the area file with this one area, so that area 1 of the message records and of the
    // enforcement record is the JAM base.
    test::write_records(zeb_dir(), layouts::msgarea_layout, {std::vector<uint8_t>(jam.bytes().begin(), jam.bytes().end())});
    record bday = msg_rule(message_kind::bday_msg);
    record thanks = msg_rule(message_kind::uploads_msg);
    set_rules({bday, thanks});
    record level = record::with_defaults(layouts::enforce_layout);
    // Uma's 12 uploads pass the threshold of 10 at level 10, so enforcement raises her to 20. Her
    // third message already says level 20, which shows that the entry is changed before its text
    // is made.
    level.set(enforce_f::rule_kind, rule_kind::uls);
    level.set(enforce_f::threshold, 10);
    level.set(enforce_f::match_level, 10);
    level.set(enforce_f::new_level, 20);
    level.set(enforce_f::enabled, 1);
    level.set(enforce_f::user_area, 1);
    level.set_text(enforce_f::user_template, "C:\\TEMP\\USER.TXT");
    test::write_records(zeb_dir(), layouts::enforce_layout,
                        {std::vector<uint8_t>(level.bytes().begin(), level.bytes().end())});
    set_calls({{"Uma Uploader", 0, 1, 0}});
    user_list users = {user("Bea Day"), user("Uma Uploader")};
    users[0].birth_month = 10;
    users[0].birth_day = 26;
    users[0].credit = 7;
    users[1].uploads = 12;
    // ENFORCE is meant for the enforce call below: the words stay in the fixture's command line,
    // from which the next services() is made.
    run_msgs(users, {"BDAY_MSG", "UPLOADS_MSG", "ENFORCE"});
    run_services run = services();
    enforce(run, users);

    std::string read = test::read_with_msgbase_reader("read-jam.sh", at("JAM/USERS"));
    // Without the external reader the test is skipped here, after both runs, so the contents of
    // the base then go unchecked.
    if (read.empty()) GTEST_SKIP() << "no readers in " << test::msgbase_readers_dir();
    EXPECT_EQ(read, R"(=== Message 1 (id 1) [ok]
From: Sysop Jones
From-Address: 
To: Bea Day
To-Address: 
Subject: Happy birthday!
Date: Sat, 26 Oct 1996 14:05:00 GMT
Attributes: Local Private
Text-Lines: 2
Dear Bea Day, level 10, credit 7.

=== Message 2 (id 2) [ok]
From: Sysop Jones
From-Address: 
To: Uma Uploader
To-Address: 
Subject: Files uploaded
Date: Sat, 26 Oct 1996 14:05:00 GMT
Attributes: Local Private
Text-Lines: 2
Dear Uma Uploader, level 10, credit 0.

=== Message 3 (id 3) [ok]
From: Sysop Jones
From-Address: 
To: Uma Uploader
To-Address: 
Subject: Security level change
Date: Sat, 26 Oct 1996 14:05:00 GMT
Attributes: Local Private
Text-Lines: 2
Dear Uma Uploader, level 20, credit 0.

)");
}

// A record that fails to read costs its own messages and not those of the others.
TEST_F(user_msgs_test, ARecordThatCannotBeReadIsToldAndTheOthersRun) {
    set_calls({{"Nina New", 1, 0, 0}});
    set_rules({msg_rule(message_kind::newuser_msg), msg_rule(message_kind::newuser_msg)});
    ASSERT_TRUE(open_record_file(ctx, USERMSGS_FILE));
    // Cut after the open, so the run works on a file that was whole when opened: the first record
    // is intact, and ten bytes are left of the second.
    fs::resize_file(zeb_dir() / "USERMSGS.ZEB", 1174 + 10);
    user_list users = {user("Nina New")};
    run_msgs(users, {"NEWUSER_MSG"});
    close_record_file(ctx, USERMSGS_FILE);
    EXPECT_EQ(addressees(), std::vector<std::string>{"Nina New"});
    EXPECT_TRUE(logged("! [USER_MSGS] Unable to read record #2"));
}

}  // namespace
}  // namespace zeb
