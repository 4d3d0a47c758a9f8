// OLD on the in-memory list of one area, with a second file area for the
// listing that receives moved files. The target listing is read when the
// first file is about to move, so a target that cannot be read stops the
// moving before any file is touched; a target listing that cannot be
// rewritten gets its files moved back.
#include "files/old_files.h"

#include <algorithm>

#include <memory>
#include <unordered_set>
#include <vector>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/dates.h"
#include "core/text_util.h"
#include "files/adopt_orphan.h"
#include "files/copyfile.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {


// Record n of FILEAREA.ZEB, opening the file for the moment when the run
// has not opened it.
bool read_filearea_record(run_context& ctx, int n, record& out) {
    record_file_lease areas(ctx, FILEAREA_FILE);
    return areas && areas->read(n, out);
}

std::string host_path_of(host::system& host, std::string_view dos_name) {
    host::resolved_path where = host::resolve(host, dos_name);
    return where.ok ? where.path : std::string();
}

struct moved_file {
    file_entry* entry;     // in the source list
    std::string source;
    std::string target;
};

class old_pass {
public:
    old_pass(file_area& area, int target_number, std::string target_dir)
        : area_(area), target_number_(target_number), target_dir_(std::move(target_dir)) {}

    // Moves one file and its entry; false leaves both where they were.
    bool move(file_entry& e, const std::string& source, int age) {
        if (!target_ready()) return false;
        std::string target = target_dir_ + e.name;
        // A file of that name in the target directory (or the same
        // directory under another area) would be overwritten.
        if (host::file_exists(area_.ctx.host, target)) {
            area_.log.printf(-1, "! [OLD] '%s' already exists in area #%d, not moved", e.name.c_str(), target_number_);
            return false;
        }
        if (!copyfile(area_.log, source, target)) return false;
        std::string why;
        if (!host::remove_file(area_.ctx.host, source, &why)) {
            area_.log.printf(-1, "! [OLD] Unable to delete '%s' - (%s)", source.c_str(), why.c_str());
            (void)host::remove_file(area_.ctx.host, target);   // the copy; the file stays in its area
            return false;
        }
        // The description goes as it is: the target's storage module gives
        // its lines their line ends.
        append_entry(target_->list, copy_entry(e));
        moved_.push_back({&e, source, target});
        area_.log.printf(0, "[OLD] '%s' is %d days old, moved to area #%d", e.name.c_str(), age, target_number_);
        return true;
    }

    // Writes the target listing with the moved entries behind its own;
    // when that fails the files go back and their entries stay here.
    // Returns the number of entries that stayed after all.
    int finish() {
        if (moved_.empty()) return 0;
        bool written = open_area(*target_, area_mode::write);
        if (written) {
            written = write_area(*target_);
            written = close_area(*target_) && written;
        }
        if (written) return 0;
        for (const moved_file& m : moved_) {
            if (copyfile(area_.log, m.target, m.source)) (void)host::remove_file(area_.ctx.host, m.target);
            m.entry->flags &= ~file_entry::removed;
        }
        area_.log.printf(-1, "! [OLD] Listing of area #%d not updated, %d file(s) moved back", target_number_,
                         int(moved_.size()));
        return int(moved_.size());
    }

private:
    bool target_ready() {
        if (target_) return true;
        if (target_failed_) return false;
        auto t = std::make_unique<file_area>(area_.ctx, area_.log);
        bool ok = load_area_record(*t, uint32_t(target_number_));
        if (!ok)
            area_.log.printf(-1, "! [OLD] Unable to read the record of area #%d, no files moved", target_number_);
        ok = ok && open_area(*t, area_mode::read);   // logs why it does not open
        if (ok) {
            ok = read_area(*t);
            close_area(*t);
        }
        if (!ok) {
            target_failed_ = true;
            return false;
        }
        target_ = std::move(t);
        return true;
    }

    file_area& area_;
    int target_number_;
    std::string target_dir_;
    std::unique_ptr<file_area> target_;
    bool target_failed_ = false;
    std::vector<moved_file> moved_;
};

}  // namespace

int old_files(file_area& area) {
    run_context& ctx = area.ctx;
    activity_log& log = area.log;
    record_ref rec = area.record();
    const int self = int(area.area_number);
    const bool moving = rec.has(filearea_f::area_flags, area_flag::move_old);
    const int target_number = int(rec.get(filearea_f::old_target_area));
    const int old_days = int(rec.get(filearea_f::old_days));

    if (moving && target_number < 1) {
        log.write("! [OLD] Area to move to must be greater than 0", -1);
        return 0;
    }
    if (old_days < 1) {
        log.write("! [OLD] Days Old must be greater than 0", -1);
        return 0;
    }
    if (moving && target_number == self) {
        log.write("! [OLD] Area to move to cannot be current area", -1);
        return 0;
    }
    if (rec.has(filearea_f::area_flags, area_flag::cdrom)) {
        log.write("! [OLD] This option not for use on CD areas", -1);
        return 0;
    }
    std::string target_dir;
    if (moving) {
        record target_rec;
        if (read_filearea_record(ctx, target_number, target_rec)) target_dir = target_rec.text(filearea_f::area_path);
        // Without a record the copies would land in the current directory.
        if (target_dir.empty()) {
            log.printf(-1, "! [OLD] Area to move to (#%d) does not exist", target_number);
            return 0;
        }
        if (upper_copy(target_dir).find(".CTL") != std::string::npos) {
            log.write("! [OLD] Area to move to cannot be a multiple directory area", -1);
            return 0;
        }
        add_backslash(target_dir);
    }

    // A LOCKED.CTL that is there but cannot be read whole would let locked
    // files go: then nothing is moved or deleted.
    std::optional<std::string> locked_names;
    const std::string locked_path = ctx.text(config_f::system_path) + "LOCKED.CTL";
    if (host::file_exists(area.ctx.host, locked_path)) {
        std::string text, why;
        if (!host::read_whole_file(area.ctx.host, locked_path, text, &why)) {
            log.printf(-1, "! [OLD] Unable to read '%s' - (%s), no old files handled", locked_path.c_str(),
                       why.c_str());
            return 0;
        }
        make_upper(text);
        locked_names = std::move(text);
    }
    // The area's own listing files may sit among its files (FILES.BBS is
    // adopted like any other file); they are never old.
    std::unordered_set<std::string> listing_files;
    for (const auto& s : area.stamps) listing_files.insert(host_path_of(area.ctx.host, s.path));

    const date_state today = make_date_state(area.ctx.host);
    old_pass pass(area, target_number, target_dir);
    int gone = 0;
    for (file_entry* e = area.list.head; e; e = e->next) {
        // Signed: a file dated after today (a wrong clock at upload) is new.
        const int32_t age = file_age_days_signed(today, date_half(e->file_date));
        if (locked_names && !e->name.empty() && locked_names->find(upper_copy(e->name)) != std::string::npos)
            e->flags |= file_entry::locked;
        if (e->name.empty() || !e->is_file() || age <= old_days) continue;
        // No date known (its file was not found when the listing was read,
        // or the BBS put it there since): nothing says it is old.
        if (e->file_date == 0) continue;
        if (e->has(file_entry::locked) || e->has(file_entry::removed)) continue;

        std::optional<std::string> source = file_path(area, e->name);   // refuses names that are not plain
        if (!source) continue;
        if (listing_files.count(host_path_of(area.ctx.host, *source))) continue;

        if (moving) {
            if (!pass.move(*e, *source, age)) continue;
        } else {
            std::string why;
            if (host::file_exists(area.ctx.host, *source) && !host::remove_file(area.ctx.host, *source, &why)) {
                log.printf(-1, "! [OLD] Unable to delete '%s' - (%s)", source->c_str(), why.c_str());
                continue;
            }
            log.printf(0, "[OLD] '%s' is %d days old, deleted", e->name.c_str(), age);
        }
        e->flags |= file_entry::removed;
        ++gone;
    }
    gone -= pass.finish();
    return gone;
}

}  // namespace zeb
