/*
 * Tests the enforcement rules on two levels. The enforce_rules tests call rule_matches() and the
 * date numbers directly with tables of cases, so no files are involved. The enforce_test fixture
 * writes rule records to ENFORCE.ZEB, runs enforce() over a user list held in memory, and then
 * checks the levels, the extension days, the log lines and the posted messages. Both build their
 * rules with rule(). The fixture's rules have to be written before the run, because enforce()
 * takes them from the file.
 */
#include "users/enforce.h"

#include <gtest/gtest.h>

#include "users/user_rules_fixture.h"

namespace zeb {
namespace {

// Builds an enabled rule on top of the layout's defaults, so a test sets just the fields it is
// about. The level fields keep their defaults here, and level_rule() fills them in for tests that
// run enforce().
record rule(rule_kind kind, int comparison_value, int32_t threshold, int32_t divisor = 0) {
    record r = record::with_defaults(layouts::enforce_layout);
    r.set(enforce_f::rule_kind, kind);
    // The cast lets a test pass values beyond 0 (above) and 1 (below), such as 2 or -1, to show
    // that they match no count.
    r.set(enforce_f::comparison, comparison(comparison_value));
    r.set(enforce_f::threshold, threshold);
    r.set(enforce_f::ratio_divisor, divisor);
    r.set(enforce_f::enabled, 1);
    return r;
}

// Puts one number in each numerator field and the other in each denominator field, so the same
// pair serves the UL/DL, the KB and the post/call ratio, whichever kind the row names.
user_entry counts(int32_t uploads, int32_t downloads) {
    user_entry u;
    u.uploads = u.upload_kb = u.posts = uploads;
    u.downloads = u.download_kb = u.calls = downloads;
    return u;
}

TEST(enforce_rules, CountsCompareStrictlyBothWaysAndOtherComparisonsNeverMatch) {
    struct row {
        rule_kind kind;
        int how;
        int32_t value;
        bool matches;
    };
    // The threshold is 10 in each row. With comparison 0 a count of 11 matches and 10 does not;
    // with 1 a count of 9 matches and 10 does not, so a tie matches neither way.
    const row rows[] = {
        {rule_kind::uls, 0, 10, false}, {rule_kind::uls, 0, 11, true},  {rule_kind::uls, 1, 10, false},
        {rule_kind::uls, 1, 9, true},   {rule_kind::dls, 0, 11, true},  {rule_kind::dls, 1, 9, true},
        {rule_kind::posts, 0, 11, true}, {rule_kind::posts, 1, 10, false}, {rule_kind::calls, 0, 11, true},
        {rule_kind::calls, 1, 9, true}, {rule_kind::uls, 2, 11, false}, {rule_kind::uls, 2, 9, false},
        {rule_kind::calls, -1, 0, false},
        // Counts are signed: a negative count is below any positive threshold.
        {rule_kind::dls, 1, -5, true},
    };
    for (const row& r : rows) {
        user_entry u;
        u.uploads = u.downloads = u.posts = u.calls = r.value;
        EXPECT_EQ(rule_matches(rule(r.kind, r.how, 10), u, 0), r.matches)
            << rule_tag(r.kind) << " how " << r.how << " value " << r.value;
    }
    user_entry u;
    // With comparison 0 and a threshold of -1, a count of 0 or more would match, so the false
    // result comes from the unknown kind and not from the numbers.
    EXPECT_FALSE(rule_matches(rule(rule_kind(8), 0, -1), u, 0));
    EXPECT_EQ(rule_tag(rule_kind(8)), nullptr);
}

TEST(enforce_rules, RatiosAsFloatsNeverWithAZeroDenominatorOrRatio) {
    struct row {
        rule_kind kind;
        int how;
        int32_t threshold, divisor, numerator, denominator;
        bool matches;
    };
    // The limit is threshold / divisor: 1 and 5 give 0.2, so 1 upload to 10 downloads (0.1) is
    // below it and 3 to 10 (0.3) above. A ratio of 0 is less than 0.2 and still does not match. In
    // the 1/3 row both sides must have the same precision: a float 1/3 against a double one would
    // differ and break the tie.
    const row rows[] = {
        {rule_kind::ul_dl, 1, 1, 5, 1, 10, true},      // 0.1 below 0.2
        {rule_kind::ul_dl, 1, 1, 5, 0, 10, false},     // ratio 0
        {rule_kind::ul_dl, 1, 1, 5, 1, 0, false},      // no downloads
        {rule_kind::ul_dl, 1, 1, 5, 2, 10, false},     // a tie
        {rule_kind::ul_dl, 0, 1, 5, 2, 10, false},
        {rule_kind::ul_dl, 0, 1, 5, 3, 10, true},
        {rule_kind::ul_dl, 1, 1, 0, 1, 10, false},     // no divisor
        {rule_kind::ul_dl, 1, 1, 5, -1, 10, false},    // a negative ratio
        {rule_kind::ul_dl, 2, 1, 5, 1, 10, false},
        {rule_kind::ulkb_dlkb, 1, 1, 3, 1, 4, true},
        {rule_kind::ulkb_dlkb, 0, 1, 3, 1, 3, false},  // 1/3 against 1/3 as floats: equal
        {rule_kind::post_call, 0, 3, 2, 2, 1, true},
        {rule_kind::post_call, 0, 3, 2, 1, 0, false},  // no calls
    };
    for (const row& r : rows)
        EXPECT_EQ(rule_matches(rule(r.kind, r.how, r.threshold, r.divisor), counts(r.numerator, r.denominator), 0),
                  r.matches)
            << rule_tag(r.kind) << " " << r.numerator << "/" << r.denominator;
}

TEST(enforce_rules, SubscriptionExpiresOnItsDayWithTwoDigitYearsAcross2000) {
    struct row {
        int today_year, today_month, today_day;
        int sub_year, sub_month, sub_day;
        bool matches;
    };
    // Years 80 to 99 belong to the 1900s and 0 to 79 to the 2000s. A subscription that ends on 1
    // January 2000 is 1000101, still ahead of 991231, so it has not expired on the last day of
    // 1999. The end day itself counts as expired: 960315 against 960315 matches.
    const row rows[] = {
        {1996, 3, 15, 96, 3, 15, true},   {1996, 3, 14, 96, 3, 15, false}, {1996, 3, 16, 96, 3, 15, true},
        {2003, 6, 1, 5, 3, 15, false},    // 05 is 2005
        {1996, 6, 1, 95, 3, 15, true},    {1999, 12, 31, 0, 1, 1, false}, {2000, 1, 1, 99, 12, 31, true},
        {2000, 1, 1, 0, 1, 1, true},      {2026, 12, 21, 80, 1, 1, true},   // 80 is 1980
        {2026, 12, 21, 79, 1, 1, false},  // 79 is 2079
        {2026, 12, 21, 0, 0, 5, false},   // no month: no date
        {2026, 12, 21, 26, 5, 0, false},  // no day
    };
    for (const row& r : rows) {
        user_entry u;
        u.subscription_year = r.sub_year;
        u.subscription_month = r.sub_month;
        u.subscription_day = r.sub_day;
        // ymd_number() takes years since 1900, so 2026 goes in as 126 and gives 1261221.
        uint64_t today = ymd_number(r.today_year - 1900, r.today_month, r.today_day);
        // The comparison word does not count for subscriptions.
        for (int how : {0, 1, 2})
            EXPECT_EQ(rule_matches(rule(rule_kind::subscription, how, 0), u, today), r.matches)
                << r.today_year << "-" << r.today_month << "-" << r.today_day << " against " << r.sub_year << "-"
                << r.sub_month << "-" << r.sub_day;
    }
}

// The seventh digit keeps the numbers in date order over the century: 31 December 1999 is 991231
// and the next day 1000101. With two-digit years, 2000 would sort before 1999.
TEST(enforce_rules, TodayNumberHasSixDigitsInThe1900sAndSevenAfter) {
    test::test_host host;
    host::set_clock(host, host::make_local_time(1996, 3, 15, 10, 0, 0));
    EXPECT_EQ(today_ymd_number(host), 960315u);
    host::set_clock(host, host::make_local_time(2026, 12, 21, 10, 0, 0));
    EXPECT_EQ(today_ymd_number(host), 1261221u);
    EXPECT_EQ(ymd_number(-1, 1, 1), UINT64_MAX);
}

class enforce_test : public test::user_rules_test {
protected:
    // Writes the rules as records of ENFORCE.ZEB in the order given. That order matters, since a
    // later rule sees the level an earlier one has set.
    void set_rules(const std::vector<record>& rules) {
        std::vector<std::vector<uint8_t>> bytes;
        for (const record& r : rules) bytes.emplace_back(r.bytes().begin(), r.bytes().end());
        test::write_records(zeb_dir(), layouts::enforce_layout, bytes);
    }
    // A rule that moves users at level `from` whose count is above 10, so the tests use 11 or 50
    // to match and 10 to miss.
    static record level_rule(int16_t from, int16_t to, rule_kind kind = rule_kind::uls) {
        record r = rule(kind, 0, 10);
        r.set(enforce_f::match_level, from);
        r.set(enforce_f::new_level, to);
        return r;
    }
    void run_enforce(user_list& users) {
        run_services run = services();
        // Set before enforce() reads the rules, so that a record value out of its range is
        // reported in this log, where the negative extension test looks for it.
        ctx.values_told.log = &log;
        enforce(run, users);
    }
};

// Ann goes from 10 to 20 by her uploads, then from 20 to 30 by her calls, in a single pass. Bob's
// 10 uploads only tie with the threshold, and Cy has enough uploads but is at level 5, which no
// rule names.
TEST_F(enforce_test, RulesRunInOrderSoAUserMovesOnAndTheMessagesShowTheNewLevel) {
    record first = level_rule(10, 20);
    record second = level_rule(20, 30, rule_kind::calls);
    second.set_text(enforce_f::user_template, "C:\\TEMP\\USER.TXT");
    second.set(enforce_f::user_area, 1);
    second.set_text(enforce_f::sysop_template, "C:\\TEMP\\SYSOP.TXT");
    second.set(enforce_f::sysop_area, 2);
    // Ann would meet this rule too, being at level 30 with 11 uploads. Only the cleared enabled
    // field keeps her from level 40.
    record off = level_rule(30, 40);
    off.set(enforce_f::enabled, 0);
    set_rules({first, second, off});

    user_list users = {user("Ann Active"), user("Bob Idle"), user("Cy Other", 5)};
    users[0].uploads = 11;
    users[0].calls = 11;
    users[0].alias = "Annie";
    users[1].uploads = 10;
    users[2].uploads = 11;
    run_enforce(users);

    EXPECT_EQ(users[0].security, 30);
    EXPECT_EQ(users[1].security, 10);
    EXPECT_EQ(users[2].security, 5);
    EXPECT_EQ(users[0].extend_days, 0);
    EXPECT_EQ(logged_with("["), (std::vector<std::string>{"[ULS] Level changed from 10 to 20 for 'Ann Active'",
                                                          "[CALLS] Level changed from 20 to 30 for 'Ann Active'"}));
    EXPECT_EQ(messages("USERMAIL"),
              std::vector<std::string>{"Ann Active|Sysop Jones|Security level change|"
                                       "Dear Ann Active, level 30, credit 0.\n"});
    EXPECT_EQ(messages("SYSMAIL"), std::vector<std::string>{"Sysop Jones|ZEB|Security level change|"
                                                            "Ann Active (Annie) is at level 30.\n"});
}

TEST_F(enforce_test, AnExpiredSubscriptionMovesTheDateForwardAndLevelsPrintUnsigned) {
    set_today(2000, 1, 1);
    // Comparison 2 matches no count, but a subscription rule looks at the date alone.
    record sub = rule(rule_kind::subscription, 2, 0);
    sub.set(enforce_f::match_level, 10);
    // The level is a signed 16-bit value in the user entry, while the log prints the same bits
    // unsigned: -1 becomes 65535.
    sub.set(enforce_f::new_level, -1);
    sub.set(enforce_f::subscription_days, 30);
    set_rules({sub});
    user_list users = {user("Old Sub"), user("New Sub")};
    users[0].subscription_year = 99;
    users[0].subscription_month = 12;
    users[0].subscription_day = 31;
    // Year 0 is 2000, so this subscription ends on 1000102, one day after today's 1000101, and the
    // user stays at level 10.
    users[1].subscription_year = 0;
    users[1].subscription_month = 1;
    users[1].subscription_day = 2;
    run_enforce(users);
    EXPECT_EQ(users[0].security, -1);
    EXPECT_EQ(users[0].extend_days, 30);
    EXPECT_EQ(users[1].security, 10);
    EXPECT_EQ(users[1].extend_days, 0);
    EXPECT_TRUE(logged("[SUBSCRIPTION] Level changed from 10 to 65535 for 'Old Sub'"));
    EXPECT_TRUE(messages("USERMAIL").empty());
    EXPECT_TRUE(messages("SYSMAIL").empty());
}

// Days are only ever added to a subscription: a negative count would wrap
// to some 179 years forward in the unsigned day count the user file takes.
TEST_F(enforce_test, ANegativeSubscriptionExtensionIsToldAndMovesNoDate) {
    set_today(2000, 1, 1);
    record sub = rule(rule_kind::subscription, 0, 0);
    sub.set(enforce_f::match_level, 10);
    sub.set(enforce_f::new_level, 20);
    // Outside 0..32767, so it counts as 0. The rest of the rule still applies: the level moves to
    // 20 and extend_days stays 0.
    sub.set(enforce_f::subscription_days, -30);
    set_rules({sub});
    user_list users = {user("Old Sub")};
    users[0].subscription_year = 99;
    users[0].subscription_month = 12;
    users[0].subscription_day = 31;
    run_enforce(users);
    EXPECT_EQ(users[0].security, 20);
    EXPECT_EQ(users[0].extend_days, 0);
    EXPECT_EQ(logged_with("?"), std::vector<std::string>{"? ENFORCE.ZEB record 1: subscription_days -30 is not in "
                                                         "0..32767; 0 is used"});
}

// Each message shows the level at the time its own rule ran: the sysop reads 20 from the first
// rule, the user 25 from the second. With aliases on, the user's message is addressed to the alias
// and signed with another sysop name, while the text from the template still has the real name.
TEST_F(enforce_test, OnlyTheSysopsNoticeWhenTheUserHasNoTemplateAndAliasesWhenConfigured) {
    use_alias();
    record r = level_rule(10, 20);
    r.set_text(enforce_f::sysop_template, "C:\\TEMP\\SYSOP.TXT");
    r.set(enforce_f::sysop_area, 2);
    record both = level_rule(20, 25);
    both.set_text(enforce_f::user_template, "C:\\TEMP\\USER.TXT");
    both.set(enforce_f::user_area, 1);
    set_rules({r, both});
    user_list users = {user("Ann Active")};
    users[0].alias = "Annie";
    users[0].uploads = 50;
    run_enforce(users);
    EXPECT_EQ(messages("SYSMAIL"), std::vector<std::string>{"Sysop Jones|ZEB|Security level change|"
                                                            "Ann Active (Annie) is at level 20.\n"});
    EXPECT_EQ(messages("USERMAIL"), std::vector<std::string>{"Annie|The Boss|Security level change|"
                                                             "Dear Ann Active, level 25, credit 0.\n"});
}

// A missing template is logged, and the level change is kept rather than rolled back.
TEST_F(enforce_test, AFailedPostLeavesTheLevelChange) {
    record r = level_rule(10, 20);
    r.set_text(enforce_f::user_template, "C:\\TEMP\\MISSING.TXT");
    r.set(enforce_f::user_area, 1);
    set_rules({r});
    user_list users = {user("Ann Active")};
    users[0].uploads = 50;
    run_enforce(users);
    EXPECT_EQ(users[0].security, 20);
    EXPECT_TRUE(logged("! [POST_MSG] Unable to open msg file 'C:\\TEMP\\MISSING.TXT'"));
}

TEST_F(enforce_test, ARecordThatCannotBeReadIsToldAndTheOthersRun) {
    set_rules({level_rule(10, 20), level_rule(20, 30), level_rule(30, 40)});
    // The file shrinks while the run holds it open with its old count.
    ASSERT_TRUE(open_record_file(ctx, ENFORCE_FILE));
    // That leaves 450 bytes: two whole records of 175 and 100 bytes of the third, so the first two
    // rules can be read and the third read falls short.
    fs::resize_file(zeb_dir() / "ENFORCE.ZEB", 2 * 175 + 100);
    user_list users = {user("Ann Active")};
    // Enough uploads for all three rules, so a final level of 30 means the third rule was skipped,
    // not that it failed to match.
    users[0].uploads = 50;
    run_enforce(users);
    close_record_file(ctx, ENFORCE_FILE);
    EXPECT_EQ(users[0].security, 30);
    EXPECT_TRUE(logged("! [ENFORCE] Unable to read record #3"));
}

}  // namespace
}  // namespace zeb
