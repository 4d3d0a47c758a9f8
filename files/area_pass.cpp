// The file area pass over one area and the two steps of the run that use
// it: the area loop's pass and the requestable directory list.
#include "files/area_pass.h"

#include <algorithm>
#include <array>

#include "core/text_util.h"
#include "archives/archive_pass.h"
#include "archives/descriptions.h"
#include "files/adopt_orphan.h"
#include "files/okfile.h"
#include "files/old_files.h"
#include "files/sort_pack.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// Indexes of the option words in the record's `options` table.
enum option : int {
    SORT = 0, HEADERS, ADOPT, ORPHAN, OLD, BACKUP, PACK, REARC, COMMENT, SCAN,
    IMPORTDIZ, EXPORTDIZ, IMPORTBBS, EXPORTBBS, BBSDL, MAILERDL, option_count
};

constexpr std::array<const char*, option_count> option_words = {
    "SORT", "HEADERS", "ADOPT", "ORPHAN", "OLD", "BACKUP", "PACK", "REARC", "COMMENT", "SCAN",
    "IMPORTDIZ", "EXPORTDIZ", "IMPORTBBS", "EXPORTBBS", "BBSDL", "MAILERDL",
};

// The order in which the words are tested against the command line.
constexpr std::array<option, option_count> test_order = {
    BACKUP, SORT, HEADERS, ADOPT, ORPHAN, OLD, BBSDL, MAILERDL,
    PACK, REARC, COMMENT, SCAN, IMPORTDIZ, EXPORTDIZ, IMPORTBBS, EXPORTBBS,
};

bool is_on(file_area& area, option o) { return area.record().entry("options", uint32_t(o)).get("on") != 0; }
void set_option(file_area& area, option o, int64_t value) { area.record().entry("options", uint32_t(o)).set("on", value); }

// Overrides the option words of the record copy by the command line.
void select_options(file_area& area, command_line& line, int area_number) {
    if (line.empty()) return;
    std::array<int64_t, option_count> own{};
    for (int o = 0; o < option_count; ++o) {
        own[o] = area.record().entry("options", uint32_t(o)).get("on");
        set_option(area, option(o), 1);
    }
    for (option o : test_order) {
        int selected = option_selected(line, option_words[o], area_number);
        if (selected == -1) set_option(area, o, own[o]);
        else if (selected == 0) set_option(area, o, 0);
    }
}

// Whether an enabled LISTS.ZEB record takes the area into its list.
bool listed_by_lists(run_context& ctx, int area_number) {
    bool opened_here = false;
    if (!ctx.files[LISTS_FILE].stream.is_open()) {
        if (!open_record_file(ctx, LISTS_FILE)) return false;
        opened_here = true;
    }
    bool taken = false;
    for (int32_t n = 1; n <= ctx.record_count(LISTS_FILE) && !taken; ++n) {
        if (!read_record(ctx, LISTS_FILE, n)) continue;
        taken = ctx.record(LISTS_FILE).get("list_enabled") != 0 && ctx.area_in_set(area_number);
    }
    if (opened_here) close_record_file(ctx, LISTS_FILE);
    return taken;
}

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
    const std::string name = rec.text("area_name");
    if (name.empty() || rec.text("area_path").empty()) return 1;
    area.modified = 0;
    const int n = int(area_number);
    command_line& line = run.line;

    select_options(area, line, n);
    pass_status status(run.console);
    status.area(host::format("(%d) %s", n, name.c_str()));
    area.area_number = area_number;

    bool has_work = false;
    for (int o = 0; o < option_count; ++o) has_work = has_work || is_on(area, option(o));
    if (!has_work && option_selected(line, "LISTS", 0) != 0) has_work = listed_by_lists(run.ctx, n);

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
    if (is_on(area, IMPORTBBS)) {
        status.show("Importing FILES.BBS data");
        import_bbs(area, run);
    }

    status.show("Reading file area");
    const bool backup = is_on(area, BACKUP);
    if (backup) status.show("Backing up file listings");
    if (!open_area(area, area_mode::read, backup)) return 0;
    if (!read_area(area)) {
        close_area(area);
        free_entries(area);
        run.log.write("! Not enough memory to read file area", -1);
        return 0;
    }
    close_area(area);

    if (is_on(area, ADOPT)) {
        status.show("Adopting missing files");
        adopt_files(area);
        area.modified = 1;
    }
    if (is_on(area, ORPHAN)) {
        status.show("Removing orphan files");
        remove_orphans(area);
        area.modified = 1;
    }
    if (is_on(area, OLD)) {
        status.show("Moving/Deleting old files");
        old_files(area);
        area.modified = 1;
    }
    if (is_on(area, PACK)) {
        status.show("Packing file database");
        pack_entries(area);
        area.modified = 1;
    }
    // The archive pass tests its own five words.
    status.show("Rearc/Scan/Import/Export/Comment");
    archive_pass(area, run);
    if (is_on(area, SORT)) {
        status.show("Sorting file entries");
        sort_entries(area);
        area.modified = 1;
    }
    // Then the download counters (BBSDL, MAILERDL), the area totals, the
    // headers and the Allfiles/Newfiles lists, in that order.

    if (area.modified && open_area(area, area_mode::write)) {
        status.show("Updating file area");
        write_area(area);
        close_area(area);
    }
    free_entries(area);
    if (is_on(area, EXPORTBBS)) {
        status.show("Exporting FDB to FILES.BBS");
        export_bbs(area, run);
    }
    return 0;
}

void run_file_area_pass(run_services& run, int area_number, const record& rec) {
    file_area area(run.ctx, run.log);
    file_area_pass(area, run, uint32_t(area_number), rec.bytes());
}

void run_write_okfile(run_services& run) { write_okfile(run.ctx, run.log, run.line); }

}  // namespace zeb
