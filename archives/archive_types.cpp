// Archive types, seals and the archiver and scanner commands.
#include "archives/archive_types.h"

#include <algorithm>
#include <array>

#include "core/bytes.h"
#include "core/crc.h"
#include "core/record_schemas.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/scratch_tree.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

constexpr std::array<const char*, archive_type_count> extensions = {
    ".ARC", ".ARJ", ".HAP", ".LZH", ".PAK", ".SQZ", ".ZIP", ".ZOO", ".UC2", ".RAR",
};

record_ref archiver_set(run_services& run, int type) {
    return run.ctx.config_view().entry(config_f::archiver_table, uint32_t(type)).entry(archiver_entry_f::set1, 0);
}

bool is_dos_path_word(std::string_view w) {
    return w.find('\\') != std::string_view::npos ||
           (w.size() >= 2 && w[1] == ':' && std::isalpha(static_cast<unsigned char>(w[0])));
}

// The host path of a DOS name, or the name itself when it does not resolve
// (the program then says what is wrong with it).
std::string host_of(run_services& run, const std::string& dos_name) {
    host::resolved_path p = host::resolve(run.host(), dos_name);
    return p.ok ? p.path : dos_name;
}

// The program of a table field: a DOS path is translated, a bare name is
// looked up on PATH by the process start.
std::string program_of(run_services& run, const std::string& text) {
    std::string p = text;
    trim_both(p);
    if (p.empty()) return p;
    return is_dos_path_word(p) ? host_of(run, p) : p;
}

std::string current_host_dir(run_services& run) { return host::current_directory(run.host()).host; }

// The host files of the current directory that a DOS mask names, as paths
// relative to it ("./NAME"): the child runs there, an archiver stores no
// directory for them (LHa keeps whatever path it is given), and a name that
// begins with "-" is never taken for a switch.
std::vector<std::string> expand_in_current(run_services& run, const std::string& mask) {
    std::vector<std::string> out;
    for (const host::found_file& f : host::find_files(run.host(), "", mask)) out.push_back("./" + f.name);
    return out;
}

std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool switches_read_stdin_list(const std::string& switches) {
    for (const std::string& w : split_blanks(switches))
        if (w == "-@") return true;
    return false;
}

bool is_info_zip(const std::string& program) {
    size_t slash = program.find_last_of("/\\");
    return equal_nocase(slash == std::string::npos ? program : program.substr(slash + 1), "zip");
}

// A list file of DOS names rewritten as host paths, one a line, beside the
// original (".HST"); its host path, or empty when it cannot be written.
std::string host_list(run_services& run, const std::string& dos_list, std::string& content) {
    std::string text;
    if (!host::read_whole_file(run.host(), dos_list, text)) return {};
    content.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(i, end - i);
        trim_both(line);
        if (!line.empty()) content += host_of(run, line) + "\n";
        i = end + 1;
    }
    std::string out_name = dos_list + ".HST";
    // Written as bytes: a Linux archiver would take a CR as part of a name.
    host::file w = host::file::open(run.host(), out_name, host::open_mode::write, host::share_mode::exclusive);
    if (!w || !w.write(content) || !w.close()) return {};
    return host_of(run, out_name);
}

}  // namespace

const char* archive_extension(int type) { return type >= 0 && type < archive_type_count ? extensions[size_t(type)] : nullptr; }

int archive_type_of(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
    std::string ext = path.substr(dot);
    for (int t = 0; t < archive_type_count; ++t)
        if (equal_nocase(ext, extensions[size_t(t)])) return t;
    return -1;
}

bool sealed_archive(const read_at_fn& read_at, uint64_t size) {
    uint8_t head[128] = {};
    size_t got = read_at(0, head, sizeof head);
    if (got < 2) return false;
    if (head[0] == 0x60 && head[1] == 0xEA) return got > 8 && (head[8] & 0x42) != 0;
    if (head[0] == 0x52 && got >= 3 && head[1] == 0x61 && head[2] == 0x72)
        return (get_u16(head, got, 10) & 0x20) != 0;
    if (head[0] != 'P' || head[1] != 'K') return false;
    // Local headers are walked forward only, so a damaged size can end the
    // walk early but never turn it into a loop.
    uint64_t pos = 0;
    while (pos + 30 <= size) {
        uint8_t h[30];
        if (read_at(pos, h, 30) != 30) return false;
        uint64_t next = pos + 30 + uint64_t(get_u16(h, 30, 26)) + get_u16(h, 30, 28) + get_u32(h, 30, 18);
        uint8_t sig[4];
        if (next + 4 > size || read_at(next, sig, 4) != 4) return false;
        if (get_u32(sig, 4, 0) == 0x02014B50) {
            uint8_t c[46];
            if (read_at(next, c, 46) != 46) return false;
            uint64_t extra = next + 46 + get_u16(c, 46, 28);
            uint8_t id[2];
            if (read_at(extra, id, 2) != 2) return false;
            return get_u16(id, 2, 0) == 7;
        }
        pos = next;
    }
    return false;
}

bool is_secure_archive(run_services& run, const std::string& path) {
    host::file f = host::file::open(run.host(), path, host::open_mode::read, host::share_mode::deny_write);
    if (!f) return false;
    int64_t size = f.size();
    if (size <= 0) return false;
    return sealed_archive(
        [&](uint64_t off, uint8_t* buf, size_t n) -> size_t { return f.seek(int64_t(off)) ? f.read(buf, n) : 0; },
        uint64_t(size));
}

std::vector<std::string> switch_arguments(run_services& run, const std::string& text) {
    std::vector<std::string> words = split_blanks(text);
    for (std::string& w : words) {
        if (!is_dos_path_word(w)) continue;
        size_t at = 0;
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i + 1] == ':' && std::isalpha(static_cast<unsigned char>(w[i]))) {
                at = i;
                break;
            }
        w = w.substr(0, at) + host_of(run, w.substr(at));
    }
    return words;
}

namespace {

int pack_with(run_services& run, const std::string& archive, const std::string& files, int type, bool list) {
    if (!archive_extension(type)) return -1;
    record_ref set = archiver_set(run, type);
    const std::string switches = set.text(archiver_set_f::add_switches);
    program_run call{program_of(run, set.text(archiver_set_f::packer)), switch_arguments(run, switches), {}, {}, {}};
    const std::string host_archive = host_of(run, archive);
    call.arguments.push_back(host_archive);
    if (list) {
        std::string content;
        std::string list_host = host_list(run, files.substr(1), content);
        if (list_host.empty()) {
            run.log.printf(-1, "! Unable to write the host list for '%s'", files.substr(1).c_str());
            return -1;
        }
        if (switches_read_stdin_list(switches)) {
            call.input_file = list_host;
        } else if (is_info_zip(call.program)) {
            // Info-ZIP has no @list argument: a name list is read only on
            // standard input, with -@.
            call.arguments.insert(call.arguments.end() - 1, "-@");
            call.input_file = list_host;
        } else {
            call.arguments.push_back((type == 1 ? "!" : "@") + list_host);
        }
        int rc = run_program(run, call, true);
        (void)host::remove_file(run.host(), files.substr(1) + ".HST");   // scratch only: a leftover harms nothing
        return rc;
    }
    // Files named with their directory (C:\LOGS\*.LOG, a daily archive
    // going into the monthly one) are packed from there: the packer runs in
    // the directory of the first such name, since some archivers (LHa)
    // store whatever path they are given.
    auto host_dir_of = [&](const std::string& dos_dir) {
        host::resolved_path p = host::resolve(run.host(), dos_dir);
        std::string d = p.ok ? p.path : current_host_dir(run);
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    };
    const std::string here = host_dir_of("");
    std::string child;
    std::vector<std::pair<std::string, std::string>> words;   // DOS directory (empty: current), mask
    for (const std::string& name : split_blanks(files)) {
        size_t slash = name.find_last_of("\\/:");
        std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
        words.push_back({dir, slash == std::string::npos ? name : name.substr(slash + 1)});
        if (!dir.empty() && child.empty()) child = host_dir_of(dir);
    }
    if (child.empty()) child = here;
    // The packer may move the files it packs away; beside the archive it
    // makes only the archive (its scratch file is gone once it ends well),
    // so that an upload area's listing is not read again for each archive.
    call.changes = {here, child};
    call.entries = {host_archive};
    for (const auto& [dir, mask] : words) {
        const std::string where = dir.empty() ? here : host_dir_of(dir);
        call.changes.push_back(where);
        const std::string lead = where == child ? std::string("./") : where + "/";
        std::vector<std::string> found;
        for (const host::found_file& f : host::find_files(run.host(), dir, mask)) found.push_back(lead + f.name);
        if (found.empty() && mask.find_first_of("*?") == std::string::npos) found.push_back(lead + mask);
        call.arguments.insert(call.arguments.end(), found.begin(), found.end());
    }
    if (child == here) return run_program(run, call, true);
    host::system& sys = run.host();
    const char drive = sys.current_drive;
    const auto dirs = sys.drive_current;
    const std::string process_dir = sys.process_dir;
    (void)host::change_to_host_directory(sys, child);
    int rc = run_program(run, call, true);
    sys.current_drive = drive;
    sys.drive_current = dirs;
    sys.process_dir = process_dir;
    return rc;
}

int unpack_with(run_services& run, const std::string& archive, const std::string& names, int type, bool report) {
    if (!archive_extension(type)) return -1;
    uint64_t size = 0;
    (void)host::file_size(run.host(), archive, size);   // a missing archive is the unpacker's to report
    if (!has_free_space(run, size * 3, "")) {
        run.log.printf(-1, "! Not enough free space to decompress '%s'", archive.c_str());
        return 1;
    }
    const std::string host_archive = host_of(run, archive);
    uint64_t free_bytes = 0;
    if (!host::free_space(run.host(), "", free_bytes)) free_bytes = UINT64_MAX;
    std::string reason;
    if (check_members(run, host_archive, free_bytes, reason) == member_check::refused) {
        run.log.printf(-1, "! [ARCS] Refusing to unpack '%s' - (%s)", archive.c_str(), reason.c_str());
        return 1;
    }
    record_ref set = archiver_set(run, type);
    program_run call{program_of(run, set.text(archiver_set_f::unpacker)),
                     switch_arguments(run, set.text(archiver_set_f::extract_switches)), {}, {}, {}};
    call.arguments.push_back(host_archive);
    for (const std::string& n : split_blanks(names)) call.arguments.push_back(n);
    // The unpacker writes into the work directory only; the check below
    // finds a link it made that leads out.
    const std::string here = current_host_dir(run);
    call.changes = {here};
    int rc = run_program(run, call, report);
    std::string which;
    if (host::tree_has_escaping_link(run.host(), here, &which)) {
        run.log.printf(-1, "! [ARCS] '%s' unpacked a link out of the work directory ('%s'), archive treated as bad",
                       archive.c_str(), which.c_str());
        empty_current_directory(run);
        return rc != 0 ? rc : 1;
    }
    host::forget_directory_tree(run.host(), here);
    return rc;
}

}  // namespace

int pack_files(run_services& run, const std::string& archive, const std::string& files, int type) {
    return pack_with(run, archive, files, type, false);
}

int pack_from_list(run_services& run, const std::string& archive, const std::string& list_argument, int type) {
    if (list_argument.empty() || list_argument[0] != '@') return pack_with(run, archive, list_argument, type, false);
    return pack_with(run, archive, list_argument, type, true);
}

int unpack_archive(run_services& run, const std::string& archive, int type) {
    return unpack_with(run, archive, {}, type, true);
}

int extract_files(run_services& run, const std::string& archive, const std::string& names, int type) {
    return unpack_with(run, archive, names, type, false);
}

bool scan_with_scanner(run_services& run, int scanner, const std::string& archive) {
    if (scanner < 0 || scanner >= int(layouts::scanner_table_count)) return false;
    record_ref set = run.ctx.config_view().entry(config_f::scanner_table, uint32_t(scanner)).entry(scanner_entry_f::set1, 0);
    std::string program = set.text(scanner_set_f::program);
    if (program.empty()) return false;
    std::string dir = set.text(scanner_set_f::directory);
    program_run call{dir.empty() ? program_of(run, program) : host_of(run, dir + program),
                     switch_arguments(run, set.text(scanner_set_f::switches)), {}, {}, {}};
    for (const std::string& f : expand_in_current(run, "*.*")) call.arguments.push_back(f);
    int rc = run_program(run, call, false);
    std::string level = set.text(scanner_set_f::virus_errorlevel);
    trim_both(level);
    bool numeric = !level.empty() && std::all_of(level.begin(), level.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!numeric || rc != int(digits_value(level))) return false;
    if (run.virus_alert) {
        // Posting opens record files, which makes the configuration
        // directory current: the caller works on in the unpacked archive.
        host::system& sys = run.host();
        const char drive = sys.current_drive;
        const auto dirs = sys.drive_current;
        const std::string process_dir = sys.process_dir;
        run.virus_alert(scanner, archive);
        sys.current_drive = drive;
        sys.drive_current = dirs;
        sys.process_dir = process_dir;
    }
    return true;
}

int comment_archive(run_services& run, const std::string& archive, int type, const std::string& comment_file) {
    const std::string a = host_of(run, archive), c = host_of(run, comment_file);
    // Each name must reach the archiver as one plain argument: an absolute
    // host path with no wild cards (which the archiver would expand) and no
    // control characters.
    auto passable = [](const std::string& p) {
        return !p.empty() && p[0] == '/' &&
               std::none_of(p.begin(), p.end(), [](char ch) { return ch == '*' || ch == '?' || uint8_t(ch) < 32; });
    };
    if (!passable(a) || !passable(c)) {
        run.log.printf(-1, "! [COMMENT] '%s' cannot be passed to the archiver as it is, not commented", archive.c_str());
        return -1;
    }
    program_run call;
    if (type == 1) call = {program_of(run, archiver_set(run, 1).text(archiver_set_f::packer)), {"c", "-s1", a, "-z" + c, "-y"}, {}, {}, {}};
    else if (type == 6) call = {program_of(run, archiver_set(run, 6).text(archiver_set_f::packer)), {"-z", a}, c, {}, {}};
    else if (type == 9) call = {program_of(run, archiver_set(run, 9).text(archiver_set_f::packer)), {"c", a, "=" + c}, {}, {}, {}};
    else return -1;
    // The archiver rewrites the archive (by a scratch file beside it) and
    // reads the comment.
    call.changes = {current_host_dir(run)};
    call.entries = {a};
    return run_program(run, call, false);
}

bool has_free_space(run_services& run, uint64_t needed, const std::string& path) {
    uint64_t bytes = 0;
    std::string where = host::drive_of(path) ? path : std::string();
    if (!host::free_space(run.host(), where, bytes)) return false;
    return bytes > needed;
}

void with_type_extension(std::string& path, int type) {
    const char* ext = archive_extension(type);
    if (!ext) return;
    size_t slash = path.find_last_of("\\/:");
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    path += ext;
}

std::string name_for_type(const std::string& name, int type) {
    std::string n = copy_count(name, 80);
    size_t dot = n.find('.');
    if (dot != std::string::npos) n.erase(dot);
    if (const char* ext = archive_extension(type)) {
        if (n.size() > 76) n.resize(76);
        n += ext;
    }
    return n;
}

std::vector<std::string> control_list_masks(std::string_view text) {
    std::vector<std::string> masks;
    size_t i = 0;
    while (i < text.size()) {
        // As fgets with a 254-character buffer: a longer line arrives in
        // pieces, each taken as a line of its own.
        size_t end = i;
        while (end < text.size() && end - i < 253 && text[end] != '\n') ++end;
        std::string line(text.substr(i, end - i));
        i = end < text.size() && text[end] == '\n' ? end + 1 : end;
        if (line.find('\x1a') != std::string::npos) {
            line.erase(line.find('\x1a'));
            i = text.size();
        }
        cut_line_break(line);
        trim_both(line);
        if (line.empty() || line[0] == ';') continue;
        masks.push_back(line);
    }
    return masks;
}

void apply_control_list(run_services& run, const std::string& list_file, int mode) {
    std::string text;
    if (!host::file_exists(run.host(), list_file) || !host::read_whole_file(run.host(), list_file, text)) return;
    for (const std::string& mask : control_list_masks(text)) {
        size_t slash = mask.find_last_of("\\:");
        std::string dir = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
        for (const host::found_file& f : host::find_files(run.host(), mask)) {
            if (!host::is_plain_file_name(f.name)) continue;
            if (mode == 0) (void)copyfile(run.log, dir + f.name, f.name);   // copyfile logs its own failures
            else (void)host::remove_file(run.host(), f.name);   // as the list asks; a read-only file stays
        }
    }
}

void delete_matching(run_services& run, const std::string& mask) {
    size_t slash = mask.find_last_of("\\:");
    std::string dir = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
    for (const host::found_file& f : host::find_files(run.host(), mask)) {
        (void)host::set_read_only(run.host(), dir + f.name, false);
        (void)host::remove_file(run.host(), dir + f.name);   // what cannot go stays for the next run
    }
}

void empty_current_directory(run_services& run) {
    std::string error;
    if (!host::empty_tree(run.host(), current_host_dir(run), &error))
        run.log.printf(-1, "! [ARCS] Could not empty the work directory - (%s)", error.c_str());
}

// ---- TRACKING.ZEB ---------------------------------------------------------

namespace {

namespace tracking_layout {
inline constexpr field fields[] = {
    layouts::num("path_crc", 0, field_type::u32, "CRC-32 of the upper-cased archive path"),
    layouts::num("record_number", 4, field_type::u32, "1-based position of the record"),
    layouts::word("done_flags", 8, "steps done: scanned, diz_imported, diz_exported, commented, rearc_done"),
};
inline constexpr record_schema schema = layouts::entry_layout("tracking_record", 10, fields);
inline constexpr number_field path_crc = number_handle(fields, "path_crc");
inline constexpr number_field record_number = number_handle(fields, "record_number");
inline constexpr number_field done_flags = number_handle(fields, "done_flags");
}  // namespace tracking_layout

std::string tracking_path(run_services& run) { return run.ctx.text(config_f::system_path) + "TRACKING.ZEB"; }

tracking_record decode(const uint8_t* p) {
    record_ref r(tracking_layout::schema, const_cast<uint8_t*>(p), 10);
    return {uint32_t(r.get(tracking_layout::path_crc)), uint32_t(r.get(tracking_layout::record_number)),
            uint16_t(r.get(tracking_layout::done_flags))};
}

std::array<uint8_t, 10> encode(const tracking_record& rec) {
    std::array<uint8_t, 10> b{};
    record_ref r(tracking_layout::schema, b.data(), b.size());
    r.set(tracking_layout::path_crc, rec.path_crc);
    r.set(tracking_layout::record_number, rec.record_number);
    r.set(tracking_layout::done_flags, rec.done_flags);
    return b;
}

}  // namespace

namespace {

// Looks the path up; appends a record for it when `append` is set and none
// matches. False when there is none (or the file does not open).
bool tracking_search(run_services& run, const std::string& archive, bool append, tracking_record& out) {
    tracking_record rec;
    rec.path_crc = crc32_upper(archive);
    out = {};
    const std::string path = tracking_path(run);
    host::system& sys = run.host();
    std::string why;
    host::file f = host::file::open(sys, path, host::open_mode::update, host::share_mode::exclusive, &why);
    if (!f && !host::file_exists(sys, path)) {
        if (!append) return false;   // nothing is known yet
        f = host::file::open(sys, path, host::open_mode::create, host::share_mode::exclusive, &why);
    }
    // The archive is then worked on as one not seen before, which only
    // repeats work; the line says why.
    if (!f) {
        run.log.printf(-1, "! [ARCS] Could not open '%s' - (%s)", path.c_str(), why.c_str());
        return false;
    }
    int64_t size = f.size();
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(size, 0) / 10) * 10);
    if (size < 0 || !f.seek(0) || f.read(bytes.data(), bytes.size()) != bytes.size()) {
        run.log.printf(-1, "! [ARCS] Could not read '%s' - (%s)", path.c_str(), f.reason().c_str());
        return false;
    }
    for (size_t off = 0; off < bytes.size(); off += 10) {
        tracking_record r = decode(bytes.data() + off);
        if (r.path_crc == rec.path_crc) {
            out = r;
            return true;
        }
    }
    if (!append) return false;
    rec.record_number = uint32_t(size / 10) + 1;
    auto b = encode(rec);
    // A partial last record is overwritten: records stay on 10-byte steps.
    if (!f.seek(int64_t(rec.record_number - 1) * 10) || !f.write(b.data(), b.size()) || !f.close()) {
        run.log.printf(-1, "! [ARCS] Could not write '%s'", path.c_str());
        return false;
    }
    out = rec;
    return true;
}

}  // namespace

tracking_record tracking_lookup(run_services& run, const std::string& archive) {
    tracking_record rec;
    (void)tracking_search(run, archive, true, rec);   // a zero record when TRACKING.ZEB is not to be had
    return rec;
}

bool tracking_find(run_services& run, const std::string& archive, tracking_record& rec) {
    return tracking_search(run, archive, false, rec);
}

void tracking_update(run_services& run, const tracking_record& rec) {
    if (rec.record_number == 0) return;   // the zero record of a file that did not open
    const std::string path = tracking_path(run);
    std::string why;
    host::file f = host::file::open(run.host(), path, host::open_mode::update, host::share_mode::deny_write, &why);
    if (!f) {
        run.log.printf(-1, "! [ARCS] Could not open '%s' - (%s)", path.c_str(), why.c_str());
        return;
    }
    auto b = encode(rec);
    if (!f.seek(int64_t(rec.record_number - 1) * 10) || !f.write(b.data(), b.size()) || !f.close())
        run.log.printf(-1, "! [ARCS] Could not write '%s'", path.c_str());
}

}  // namespace zeb
