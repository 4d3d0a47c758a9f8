// The archive pass.
#include "archives/archive_pass.h"

#include <algorithm>

#include "archives/archive_types.h"
#include "archives/descriptions.h"
#include "archives/runner.h"
#include "core/option_words.h"
#include "core/record_schemas.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "files/headers.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

bool option_on(file_area& area, area_option o) {
    return area.record().entry(filearea_f::options, uint32_t(o)).get(option_word_f::on) != 0;
}
void option_off(file_area& area, area_option o) { area.record().entry(filearea_f::options, uint32_t(o)).set(option_word_f::on, 0); }

// The run-wide count of nested passes (TMPNEST.<n>).
int nesting_counter = 0;

struct pass_state {
    file_area& area;
    run_services& run;
    std::string system_path, temp_path;
    int rearc_type = 6;
    bool keep_secure = false, remove_bad = false, skip_nested = false, same_type = false;
    bool work_dir_used = false;   // TMPDIR.ZEB is there, to be removed at the end of the pass
    host::file note{};            // TMPARC.PTH, once an archive of the pass was re-packed under its own name
    std::string noted{};          // the archive it names
    size_t note_size = 0;         // its length
};

pass_state state_for(file_area& area, run_services& run) {
    pass_state s{area, run, run.ctx.text(config_f::system_path), run.ctx.text(config_f::temp_path)};
    s.rearc_type = int(area.record().get(filearea_f::rearc_type));
    s.keep_secure = run.ctx.number(config_f::keep_secure_archives) != 0;
    s.remove_bad = run.ctx.number(config_f::remove_bad_archives) != 0;
    s.skip_nested = run.ctx.number(config_f::skip_nested_archives) != 0;
    s.same_type = run.ctx.number(config_f::rearc_same_type) != 0;
    return s;
}

// Makes and enters the work directory `dos_dir` and empties it. The
// emptying deletes whatever is there, so it happens only once the current
// directory is known to be that directory.
bool enter_work_dir(run_services& run, const std::string& dos_dir) {
    host::system& sys = run.host();
    if (!host::directory_exists(sys, dos_dir)) (void)host::make_directory(sys, dos_dir);   // checked below
    host::resolved_path want = host::resolve(sys, dos_dir);
    if (!want.ok || !host::change_to_directory(sys, dos_dir) ||
        host::current_directory(sys).host + "/" != (want.path.back() == '/' ? want.path : want.path + "/")) {
        run.log.printf(-1, "! [ARCS] Cannot work in '%s'", dos_dir.c_str());
        return false;
    }
    empty_current_directory(run);
    return true;
}

// Empties the work directory only when it is the current directory: any
// call out of this pass may have made another directory current, and
// emptying that one would delete what is not ours.
bool empty_work_dir(run_services& run, const std::string& dos_dir) {
    host::system& sys = run.host();
    host::resolved_path want = host::resolve(sys, dos_dir);
    std::string expected = want.path;
    while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    if (!want.ok || host::current_directory(sys).host != expected) {
        if (!host::change_to_directory(sys, dos_dir) || host::current_directory(sys).host != expected) {
            run.log.printf(-1, "! [ARCS] '%s' is no longer the current directory, not emptied", dos_dir.c_str());
            return false;
        }
    }
    empty_current_directory(run);
    return true;
}

void remove_work_dir(run_services& run, const std::string& dos_dir) {
    std::string error;
    if (!host::remove_directory(run.host(), dos_dir, &error))
        run.log.printf(-1, "! [ARCS] Could not remove '%s' - (%s)", dos_dir.c_str(), error.c_str());
}

// Empties the work directory and goes back to its parent; `remove` takes
// the directory away too (the pass over an area keeps its own until the
// last archive is done, rather than make it anew for each).
void leave_work_dir(run_services& run, const std::string& dos_dir, const std::string& parent, bool remove = true) {
    if (!empty_work_dir(run, dos_dir)) return;
    (void)host::change_to_directory(run.host(), parent);
    if (remove) remove_work_dir(run, dos_dir);
}


std::string name_and_extension(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A removal whose failure leaves a file behind that the run did not mean to
// keep: said in the log, so that the sysop (or the next run) clears it.
bool remove_logged(run_services& run, const std::string& path) {
    std::string error;
    if (host::remove_file(run.host(), path, &error)) return true;
    run.log.printf(-1, "! [ARCS] Could not remove '%s' - (%s)", path.c_str(), error.c_str());
    return false;
}

bool get_stamp(run_services& run, const std::string& path, host::dos_stamp& stamp) {
    host::file f = host::file::open(run.host(), path, host::open_mode::read, host::share_mode::shared);
    return f && host::get_file_stamp(f, stamp);
}

// Re-archives the unpacked contents of the current directory from `path`
// into `rearc_type`; `keep` is the scratch copy name for a same-name
// re-archive. Returns the new path on success into another type, the old
// one otherwise; `packed` tells whether the packer succeeded.
// An archive re-packed under its own name is moved aside as TMPARC.ZEB
// and named in TMPARC.PTH until the new one is made. A run that stopped in
// between left the two: the archive goes back where it was listed (over a
// new one whose making may have been cut short), so that the next pass
// finds it and re-packs it again. The note stays open for the area's pass
// and is blanked, not removed, once an archive is done with; a blank note
// names none.
std::string kept_name(const pass_state& s) { return s.temp_path + "TMPARC.ZEB"; }
std::string kept_note(const pass_state& s) { return s.temp_path + "TMPARC.PTH"; }

// Puts the kept archive back at `path`, when there is one; false when it
// is still waiting.
bool put_back(pass_state& s, const std::string& path, const char* line) {
    run_services& run = s.run;
    host::system& sys = run.host();
    const std::string keep = kept_name(s);
    if (path.empty() || !host::file_exists(sys, keep)) return true;
    if (host::file_exists(sys, path) && !remove_logged(run, path)) return false;
    if (!host::rename_file(sys, keep, path) && !copyfile(run.log, keep, path)) {
        run.log.printf(-1, "! [REARC] Could not restore '%s' from '%s'", path.c_str(), keep.c_str());
        return false;
    }
    run.log.printf(0, line, path.c_str(), keep.c_str());
    return !host::file_exists(sys, keep) || remove_logged(run, keep);
}

// What a run that stopped left in the note, put right before the pass.
void put_back_kept_archive(pass_state& s) {
    run_services& run = s.run;
    host::system& sys = run.host();
    const std::string note = kept_note(s);
    if (!host::file_exists(sys, note)) return;
    std::string path;
    if (!host::read_whole_file(sys, note, path)) {
        run.log.printf(-1, "! [REARC] Could not read '%s'", note.c_str());
        return;
    }
    while (!path.empty() && path.back() == ' ') path.pop_back();
    // Refused and logged: the note stays, and the next pass tries again.
    if (put_back(s, path, "[REARC] '%s' restored from '%s', left by a run that stopped")) (void)remove_logged(run, note);
}

// The note names `path` (empty: no archive waits); opened at the first.
// Blanks fill it to the longest name it held, so that it is written over
// in place and never cut (a truncation costs the file system more than the
// write).
bool write_note(pass_state& s, const std::string& path) {
    const std::string note = kept_note(s);
    std::string why;
    if (!s.note) s.note = host::file::open(s.run.host(), note, host::open_mode::create, host::share_mode::exclusive, &why);
    std::string text = path;
    if (text.size() < s.note_size) text.resize(s.note_size, ' ');
    if (!s.note || !s.note.seek(0) || (!text.empty() && !s.note.write(text.data(), text.size())) || !s.note.flush()) {
        s.run.log.printf(-1, "! [REARC] Could not write '%s' - (%s)", note.c_str(),
                         s.note ? s.note.reason().c_str() : why.c_str());
        return false;
    }
    s.noted = path;
    s.note_size = text.size();
    return true;
}

// The note of the pass closed: removed when it names no archive, kept for
// the next pass otherwise.
void close_note(pass_state& s) {
    if (!s.note) return;
    (void)s.note.close();
    if (s.noted.empty()) (void)remove_logged(s.run, kept_note(s));
}

// Moves the archive at `path` aside for a same-name re-archive: `keep` is
// its scratch copy name, named in the note first when `noted` (not for a
// nested archive: the archive holding it stays untouched until then).
bool move_aside(pass_state& s, const std::string& path, const std::string& keep, bool noted) {
    run_services& run = s.run;
    host::system& sys = run.host();
    if (noted) {
        // An archive of this pass that could not be put back holds the keep
        // still; a keep that no note names is left over from a finished
        // re-archive.
        if (!s.noted.empty() &&
            !(put_back(s, s.noted, "[REARC] '%s' restored from '%s'") && write_note(s, {})))
            return false;
        if (host::file_exists(sys, keep) && !remove_logged(run, keep)) return false;
        if (!write_note(s, path)) return false;   // logged; the archive stays as it is
    }
    // Moved aside by a rename where it can be (no copy to make and flush);
    // a read-only archive stays where it is, as its removal would refuse,
    // and another file system, or a keep name still taken, gets the copy.
    if (!host::is_read_only(sys, path) && host::rename_file(sys, path, keep)) return true;
    bool copied = copyfile(run.log, path, keep);
    if (copied && remove_logged(run, path)) return true;
    // Packing over the only copy could lose it: leave it as it is.
    if (copied) (void)remove_logged(run, keep);
    if (noted) (void)write_note(s, {});
    return false;
}

std::string rearchive(pass_state& s, const std::string& path, int old_type, const std::string& keep, bool noted,
                      const char* converting, bool& packed) {
    run_services& run = s.run;
    host::system& sys = run.host();
    apply_control_list(run, s.system_path + "ADD.CTL", 0);
    apply_control_list(run, s.system_path + "TRASH.CTL", 1);
    std::string work = path;
    with_type_extension(work, s.rearc_type);
    run.log.printf(0, converting, path.c_str(), work.c_str());
    bool moved = false;
    if (equal_nocase(work, path)) {
        if (!move_aside(s, path, keep, noted)) {
            packed = false;
            return path;
        }
        moved = true;
    }
    int result = pack_files(run, work, "*.*", s.rearc_type);
    packed = result == 0;
    bool kept = false;
    std::string now = path;
    if (result != 0 || s.rearc_type == old_type) {
        if (moved && result != 0) {
            (void)host::remove_file(sys, path);   // a partial archive the packer left
            if (!host::rename_file(sys, keep, path) && !copyfile(run.log, keep, path)) {
                run.log.printf(-1, "! [REARC] Could not restore '%s' from '%s'", path.c_str(), keep.c_str());
                kept = true;   // the only copy of the archive now: the sysop's to put back
            }
        } else if (result != 0 && !moved && host::file_exists(sys, work)) {
            (void)remove_logged(run, work);   // the half-made new archive; the old one stays
        }
    } else {
        (void)remove_logged(run, path);   // the new archive is listed; the old one is only left over
        now = work;
    }
    // The note goes last: while it is there, the keep is the archive to
    // trust. A keep that stays without it is only left over.
    if (moved && !kept) {
        if (host::file_exists(sys, keep)) (void)remove_logged(run, keep);
        if (noted) (void)write_note(s, {});
    }
    return now;
}


void write_diz(pass_state& s, file_entry& e, bool& exported, uint16_t& flags) {
    host::text_writer w = host::text_writer::open(s.run.host(), "FILE_ID.DIZ");
    if (!w) return;
    s.run.log.printf(0, "[EXPORT] Description exported for '%s'", e.name.c_str());
    flags |= track_diz_exported;
    exported = true;
    if (!w.write(stored_description(s.area, e)) || !w.close())
        s.run.log.printf(-1, "! [EXPORT] Could not write FILE_ID.DIZ for '%s'", e.name.c_str());
}

bool exportable(pass_state& s, const file_entry& e) {
    std::string adopt = s.run.ctx.text(config_f::adopt_description);
    const std::string text = stored_description(s.area, e);
    bool adopted = !adopt.empty() && text.find(adopt) != std::string::npos;
    return !adopted && text.size() > 10;
}

void comment_step(pass_state& s, file_entry& e, const std::string& work, int type, bool& comment, uint16_t& flags) {
    run_services& run = s.run;
    host::system& sys = run.host();
    s.area.modified = true;
    run.log.printf(0, "[COMMENT] Adding comment to '%s'", e.name.c_str());
    std::string own = host::format("%sCOMMENT.%u", s.system_path.c_str(), s.area.area_number);
    std::string common = s.system_path + "COMMENT.TXT";
    std::string templ = host::file_exists(sys, own) ? own : common;
    if (!host::file_exists(sys, templ)) {
        comment = false;
        run.log.printf(-1, "! [COMMENT] Unable to open '%s'", common.c_str());
        return;
    }
    const std::string cmt = s.system_path + "ZEBTMP.CMT";
    host::text_reader in = host::text_reader::open(sys, templ);
    host::text_writer out = host::text_writer::open(sys, cmt);
    if (!in || !out) return;
    std::string line;
    bool ok = true;
    while (in.gets(line, 254)) {
        cut_line_break(line);
        ok = out.line(expand_macros(s.area, line, false)) && ok;
    }
    ok = out.close() && ok;
    if (ok) (void)comment_archive(run, work, type, cmt);   // the archiver's own complaint is in its errorlevel
    (void)remove_logged(run, cmt);
    flags |= track_commented;
}

// A listed archive that is gone while the archive this pass makes of it
// stands beside it, known to TRACKING.ZEB as re-archived: an earlier run
// converted it and then failed to write the listing. The entry takes the
// new name; the steps whose result lived only in the listing (the imported
// description) are to be done again.
bool recover_rearchived(pass_state& s, file_entry& e, const std::string& dir) {
    run_services& run = s.run;
    std::string alt = dir + e.name;
    with_type_extension(alt, s.rearc_type);
    tracking_record rec;
    uint64_t size = 0;
    if (equal_nocase(alt, dir + e.name) || !host::file_size(run.host(), alt, size) || !tracking_find(run, alt, rec) ||
        !(rec.done_flags & track_rearc_done))
        return false;
    run.log.printf(0, "[REARC] '%s' was converted to '%s' by an earlier run, entry renamed", e.name.c_str(),
                   name_and_extension(alt).c_str());
    e.name = upper_copy(name_and_extension(alt));
    e.size = int32_t(size);
    s.area.modified = true;
    rec.done_flags &= uint16_t(~track_diz_imported);
    tracking_update(run, rec);
    return true;
}

// A description file that was there but could not be read is not taken
// as imported: the next pass tries again.
void import_diz(run_services& run, file_area& area, bool extract, file_entry& e, tracking_record& rec, bool& import) {
    int got = get_diz(run, area, extract, e);
    if (got > 0) run.log.printf(0, "[IMPORT] Description imported for '%s'", e.name.c_str());
    if (got < 0) {
        rec.done_flags &= uint16_t(~track_diz_imported);
        import = false;
    }
}

// The size and colours of a GIF picture added to its description, when
// the description does not tell them yet.
void add_gif_info(run_services& run, file_area& area, file_entry& e, const std::string& dir) {
    if (run.ctx.number(config_f::gif_info) == 0 || e.name.find(".GIF") == std::string::npos) return;
    std::string text = e.description.joined("\n");
    std::string gif = gif_info_text(run, dir + e.name, text);
    if (gif.empty()) return;
    // Appended to the last line (the text begins with its own blank); the
    // line keeps its line end, or stays open.
    const bool ended = !e.description.open_end && !text.empty() && text.back() == '\n';
    if (ended) text.pop_back();
    text += gif;
    if (ended) text += '\n';
    const uint32_t bare = e.description.bare_lines;
    e.description = description_text::split(text, "\n");
    e.description.bare_lines = bare;
    area.modified = true;
    run.log.printf(0, "[IMPORT] Imported GIF information for '%s'", e.name.c_str());
}

void one_entry(pass_state& s, file_entry& e, const std::string& norearc, bool& console_cleared) {
    file_area& area = s.area;
    run_services& run = s.run;
    host::system& sys = run.host();
    if (e.name.empty() || e.has(file_entry::removed) || !e.is_file()) return;
    std::optional<std::string> dir = file_directory(area, e.name);
    if (!dir || !host::is_plain_file_name(e.name)) return;
    if (!host::file_exists(sys, *dir + e.name) && option_on(area, area_option::rearc)) (void)recover_rearchived(s, e, *dir);
    const std::string path = *dir + e.name;
    host::dos_stamp stamp;
    if (!host::file_exists(sys, path) || !get_stamp(run, path, stamp)) {
        run.log.printf(-1, "! [ARCS] '%s' does not exist, skipping entry", path.c_str());
        return;
    }
    int type = archive_type_of(path);
    tracking_record rec = tracking_lookup(run, path);
    const uint16_t done = rec.done_flags;
    bool rearc = option_on(area, area_option::rearc) && type != -1 &&
                 (type != s.rearc_type || (s.same_type && !(done & track_rearc_done)));
    bool scan = option_on(area, area_option::scan) && !(done & track_scanned) && type != -1;
    bool import = option_on(area, area_option::importdiz) && !(done & track_diz_imported) && type != -1;
    bool exp = option_on(area, area_option::exportdiz) && !(done & track_diz_exported) && type != -1;
    bool comment = option_on(area, area_option::comment) && !(done & track_commented) &&
                   (type == 1 || type == 6 || type == 9);
    if (s.keep_secure && (rearc || comment || exp) && is_secure_archive(run, path)) {
        run.log.printf(1, "[ARCS] Note - Not modifying secure file '%s'", path.c_str());
        rearc = comment = exp = false;
        rec.done_flags |= track_commented | track_diz_exported | track_rearc_done;
    }
    if (rearc && norearc.find(e.name) != std::string::npos) {
        run.log.printf(0, "[REARC] '%s' found in %s, skipping", e.name.c_str(), "NOREARC.CTL");
        rearc = false;
    }
    // A picture is no archive, so none of the steps above is for it; the
    // text of its size is what IMPORTDIZ gives it. Done again on every
    // pass, it adds nothing once the description tells the size.
    if (type == -1 && option_on(area, area_option::importdiz)) add_gif_info(run, area, e, *dir);
    if (!(rearc || scan || import || exp || comment)) return;
    if (!console_cleared) {
        console_cleared = true;
        clear_console(run.console);
        run.console.redraw_enabled = 0;
    }
    const std::string work_dir = s.temp_path + "TMPDIR.ZEB";
    if (!enter_work_dir(run, work_dir)) return;
    std::string work = path;
    bool exported = false;
    if (scan || rearc) {
        area.modified = true;
        if (unpack_archive(run, path, type) == 0) {
            rec.done_flags |= track_rearc_done;
            if (!s.skip_nested) nested_pass(area, run, scan, rearc);
            if (scan) {
                run.log.printf(0, "[VIRUS] Scanning '%s'", path.c_str());
                rec.done_flags |= track_scanned;
                for (int n = 0; n < 5; ++n)
                    if (scan_with_scanner(run, n, path))
                        run.log.printf(-1, "! [VIRUS] Scanner %d reports virus in '%s'", n, path.c_str());
            }
            if (import) {
                rec.done_flags |= track_diz_imported;
                import_diz(run, area, false, e, rec, import);
            }
            if (exp && exportable(s, e)) {
                write_diz(s, e, exported, rec.done_flags);
                if (exported && !rearc) (void)pack_files(run, path, "FILE_ID.DIZ", type);   // logged by the runner
            }
            if (rearc) {
                bool packed = false;
                std::string now = rearchive(s, path, type, kept_name(s), true,
                                            "[REARC] Converting '%s' to '%s'", packed);
                if (now != path) e.name = upper_copy(name_and_extension(now));
                work = *dir + e.name;
                type = archive_type_of(work);
            }
        } else if (s.remove_bad) {
            run.log.printf(-1, "! [ARCS] Removing bad archive '%s'", path.c_str());
            (void)host::set_read_only(sys, path, false);
            std::string error;
            if (!host::remove_file(sys, path, &error))
                run.log.printf(-1, "! [ARCS] Could not remove '%s' - (%s)", path.c_str(), error.c_str());
            rearc = scan = import = exp = comment = false;
        }
    } else {
        if (import) {
            area.modified = true;
            rec.done_flags |= track_diz_imported;
            import_diz(run, area, true, e, rec, import);
        }
        if (exp && exportable(s, e)) {
            area.modified = true;
            write_diz(s, e, exported, rec.done_flags);
            (void)pack_files(run, path, "FILE_ID.DIZ", type);   // logged by the runner
        }
    }
    if (comment) comment_step(s, e, work, type, comment, rec.done_flags);
    {
        host::file f = host::file::open(sys, work, host::open_mode::update, host::share_mode::shared);
        if (f) {
            (void)host::set_file_stamp(f, stamp);   // a stamp that does not take leaves today's date, nothing worse
            int64_t size = f.size();
            if (size >= 0) e.size = int32_t(size);
            (void)f.close();
        }
    }
    leave_work_dir(run, work_dir, s.temp_path, false);
    s.work_dir_used = true;
    if (import) add_gif_info(run, area, e, *dir);
    // An archive re-packed under its own name keeps its record: its steps
    // go into it with the rest, in one write.
    const bool same_record = rearc && work == path && rec.record_number != 0;
    if (!same_record) tracking_update(run, rec);
    if (rearc) {
        tracking_record now = same_record ? rec : tracking_lookup(run, work);
        now.done_flags |= track_rearc_done;
        if (import) now.done_flags |= track_diz_imported;
        if (exp) now.done_flags |= track_diz_exported;
        if (comment) now.done_flags |= track_commented;
        if (scan) now.done_flags |= track_scanned;
        tracking_update(run, now);
    }
}

}  // namespace

void nested_pass(file_area& area, run_services& run, bool scan, bool rearc) {
    pass_state s = state_for(area, run);
    host::system& sys = run.host();
    ++nesting_counter;
    const int counter = nesting_counter;
    const std::string parent = host::current_directory(sys).host;
    // The DOS name of the parent: the work directories are made under
    // temp_path, so the nesting is a chain of TMPDIR.ZEB below it.
    std::string parent_dos = s.temp_path;
    {
        std::string base = host::resolve(sys, s.temp_path).path;
        if (!base.empty() && base.back() == '/') base.pop_back();
        std::string rest = parent.size() > base.size() ? parent.substr(base.size() + 1) : std::string();
        for (char& c : rest)
            if (c == '/') c = '\\';
        if (!rest.empty()) parent_dos += rest + "\\";
    }
    const std::string work_dir = parent_dos + "TMPDIR.ZEB";
    // Most archives hold no archive: they need no work directory of their own.
    const std::vector<host::found_file> files = host::find_files(sys, parent_dos, "*.*");
    if (std::none_of(files.begin(), files.end(),
                     [](const host::found_file& f) { return archive_type_of(f.name) != -1; }))
        return;
    if (!enter_work_dir(run, work_dir)) return;
    for (const host::found_file& f : files) {
        bool sc = scan, re = rearc;
        // The file is named from the work directory, as the lines show it.
        std::string path = "..\\" + f.name;
        const std::string& full = path;
        int t = archive_type_of(full);
        if (t == -1) sc = re = false;
        else if (t == s.rearc_type && !s.same_type) re = false;
        host::dos_stamp stamp;
        bool stamped = (sc || re) && get_stamp(run, full, stamp);
        if (s.keep_secure && re && is_secure_archive(run, full)) {
            re = false;
            run.log.printf(1, "[REARC] Skipping secure nested archive '%s'", path.c_str());
        }
        std::string now = full;
        if (t != -1 && (sc || re)) {
            if (unpack_archive(run, full, t) == 0) {
                nested_pass(area, run, scan, rearc);
                if (sc) {
                    run.log.printf(0, "[VIRUS] Scanning nested archive '%s'", path.c_str());
                    for (int n = 0; n < 5; ++n)
                        if (scan_with_scanner(run, n, path))
                            run.log.printf(-1, "! [VIRUS] Scanner %d reports virus in '%s'", n, path.c_str());
                }
                if (re) {
                    bool packed = false;
                    now = rearchive(s, full, t, host::format("%sTMPNEST.%d", s.temp_path.c_str(), counter), false,
                                    "[REARC] Converting nested file '%s' to '%s'", packed);
                    (void)empty_work_dir(run, work_dir);   // refused and logged when it is not current
                }
            } else if (s.remove_bad) {
                run.log.printf(-1, "! [ARCS] Removing bad nested archive '%s'", path.c_str());
                (void)host::set_read_only(sys, full, false);
                (void)host::remove_file(sys, full);   // the parent is re-packed without it, or left as it was
            }
        }
        // Only a file this pass unpacked or packed gets its date back; the
        // others were not touched (and a DOS stamp would round their times).
        if (stamped && t != -1 && (sc || re) && host::file_exists(sys, now))
            (void)host::set_file_stamp(sys, now, stamp);   // a date that does not take leaves today's, nothing worse
    }
    leave_work_dir(run, work_dir, parent_dos);
}

void archive_pass(file_area& area, run_services& run) {
    pass_state s = state_for(area, run);
    host::system& sys = run.host();
    std::string norearc;
    (void)host::read_whole_file(sys, s.system_path + "NOREARC.CTL", norearc);   // missing: nothing is excluded
    make_upper(norearc);
    if (area.record().has(filearea_f::area_flags, area_flag::cdrom)) {
        option_off(area, area_option::rearc);
        option_off(area, area_option::exportdiz);
        option_off(area, area_option::comment);
    }
    if (!option_on(area, area_option::rearc) && !option_on(area, area_option::exportdiz) &&
        !option_on(area, area_option::comment) && !option_on(area, area_option::scan) &&
        !option_on(area, area_option::importdiz))
        return;
    change_to_directory(run, s.temp_path);
    if (option_on(area, area_option::rearc)) put_back_kept_archive(s);
    bool console_cleared = false;
    for (file_entry* e = area.list.head; e; e = e->next) one_entry(s, *e, norearc, console_cleared);
    close_note(s);
    if (s.work_dir_used) remove_work_dir(run, s.temp_path + "TMPDIR.ZEB");
    change_to_directory(run, s.system_path);
    if (console_cleared) {
        run.console.redraw_enabled = 1;
        redraw_if_enabled(run.console);
    }
}

}  // namespace zeb
