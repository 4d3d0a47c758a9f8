// The bulletin step: the records of BULLETIN.ZEB in order, each written by
// the body of its kind, then the removal of the statistics files that only
// the bulletins read.
#include <algorithm>
#include <optional>

#include "bulletins/bulletins.h"
#include "core/text_util.h"
#include "logs/stats_files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// The option word of a kind; none for a kind without one, which every
// command line selects.
std::optional<command_word> word_of_kind(int kind) {
    // Kinds 0 to 8 are variants of one table and share one option word, so the command line
    // selects or leaves out all nine together.
    if (kind >= 0 && kind <= 8) return command_word::topusers;
    switch (kind) {
        case int(bulletin_kind::topfile): return command_word::topfile;
        case int(bulletin_kind::fileovr): return command_word::fileovr;
        case int(bulletin_kind::msgovr): return command_word::msgovr;
        case int(bulletin_kind::doors): return command_word::doors;
        case int(bulletin_kind::dailydl): return command_word::dailydl;
        case int(bulletin_kind::dailyul): return command_word::dailyul;
        default: return std::nullopt;
    }
}

// These are the kinds whose body takes the index in run_body. A kind that starts using the index
// there must be added here too, or its body gets an empty vector.
bool wants_user_index(int kind) {
    return (kind >= 0 && kind <= 8) || kind == int(bulletin_kind::dailydl) || kind == int(bulletin_kind::dailyul);
}

// "C:\RA\TXT\TOPUL" gives "TOPUL".
std::string file_name_part(std::string path) {
    // A colon counts as a separator as well, so "C:TOPUL" also gives "TOPUL".
    size_t sep = path.find_last_of("\\/:");
    if (sep != std::string::npos) path.erase(0, sep + 1);
    // The directory has to be gone before the dot is looked for: in "C:\RA.2\TOPUL" the last dot
    // belongs to the directory, and cutting there first would leave "C:\RA".
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.resize(dot);
    return path;
}

// The index is filled only for the kinds that wants_user_index names; the other bodies are not
// handed it. The reads object is shared by all records of the pass, so topfile and fileovr
// bulletins work on the same one.
void run_body(run_services& run, bulletin_writer& w, int kind, std::vector<user_index_entry>& index,
              file_area_reads& reads) {
    if (kind >= 0 && kind <= 8) return top_users_bulletin(run, w, index);
    switch (kind) {
        case int(bulletin_kind::topfile): return topfile_bulletin(run, w, reads);
        case int(bulletin_kind::fileovr): return fileovr_bulletin(run, w, reads);
        case int(bulletin_kind::msgovr): return msgovr_bulletin(run, w);
        case int(bulletin_kind::doors): return doors_bulletin(run, w);
        case int(bulletin_kind::dailydl):
        case int(bulletin_kind::dailyul): return daily_bulletin(run, w, index);
        default: return;   // its files stay empty
    }
}

}  // namespace

// This is a case-sensitive substring test, so "SYSOP 2" matches the sysop name "SYSOP". An empty
// sysop name is found at the start of any string, and without the first condition every user would
// count as sysop.
bool is_sysop_name(std::string_view name, std::string_view sysop) {
    return !sysop.empty() && name.find(sysop) != std::string_view::npos;
}

// The index is emptied before the file is read, so a false return leaves no entries of an earlier
// call behind.
bool read_user_index(run_services& run, std::vector<user_index_entry>& index) {
    index.clear();
    std::vector<record> records;
    const std::string path = run.ctx.text(config_f::system_path) + user_index_name;
    if (!read_stat_records(run.host(), path, layouts::user_index_layout, records)) return false;
    index.reserve(records.size());
    for (const record& r : records) {
        user_index_entry u;
        u.name = r.text(user_index_f::name);
        u.alias = r.text(user_index_f::alias);
        u.calls = int32_t(r.get(user_index_f::calls));
        u.posts = int32_t(r.get(user_index_f::posts));
        u.uploads = int32_t(r.get(user_index_f::uploads));
        u.downloads = int32_t(r.get(user_index_f::downloads));
        u.upload_kb = int32_t(r.get(user_index_f::upload_kb));
        u.download_kb = int32_t(r.get(user_index_f::download_kb));
        index.push_back(std::move(u));
    }
    return true;
}

void bulletin_pass(run_services& run) {
    run_context& ctx = run.ctx;
    status_text st{"Processing bulletins", ""};
    update_status(run.console, st);

    std::string why;
    {
        // The enclosing braces end the lease's lifetime before the statistics files are removed
        // below.
        record_file_lease bulletins(ctx, BULLETIN_FILE, &why);
        if (!bulletins) {
            run.log.printf(-1, "! Unable to open '%s' - (%s)", bulletins->path().c_str(), why.c_str());
        } else {
            // All records first, so that a bulletin that reads the file
            // areas knows which of the later ones read them too.
            std::vector<std::optional<record>> records(size_t(std::max<int32_t>(bulletins->count(), 0)));
            // Record numbers start at 1 and the vector at 0, so record 1 is in records[0]. A
            // record that cannot be read stays empty here and is reported in the second loop, in
            // its turn among the other messages.
            for (int32_t n = 1; n <= bulletins->count(); ++n) {
                record rec;
                if (bulletins->read(n, rec)) records[size_t(n - 1)] = std::move(rec);
            }
            file_area_reads reads = plan_file_area_reads(run, records);
            for (int32_t n = 1; n <= int32_t(records.size()); ++n) {
                if (!records[size_t(n - 1)]) {
                    run.log.printf(-1, "! [BULLETIN] Error reading bulletin #%d", int(n));
                    continue;
                }
                const record& rec = *records[size_t(n - 1)];
                // Set before the tests that may skip the record, so it is the number in the file
                // and not a count of the bulletins written.
                reads.current = n;
                // The stored number is taken as signed 16 bits, so 0xFFFF becomes -1 and not
                // 65535.
                const int kind = int(int16_t(rec.get(bulletin_f::bulletin_kind.number)));
                if (rec.get(bulletin_f::enabled) == 0) continue;
                const std::optional<command_word> word = word_of_kind(kind);
                if (word && !option_selected(run.line, *word, 0)) continue;

                bulletin_writer w(ctx, run.log);
                // open_bull has already logged the failure and abandoned both files, so there is
                // nothing to close.
                if (!open_bull(w, rec)) continue;
                st.area_text = host::format("Bulletin record #%d - '%s'", int(n),
                                            file_name_part(rec.text(bulletin_f::output_path)).c_str());
                run.log.write(st.area_text, 0);
                update_status(run.console, st);

                // A new vector for each bulletin: a body gets it by non-const reference, and
                // whatever it does to the entries must not reach the next bulletin.
                std::vector<user_index_entry> index;
                // The checks run in order: a missing data file name first, then the index, which
                // is read only if the kind wants it. The body runs only when both pass.
                if ((kind == int(bulletin_kind::doors) || kind == int(bulletin_kind::msgovr)) &&
                    rec.text(bulletin_f::data_file).empty()) {
                    run.log.printf(-1,
                                   "! [BULLETIN] Data filename not defined, skipping bulletin #%d.  Run ZEBCFG to "
                                   "correct.",
                                   int(n));
                } else if (wants_user_index(kind) && !read_user_index(run, index)) {
                    run.log.printf(-1, "! [BULLETIN] Unable to open ZEB user index '%s'",
                                   (ctx.text(config_f::system_path) + user_index_name).c_str());
                } else {
                    run_body(run, w, kind, index, reads);
                }
                // Reached after the two failures above as well, so such a bulletin replaces its
                // old files with empty ones. The result can be ignored because close_bull logs its
                // own failure.
                close_bull(w);
            }
        }
    }

    // Read by the bulletins only: left in place, they would be counted again.
    const std::string system_path = ctx.text(config_f::system_path);
    // This runs even when the bulletin file could not be opened or no bulletin was selected, and a
    // failed removal does not stop the loop.
    for (const char* name : {xbulinfo_name, msgbinfo_name, doorinfo_name})
        (void)remove_run_file(run.log, system_path + name);
}

}  // namespace zeb
