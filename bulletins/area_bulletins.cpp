// The bulletins over the areas: the message area overview with its counts
// kept from run to run, the file area overview and the most popular files.
#include <algorithm>
#include <map>

#include "bulletins/bulletins.h"
#include "bulletins/data_records.h"
#include "core/text_util.h"
#include "files/counters.h"
#include "files/listing.h"
#include "logs/stats_files.h"
#include "msgbase/post.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// Calls each(n, record, name) for every record n of an area record file
// that the bulletin takes: marked in its area set, with a name. A record
// that cannot be read is logged and passed over.
template <class Each>
void for_each_included_area(run_services& run, const bulletin_writer& w, record_file& areas, text_field name_field,
                            Each each) {
    // One record serves the whole loop and each read fills it again, so a callback must copy what
    // it wants to keep.
    record rec;
    for (int32_t n = 1; n <= areas.count(); ++n) {
        if (!areas.read(n, rec)) {
            run.log.printf(-1, "! Unable to read record %d of '%s' - (%s)", int(n), areas.path().c_str(),
                           areas.reason().c_str());
            continue;
        }
        const std::string name = rec.text(name_field);
        // The bound on n is tested before area_in_set is asked, so the set is never asked about
        // area 8192 or above.
        if (!name.empty() && n < 8192 && w.bulletin.area_in_set(int(n))) each(n, rec, name);
    }
}

// The same for the file areas of FILEAREA.ZEB.
template <class Each>
void for_each_included_file_area(run_services& run, const bulletin_writer& w, Each each) {
    std::string why;
    // The lease lives until this function returns, so the area file stays at hand through all the
    // callbacks of the loop.
    record_file_lease areas(run.ctx, FILEAREA_FILE, &why);
    if (!areas) {
        run.log.printf(-1, "! Unable to open '%s' - (%s)", areas->path().c_str(), why.c_str());
        return;
    }
    for_each_included_area(run, w, areas.file(), filearea_f::area_name, each);
}

// Area n as a file area bulletin takes it (a most popular files one, or
// an overview): what an earlier bulletin of the pass kept of it, or read
// now, its failures logged with `tag`. Calls use(kept) and returns true
// when the area was read.
template <class Use>
bool take_area(run_services& run, file_area_reads& reads, int32_t n, bool top_file, const char* tag, Use use) {
    // What the later bulletins of the pass will take of the area.
    bool later_top_file = false, later_overview = false;
    // Only bulletins numbered above the current one count, as those before it have had their turn.
    // plan_file_area_reads enters just two kinds, so whatever is not an overview here is a most
    // popular files bulletin, which also needs the area to pass the TOPFILE word's own selection.
    for (const auto& [number, taker] : reads.takers) {
        if (number <= reads.current || !taker->area_in_set(int(n))) continue;
        if (int16_t(taker->get(bulletin_f::bulletin_kind.number)) == int(bulletin_kind::fileovr))
            later_overview = true;
        else if (option_selected(run.line, command_word::topfile, int(n)))
            later_top_file = true;
    }
    const bool taken_later = later_top_file || later_overview;
    auto found = reads.areas.find(n);
    // A kept area serves only if it holds the part this caller needs: the file list for a ranking,
    // the sizes for an overview. Otherwise it is read again below. The last taker erases it, after
    // use() is done with the reference.
    if (found != reads.areas.end() && (top_file ? found->second.files : found->second.sizes)) {
        use(found->second);
        if (!taken_later) reads.areas.erase(found);
        return true;
    }

    file_area area(run.ctx, run.log);
    file_area_reads::kept k;
    // Only the overview shows what the disk tells of a file (its size).
    k.sizes = !top_file || later_overview;
    // The reading covers the present caller and the later ones together, so an overview followed
    // by a ranking of the same area reads its listing once.
    k.files = top_file || later_top_file;
    area.file_stats = k.sizes;
    // The count before the reading is compared with the one after it, further down: if an
    // operation failed meanwhile, this caller still gets the figures but they are not kept, and a
    // later bulletin reads the area afresh.
    const int32_t failures = run.log.failed_operations;
    if (!load_area_record(area, uint32_t(n)) || !open_area(area, area_mode::read)) {
        run.log.printf(-1, "! %s Unable to open area #%d", tag, int(n));
        return false;
    }
    const bool read = read_area(area);
    // Closed before the result is looked at, so a failed reading does not leave the area open.
    close_area(area);
    if (!read) {
        run.log.printf(-1, "! %s Unable to read area #%d", tag, int(n));
        return false;
    }
    area_totals(area);
    k.sums = {area.totals.files, area.totals.bytes, area.totals.downloads};
    if (k.files) {
        k.listed.reserve(size_t(area.totals.files));
        for (const file_entry* e = area.list.head; e; e = e->next) {
            if (e->name.empty() || e->has(file_entry::removed)) continue;
            // All names go into one string without separators, and each file stores only where its
            // name ends; the next one starts there. A.ZIP and B.TXT make A.ZIPB.TXT with the ends
            // 5 and 10. Entries without a name and removed ones are left out of both, which keeps
            // the offsets in step.
            k.names += e->name;
            k.listed.push_back({uint32_t(k.names.size()), e->times_downloaded});
        }
    }
    // The entries can go before use() runs, because k has its own copies of the sums, names and
    // download counts.
    free_entries(area);
    use(k);
    if (!taken_later || run.log.failed_operations != failures) return true;
    // This must come after use(k), which may be a ranking that still needs the names. With files
    // set to false the kept area answers overviews only.
    if (!later_top_file) {
        // The names only a ranking still to come would need.
        k.files = false;
        k.names = {};
        k.listed = {};
    }
    reads.areas[n] = std::move(k);
    return true;
}

}  // namespace

// The takers point into `records`, so the caller must keep that vector alive and unchanged while
// the plan is in use. Bulletin numbers count from 1 and include empty and disabled records: the
// record at index 4 is bulletin 5. take_area compares these numbers with reads.current.
file_area_reads plan_file_area_reads(run_services& run, const std::vector<std::optional<record>>& records) {
    file_area_reads reads;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::optional<record>& rec = records[i];
        if (!rec || rec->get(bulletin_f::enabled) == 0) continue;
        const int kind = int(int16_t(rec->get(bulletin_f::bulletin_kind.number)));
        if ((kind == int(bulletin_kind::topfile) && option_selected(run.line, command_word::topfile, 0)) ||
            (kind == int(bulletin_kind::fileovr) && option_selected(run.line, command_word::fileovr, 0)))
            reads.takers.emplace_back(int32_t(i + 1), &*rec);
    }
    return reads;
}

// A record carries no area number; its position tells it, the first being area 1. Both directions
// must therefore keep the order and leave no record out.
std::vector<area_count> parse_area_counts(std::string_view bytes) {
    return records_from_bytes<area_count>(bytes, layouts::area_count_layout, [](record_ref r) {
        return area_count{int32_t(r.get(area_count_f::reads)), int32_t(r.get(area_count_f::posts))};
    });
}

std::string area_counts_bytes(const std::vector<area_count>& counts) {
    return records_to_bytes(counts, layouts::area_count_layout, [](record_ref r, const area_count& c) {
        r.set(area_count_f::reads, c.reads);
        r.set(area_count_f::posts, c.posts);
    });
}

void count_area_activity(std::vector<area_count>& counts, int code, int area) {
    // Area 0 is no area; a negative one would lie before the file.
    if (area < 1 || (code != 4 && code != 5)) return;
    // An area past the end lengthens the list: area 12 with 10 counts makes 12 entries and is
    // counted in the last, index 11.
    if (size_t(area) > counts.size()) counts.resize(size_t(area));
    int32_t& count = code == 4 ? counts[size_t(area) - 1].reads : counts[size_t(area) - 1].posts;
    // The addition is done unsigned because signed overflow is undefined; a count of 2147483647
    // goes on to -2147483648.
    count = int32_t(uint32_t(count) + 1);
}

void msgovr_bulletin(run_services& run, bulletin_writer& w) {
    run_context& ctx = run.ctx;
    host::system& sys = run.host();
    const std::string data_path = ctx.text(config_f::system_path) + w.bulletin.text(bulletin_f::data_file) + ".ZEB";
    std::string why;
    record_file_lease areas(ctx, MSGAREA_FILE, &why);
    if (!areas) {
        // Without the number of areas the counts would be cut to none.
        run.log.printf(-1, "! Unable to open '%s' - (%s)", areas->path().c_str(), why.c_str());
        return;
    }
    std::string bytes;
    // A missing data file is a first run and leaves `bytes` empty, so the counts start afresh. One
    // that exists but cannot be read ends the bulletin, as going on would replace the counts kept
    // so far with new ones.
    if (host::file_exists(sys, data_path) && !host::read_whole_file(sys, data_path, bytes, &why)) {
        run.log.printf(-1, "! [BULLETIN] Unable to create '%s'", data_path.c_str());
        return;
    }
    // The new file is begun before anything is counted, so a place that cannot be written ends the
    // bulletin early. The new counts take effect only with the commit below.
    host::replacement out = host::replacement::begin(sys, data_path, &why);
    if (!out.is_open()) {
        run.log.printf(-1, "! [BULLETIN] Unable to create '%s'", data_path.c_str());
        return;
    }
    std::vector<area_count> counts = parse_area_counts(bytes);
    // Fits the list to the present number of areas: counts of areas beyond the end are dropped and
    // new areas get an entry. The events added below may lengthen it again if they name a higher
    // area.
    counts.resize(size_t(std::max<int32_t>(areas->count(), 0)));

    std::vector<record> activity;
    const bool have_activity =
        read_stat_records(sys, ctx.text(config_f::system_path) + msgbinfo_name, layouts::area_activity_layout, activity);
    // Events of a file that could not be read to its end are counted not at
    // all rather than in part.
    if (have_activity)
        for (const record& a : activity)
            count_area_activity(counts, int(a.get(area_activity_f::code)), int(a.get(area_activity_f::area)));
    // The counts are committed before the first line of the table is written, so a failure here
    // leaves no table with figures that were not kept. They are also written when the activity
    // file could not be read, then without new events.
    if (!out.out().write(area_counts_bytes(counts)) || !out.commit(&why)) {
        run.log.printf(-1, "! [BULLETIN] Unable to write '%s' - (%s)", data_path.c_str(), why.c_str());
        return;
    }
    if (!have_activity) {
        run.log.write("! [BULLETIN] Unable to open msgbase info file", -1);
        return;
    }

    const std::string_view headings[] = {"AREANAME", "READS", "POSTS", "MSGS"};
    const int widths[] = {44, 10, 10, 10};
    table_layout layout = make_layout("Message Area Overview", headings, widths);
    write_header(w, layout);
    message_poster poster{ctx, run.log};
    int64_t reads = 0, posts = 0, messages = 0;
    for_each_included_area(run, w, areas.file(), msgarea_f::msg_area_name,
                           [&](int32_t n, const record& rec, const std::string& name) {
        // Area n has its count at index n - 1; an area without an entry shows an empty one.
        const area_count c = size_t(n) <= counts.size() ? counts[size_t(n) - 1] : area_count{};
        const int32_t in_base = msg_info(poster, rec);
        const std::string cells[] = {name, number_text(c.reads), number_text(c.posts), number_text(in_base)};
        write_row(w, layout, cells);
        // The totals cover the areas this bulletin takes, while the data file keeps counts for all
        // of them.
        reads += c.reads;
        posts += c.posts;
        messages += in_base;
    });
    layout.totals[0] = " Total message area accesses . . . . . . . . . . . . " + number_text(reads);
    layout.totals[1] = " Total messages posts  . . . . . . . . . . . . . . . " + number_text(posts);
    layout.totals[2] = " Total messages online . . . . . . . . . . . . . . . " + number_text(messages);
    write_totals(w, layout);
}

void fileovr_bulletin(run_services& run, bulletin_writer& w, file_area_reads& reads) {
    const std::string_view headings[] = {"AREANAME", "FILES", "KBs", "DLs"};
    const int widths[] = {44, 10, 10, 10};
    table_layout layout = make_layout("File Area Overview", headings, widths);
    write_header(w, layout);
    area_figures total;
    for_each_included_file_area(run, w, [&](int32_t n, const record&, const std::string& name) {
        // Stays empty if take_area fails, so an area that cannot be read still gets its row and
        // adds nothing to the totals.
        area_figures sums;
        take_area(run, reads, n, false, "[AREA_INFO]", [&](const file_area_reads::kept& k) { sums = k.sums; });
        const std::string cells[] = {name, number_text(sums.files), number_text(sums.bytes / 1024),
                                     number_text(sums.downloads)};
        write_row(w, layout, cells);
        total.files += sums.files;
        // The sum is kept in bytes and divided only at the end, so the total can exceed the sum of
        // the rows: two areas of 1,600 bytes show 1 KB each, but 3 KB together.
        total.bytes += sums.bytes;
        total.downloads += sums.downloads;
    });
    layout.totals[0] = " Total number of files . . . . . . . . . . . . . . . " + number_text(total.files);
    layout.totals[1] = " Total kilobytes . . . . . . . . . . . . . . . . . . " + number_text(total.bytes / 1024);
    layout.totals[2] = " Total downloads . . . . . . . . . . . . . . . . . . " + number_text(total.downloads);
    write_totals(w, layout);
}

// Fills the slots in the order of the offers, then lets a file in only by pushing out the one with
// the fewest downloads. On a tie the file already there stays. The name is copied, so the caller's
// buffer may go afterwards.
void top_files::offer(std::string_view name, uint16_t downloads, int32_t area) {
    if (offered < slot_count) {
        slots[offered++] = {std::string(name.substr(0, 255)), downloads, area};
    } else {
        if (downloads <= slots[fewest].downloads) return;
        slots[fewest] = {std::string(name.substr(0, 255)), downloads, area};
    }
    // `fewest` is needed only once the slots are full. From then on each change of a slot requires
    // a new search, since the next offer compares against this slot alone.
    if (offered < slot_count) return;
    fewest = 0;
    for (size_t i = 1; i < slot_count; ++i)
        if (slots[i].downloads < slots[fewest].downloads) fewest = i;
}

// Puts the highest count first, over all slots whether filled or not. Files with equal counts may
// change their order: 5, 5, 9 swaps the first 5 with the 9 and so puts it last. As the slots move
// but `fewest` does not, all offers must come before the sort.
void top_files::sort() {
    for (size_t i = 0; i + 1 < slot_count; ++i)
        for (size_t j = i + 1; j < slot_count; ++j)
            if (slots[j].downloads > slots[i].downloads) std::swap(slots[i], slots[j]);
}

void topfile_bulletin(run_services& run, bulletin_writer& w, file_area_reads& reads) {
    // Taken as signed, so a stored value with the top bit set is negative and gives a table
    // without rows.
    const int16_t list_count = int16_t(w.bulletin.get(bulletin_f::list_count));
    top_files top;
    const std::string_view headings[] = {"RANK", "FILENAME", "DLs", "LOCATION"};
    const int widths[] = {6, 25, 7, 36};
    table_layout layout = make_layout(host::format("The %d Most Popular Files", int(list_count)), headings, widths);
    write_header(w, layout);

    int64_t total = 0;
    std::map<int32_t, std::string> area_names;
    for_each_included_file_area(run, w, [&](int32_t n, const record&, const std::string& name) {
        // An area list in brackets after TOPFILE limits the areas.
        if (!option_selected(run.line, command_word::topfile, int(n))) return;
        take_area(run, reads, n, true, "[TOPFILE]", [&](const file_area_reads::kept& k) {
            // The name is noted under the area number because a slot holds only the number; the
            // rows below look it up there.
            area_names[n] = name;
            uint32_t start = 0;
            for (const file_area_reads::kept::file& f : k.listed) {
                // Each listed file adds to the total, whether or not it wins a slot.
                total += f.downloads;
                top.offer(std::string_view(k.names).substr(start, f.name_end - start), f.downloads, n);
                start = f.name_end;
            }
        });
    });
    top.sort();

    // The heading names the configured count, but there are never more rows than slots: with a
    // count above slot_count the table ends at slot_count.
    const size_t rows = list_count < 0 ? 0 : std::min<size_t>(size_t(list_count), top_files::slot_count);
    for (size_t i = 0; i < rows; ++i) {
        const top_file_slot& s = top.slots[i];
        std::string cells[4] = {std::to_string(i + 1)};
        // A slot with a negative count holds no file, so its row shows the rank alone. A file with
        // 0 downloads is still shown.
        if (s.downloads >= 0) {
            cells[1] = s.name;
            cells[2] = number_text(s.downloads);
            cells[3] = area_names[s.area];
        }
        write_row(w, layout, cells);
    }
    layout.totals[0] = " Total number of downloads . . . . . . . . . . . . . " + number_text(total);
    layout.totals[1] = " Average downloads per file  . . . . . . . . . . . . " +
                       number_text(total / int64_t(rows == 0 ? 1 : rows));
    write_totals(w, layout);
}

}  // namespace zeb
