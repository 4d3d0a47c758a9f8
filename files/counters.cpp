// The counter update from the transfer statistics and the area totals.
#include "files/counters.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

}  // namespace

// Every download of XUPDINFO.ZEB by its name in capitals: where it stands in
// the file and which log it came from. An area looks up its own names here,
// so the cost of an area follows its entries and the downloads that are its
// own, not the whole file again.
struct download_index {
    std::unordered_map<std::string, std::vector<std::pair<uint32_t, uint8_t>>> by_name;
    bool read_failed = false;      // the reading stopped at an error...
    std::string reason;            // ...for this reason
};

namespace {

std::shared_ptr<download_index> read_downloads(host::file& in) {
    auto index = std::make_shared<download_index>();
    const size_t size = layouts::transfer_layout.size;
    std::vector<uint8_t> buffer(size * records_per_read);
    uint32_t position = 0;
    for (;;) {
        const size_t got = in.read(buffer.data(), buffer.size());
        for (size_t at = 0; at + size <= got; at += size, ++position) {
            record_ref r(layouts::transfer_layout, buffer.data() + at, size);
            if (r.get(transfer_f::kind) != download_kind) continue;
            const int64_t source = r.get(transfer_f::source);
            if (source != bbs_source && source != mailer_source) continue;
            std::string name = r.text(transfer_f::file_name);
            if (name.empty()) continue;
            make_upper(name);
            index->by_name[name].emplace_back(position, uint8_t(source));
        }
        // A short last record is one a crash cut off; a read error ends
        // the update with what was read, and the downloads after it are
        // lost with the file.
        if (in.error()) {
            index->read_failed = true;
            index->reason = in.reason();
            break;
        }
        if (got < buffer.size()) break;
    }
    return index;
}

}  // namespace

int update_counters(file_area& area) {
    const bool bbs = option_on(area, area_option::bbsdl);
    const bool mailer = option_on(area, area_option::mailerdl);
    if (!bbs && !mailer) return 0;
    run_context& ctx = area.ctx;
    const std::string path = ctx.text(config_f::system_path) + xupdinfo_name;
    std::shared_ptr<download_index> index = ctx.keep_downloads ? ctx.downloads : nullptr;
    if (!index) {
        std::string why;
        host::file in = host::file::open(ctx.host, path, host::open_mode::read, host::share_mode::deny_write, &why);
        if (!in) {
            // The file goes after the last area, with this area's downloads
            // uncounted: missing is no fault, unreadable is.
            if (host::file_exists(ctx.host, path))
                area.log.printf(-1, "! [UPDATE] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
            return 0;
        }
        index = read_downloads(in);
        in.close();
        if (ctx.keep_downloads) ctx.downloads = index;
    }
    ctx.download_stats_consumed = true;

    // The downloads of this area's names, counted in the order of the file,
    // each on the first entry of its name among those still to be written
    // (a removed entry would take the download with it).
    std::vector<std::pair<uint32_t, file_entry*>> counted;
    if (!index->by_name.empty()) {
        std::unordered_set<const void*> named;
        std::string upper;
        for (file_entry* e = area.list.head; e; e = e->next) {
            if (e->name.empty() || e->has(file_entry::removed)) continue;
            upper.assign(e->name);
            make_upper(upper);
            auto found = index->by_name.find(upper);
            if (found == index->by_name.end() || !named.insert(&found->second).second) continue;
            for (auto [position, source] : found->second)
                if ((bbs && source == bbs_source) || (mailer && source == mailer_source)) counted.emplace_back(position, e);
        }
        std::sort(counted.begin(), counted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    for (auto& [position, e] : counted) {
        area.log.printf(0, "[UPDATE] Updating counter for '%s'", e->name.c_str());
        if (e->times_downloaded < UINT16_MAX) ++e->times_downloaded;
    }
    if (index->read_failed)
        area.log.printf(-1, "! [UPDATE] Unable to read '%s' - (%s)", path.c_str(), index->reason.c_str());
    return int(counted.size());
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
