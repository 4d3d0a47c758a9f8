// The maintenance records and their lists.
#include "maint/maintenance.h"

#include "archives/runner.h"
#include "core/dates.h"
#include "core/option_words.h"
#include "core/text_util.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/stop_signal.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// Runs the programs of the maintenance lists that are due, record by record and line by line. For
// each active record maintenance_step lets either the command line's words or the schedule decide,
// then reads the list, splits each line with parse_maintenance_line, joins the program's path and
// runs it in its directory. An interval record's day is stored before its list is even opened.
// Trouble with one record or line is logged and the next one gets its turn, and after a list that
// could be opened the system directory is made current again.
bool blank(char c) { return c == ' ' || c == '\t'; }

// The word of a kind on the command line; nullptr for a kind that has none
// (such a record runs whatever the words are).
const command_word* word_of(maint_kind kind) {
    // The kind's number is the index, so the words must stand in the order of maint_kind.
    static constexpr command_word words[] = {command_word::daily_maint, command_word::weekly_maint,
                                             command_word::monthly_maint, command_word::interval_maint};
    size_t k = size_t(kind);
    return k < std::size(words) ? &words[k] : nullptr;
}

}  // namespace

// On false out is left as it was; on true all three fields are set, so a caller can use one object
// for many lines.
bool parse_maintenance_line(std::string_view text, maintenance_line& out) {
    std::string line(text);
    cut_line_break(line);
    trim_both(line);
    // Comes after the trimming, so an indented ";" also begins a comment.
    if (line.empty() || line[0] == ';') return false;
    size_t i = 0;
    // Takes the characters up to the next blank and skips the blanks after them, so i stands on
    // the next word or at the end. There it gives an empty string, and substr(i) below stays
    // valid. Blanks inside the arguments are kept.
    auto word = [&] {
        size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        std::string w = line.substr(start, i - start);
        while (i < line.size() && blank(line[i])) ++i;
        return w;
    };
    out.directory = word();
    out.program = word();
    out.arguments = line.substr(i);
    return true;
}

std::string maintenance_program_path(const maintenance_line& line) {
    if (!line.directory.empty() && line.directory[0] == '/')
        return line.directory + (line.directory.back() == '/' ? "" : "/") + line.program;
    return line.directory + "\\" + line.program;
}

void maintenance_step(run_services& run) {
    run_context& ctx = run.ctx;
    status_text st{"Processing 'Maintenance' records", ""};
    update_status(run.console, st);
    // Taken once for the whole step, so programs that run past midnight do not change which
    // records are due.
    const host::local_time today = host::now(ctx.host);
    const int32_t day_number = days_since_1970(ctx.host);

    if (!record_file_present(ctx, MAINT_FILE)) return;   // no records, nothing due
    std::string why;
    record_file_lease maint(ctx, MAINT_FILE, &why);
    if (!maint) {
        run.log.printf(-1, "! [MAINT] Unable to open '%s' - (%s)", maint->path().c_str(), why.c_str());
        return;
    }
    record rec;
    for (int32_t n = 1; n <= maint->count(); ++n) {
        if (run.stopped_by || host::stop_signal()) return;   // the driver tells the stop
        if (!maint->read(n, rec)) {
            run.log.printf(-1, "! [MAINT] Unable to read record #%d", int(n));
            continue;
        }
        if (rec.get(maint_f::active) == 0) continue;
        const maint_kind kind = rec.get(maint_f::kind);
        if (!run.line.empty()) {
            const command_word* w = word_of(kind);
            // Any word on the line switches the schedule off: with only SORT given, just the kinds
            // without a word run.
            if (w && option_selected(run.line, *w, 0) == 0) continue;
        } else {
            // Stays true for a kind the switch does not know, so such a record is due every time.
            bool due = true;
            switch (kind) {
                case maint_kind::daily: break;
                case maint_kind::weekly: due = int(rec.get(maint_f::weekday)) == today.weekday; break;
                // A day the month does not have, such as 31 in June, is not made up for on another
                // day.
                case maint_kind::monthly: due = rec.get(maint_f::month_day) == today.day; break;
                case maint_kind::interval: {
                    // Day numbers kept in 16 bits: a last run "in the future"
                    // (a clock set wrong once) wraps round and is due at once.
                    const uint16_t passed = uint16_t(day_number - int32_t(rec.get(maint_f::last_run)));
                    // With an interval of 7, a last run 7 days ago is due and one 6 days ago is
                    // not. A last run dated tomorrow gives -1, which is 65535 in 16 bits.
                    due = passed >= rec.get(maint_f::interval_days);
                    if (due) {
                        // Stored before the list is opened, so a missing list or a stop halfway
                        // waits for the next interval. When the write fails, the list still runs.
                        rec.set(maint_f::last_run, day_number);
                        if (!maint->write(n, rec))
                            run.log.printf(-1, "! Unable to write '%s' - (%s)", maint->path().c_str(),
                                           maint->reason().c_str());
                    }
                    break;
                }
            }
            if (!due) continue;
        }
        const std::string list_file = rec.text(maint_f::list_file);
        st.area_text = host::format("Processing record #%d", int(n));
        update_status(run.console, st);
        run.log.printf(0, "[MAINT] Processing record #%d - '%s'", int(n), list_file.c_str());
        host::text_reader list = host::text_reader::open(ctx.host, list_file);
        if (!list) {
            run.log.printf(-1, "! [MAINT] Unable to open '%s'", list_file.c_str());
            continue;
        }
        std::string piece;
        maintenance_line line;
        while (list.gets(piece, 299)) {
            if (!parse_maintenance_line(piece, line)) continue;
            const std::string program = maintenance_program_path(line);
            run.log.printf(0, "[MAINT] Executing '%s %s'", program.c_str(), line.arguments.c_str());
            // A command meant for a directory that is not there would run
            // wherever the last one left the run: not at all, then.
            if ((host::drive_of(line.directory) || line.directory[0] == '/') &&
                !host::directory_exists(ctx.host, line.directory)) {
                run.log.printf(-1, "! [MAINT] Unable to change to '%s', '%s' not run", line.directory.c_str(),
                               line.program.c_str());
                continue;
            }
            change_to_directory(run, line.directory);
            (void)run_maintenance_program(run, program, line.arguments);   // the runner reports its codes
            // Leaves only the list, so that it is closed and the directory restored; the check at
            // the top of the record loop then ends the step.
            if (run.stopped_by || host::stop_signal()) break;
        }
        // gets ends the loop on a read error as well as at the end of the file; the lines read
        // before it have already run.
        if (list.failed())
            run.log.printf(-1, "! [MAINT] Unable to read '%s' - (%s)", list_file.c_str(), list.reason().c_str());
        list.close();
        change_to_directory(run, ctx.text(config_f::system_path));
    }
}

}  // namespace zeb
