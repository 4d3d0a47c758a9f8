// The rules of ENFORCE.ZEB, run one after the other over the whole user
// list, so that a user moved by one rule can be moved on by a later one in
// the same run.
#include "users/enforce.h"

#include <cstdio>
#include <cstdlib>

#include "core/record_schemas.h"
#include "core/run_services.h"
#include "msgbase/post.h"
#include "platform/clock.h"
#include "platform/text_file.h"
#include "users/user_msgs.h"

namespace zeb {

namespace {

// Moves users from one security level to another by a table of rules. enforce reads the rules in
// record order and tries the enabled ones on the users at their match_level; rule_matches decides,
// with ratio_matches for the quotient kinds and ymd_number for the subscription date. A match
// changes the user_entry in place, is logged and may be followed by messages to the user and the
// sysop. Order matters: with rules 10 to 20 and then 20 to 30 a matching user ends at 30, in the
// opposite order at 20.
constexpr const char* level_subject = "Security level change";

bool compare(comparison how, auto value, auto limit) {
    switch (how) {
        case comparison::more: return value > limit;
        case comparison::less: return value < limit;
    }
    return false;
}

// The ratios are single-precision floats, as the sysop's thresholds have
// always been computed; a tie at the threshold matches neither way.
bool ratio_matches(comparison how, int32_t numerator, int32_t denominator, const record& rule) {
    int32_t divisor = int32_t(rule.get(enforce_f::ratio_divisor));
    if (denominator == 0 || divisor == 0) return false;
    float ratio = float(numerator) / float(denominator);
    // The divisor lets a whole-number field express a fraction: threshold 15 with divisor 10 is a
    // limit of 1.5, so 30 uploads to 10 downloads, 3.0, matches a "more" rule.
    float limit = float(int32_t(rule.get(enforce_f::threshold))) / float(divisor);
    // A ratio of zero matches neither way: with 0 uploads and 50 downloads even a "less" rule
    // leaves the user alone.
    return ratio > 0.0f && compare(how, ratio, limit);
}

}  // namespace

// Gives numbers that sort like their dates. Month and day are padded, the year is not: 1999-12-31
// gives 991231 and 2000-01-05 gives 1000105, which is still larger. A negative part gives the
// largest number, which today does not reach, so no subscription rule matches.
uint64_t ymd_number(int year_since_1900, int month, int day) {
    if (year_since_1900 < 0 || month < 0 || day < 0) return UINT64_MAX;
    char digits[48];
    std::snprintf(digits, sizeof digits, "%d%02d%02d", year_since_1900, month, day);
    return std::strtoull(digits, nullptr, 10);
}

uint64_t today_ymd_number(const host::system& sys) {
    host::local_time now = host::now(sys);
    return ymd_number(now.year - 1900, now.month, now.day);
}

// The tag is also the test for a known kind: enforce skips a rule for which this returns null.
const char* rule_tag(rule_kind kind) {
    switch (kind) {
        case rule_kind::uls: return "[ULS]";
        case rule_kind::dls: return "[DLS]";
        case rule_kind::posts: return "[POSTS]";
        case rule_kind::calls: return "[CALLS]";
        case rule_kind::ul_dl: return "[UL:DL]";
        case rule_kind::ulkb_dlkb: return "[ULKB:DLKB]";
        case rule_kind::post_call: return "[POST:CALL]";
        case rule_kind::subscription: return "[SUBSCRIPTION]";
    }
    return nullptr;
}

bool rule_matches(const record& rule, const user_entry& u, uint64_t today) {
    rule_kind kind = rule.get(enforce_f::rule_kind);
    comparison how = rule.get(enforce_f::comparison);
    // A subscription rule compares dates and ignores the comparison field; the other kinds need a
    // valid one.
    if (kind != rule_kind::subscription && how != comparison::more && how != comparison::less) return false;
    int32_t threshold = int32_t(rule.get(enforce_f::threshold));
    switch (kind) {
        case rule_kind::uls: return compare(how, u.uploads, threshold);
        case rule_kind::dls: return compare(how, u.downloads, threshold);
        case rule_kind::posts: return compare(how, u.posts, threshold);
        case rule_kind::calls: return compare(how, u.calls, threshold);
        case rule_kind::ul_dl: return ratio_matches(how, u.uploads, u.downloads, rule);
        case rule_kind::ulkb_dlkb: return ratio_matches(how, u.upload_kb, u.download_kb, rule);
        case rule_kind::post_call: return ratio_matches(how, u.posts, u.calls, rule);
        case rule_kind::subscription:
            // A date without month or day does not expire. Without this test year 96 with zeros
            // would become 960000, lie before today and match.
            if (u.subscription_month == 0 || u.subscription_day == 0) return false;
            return today >= ymd_number(year_since_1900(u.subscription_year), u.subscription_month,
                                       u.subscription_day);
    }
    return false;
}

void enforce(run_services& run, user_list& users) {
    run_context& ctx = run.ctx;
    activity_log& log = run.log;
    // Taken once, so a run across midnight judges all rules by the same day.
    uint64_t today = today_ymd_number(run.host());
    const char* title = "Processing enforcement options";
    update_status(run.console, status_text{title, ""});

    std::string why;
    record_file_lease rules(ctx, ENFORCE_FILE, &why);
    if (!rules) {
        log.printf(-1, "! [ENFORCE] Unable to open '%s' - (%s)", rules->path().c_str(), why.c_str());
        return;
    }
    record_file_lease areas(ctx, MSGAREA_FILE, &why);
    // Only the rules file is required; without the message areas the level changes still go ahead.
    if (!areas) log.printf(-1, "! [ENFORCE] Unable to open '%s' - (%s)", areas->path().c_str(), why.c_str());

    message_poster poster{ctx, log};
    bool use_alias = ctx.number(config_f::use_alias) != 0;
    std::string sysop = ctx.text(config_f::sysop_name);
    std::string sender = use_alias ? ctx.text(config_f::sysop_alias) : sysop;

    int32_t count = rules->count();
    for (int32_t n = 1; n <= count; ++n) {
        record rule;
        if (!rules->read(n, rule)) {
            log.printf(-1, "! [ENFORCE] Unable to read record #%d", int(n));
            continue;
        }
        if (rule.get(enforce_f::enabled) == 0) continue;
        update_status(run.console, status_text{title, host::format("Record #%d", int(n))});
        const char* tag = rule_tag(rule.get(enforce_f::rule_kind));
        if (!tag) continue;
        // Levels above 32767 turn negative here, 64000 into -1536; the casts to uint16_t in the
        // log line turn them back into 64000.
        int16_t match_level = int16_t(rule.get(enforce_f::match_level));
        int16_t new_level = int16_t(rule.get(enforce_f::new_level));
        bool subscription = rule.get(enforce_f::rule_kind) == rule_kind::subscription;
        std::string user_template = rule.text(enforce_f::user_template);
        std::string sysop_template = rule.text(enforce_f::sysop_template);
        int user_area = int(rule.get(enforce_f::user_area));
        int sysop_area = int(rule.get(enforce_f::sysop_area));

        for (user_entry& u : users) {
            if (u.security != match_level || !rule_matches(rule, u, today)) continue;
            if (subscription) u.extend_days = uint16_t(rule.get(enforce_f::subscription_days));
            u.security = new_level;
            log.printf(0, "%s Level changed from %u to %u for '%s'", tag, unsigned(uint16_t(match_level)),
                       unsigned(uint16_t(new_level)), u.name.c_str());
            if (user_template.empty() && sysop_template.empty()) continue;
            // Built after the new level and any extend_days are set, so it is made from the
            // changed user.
            message_user mu = message_user_of(u);
            if (!user_template.empty())
                (void)post_to_area(poster, areas.file(), user_area, use_alias ? u.alias : u.name, sender,
                                   level_subject, user_template, mu);
            // Goes to sysop_name even when aliases are in use. The result of a post is ignored, so
            // the level change stands whether or not the message was written.
            if (!sysop_template.empty())
                (void)post_to_area(poster, areas.file(), sysop_area, sysop, "ZEB", level_subject, sysop_template, mu);
        }
    }
}

}  // namespace zeb
