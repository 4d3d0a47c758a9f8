// The bulletins made from the user index: the nine top user lists and the
// day's downloads and uploads.
#include <algorithm>

#include "bulletins/bulletins.h"
#include "core/text_util.h"
#include "logs/stats_files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// Turns the in-memory user index and the stored transfer records into bulletin tables. Both entry
// points take the bulletin's kind from the writer's record, build a layout, and then write header,
// rows and totals in that order, filling in the totals texts just before the last call. The ranked
// lists work from the index alone. The daily list reads its rows from the transfer file and uses
// the index only to complete the users' names.
struct top_variant {
    const char* title;
    const char* heading;
};

// Indexed by the bulletin kind, so the order must match the cases of user_value: kind 4 is titled
// "UL:DL Ratio" here and ranked by uploads over downloads there.
constexpr top_variant top_variants[9] = {
    {"Uploaders", "FILES"},       {"Uploaders (KB)", "KBs"},   {"Downloaders", "FILES"},
    {"Downloaders (KB)", "KBs"},  {"UL:DL Ratio", "RATIO"},    {"UL:DL Ratio (KB)", "RATIO"},
    {"Message Posters", "POSTS"}, {"Callers", "CALLS"},        {"POST:CALL Ratio", "RATIO"},
};

// In 32-bit floating point, as the ranking always was.
float ratio(int32_t a, int32_t b) { return b == 0 ? float(a) : float(a) / float(b); }

// With a zero divisor the ratio kinds fall back to the first number: 5 uploads and no downloads
// rank as 5.
float user_value(int kind, const user_index_entry& u) {
    switch (kind) {
        case 0: return float(u.uploads);
        case 1: return float(u.upload_kb);
        case 2: return float(u.downloads);
        case 3: return float(u.download_kb);
        case 4: return ratio(u.uploads, u.downloads);
        case 5: return ratio(u.upload_kb, u.download_kb);
        case 6: return float(u.posts);
        case 7: return float(u.calls);
        default: return ratio(u.posts, u.calls);
    }
}

std::string bar_of(float value, float total) { return usage_bar(total == 0 ? 0.0 : double(value / total)); }

int16_t list_count_of(const bulletin_writer& w) { return int16_t(w.bulletin.get(bulletin_f::list_count)); }

bool with_sysop(const bulletin_writer& w) {
    return w.bulletin.view().has(bulletin_f::bulletin_flags, bulletin_flag::with_sysop);
}

}  // namespace

void top_users_bulletin(run_services& run, bulletin_writer& w, std::vector<user_index_entry>& index) {
    const int kind = int(int16_t(w.bulletin.get(bulletin_f::bulletin_kind.number)));
    // Any other kind would index past top_variants, so it leaves the bulletin without even a
    // header.
    if (kind < 0 || kind > 8) return;
    std::vector<std::pair<float, const user_index_entry*>> ranked;
    ranked.reserve(index.size());
    const std::string sysop = run.ctx.text(config_f::sysop_name);
    const bool keep_sysop = with_sysop(w);
    // The sysop is left out before ranking, so his figures do not enter the total or the average
    // either.
    for (const user_index_entry& u : index)
        if (keep_sysop || !is_sysop_name(u.name, sysop)) ranked.emplace_back(user_value(kind, u), &u);
    // Equal values keep the index's order, so a bulletin does not change
    // from run to run while its numbers stay the same.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    const int16_t list_count = list_count_of(w);
    const std::string_view headings[] = {"RANK", "USER NAME", top_variants[kind].heading, "RELATIVE USAGE"};
    const int widths[] = {6, 25, 7, 36};
    table_layout layout = make_layout(host::format("Top %d %s", int(list_count), top_variants[kind].title),
                                      headings, widths);
    write_header(w, layout);

    // The total covers every ranked user, not just the listed ones. With values 30, 10 and 10 and
    // a list count of 1, the one bar shows 30/50, or 0.6.
    float total = 0;
    for (const auto& r : ranked) total += r.first;
    // A negative count is caught before the cast, since as size_t it would become huge and list
    // everyone.
    const size_t rows = list_count < 0 ? 0 : std::min(size_t(list_count), ranked.size());
    const bool use_alias = run.ctx.number(config_f::use_alias) != 0;
    for (size_t i = 0; i < rows; ++i) {
        const user_index_entry& u = *ranked[i].second;
        // Ranking and bar use the full value, while the cell shows its whole part: 3.5 prints as
        // 3.
        const std::string cells[] = {std::to_string(i + 1), use_alias ? u.alias : u.name,
                                     number_text(int64_t(ranked[i].first)), bar_of(ranked[i].first, total)};
        write_row(w, layout, cells);
    }

    const int64_t whole = int64_t(total);
    // The divisor is 1 for an empty ranking, which gives an average of 0 instead of a division by
    // zero.
    const int64_t count = ranked.empty() ? 1 : int64_t(ranked.size());
    layout.totals[0] = " Total overall . . . . . . . . . . . . . . . . . " + number_text(whole);
    layout.totals[1] = " Average per user  . . . . . . . . . . . . . . . " + number_text(whole / count);
    write_totals(w, layout);
}

void daily_bulletin(run_services& run, bulletin_writer& w, const std::vector<user_index_entry>& index) {
    run_context& ctx = run.ctx;
    const bool downloads = int(int16_t(w.bulletin.get(bulletin_f::bulletin_kind.number))) ==
                           int(bulletin_kind::dailydl);
    std::vector<record> transfers;
    // Read before the header is written, so a failure adds nothing to the bulletin.
    if (!read_stat_records(ctx.host, ctx.text(config_f::system_path) + xbulinfo_name, layouts::transfer_layout,
                           transfers)) {
        run.log.write(downloads ? "! [BULLETIN] Unable to open xfer info file"
                                : "! [BULLETIN] Unable to open transfer info file",
                      -1);
        return;
    }
    const std::string_view headings[] = {"USER NAME", "FILENAME", "BPS"};
    const int widths[] = {41, 22, 12};
    table_layout layout = make_layout(downloads ? "Daily Downloads" : "Daily Uploads", headings, widths);
    write_header(w, layout);

    const std::string sysop = ctx.text(config_f::sysop_name), sysop_alias = ctx.text(config_f::sysop_alias);
    const bool keep_sysop = with_sysop(w), use_alias = ctx.number(config_f::use_alias) != 0;
    const int wanted = downloads ? 3 : 2;
    int64_t count = 0, lowest = 0, highest = 0;
    bool any_speed = false;
    for (const record& t : transfers) {
        const std::string user = t.text(transfer_f::user_name);
        if (!keep_sysop && (is_sysop_name(user, sysop) || is_sysop_name(user, sysop_alias))) continue;
        // An empty name must not reach the index search below, where it would be found in the very
        // first entry.
        if (user.empty() || t.get(transfer_f::kind) != wanted) continue;
        ++count;
        // Taken as unsigned, so that 57600 stays positive and passes the test below.
        const uint16_t speed = uint16_t(t.get(transfer_f::speed));
        if (speed > 0) {
            // The first non-zero speed sets both bounds; a plain minimum would stay at the initial
            // 0. Speeds 0, 2400 and 14400 give 2400 and 14400, with all three files counted.
            lowest = any_speed ? std::min<int64_t>(lowest, speed) : speed;
            highest = any_speed ? std::max<int64_t>(highest, speed) : speed;
            any_speed = true;
        }
        // The log names the caller as he logged on (a first name, say); the
        // index knows him by his whole name.
        std::string shown = user;
        // The first entry containing the logged text wins, so index order decides between two
        // users sharing a first name. Without a match the logged name is shown.
        for (const user_index_entry& u : index) {
            if (u.name.find(user) != std::string::npos || u.alias.find(user) != std::string::npos) {
                shown = use_alias ? u.alias : u.name;
                break;
            }
        }
        const std::string cells[] = {shown, t.text(transfer_f::file_name), speed ? number_text(speed) : "Local"};
        write_row(w, layout, cells);
    }
    layout.totals[0] = " Total number of files . . . . . . . . . . . . . . . " + number_text(count);
    layout.totals[1] = " Lowest BPS rate . . . . . . . . . . . . . . . . . . " + number_text(lowest);
    layout.totals[2] = " Highest BPS rate  . . . . . . . . . . . . . . . . . " + number_text(highest);
    write_totals(w, layout);
}

}  // namespace zeb
