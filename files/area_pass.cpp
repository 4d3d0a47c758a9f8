// The file area pass over one area and the two steps of the run that use
// it: the area loop's pass and the requestable directory list.
#include "files/area_pass.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/text_util.h"
#include "archives/archive_pass.h"
#include "archives/descriptions.h"
#include "files/adopt_orphan.h"
#include "files/counters.h"
#include "files/headers.h"
#include "files/lists.h"
#include "files/okfile.h"
#include "files/old_files.h"
#include "files/sort_pack.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

using option = area_option;
constexpr int option_count = int(area_option_count);

// The order in which the words are tested against the command line.
constexpr std::array<option, option_count> test_order = {
    option::backup, option::sort, option::headers, option::adopt, option::orphan, option::old,
    option::bbsdl, option::mailerdl, option::pack, option::rearc, option::comment, option::scan,
    option::importdiz, option::exportdiz, option::importbbs, option::exportbbs,
};

record_ref option_entry(file_area& area, option o) { return area.record().entry(filearea_f::options, uint32_t(o)); }
bool is_on(file_area& area, option o) { return option_entry(area, o).get(option_word_f::on) != 0; }
void set_option(file_area& area, option o, int64_t value) { option_entry(area, o).set(option_word_f::on, value); }

// Overrides the option words of the record copy by the command line.
void select_options(file_area& area, command_line& line, int area_number) {
    if (line.empty()) return;
    std::array<int64_t, option_count> own{};
    for (int o = 0; o < option_count; ++o) {
        own[o] = option_entry(area, option(o)).get(option_word_f::on);
        set_option(area, option(o), 1);
    }
    for (option o : test_order) {
        int selected = option_selected(line, word_of(o), area_number);
        if (selected == -1) set_option(area, o, own[size_t(o)]);
        else if (selected == 0) set_option(area, o, 0);
    }
}

// Whether an enabled LISTS.ZEB record takes the area into its list.
bool listed_by_lists(run_context& ctx, int area_number) {
    record_file_lease lists(ctx, LISTS_FILE);
    if (!lists) return false;
    record list;
    for (int32_t n = 1; n <= lists->count(); ++n)
        if (lists->read(n, list) && list.get(lists_f::list_enabled) != 0 && list.area_in_set(area_number))
            return true;
    return false;
}

// The host directory of an area whose area_path names one directory (not
// its FA_<n>.CTL list); empty when it names none.
std::string single_directory(run_context& ctx, record_ref rec, int area_number) {
    std::string path = rec.text(filearea_f::area_path);
    if (path.empty() || upper_copy(path).find(host::format("FA_%d.CTL", area_number)) != std::string::npos) return {};
    add_backslash(path);
    host::resolved_path where = host::resolve(ctx.host, path);
    return where.ok ? where.path : std::string();
}

// Once a run: the directories that several areas name, so that each stays
// in the cache until the last of its areas is done and is read once.
void announce_shared_directories(run_context& ctx) {
    if (host::announced_directory_uses(ctx.host)) return;
    host::set_directory_uses_announced(ctx.host);
    record_file_lease areas(ctx, FILEAREA_FILE);
    if (!areas) return;   // the run's own reading of the areas says why
    std::map<std::string, int> named;
    record rec;
    for (int32_t n = 1; n <= areas->count(); ++n) {
        if (!areas->read(n, rec) || rec.text(filearea_f::area_name).empty()) continue;
        std::string dir = single_directory(ctx, rec.ref(), int(n));
        if (!dir.empty()) ++named[dir];
    }
    for (const auto& [dir, count] : named)
        for (int i = 0; count > 1 && i < count; ++i) host::announce_directory_use(ctx.host, dir);
}

// The listings of the area's directories are let go after its pass, so
// that the cache holds one area's files at a time and not the whole BBS's;
// a directory that areas still to come name too stays for them. The
// directories above them stay: the areas share those.
void forget_own_directories(file_area& area, run_context& ctx) {
    if (area.directories.valid && area.directories.area == area.area_number) {
        for (const file_area::area_dir& dir : area.directories.dirs)
            if (!dir.host.empty()) host::release_directory(ctx.host, dir.host);
        return;
    }
    std::string dir = single_directory(ctx, area.record(), int(area.area_number));
    if (!dir.empty()) host::release_directory(ctx.host, dir);
}

// The renames of the area's backups and of its listing are flushed to the
// disk with one flush of each of their directories, when the pass is done.
struct held_directory_syncs {
    explicit held_directory_syncs(host::system& h) : host(h) { host::hold_directory_syncs(host); }
    ~held_directory_syncs() { host::sync_directories(host); }
    held_directory_syncs(const held_directory_syncs&) = delete;
    held_directory_syncs& operator=(const held_directory_syncs&) = delete;
    host::system& host;
};

// Whatever way the pass ends, the backups it made go in place and the
// bytes it read are let go.
struct pass_end {
    explicit pass_end(file_area& a) : area(a) {}
    ~pass_end() {
        commit_backups(area);
        forget_read_bytes(area);
    }
    pass_end(const pass_end&) = delete;
    pass_end& operator=(const pass_end&) = delete;
    file_area& area;
};

class pass_status {
public:
    explicit pass_status(status_console& con) : con_(con) {}
    void area(std::string text) { text_.area_text = std::move(text); }
    void show(std::string option) {
        text_.option_text = std::move(option);
        update_status(con_, text_);
    }

private:
    status_console& con_;
    status_text text_;
};

}  // namespace

int file_area_pass(file_area& area, run_services& run, uint32_t area_number, std::span<const uint8_t> record) {
    area.area_record.fill(0);
    std::copy_n(record.begin(), std::min(record.size(), area.area_record.size()), area.area_record.begin());
    record_ref rec = area.record();
    const std::string name = rec.text(filearea_f::area_name);
    if (name.empty() || rec.text(filearea_f::area_path).empty()) return 1;
    area.modified = false;
    const int n = int(area_number);
    held_directory_syncs syncs(run.host());
    announce_shared_directories(run.ctx);
    command_line& line = run.line;

    select_options(area, line, n);
    pass_status status(run.console);
    status.area(host::format("(%d) %s", n, name.c_str()));
    area.area_number = area_number;

    bool has_work = false;
    for (int o = 0; o < option_count; ++o) has_work = has_work || is_on(area, option(o));
    const bool lists = option_selected(line, command_word::lists, 0) != 0;
    const bool listed = lists && listed_by_lists(run.ctx, n);
    has_work = has_work || listed;

    if (!line.empty() && option_selected(line, "RESTORE", n) != 0) {
        std::string restoring = host::format("Restoring file listing #%d", n);
        status.show(restoring);
        run.log.write(restoring, 0);
        if (!open_area(area, area_mode::read, false, true)) return 0;
        close_area(area);
    }
    if (!has_work) {
        status.show("No options enabled, skipping area");
        return 0;
    }
    run.log.printf(0, "Processing area #%d", n);
    if (is_on(area, option::importbbs)) {
        status.show("Importing FILES.BBS data");
        import_bbs(area, run);
    }

    // Only OLD, a sort by date and the lists (sizes and dates), HEADERS
    // (sizes) and the archive pass use what the disk tells of a file.
    area.file_stats = false;
    for (int o = 0; o < option_count; ++o) {
        const option word = option(o);
        if (!is_on(area, word)) continue;
        const bool no_stats = word == option::adopt || word == option::orphan || word == option::pack ||
                              word == option::backup || word == option::bbsdl || word == option::mailerdl ||
                              (word == option::sort && (rec.get(filearea_f::sort_order) == sort_order::name ||
                                                     rec.get(filearea_f::sort_order) == sort_order::name_desc));
        if (!no_stats) area.file_stats = true;
    }
    if (listed) area.file_stats = true;   // the lists show sizes and dates
    status.show("Reading file area");
    const bool backup = is_on(area, option::backup);
    if (backup) status.show("Backing up file listings");
    pass_end end(area);
    if (!open_area(area, area_mode::read, backup)) return 0;
    if (!read_area(area)) {
        close_area(area);
        free_entries(area);
        return 0;
    }
    // Closing forgets it.
    const std::string listing = area.open.files.empty() ? std::string() : area.open.files.front().path;
    close_area(area);

    // Entries that came or went: what a listing that cannot be written
    // would silently lose.
    int entries_changed = 0;
    if (is_on(area, option::adopt)) {
        status.show("Adopting missing files");
        entries_changed += adopt_files(area);
        area.modified = true;
    }
    if (is_on(area, option::orphan)) {
        status.show("Removing orphan files");
        entries_changed += remove_orphans(area);
        area.modified = true;
    }
    if (is_on(area, option::old)) {
        status.show("Moving/Deleting old files");
        old_files(area);
        area.modified = true;
    }
    if (is_on(area, option::pack)) {
        status.show("Packing file database");
        pack_entries(area);
        area.modified = true;
    }
    // The archive pass tests its own five words.
    status.show("Rearc/Scan/Import/Export/Comment");
    archive_pass(area, run);
    if (is_on(area, option::sort)) {
        status.show("Sorting file entries");
        sort_entries(area);
        area.modified = true;
    }
    if (is_on(area, option::mailerdl) || is_on(area, option::bbsdl)) {
        status.show("Updating download counters");
        update_counters(area);
        area.modified = true;
    }
    // The headers and the lists show the totals of the listing as it will
    // be written.
    status.show("Compiling area totals");
    area_totals(area);
    if (is_on(area, option::headers)) {
        status.show("Adding headers");
        convert_old_headers(area);
        add_headers(area);
        area.modified = true;
    }
    if (lists) {
        status.show("Writing Allfiles/Newfiles");
        write_lists(area, run, 1);
    }

    if (area.modified && open_area(area, area_mode::write)) {
        status.show("Updating file area");
        write_area(area);
        close_area(area);
    } else if (area.modified && entries_changed && host::file_exists(run.host(), listing) &&
               host::is_read_only(run.host(), listing)) {
        // A CD-ROM area whose files are all listed stays silent; one whose
        // directory did change is the sysop's to know about.
        run.log.printf(-1, "? [OPEN_AREA] '%s' is read-only, changes for area #%d not written", listing.c_str(),
                       int(area_number));
    }
    commit_backups(area);   // with the rewrite when there was one
    free_entries(area);
    if (is_on(area, option::exportbbs)) {
        status.show("Exporting FDB to FILES.BBS");
        export_bbs(area, run);
    }
    forget_own_directories(area, run.ctx);
    return 0;
}

void run_file_area_pass(run_services& run, int area_number, const record& rec) {
    file_area area(run.ctx, run.log);
    file_area_pass(area, run, uint32_t(area_number), rec.bytes());
}

void run_write_okfile(run_services& run) { write_okfile(run.ctx, run.log, run.line); }

}  // namespace zeb
