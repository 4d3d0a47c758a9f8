// The dated archive records.
#include "maint/dated_archives.h"

#include "archives/archive_types.h"
#include "core/dates.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/stop_signal.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

const char* const work_list = "ZEBTGT.TXT";

// The type's extension on the file name of a path. Only the name is cut
// at its first dot: a destination directory with a dot in it (C:\BBS.2\)
// keeps its whole name.
std::string with_type(const std::string& path, int type) {
    size_t sep = path.find_last_of("\\/:");
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    return path.substr(0, start) + name_for_type(path.substr(start), type);
}

int day_number_of_year(run_services& run) {
    return day_of_year(run.host(), make_date_state(run.host()).month_lengths);
}

int type_of(const record& rec) { return int(rec.get(archives_f::archive_type)); }

// The lines of a list source (pieces of at most 126 characters), without
// their line ends and blanks; empty lines name nothing (a delete of an empty
// mask would empty the current directory).
std::vector<std::string> list_lines(run_services& run, const std::string& list_file, bool& opened) {
    std::vector<std::string> lines;
    host::text_reader in = host::text_reader::open(run.host(), list_file);
    opened = in.is_open();
    if (!opened) return lines;
    std::string piece;
    while (in.gets(piece, 127)) {
        cut_line_break(piece);
        trim_both(piece);
        if (!piece.empty()) lines.push_back(piece);
    }
    if (in.failed())
        run.log.printf(-1, "! [ARCHIVES] Unable to read '%s' - (%s)", list_file.c_str(), in.reason().c_str());
    return lines;
}

// A dated copy already made today is not written over: the file waits for
// the next run, which gives it the next day's name.
bool copy_once(run_services& run, const std::string& source, const std::string& copy) {
    if (host::file_exists(run.host(), copy)) {
        run.log.printf(-1, "? [ARCHIVES] '%s' exists already, '%s' is kept for the next run", copy.c_str(),
                       source.c_str());
        return false;
    }
    return copyfile(run.log, source, copy);
}

void daily_archive(run_services& run, const record& rec) {
    const std::string source = rec.text(archives_f::source_spec);
    const int type = type_of(rec);
    std::string name = daily_archive_name(run, rec);
    free_archive_name(run, name);
    int result;
    if (!source.empty() && source[0] == '@') {
        result = pack_from_list(run, name, source, type);
        if (result == 0 && rec.get(archives_f::delete_source) != 0) {
            bool opened = false;
            for (const std::string& line : list_lines(run, source.substr(1), opened)) delete_matching(run, line);
        }
    } else {
        result = pack_files(run, name, source, type);
        if (result == 0 && rec.get(archives_f::delete_source) != 0) delete_matching(run, source);
    }
    if (result == 0 && rec.get(archives_f::monthly) != 0) {
        result = pack_files(run, monthly_archive_name(run, rec), name, type);
        if (result == 0 && rec.get(archives_f::delete_after_monthly) != 0) delete_matching(run, name);
    }
}

void dated_copies(run_services& run, const record& rec) {
    const std::string source = rec.text(archives_f::source_spec);
    const int type = type_of(rec);
    if (source.empty() || source[0] != '@') {
        const std::string copy = dated_copy_name(run, rec, source, false);
        if (!copy_once(run, source, copy)) return;
        delete_matching(run, source);
        if (rec.get(archives_f::monthly) == 0) return;
        if (pack_files(run, monthly_archive_name(run, rec), copy, type) == 0 &&
            rec.get(archives_f::delete_after_monthly) != 0)
            delete_matching(run, copy);
        return;
    }
    bool opened = false;
    const std::vector<std::string> lines = list_lines(run, source.substr(1), opened);
    if (!opened) return;
    std::string why;
    // Made afresh: the list of an earlier run cut short names copies that
    // are not this run's to pack or delete.
    host::text_writer made = host::text_writer::open(run.host(), work_list, host::open_mode::write,
                                                     host::share_mode::deny_write, &why);
    if (!made) {
        run.log.printf(-1, "! [ARCHIVES] Unable to open '%s' - (%s)", work_list, why.c_str());
        return;
    }
    std::vector<std::string> copies;
    for (const std::string& line : lines) {
        const std::string copy = dated_copy_name(run, rec, line, true);
        if (!copy_once(run, line, copy)) continue;
        delete_matching(run, line);
        copies.push_back(copy);
        (void)made.line(copy);
    }
    bool listed = made.close();
    if (!listed) run.log.printf(-1, "! [ARCHIVES] Unable to write '%s' - (%s)", work_list, made.reason().c_str());
    // The monthly archive of a list source is packed from the list of the
    // copies just made; they go only when the sysop asked for it.
    if (listed && !copies.empty() && rec.get(archives_f::monthly) != 0) {
        const std::string list_argument = std::string("@") + work_list;
        if (pack_from_list(run, monthly_archive_name(run, rec), list_argument, type) == 0 &&
            rec.get(archives_f::delete_after_monthly) != 0)
            for (const std::string& copy : copies) delete_matching(run, copy);
    }
    (void)host::remove_file(run.host(), work_list);   // scratch: a leftover is made afresh next time
}

}  // namespace

void free_archive_name(run_services& run, std::string& path) {
    if (!host::file_exists(run.host(), path)) return;
    size_t sep = path.find_last_of("\\/:");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep) || dot + 1 == path.size()) return;
    for (char c = '0'; c <= '9'; ++c) {
        path.back() = c;
        if (!host::file_exists(run.host(), path)) return;
    }
}

std::string daily_archive_name(run_services& run, const record& rec) {
    const std::string prefix = rec.text(archives_f::name_prefix);
    std::string name = rec.text(archives_f::dest_dir) + prefix;
    if (rec.get(archives_f::archive_kind) == archive_kind::day_archive) {
        name += host::format("-%03d", day_number_of_year(run));
    } else {
        const int code = int(rec.get(archives_f::name_date_format));
        name += prefix.empty() ? date_text(run.host(), code) : date_digits(run.host(), code);
    }
    return with_type(name, type_of(rec));
}

std::string monthly_archive_name(run_services& run, const record& rec) {
    const host::local_time t = host::now(run.host());
    return with_type(rec.text(archives_f::dest_dir) + rec.text(archives_f::name_prefix) +
                         host::format("-%02d%02d", t.month, t.year - 1900),
                     type_of(rec));
}

std::string dated_copy_name(run_services& run, const record& rec, const std::string& file, bool list_source) {
    size_t sep = file.find_last_of("\\/:");
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = file.rfind('.');
    size_t end = dot == std::string::npos || dot < start ? file.size() : dot;
    const std::string day = host::format(".%03d", day_number_of_year(run));
    if (list_source) return file.substr(0, end) + day;
    return rec.text(archives_f::dest_dir) + file.substr(start, end - start) + day;
}

bool trim_text_file(run_services& run, const std::string& path, int64_t keep_kb) {
    host::system& sys = run.host();
    host::text_reader in = host::text_reader::open(sys, path);
    if (!in) return true;   // nothing to trim
    const int64_t offset = in.raw().size() - keep_kb * 1024;
    if (offset <= 0) return true;
    std::string why;
    // The kept lines go straight into a replacement of the file: a copy
    // through a work file and back could lose the log in between.
    host::replacement out = host::replacement::begin(sys, path, &why);
    if (!out.is_open()) {
        run.log.printf(-1, "! [ARCHIVES] Unable to write '%s' - (%s)", path.c_str(), why.c_str());
        return false;
    }
    if (!in.raw().seek(offset)) {
        run.log.printf(-1, "! [ARCHIVES] Unable to read '%s' - (%s)", path.c_str(), in.reason().c_str());
        return false;
    }
    host::text_writer kept(&out.out());
    std::string piece, line;
    bool in_cut_line = true;   // the line the cut falls into is dropped
    while (in.gets(piece, 127)) {
        line += piece;
        if (line.back() != '\n') continue;
        if (!in_cut_line) (void)kept.write(line);   // write errors show in the commit
        in_cut_line = false;
        line.clear();
    }
    // A last line without its line end is still being written: dropped.
    if (in.failed()) {
        run.log.printf(-1, "! [ARCHIVES] Unable to read '%s' - (%s)", path.c_str(), in.reason().c_str());
        out.abandon();
        return false;
    }
    in.close();
    if (!out.commit(&why)) {
        run.log.printf(-1, "! [ARCHIVES] Unable to write '%s' - (%s)", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

void dated_archives_step(run_services& run) {
    run_context& ctx = run.ctx;
    status_text st{"Processing 'Archives' records", ""};
    update_status(run.console, st);
    const host::local_time today = host::now(ctx.host);
    run.log.printf(-1, "[ARCHIVES] Processing dated archive records");
    int32_t count = 0;
    if (!record_file_present(ctx, ARCHIVES_FILE)) return;   // no records
    {
        std::string why;
        record_file_lease file(ctx, ARCHIVES_FILE, &why);
        if (!file) {
            run.log.printf(-1, "! [ARCHIVES] Unable to open '%s' - (%s)", file->path().c_str(), why.c_str());
            return;
        }
        count = file->count();
    }
    record rec;
    for (int32_t n = 1; n <= count; ++n) {
        if (run.stopped_by || host::stop_signal()) return;   // the driver tells the stop
        bool read = false;
        {
            // Opened around each read, as the packers may run for long.
            record_file_lease file(ctx, ARCHIVES_FILE);
            read = file && file->read(n, rec);
        }
        if (!read) {
            run.log.printf(-1, "! [ARCHIVES] Unable to read record #%d", int(n));
            continue;
        }
        const int weekday = int(rec.get(archives_f::run_weekday));
        if (rec.get(archives_f::active) == 0 || (weekday != today.weekday && weekday != 7)) continue;
        const std::string source = rec.text(archives_f::source_spec);
        st.area_text = host::format("Record #%d - '%s'", int(n), source.c_str());
        update_status(run.console, st);
        run.log.printf(0, "Processing archive entry #%d - '%s'", int(n), source.c_str());
        switch (rec.get(archives_f::archive_kind)) {
            case archive_kind::date_archive:
            case archive_kind::day_archive: daily_archive(run, rec); break;
            case archive_kind::dated_copies: dated_copies(run, rec); break;
            case archive_kind::trim: (void)trim_text_file(run, source, int64_t(rec.get(archives_f::keep_kb))); break;
        }
    }
}

}  // namespace zeb
