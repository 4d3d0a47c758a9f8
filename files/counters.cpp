// The counter update from the transfer statistics and the area totals.
#include "files/counters.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/text_util.h"
#include "logs/stats_files.h"
#include "platform/files.h"

namespace zeb {

namespace {

constexpr int64_t download_kind = 3;
constexpr int64_t bbs_source = 0, mailer_source = 1;
// Records read at once: the file is read in pieces, never whole.
constexpr size_t records_per_read = 256;

bool option_on(file_area& area, area_option o) {
    return area.record().entry(filearea_f::options, uint32_t(o)).get(option_word_f::on) != 0;
}

// The first entry of each name among those still to be written (a removed
// entry would take the download with it), in an open-addressed table of
// the entries themselves: a look-up touches one small array and not a node
// of its own per name, so the cost per download stays the same however
// large the area.
class name_table {
public:
    explicit name_table(const entry_list& list) {
        size_t room = 16;
        while (room < list.size() * 2) room *= 2;
        slots_.resize(room);
        for (file_entry* e = list.head; e; e = e->next) {
            if (e->name.empty() || e->has(file_entry::removed)) continue;
            const uint64_t h = hash_of(e->name);
            size_t at = h & (room - 1);
            while (slots_[at].entry && !(slots_[at].hash == h && equal_nocase(slots_[at].entry->name, e->name)))
                at = (at + 1) & (room - 1);
            if (!slots_[at].entry) slots_[at] = {h, e};
        }
    }
    file_entry* find(std::string_view name) const {
        const uint64_t h = hash_of(name);
        const size_t mask = slots_.size() - 1;
        for (size_t at = h & mask; slots_[at].entry; at = (at + 1) & mask)
            if (slots_[at].hash == h && equal_nocase(slots_[at].entry->name, name)) return slots_[at].entry;
        return nullptr;
    }

private:
    // FNV-1a over the upper-cased name, so that case never parts two names.
    static uint64_t hash_of(std::string_view name) {
        uint64_t h = 14695981039346656037ull;
        for (char c : name) h = (h ^ uint8_t(dos_upper(c))) * 1099511628211ull;
        // Names that differ in one digit differ in the high bits only: the
        // slot is taken from bits that all of them move.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }
    struct slot {
        uint64_t hash = 0;
        file_entry* entry = nullptr;
    };
    std::vector<slot> slots_;
};

}  // namespace

int update_counters(file_area& area) {
    const bool bbs = option_on(area, area_option::bbsdl);
    const bool mailer = option_on(area, area_option::mailerdl);
    if (!bbs && !mailer) return 0;
    run_context& ctx = area.ctx;
    const std::string path = ctx.text(config_f::system_path) + xupdinfo_name;
    std::string why;
    host::file in = host::file::open(ctx.host, path, host::open_mode::read, host::share_mode::deny_write, &why);
    if (!in) {
        // The file goes after the last area, with this area's downloads
        // uncounted: missing is no fault, unreadable is.
        if (host::file_exists(ctx.host, path))
            area.log.printf(-1, "! [UPDATE] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
        return 0;
    }
    ctx.download_stats_consumed = true;

    const size_t size = layouts::transfer_layout.size;
    std::vector<uint8_t> buffer(size * records_per_read);
    std::optional<name_table> index;
    int raised = 0;
    for (;;) {
        const size_t got = in.read(buffer.data(), buffer.size());
        for (size_t at = 0; at + size <= got; at += size) {
            record_ref r(layouts::transfer_layout, buffer.data() + at, size);
            if (r.get(transfer_f::kind) != download_kind) continue;
            const int64_t source = r.get(transfer_f::source);
            if (!((bbs && source == bbs_source) || (mailer && source == mailer_source))) continue;
            std::string name = r.text(transfer_f::file_name);
            if (name.empty()) continue;
            if (!index) index.emplace(area.list);
            file_entry* found = index->find(name);
            if (!found) continue;
            file_entry& e = *found;
            area.log.printf(0, "[UPDATE] Updating counter for '%s'", e.name.c_str());
            if (e.times_downloaded < UINT16_MAX) ++e.times_downloaded;
            ++raised;
        }
        // A short last record is one a crash cut off; a read error ends
        // the update with what was read, and the downloads after it are
        // lost with the file.
        if (in.error()) {
            area.log.printf(-1, "! [UPDATE] Unable to read '%s' - (%s)", path.c_str(), in.reason().c_str());
            break;
        }
        if (got < buffer.size()) break;
    }
    in.close();
    return raised;
}

void area_totals(file_area& area) { area.totals = totals_of(area.list); }

file_totals totals_of(const entry_list& list, const std::function<bool(const file_entry&)>& counts) {
    file_totals t;
    for (const file_entry* e = list.head; e; e = e->next) {
        if (e->name.empty() || e->has(file_entry::removed) || (counts && !counts(*e))) continue;
        t.downloads += e->times_downloaded;
        ++t.files;
        t.bytes += e->size > 0 ? e->size : 0;
        if (e->times_downloaded >= t.top_downloads) {
            t.top_file = e->name;
            t.top_downloads = e->times_downloaded;
            t.top_size = e->size > 0 ? e->size : 0;
        }
    }
    if (t.top_downloads == 0) {
        t.top_size = 0;
        t.top_file = "[None]";
    }
    return t;
}

area_figures area_info(run_context& ctx, activity_log& log, uint32_t area_number) {
    area_figures out;
    file_area area(ctx, log);
    if (!load_area_record(area, area_number) || !open_area(area, area_mode::read)) {
        log.printf(-1, "! [AREA_INFO] Unable to open area #%d", int(area_number));
        return out;
    }
    const bool read = read_area(area);
    close_area(area);
    if (!read) {
        log.printf(-1, "! [AREA_INFO] Unable to read area #%d", int(area_number));
        return out;
    }
    area_totals(area);
    out = {area.totals.files, area.totals.bytes, area.totals.downloads};
    free_entries(area);
    return out;
}

}  // namespace zeb
