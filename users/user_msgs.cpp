// The messages to users of USERMSGS.ZEB, the sent-message files that keep
// the user-list messages from going out twice, and the posting helpers that
// enforcement shares.
#include "users/user_msgs.h"

#include <algorithm>
#include <unordered_map>

#include "core/bytes.h"
#include "core/crc.h"
#include "core/dates.h"
#include "core/options.h"
#include "core/run_services.h"
#include "logs/stats_files.h"
#include "platform/clock.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// One row for each message kind. posting and not_found are printf formats that take the name as
// their single argument. not_found also decides the route: user_msgs sends a kind that has one to
// from_calls, and a kind with nullptr to from_user_list.
struct kind_info {
    message_kind kind;
    command_word word;
    const char* subject;
    const char* posting;     // the log line of a message posted
    const char* not_found;   // kinds from the calls: the caller is not in the user file
};

// A new kind needs more than a row: one from the calls needs its flag in the switch of from_calls,
// one from the user list needs a layout in sent_layout_for and its own cases in from_user_list and
// records_kept.
const kind_info kinds[] = {
    {message_kind::newuser_msg, command_word::newuser_msg, "Newuser", "[USER_MSGS] Posting newuser message to '%s'",
     "[USER_MSGS] '%s' is a newuser but not in user file, skipping"},
    {message_kind::uploads_msg, command_word::uploads_msg, "Files uploaded",
     "[USER_MSGS] Posting upload 'thank you' message to '%s'",
     "[USER_MSGS] '%s' is an uploader but not in user file, skipping"},
    {message_kind::carrier_msg, command_word::carrier_msg, "Improper logoff",
     "[USER_MSGS] Posting lost carrier message to '%s'",
     "[USER_MSGS] '%s' dropped carrier but not in user file, skipping"},
    {message_kind::bday_msg, command_word::bday_msg, "Happy birthday!", "[USER_MSGS] Posting birthday message to '%s'",
     nullptr},
    {message_kind::subexp_msg, command_word::subexp_msg, "Subscription expiration",
     "[USER_MSGS] Posting subscription message to '%s'", nullptr},
    {message_kind::credit_msg, command_word::credit_msg, "Low credit", "[USER_MSGS] Posting low credit message to '%s'",
     nullptr},
};

// Returns a pointer into the static table, or nullptr for a number found in a record that matches
// no row.
const kind_info* info_for(message_kind kind) {
    for (const kind_info& k : kinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// The settings and open files of one user_msgs call.
struct msgs_run {
    run_services& run;
    message_poster poster;
    record_file& msgareas;
    // by_name holds positions in this list, so the list must keep its order and size while the
    // messages are made.
    user_list& users;
    std::string sender;                                   // sender_name
    bool use_alias = false;
    std::unordered_map<std::string, size_t> by_name;      // name or alias -> first entry (users_by_name)
    // Callers already thanked for uploads. The set lasts for the whole user_msgs call, so several
    // calls by one user, or several upload records, still bring a single message.
    std::unordered_set<std::string> thanked_names;
    std::unordered_map<int, record> areas;                // MSGAREA.ZEB records read so far
};

// The MSGAREA.ZEB record, read once a call; all-zero when it cannot be read.
const record& area_of(msgs_run& m, int area_number) {
    // The blank record is inserted before the read, so an area that fails to read is remembered
    // too and not tried again. The returned reference stays valid when more areas are added,
    // because an unordered_map does not move its elements.
    auto [at, added] = m.areas.try_emplace(area_number, record(layouts::msgarea_layout));
    if (added && m.msgareas.is_open()) (void)m.msgareas.read(area_number, at->second);
    return at->second;
}

// Posts the message of a record and, when the record asks for one, the
// sysop's copy.
void post_with_copy(msgs_run& m, const record& rec, const kind_info& k, const std::string& to, const user_entry& u) {
    // Both messages use the same user data, so the sysop's copy speaks of the user and not of the
    // sysop who receives it.
    message_user mu = message_user_of(u);
    (void)post_in_area(m.poster, area_of(m, int(rec.get(usermsgs_f::message_area))), to, m.sender, k.subject,
                       rec.text(usermsgs_f::message_template), mu);
    std::string copy_template = rec.text(usermsgs_f::copy_template);
    int copy_area = int(rec.get(usermsgs_f::copy_area));
    // A copy needs an area number above zero as well as a template; without either, only the
    // user's message is posted.
    if (copy_area > 0 && !copy_template.empty())
        (void)post_in_area(m.poster, area_of(m, copy_area), m.sender, "ZEB", k.subject, copy_template, mu);
}

// The users by name and alias, made when the first call is answered (the
// messages from the user list need no index).
const std::unordered_map<std::string, size_t>& users_by_name(msgs_run& m) {
    // An empty map means not built yet. With a list that has no names at all the loop simply runs
    // again, to the same empty result.
    if (!m.by_name.empty()) return m.by_name;
    m.by_name.reserve(m.users.size() * 2);
    for (size_t i = 0; i < m.users.size(); ++i) {
        // An empty name in the log is nobody's.
        if (!m.users[i].name.empty()) m.by_name.emplace(m.users[i].name, i);
        // emplace keeps the entry that is already there, so the earlier user wins. If the first
        // user is named Ann and the sixth has the alias Ann, a call by Ann belongs to the first.
        if (!m.users[i].alias.empty()) m.by_name.emplace(m.users[i].alias, i);
    }
    return m.by_name;
}

// Answers the calls of the log for one record of USERMSGS.ZEB. Nothing is stored about what was
// sent; repeats on the next run are prevented by user_msgs removing the log of calls at its end.
void from_calls(msgs_run& m, const record& rec, const kind_info& k, const std::vector<record>& calls) {
    for (const record& call : calls) {
        bool wanted = false;
        switch (k.kind) {
            case message_kind::newuser_msg: wanted = call.get(caller_f::new_user) != 0; break;
            case message_kind::uploads_msg: wanted = call.get(caller_f::uploaded) != 0; break;
            case message_kind::carrier_msg: wanted = call.get(caller_f::carrier_lost) != 0; break;
            default: break;
        }
        if (!wanted) continue;
        std::string name = call.text(caller_f::user_name);
        // Tested before the lookup, but a name is added only once it has been found, so an
        // uploader missing from the user file is logged for each of his calls.
        if (k.kind == message_kind::uploads_msg && m.thanked_names.count(name)) continue;
        const auto& by_name = users_by_name(m);
        auto found = by_name.find(name);
        if (found == by_name.end()) {
            m.run.log.printf(1, k.not_found, name.c_str());
            continue;
        }
        if (k.kind == message_kind::uploads_msg) m.thanked_names.insert(name);
        m.run.log.printf(0, k.posting, name.c_str());
        // Addressed to the name as the call log has it, whether it matched a user's name or an
        // alias.
        post_with_copy(m, rec, k, name, m.users[found->second]);
    }
}

// Goes through the user list for one record: decides who is due, notes each in the sent file,
// posts, and finally drops the notes that are no longer needed.
void from_user_list(msgs_run& m, const record& rec, const kind_info& k) {
    host::system& sys = m.run.host();
    activity_log& log = m.run.log;
    // The layout is dereferenced at once, so this function may be called only for the three kinds
    // that sent_layout_for knows.
    std::string path = m.run.ctx.text(config_f::system_path) + sent_layout_for(k.kind)->file_name;
    sent_file sent;
    std::string why;
    // Without its memory of what went out, a kind would repeat its messages
    // on every run.
    if (!open_sent_file(sys, path, sent, &why)) {
        log.printf(-1, "! [USER_MSGS] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
        return;
    }
    host::local_time now = host::now(sys);
    date_state dates = make_date_state(sys);
    int credit_limit = int(rec.get(usermsgs_f::credit_limit));
    bool zero_credit = rec.get(usermsgs_f::include_zero_credit) != 0;
    int days_before = int(rec.get(usermsgs_f::days_before));
    bool append_told = false;
    // Reports only when why holds a reason, and once per call, so a full disk does not fill the
    // log with one line per user. Each step that may fail clears why first.
    auto tell_append_failure = [&] {
        if (!why.empty() && !append_told) {
            log.printf(-1, "! [USER_MSGS] Unable to write '%s' - (%s)", path.c_str(), why.c_str());
            append_told = true;
        }
    };
    // The records of the messages go to the disk before the messages.
    sent.appends_held = true;
    // With appends_held set, already_sent leaves the flush to this hook. It captures locals of
    // this function by reference, so it must be taken off the poster before the function returns.
    m.poster.before_write = [&] {
        why.clear();
        if (!flush_sent(sent, &why)) tell_append_failure();
    };

    for (const user_entry& u : m.users) {
        sent_record s;
        // The CRC of the name is the only thing already_sent compares. The dates and the credit
        // stored beside it serve the pruning later.
        s.name_crc = crc32_upper(u.name);
        bool due = false;
        switch (k.kind) {
            case message_kind::bday_msg:
                // Day and month must both match today, so a birthday on 29 February is due only on
                // that day.
                due = u.birth_month == now.month && u.birth_day == now.day;
                s.day = int16_t(u.birth_day);
                s.month = int16_t(u.birth_month);
                s.year = int16_t(u.birth_year);
                break;
            case message_kind::subexp_msg: {
                // Brought to years since 1900 because records_kept compares it with a today that
                // is counted the same way.
                int year = year_since_1900(u.subscription_year);
                bool dated = u.subscription_day != 0 || u.subscription_month != 0 || u.subscription_year != 0;
                // An entry without a date gets -1 and so is never due.
                int32_t d = dated ? days_until(sys, dates, u.subscription_month, u.subscription_day, year) : -1;
                // With days_before at 7, a subscription with 1 to 7 days left is due. On the last
                // day itself, and after it, nothing is sent.
                due = d > 0 && d <= days_before;
                s.day = int16_t(u.subscription_day);
                s.month = int16_t(u.subscription_month);
                s.year = int16_t(year);
                break;
            }
            case message_kind::credit_msg: {
                // Taken as an unsigned 16-bit number, so -5 counts as 65531. records_kept converts
                // in the same way, and the two must agree for the comparison there to hold.
                int credit = uint16_t(u.credit);
                // A credit of exactly zero is due only when the record asks for it.
                due = credit < credit_limit && (zero_credit || credit != 0);
                s.sent_credit = u.credit;
                break;
            }
            default: break;
        }
        if (!due) continue;
        // Cleared for each user, so that an earlier failure is not taken for a new one.
        why.clear();
        bool sent_before = already_sent(sent, s, &why);
        // A failed append is logged but does not hold back the message; only sent_before does
        // that.
        tell_append_failure();
        if (sent_before) continue;
        log.printf(0, k.posting, u.name.c_str());
        post_with_copy(m, rec, k, m.use_alias ? u.alias : u.name, u);
    }

    // The last messages may still be held by the poster when this function returns, and by then
    // the hook is gone. Their notes are therefore flushed here.
    m.poster.before_write();
    m.poster.before_write = nullptr;
    prune_today today{now.day, now.month, now.year - 1900};
    why.clear();
    // Must come last, since prune_sent closes the stream and nothing can be appended afterwards.
    if (!prune_sent(sys, k.kind, sent, today, m.users, &why))
        log.printf(-1, "! [USER_MSGS] Unable to write '%s' - (%s)", path.c_str(), why.c_str());
}

}  // namespace

// The result also gives the name of the sent file. nullptr marks the kinds that are answered from
// the calls and have no such file.
const record_schema* sent_layout_for(message_kind kind) {
    switch (kind) {
        case message_kind::bday_msg: return &layouts::birthday_layout;
        case message_kind::subexp_msg: return &layouts::subexp_layout;
        case message_kind::credit_msg: return &layouts::credit_layout;
        default: return nullptr;
    }
}

std::vector<sent_record> parse_sent_records(std::span<const uint8_t> bytes) {
    std::vector<sent_record> out;
    out.reserve(bytes.size() / sent_record_size);
    // Only whole records are taken: two and a half records give two, and the rest is ignored.
    for (size_t at = 0; at + sent_record_size <= bytes.size(); at += sent_record_size) {
        // The birthday layout serves all three kinds, so the sent_f fields must lie at the same
        // places in each of them. record_ref wants a writable pointer, hence the cast; the bytes
        // are only read here.
        record_ref r(layouts::birthday_layout, const_cast<uint8_t*>(bytes.data() + at), sent_record_size);
        sent_record s;
        s.name_crc = uint32_t(r.get(sent_f::name_crc));
        s.day = int16_t(r.get(sent_f::day));
        s.month = int16_t(r.get(sent_f::month));
        s.year = int16_t(r.get(sent_f::year));
        s.sent_credit = int16_t(r.get(sent_f::sent_credit));
        out.push_back(s);
    }
    return out;
}

// The reverse of parse_sent_records. The buffer starts as zeros, so bytes outside the five fields
// are written as zero.
std::vector<uint8_t> sent_record_bytes(const sent_record& s) {
    std::vector<uint8_t> bytes(sent_record_size, 0);
    record_ref r(layouts::birthday_layout, bytes.data(), bytes.size());
    r.set(sent_f::name_crc, s.name_crc);
    r.set(sent_f::day, s.day);
    r.set(sent_f::month, s.month);
    r.set(sent_f::year, s.year);
    r.set(sent_f::sent_credit, s.sent_credit);
    return bytes;
}

bool open_sent_file(host::system& sys, std::string path, sent_file& out, std::string* error) {
    out = sent_file{};
    out.path = std::move(path);
    std::string why;
    bool exists = host::file_exists(sys, out.path);
    // An existing file is opened for update so that its records survive; only a missing one is
    // created. Both are opened with writing denied to others.
    out.stream = host::file::open(sys, out.path, exists ? host::open_mode::update : host::open_mode::create,
                                  host::share_mode::deny_write, &why);
    if (!out.stream) {
        if (error) *error = why;
        return false;
    }
    int64_t size = out.stream.size();
    if (size < 0) {
        if (error) *error = out.stream.reason();
        out.stream.close();
        return false;
    }
    // Rounded down to whole records; a partial one at the end is not loaded and is overwritten by
    // the next append.
    std::vector<uint8_t> bytes(size_t(size - size % sent_record_size));
    // A short read counts as a failure. Going on with fewer records would send messages again to
    // the names that were lost.
    if (!bytes.empty() && (!out.stream.seek(0) || out.stream.read(bytes.data(), bytes.size()) != bytes.size())) {
        if (error) *error = out.stream.error() ? out.stream.reason() : std::string("the file is cut short");
        out.stream.close();
        return false;
    }
    out.records = parse_sent_records(bytes);
    out.crcs.reserve(out.records.size() * 2);
    for (const sent_record& s : out.records) out.crcs.insert(s.name_crc);
    return true;
}

// Besides answering, this notes the name: the first question about a CRC returns false and stores
// the record, later ones return true. A caller that gets false is expected to post.
bool already_sent(sent_file& file, const sent_record& r, std::string* error) {
    if (!file.crcs.insert(r.name_crc).second) return true;
    // Stored before the message is posted: a post that fails is not tried
    // again on every run.
    bool written = false;
    if (file.stream) {
        std::vector<uint8_t> bytes = sent_record_bytes(r);
        // After the last whole record, over a short one that a crash left.
        written = (file.at_end || file.stream.seek(int64_t(file.records.size()) * sent_record_size)) &&
                  file.stream.write(bytes.data(), bytes.size()) && (file.appends_held || file.stream.flush());
        // After a success the position is already right for the next append and the seek is saved.
        // After a failure it is unknown, so the next append seeks again.
        file.at_end = written;
    }
    if (!written && error) *error = file.stream ? file.stream.reason() : std::string("the file is not open");
    // Kept in memory even when the write failed, so that prune_sent can still put the record into
    // the rewritten file.
    file.records.push_back(r);
    return false;
}

bool flush_sent(sent_file& file, std::string* error) {
    if (!file.stream) return true;
    if (file.stream.flush()) return true;
    // After a failed flush the position is not relied on, and the next append seeks first.
    file.at_end = false;
    if (error) *error = file.stream.reason();
    return false;
}

// Chooses the records that still have to hold back a message. A record dropped here lets its user
// be written to again once he is due.
std::vector<sent_record> records_kept(message_kind kind, const std::vector<sent_record>& records,
                                      const prune_today& today, const user_list& users) {
    std::vector<sent_record> kept;
    kept.reserve(records.size());
    std::unordered_map<uint32_t, int> highest_credit;
    if (kind == message_kind::credit_msg) {
        highest_credit.reserve(users.size() * 2);
        for (const user_entry& u : users) {
            // Unsigned, as in from_user_list. When two users share a CRC, the higher credit
            // counts.
            int credit = uint16_t(u.credit);
            auto [at, added] = highest_credit.emplace(crc32_upper(u.name), credit);
            if (!added) at->second = std::max(at->second, credit);
        }
    }
    // Puts a date into one number that sorts by time: 31 December 1999 is 991231 and 15 January
    // 2005 is 1050115. With two-digit years the second would sort before the first.
    int64_t today_number = int64_t(today.year) * 10000 + today.month * 100 + today.day;
    for (const sent_record& s : records) {
        bool keep = true;
        switch (kind) {
            // Today's records stop a second greeting on a later run of the same day. On another
            // day they go, which frees the user for next year.
            case message_kind::bday_msg: keep = s.day == today.day && s.month == today.month; break;
            case message_kind::subexp_msg:
                // Kept up to and including the day the subscription ends, which covers the whole
                // time in which the warning is due.
                keep = int64_t(s.year) * 10000 + int64_t(s.month) * 100 + s.day >= today_number;
                break;
            case message_kind::credit_msg: {
                auto user = highest_credit.find(s.name_crc);
                // Kept while the credit has not risen above the value at which the message went
                // out. Sent at 20, the record stays at 20 or 10 and goes at 50, so a new fall
                // below the limit is reported again. A record whose user is not in the list stays.
                keep = user == highest_credit.end() || user->second <= int(uint16_t(s.sent_credit));
                break;
            }
            default: break;
        }
        if (keep) kept.push_back(s);
    }
    return kept;
}

// Rewrites the sent file with the kept records through a replacement, which takes the old file's
// place only at commit. A failure before that abandons the replacement and returns false.
bool prune_sent(host::system& sys, message_kind kind, sent_file& file, const prune_today& today,
                const user_list& users, std::string* error) {
    std::vector<sent_record> kept = records_kept(kind, file.records, today, users);
    std::string why;
    host::replacement out = host::replacement::begin(sys, file.path, &why, &file.stream);
    bool ok = out.is_open();
    for (size_t i = 0; ok && i < kept.size(); ++i) {
        std::vector<uint8_t> bytes = sent_record_bytes(kept[i]);
        ok = out.out().write(bytes.data(), bytes.size());
    }
    // commit gives its own reason. A failed write is asked for its reason here, before abandon is
    // called.
    if (ok) ok = out.commit(&why);
    else if (out.is_open()) why = out.out().reason();
    // Closed on success and on failure alike, so the file takes no more appends after this call.
    file.stream.close();
    if (!ok) {
        out.abandon();
        if (error) *error = why;
        return false;
    }
    // Changed only after the commit, so the list in memory is not shortened when the rewrite
    // failed.
    file.records = std::move(kept);
    return true;
}

message_user message_user_of(const user_entry& u) {
    message_user m;
    m.name = u.name;
    m.alias = u.alias;
    m.birth_month = u.birth_month;
    m.birth_day = u.birth_day;
    m.birth_year = u.birth_year;
    m.subscription_month = u.subscription_month;
    m.subscription_day = u.subscription_day;
    m.subscription_year = u.subscription_year;
    m.downloads = u.downloads;
    m.uploads = u.uploads;
    m.download_kb = u.download_kb;
    m.upload_kb = u.upload_kb;
    m.calls = u.calls;
    m.posts = u.posts;
    // Security and credit become unsigned 16-bit values for the templates: -3 turns into 65533.
    m.security = uint16_t(u.security);
    m.credit = uint16_t(u.credit);
    return m;
}

// For callers without a msgs_run: the area record is read anew each time, and an area file that is
// not open leaves the record as constructed.
int post_to_area(message_poster& poster, record_file& msgareas, int area_number, const std::string& to,
                 const std::string& from, const std::string& subject, const std::string& text_file,
                 const message_user& user) {
    record area(layouts::msgarea_layout);
    if (msgareas.is_open()) (void)msgareas.read(area_number, area);
    return post_in_area(poster, area, to, from, subject, text_file, user);
}

// Puts the arguments into a message_request and returns what post_msg returns. The area record is
// copied, so a caller may pass one from a cache.
int post_in_area(message_poster& poster, const record& area, const std::string& to, const std::string& from,
                 const std::string& subject, const std::string& text_file, const message_user& user) {
    message_request request;
    request.area = area;
    request.to_name = to;
    request.from_name = from;
    request.subject = subject;
    request.text_file = text_file;
    return post_msg(poster, std::move(request), &user);
}

void user_msgs(run_services& run, user_list& users) {
    run_context& ctx = run.ctx;
    activity_log& log = run.log;
    update_status(run.console, status_text{"Posting messages to users", ""});

    std::string userinfo = ctx.text(config_f::system_path) + userinfo_name;
    // Read once and used for each record of USERMSGS.ZEB that is answered from the calls.
    std::vector<record> calls;
    std::string why;
    // A file that could not be read whole is kept for a later run: its
    // calls have not been answered.
    if (!read_stat_records(run.host(), userinfo, layouts::caller_layout, calls, &why)) {
        log.printf(-1, "! [USER_MSGS] Unable to open '%s' - (%s)", userinfo.c_str(), why.c_str());
        return;
    }

    record_file_lease rules(ctx, USERMSGS_FILE, &why);
    if (!rules) {
        log.printf(-1, "! [USER_MSGS] Unable to open '%s' - (%s)", rules->path().c_str(), why.c_str());
        return;
    }
    record_file_lease areas(ctx, MSGAREA_FILE, &why);
    // Logged but not fatal: the run goes on, and area_of then supplies blank area records.
    if (!areas) log.printf(-1, "! [USER_MSGS] Unable to open '%s' - (%s)", areas->path().c_str(), why.c_str());

    // The values follow the order in which msgs_run declares its members, so a member added there
    // must be added here in the same place.
    msgs_run m{run, message_poster{ctx, log}, areas.file(), users, {}, false, {}, {}, {}};
    m.use_alias = ctx.number(config_f::use_alias) != 0;
    m.sender = ctx.text(m.use_alias ? config_f::sysop_alias : config_f::sysop_name);

    // Thousands of messages from one template into a few bases: each base
    // gets them a batch at a time.
    hold_posts(m.poster);
    bool processed = false;
    int32_t count = rules->count();
    // Record numbers start at 1. A record that cannot be read is logged and skipped, and the
    // others are still processed.
    for (int32_t n = 1; n <= count; ++n) {
        record rec;
        if (!rules->read(n, rec)) {
            log.printf(-1, "! [USER_MSGS] Unable to read record #%d", int(n));
            continue;
        }
        if (rec.get(usermsgs_f::enabled) == 0) continue;
        const kind_info* k = info_for(rec.get(usermsgs_f::message_kind));
        if (!k) continue;   // a kind this program does not know posts nothing
        if (option_selected(run.line, k->word, 0) == 0) continue;
        update_status(run.console, status_text{"Posting messages to users", host::format("Record #%d", int(n))});
        // Set as soon as an enabled and selected record is taken up, even if nobody turns out to
        // be due. If no record gets this far, the log of calls is left for a later run.
        processed = true;
        if (k->not_found)
            from_calls(m, rec, *k, calls);
        else
            from_user_list(m, rec, *k);
    }

    // Written before the calls are forgotten: a run that stops before then
    // answers them again.
    write_held_posts(m.poster);
    if (processed) (void)remove_run_file(log, userinfo, "[USER_MSGS] ");
}

}  // namespace zeb
