// Building the sample BBS from its text form (see demo.h).
#include "tools/lib/demo.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "areas/bbs_layouts.h"
#include "core/dates.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tools/lib/conf_files.h"
#include "tools/lib/conf_text.h"
#include "users/user_file.h"

namespace zeb {

namespace {

// Builds a directory that stands for drive C: out of text sources. build_demo checks both
// directories, reads the stamps, lets builder copy the tree, writes the configuration and sets the
// file times last. builder walks the source recursively and turns each file into bytes by its
// suffix, noting in made the paths it wrote and in record_files what the record files hold. Stamps
// and written paths meet through upper_path. A failing step ends the build with a reason in error,
// and what was written up to then stays on disk.
bool ends_with_nocase(const std::string& name, const char* suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    if (name.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(name[name.size() - n + i])) !=
            std::toupper(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// Stamp paths and written paths both pass through here before they are compared, so "Ra\files.ra"
// and "RA/FILES.RA" give the same key. If one side stopped using it, stamps would no longer find
// their files.
std::string upper_path(std::string p) {
    for (char& c : p) {
        if (c == '\\') c = '/';
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return p;
}

// The layouts a NAME.toml file of the sample may be in: the BBS's area
// definitions and its user files.
std::span<const record_schema* const> sample_layouts() {
    // Joined once, on the first call. The vector has to be static because the returned span only
    // points into it.
    static const std::vector<const record_schema*> all = [] {
        std::vector<const record_schema*> v(bbs_layouts().begin(), bbs_layouts().end());
        v.insert(v.end(), user_record_layouts().begin(), user_record_layouts().end());
        return v;
    }();
    return all;
}

bool write_host(host::system& hs, const std::string& path, std::string_view bytes, std::string& error) {
    host::file f = host::file::open(hs, path, host::open_mode::write, host::share_mode::exclusive, &error);
    if (!f) return false;
    if (!f.write(bytes) || !f.close()) {
        error = f.reason();
        return false;
    }
    return true;
}

// LF line ends become CR LF; lines that have CR LF already keep it.
std::string dos_text(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Only an LF without a CR before it gets one. The test for i == 0 keeps text[i - 1] inside
        // the string when the text starts with a line end.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Collects the digits first and pairs them afterwards, so blanks and line ends may stand even
// inside a byte: "4 1" gives the one byte 0x41, while "41 4" is refused for its odd digit. Bytes
// are added to out, which is not cleared; copy_file passes an empty string.
bool hex_bytes(const std::string& text, std::string& out) {
    std::string digits;
    bool comment = false;
    for (char c : text) {
        // The line end has to lift the comment before the next test, which would otherwise skip
        // the rest of the file.
        if (c == '\n') comment = false;
        if (comment || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '#') {
            comment = true;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return true;
}

struct stamp_rule {
    host::dos_stamp stamp;
    // Line of stamps.txt the rule came from, for the message about a path that matched no copied
    // file.
    int line = 0;
};

// "1996-10-20" or "today-N" (or "today"), and "12:00:00".
bool parse_stamp(const host::system& hs, const std::string& date, const std::string& time, host::dos_stamp& out) {
    int y, m, d, hh, mm, ss = 0;
    // Hours and minutes are required; seconds stay 0 when left out, so "12:30" is 12:30:00.
    if (std::sscanf(time.c_str(), "%d:%d:%d", &hh, &mm, &ss) < 2) return false;
    if (date.rfind("today", 0) == 0) {
        int back = 0;
        if (date.size() > 5 && (date[5] != '-' || std::sscanf(date.c_str() + 6, "%d", &back) != 1)) return false;
        // "today--3" scans as -3 and is refused here, so this form cannot name a day after the
        // build.
        if (back < 0 || back > 100000) return false;
        // N days back on the calendar: a day across a change to or from
        // summer time is not 86400 seconds long.
        host::local_time today = host::now(hs);
        // The day may come out zero or negative, as 3 - 5 = -2 on the third of a month;
        // make_local_time is relied on to carry that back into the month before.
        host::local_time then = host::make_local_time(today.year, today.month, today.day - back);
        y = then.year;
        m = then.month;
        d = then.day;
    } else if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3) {
        return false;
    }
    // A DOS date counts years from 1980 in seven bits, which gives 1980 to 2107. The test serves
    // the today form as well, where a large N can lead to a year before 1980.
    if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 59) return false;
    out.date = dos_date(y, m, d);
    out.time = dos_time(hh, mm, ss);
    return true;
}

// State of one copy run. build_demo sets both roots before it calls copy_tree; after a false
// result error holds the reason and made lists the files finished before it.
struct builder {
    host::system& hs;
    std::string src_root;    // host directory of drive_c in the source
    std::string out_root;    // host directory of drive C:
    std::vector<std::string> made;   // paths relative to the drive, as written
    std::map<std::string, std::string> record_files;   // relative path -> what it holds
    std::string error;

    // Walks the source depth first; rel is the path below both roots, empty for the top. Each
    // directory is made before its content is copied, so copy_file finds its target directory in
    // place.
    bool copy_tree(const std::string& rel) {
        std::string src_dir = rel.empty() ? src_root : src_root + "/" + rel;
        for (const host::cached_entry& e : host::directory_entries(hs, src_dir)) {
            if (e.name.empty() || e.name[0] == '.') continue;
            std::string src_rel = rel.empty() ? e.name : rel + "/" + e.name;
            if (e.is_dir) {
                std::string why;
                if (!host::make_directory(hs, out_root + "/" + src_rel, &why)) {
                    error = out_root + "/" + src_rel + ": cannot be made (" + why + ")";
                    return false;
                }
                if (!copy_tree(src_rel)) return false;
                continue;
            }
            if (!copy_file(src_rel)) return false;
        }
        return true;
    }

    // The suffix picks the conversion and is cut from the target: RA/FILES.RA.toml is written as
    // RA/FILES.RA. A name with neither suffix is kept whole and treated as text.
    bool copy_file(const std::string& rel) {
        std::string text, why;
        std::string src = src_root + "/" + rel;
        if (!host::read_whole_file(hs, src, text, &why)) {
            error = src + ": cannot be read (" + why + ")";
            return false;
        }
        std::string target = rel, bytes;
        if (ends_with_nocase(rel, ".toml")) {
            target = rel.substr(0, rel.size() - 5);
            std::vector<conf::problem> problems;
            const record_schema* layout = nullptr;
            std::vector<uint8_t> records;
            if (!conf::load_record_file(text, src, sample_layouts(), layout, records, problems)) {
                for (const conf::problem& p : problems) error += (error.empty() ? "" : "\n") + p.text();
                return false;
            }
            bytes.assign(records.begin(), records.end());
            // Total bytes over bytes per record: 600 bytes in a 200-byte layout are reported as 3
            // records.
            record_files[target] = std::to_string(records.size() / layout->size) + " records of " + layout->name;
        } else if (ends_with_nocase(rel, ".hex")) {
            target = rel.substr(0, rel.size() - 4);
            if (!hex_bytes(text, bytes)) {
                error = src + ": not hex bytes";
                return false;
            }
        } else {
            std::string cp437, bad;
            if (!conf::from_utf8(text, cp437, bad)) {
                error = src + ": the character '" + bad + "' is not in code page 437";
                return false;
            }
            bytes = dos_text(cp437);
        }
        if (!write_host(hs, out_root + "/" + target, bytes, why)) {
            error = out_root + "/" + target + ": cannot be written (" + why + ")";
            return false;
        }
        // Noted only after a full write, so the stamping loop in build_demo gets no path that
        // failed.
        made.push_back(target);
        return true;
    }
};

// A host path as one word of a POSIX shell command line.
std::string shell_word(const std::string& s) {
    bool plain = !s.empty();
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/._-+,:@%=", c)) plain = false;
    if (plain) return s;
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Makes missing parents first by calling itself on the part before the last slash. For /a/b/c it
// goes down to /a, where the slash at position 0 ends the recursion, and then makes /a, /a/b and
// /a/b/c.
bool make_directories(host::system& hs, const std::string& host_dir, std::string& error) {
    if (host::directory_exists(hs, host_dir)) return true;
    size_t slash = host_dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_directories(hs, host_dir.substr(0, slash), error)) return false;
    std::string why;
    if (!host::make_directory(hs, host_dir, &why)) {
        error = host_dir + ": cannot be made (" + why + ")";
        return false;
    }
    return true;
}

}  // namespace

bool build_demo(host::system& hs, const std::string& source, const std::string& outdir, std::vector<std::string>& lines,
                std::string& error) {
    host::resolved_path src = host::resolve(hs, source);
    host::resolved_path out = host::resolve(hs, outdir);
    if (!src.ok || !out.ok) {
        error = !src.ok ? src.error : out.error;
        return false;
    }
    while (src.path.size() > 1 && src.path.back() == '/') src.path.pop_back();
    while (out.path.size() > 1 && out.path.back() == '/') out.path.pop_back();
    if (!host::directory_exists(hs, src.path + "/drive_c") || !host::file_exists(hs, src.path + "/zeb.toml")) {
        error = source + " holds no sample BBS (drive_c/ and zeb.toml)";
        return false;
    }
    if (host::directory_exists(hs, out.path)) {
        // Drops listings read earlier, so that the test for an empty directory sees what is on
        // disk now.
        host::forget_directory_cache(hs);
        if (!host::directory_entries(hs, out.path).empty()) {
            error = outdir + " is not empty; the sample BBS is built in a new directory";
            return false;
        }
    } else if (host::file_exists(hs, out.path)) {
        error = outdir + " is a file";
        return false;
    }
    // Made before the stamps are read, so a mistake in them leaves an empty directory, which the
    // next run accepts.
    if (!make_directories(hs, out.path, error)) return false;

    // Stamps first, so that a mistake in them stops the build before it starts.
    std::map<std::string, stamp_rule> stamps;
    // Holds for files without a line of their own. A "*" line replaces it wherever it stands,
    // since stamps are set only after the whole file is read.
    host::dos_stamp default_stamp{dos_date(1996, 10, 20), dos_time(12, 0, 0)};
    std::string stamps_text;
    if (host::file_exists(hs, src.path + "/stamps.txt")) {
        if (!host::read_whole_file(hs, src.path + "/stamps.txt", stamps_text, &error)) return false;
        int line_no = 0;
        size_t pos = 0;
        while (pos <= stamps_text.size()) {
            size_t nl = stamps_text.find('\n', pos);
            std::string line = stamps_text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? stamps_text.size() + 1 : nl + 1;
            ++line_no;
            size_t hash = line.find('#');
            if (hash != std::string::npos) line.resize(hash);
            char path[256], date[32], time[32];
            if (std::sscanf(line.c_str(), "%255s %31s %31s", path, date, time) != 3) {
                // Blank lines and lines with only a comment pass. CR counts as blank because lines
                // ending in CR LF keep it here.
                if (line.find_first_not_of(" \t\r") != std::string::npos) {
                    error = "stamps.txt:" + std::to_string(line_no) + ": expected PATH DATE TIME";
                    return false;
                }
                continue;
            }
            host::dos_stamp s;
            if (!parse_stamp(hs, date, time, s)) {
                error = "stamps.txt:" + std::to_string(line_no) + ": \"" + date + " " + time +
                        "\" is no date and time (1996-10-20 or today-N, and 12:00:00)";
                return false;
            }
            // A path named twice keeps the later line, also when the two differ only in case or
            // slashes.
            if (std::string(path) == "*") default_stamp = s;
            else stamps[upper_path(path)] = stamp_rule{s, line_no};
        }
    }

    builder b{hs, {}, {}, {}, {}, {}};
    b.src_root = src.path + "/drive_c";
    b.out_root = out.path;
    if (!b.copy_tree("")) {
        error = b.error;
        return false;
    }

    // The ZEB configuration, as "zebconf load" would write it into C:\ZEB\.
    std::string text;
    if (!host::read_whole_file(hs, src.path + "/zeb.toml", text, &error)) return false;
    conf::configuration c;
    std::vector<conf::problem> problems;
    if (!conf::load_text(text, src.path + "/zeb.toml", "C:\\ZEB", c, problems)) {
        for (const conf::problem& p : problems) error += (error.empty() ? "" : "\n") + p.text();
        return false;
    }
    std::string zeb_dir = out.path + "/ZEB";
    if (!make_directories(hs, zeb_dir, error) || !conf::write_configuration(hs, zeb_dir, c, true, error)) return false;

    // Runs after all writing, since writing to a file again would change its time. Only copied
    // files are in made, so those written from zeb.toml get no stamp here.
    for (const std::string& rel : b.made) {
        auto it = stamps.find(upper_path(rel));
        host::dos_stamp s = it == stamps.end() ? default_stamp : it->second.stamp;
        // Used rules are taken out, so whatever is left after the loop named no copied file.
        if (it != stamps.end()) stamps.erase(it);
        if (!host::set_file_stamp(hs, out.path + "/" + rel, s)) {
            error = out.path + "/" + rel + ": cannot set its date and time";
            return false;
        }
    }
    if (!stamps.empty()) {
        error = "stamps.txt:" + std::to_string(stamps.begin()->second.line) + ": no file " + stamps.begin()->first +
                " in drive_c";
        return false;
    }

    // lines is filled only from here on, so a failed build leaves it as it came. The count covers
    // the files from drive_c, not those from zeb.toml.
    lines.push_back("Sample BBS in " + outdir + " (drive C:): " + std::to_string(b.made.size()) + " files");
    for (const auto& [rel, what] : b.record_files) lines.push_back("  " + rel + ": " + what);
    lines.push_back("  ZEB/: CONFIG.ZEB and the record files from zeb.toml");
    for (const conf::record_file& f : c.files)
        if (f.count())
            lines.push_back("    " + std::string(f.schema->file_name) + ": " + std::to_string(f.count()) + " record" +
                            (f.count() == 1 ? "" : "s"));
    lines.push_back("run: ZEB='C:\\ZEB' ZEB_DRIVE_C=" + shell_word(out.path) + " zeb");
    return true;
}

}  // namespace zeb
