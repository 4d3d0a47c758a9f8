// The FILES.BBS text listing, the storage module of its areas: the listing
// file (listing_path, else FILES.BBS in area_path) and its grammar. One
// line per file (name, on CD-ROM areas size
// and date columns, an optional download counter, the first description
// line), continuation lines that carry the description on, and free comment
// and header lines between the entries.
//
// Reading, line by line (whole lines, however long):
//   - a line that begins with a space, is empty, or holds a backspace is a
//     comment line (a header line when it holds the backspace), kept whole;
//   - so is a line whose first word is not a plain file name: it is never
//     taken for a file;
//   - any other line is a file entry: the first word (at most 12
//     characters) is the name; on a CD-ROM area the columns of
//     listing_columns follow (0 size date, 1 size skipped, 3 date size,
//     4 date skipped); a size still unknown, and the date with it, come from
//     the file on disk (0 when there is none); a counter in dl_counter_open
//     and digits is read, the opening character, the digits and two more
//     characters skipped; the rest of the line is the description's first
//     line;
//   - the lines after an entry continue it while they qualify: a line that
//     begins with a blank is a candidate, and so is one that begins with a
//     continuation character when its first word names no file of the
//     area; a candidate is taken by the column rule (continuation_chars
//     holds a space and column description_column is a space: the line is
//     kept whole, and so is every later line of the entry) or by the marker
//     rule (its first non-space character is a continuation character: the
//     line is kept without its leading blanks and the marker).
//   A line that begins with a word that is not a plain file name is kept as
//   a comment line, and so is each line after it that would have continued
//   it: a marker line there is never read as a file of its own.
// Writing: "%-12s " with the columns, the counter in its brackets, the
// first description line, then each further line behind
// description_column - 1 spaces and the first continuation character (or
// unchanged when that character is a space; the bare lines, those read by
// the marker rule and those of a database text, then get the first
// continuation character that is not a space, as they have none of their
// own). Comment and header lines are written as their first line. Years are written as two digits and read
// back 80-99 as 1980-1999, 00-79 as 2000-2079.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/config_store.h"
#include "core/dates.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "files/listing_storage.h"
#include "platform/dos_path.h"

namespace zeb {

using namespace listing_detail;

namespace {


// --- the listing's files -----------------------------------------------------------

// Drive and directory of a DOS path ("C:\BBS\FILES.BBS" -> "C:\BBS\").
std::string directory_part(std::string_view path) {
    size_t sep = path.find_last_of("\\/:");
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

// File name without its extension ("C:\BBS\FILES.BBS" -> "FILES").
std::string base_part(std::string_view path) {
    size_t sep = path.find_last_of("\\/:");
    std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

enum { listing_candidate = 0, area_candidate = 1 };

// listing_path with FILESBAK.<area> beside it, then FILES.BBS in area_path
// with FILES.BAK beside it.
std::vector<file_area::listing_file> files_bbs_paths(file_area& area) {
    const std::string listing_path = area.record().text(filearea_f::listing_path);
    const std::string in_area = area.record().text(filearea_f::area_path) + "FILES.BBS";
    std::vector<file_area::listing_file> files(2);
    files[listing_candidate].path = listing_path;
    files[listing_candidate].backup =
        host::format("%sFILESBAK.%d", directory_part(listing_path).c_str(), int(area.area_number));
    files[area_candidate].path = in_area;
    files[area_candidate].backup =
        host::format("%s%s.BAK", directory_part(in_area).c_str(), base_part(in_area).c_str());
    return files;
}

bool files_bbs_open(file_area& area, area_mode mode, bool backup, bool restore) {
    std::vector<file_area::listing_file> candidates = files_bbs_paths(area);
    std::string why;
    bool refused = false;

    auto try_open = [&](file_area::listing_file& f) {
        if (f.path.empty()) {
            why = "no file name";
            return false;
        }
        recover_listing_directory(area, f.path, mode);
        if (mode == area_mode::read) {
            f.text_in = host::text_reader::open(area.ctx.host, f.path, host::share_mode::shared, &why);
            return f.text_in.is_open();
        }
        if (refuse_changed(area, f.path)) {
            refused = true;
            return false;
        }
        f.out = begin_rewrite(area, f.path, &why);
        // Once more, now that the replacement has taken the file as it is
        // for its own check at the rename: a line the BBS added between the
        // first look and here would be taken for part of what was read.
        if (f.out.is_open() && refuse_changed(area, f.path)) {
            f.out.abandon();
            refused = true;
            return false;
        }
        return f.out.is_open();
    };
    auto read_only = [&area](const std::string& path) {
        return !path.empty() && host::file_exists(area.ctx.host, path) && host::is_read_only(area.ctx.host, path);
    };

    size_t chosen = listing_candidate;
    bool opened = try_open(candidates[chosen]);
    if (refused) return false;
    if (!opened) {
        // A CD-ROM listing, say: nothing to say about it.
        if (read_only(candidates[chosen].path)) return false;
        chosen = area_candidate;
        opened = try_open(candidates[chosen]);
        if (refused) return false;
    }
    if (!opened && area.ctx.number(config_f::create_missing_listings)) {
        // RemoteAccess 1.11 keeps its listings in the area directories.
        size_t made = area.ctx.number(config_f::bbs_type) == bbs_type::ra_111 ? area_candidate : listing_candidate;
        if (candidates[made].path == candidates[listing_candidate].path) made = listing_candidate;
        file_area::listing_file& f = candidates[made];
        bool ok = false;
        if (!f.path.empty()) {
            if (mode == area_mode::read) {
                host::file empty = host::file::open(area.ctx.host, f.path, host::open_mode::create, host::share_mode::shared, &why);
                ok = empty.is_open();
                empty.close();
                if (ok) {
                    f.text_in = host::text_reader::open(area.ctx.host, f.path, host::share_mode::shared, &why);
                    ok = f.text_in.is_open();
                }
            } else {
                f.out = host::replacement::begin(area.ctx.host, f.path, &why);
                ok = f.out.is_open();
            }
        }
        if (ok) {
            area_log(area, -1, "[OPEN_AREA] Note - creating '%s' for area #%d", f.path.c_str(),
                     int(area.area_number));
            chosen = made;
            opened = true;
        }
    }
    file_area::listing_file& f = candidates[chosen];
    if (!opened && read_only(f.path)) return false;
    if (!opened) {
        area_log(area, -1, "? Error opening '%s' - (%s)", f.path.c_str(), why.c_str());
        return false;
    }

    // The backup is made from the bytes read; with a restore (or in a
    // rewrite) the listing is copied as it is before the restore.
    const bool copy_first = backup && (restore || mode != area_mode::read);
    if (copy_first) copyfile(area.log, f.path, f.backup);
    if (restore) {
        copyfile(area.log, f.backup, f.path);
        if (mode == area_mode::read) {
            // The restored file is a new file in the old one's place.
            f.text_in = host::text_reader::open(area.ctx.host, f.path, host::share_mode::shared, &why);
            if (!f.text_in) {
                area_log(area, -1, "? Error opening '%s' - (%s)", f.path.c_str(), why.c_str());
                return false;
            }
        }
    }
    if (mode == area_mode::read) {
        // Read once, whole: the grammar reads the bytes, the backup copies
        // them and the rewrite compares with them.
        if (!read_listing_file(area, f.path, f.text_in.raw())) return false;
        f.text_in = host::text_reader::over(bytes_read(area, f.path));
        if (backup && !copy_first) hold_backup(area, f.path, f.backup);
    }
    area.open.files.push_back(std::move(f));
    return true;
}

// --- the grammar ------------------------------------------------------------------

// The grammar's settings for one area, read once per pass over the listing.
struct grammar {
    std::string continuation_chars;
    std::string markers;              // the continuation characters but the space
    bool column_rule = false;         // the set holds a space
    size_t description_column = 2;    // 1-based
    char counter_open = '[';
    char counter_close = ']';
    int counter_digits = 2;
    bool cdrom = false;
    int listing_columns = 0;
};

grammar grammar_of(file_area& area) {
    grammar g;
    run_context& ctx = area.ctx;
    g.continuation_chars = ctx.text(config_f::continuation_chars);
    for (char c : g.continuation_chars) {
        if (c == ' ') g.column_rule = true;
        else g.markers += c;
    }
    g.description_column = size_t(std::max<int64_t>(1, int16_t(ctx.number(config_f::description_column))));
    g.counter_open = char(ctx.number(config_f::dl_counter_open));
    g.counter_close = char(ctx.number(config_f::dl_counter_close));
    g.counter_digits = int16_t(ctx.number(config_f::dl_counter_digits));
    if (g.counter_digits > 0 && (!g.counter_open || !g.counter_close)) {
        // Without both brackets a counter cannot be told from the text.
        g.counter_digits = 0;
        if (!ctx.empty_counter_told) {
            ctx.empty_counter_told = true;
            area_log(area, -1, "? Download counter character empty in CONFIG.ZEB, no download counters written");
        }
    }
    record_ref rec = area.record();
    g.cdrom = rec.has(filearea_f::area_flags, area_flag::cdrom);
    g.listing_columns = int(rec.get(filearea_f::listing_columns));
    return g;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first word: up to the first blank or the end of the line.
std::string_view first_word(std::string_view line) {
    size_t end = 0;
    while (end < line.size() && !is_blank(line[end])) ++end;
    return line.substr(0, end);
}

bool is_comment(std::string_view line) {
    return line.empty() || line[0] == ' ' || line.find('\b') != std::string_view::npos;
}

void keep_as_comment(file_entry& e, std::string_view line) {
    e.description.add_line(line);
    e.flags |= line.find('\b') != std::string_view::npos ? file_entry::header_line : file_entry::comment_line;
}

int32_t clamp32(int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); }

// Two characters of a MM-DD-YY date; their digits.
int two_digits(std::string_view date, size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 2 && i < date.size(); ++i)
        if (date[i] >= '0' && date[i] <= '9') value = value * 10 + (date[i] - '0');
    return value;
}

uint16_t parse_date(std::string_view date) {
    int month = two_digits(date, 0), day = two_digits(date, 3), yy = two_digits(date, 6);
    int year = yy >= 80 ? 1900 + yy : 2000 + yy;
    return uint16_t(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

// Whether a listing's first word can name a file: a plain file name
// without control characters (a stray CR of a doubled line end, say).
bool names_a_file(std::string_view word) {
    if (!host::is_plain_file_name(word)) return false;
    for (unsigned char c : word)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// A file entry line; false when its first word cannot name a file.
bool parse_entry(file_area& area, const grammar& g, std::string_view line, file_entry& e) {
    std::string_view word = first_word(line);
    if (!names_a_file(word)) return false;
    e.size = -1;
    e.name.assign(word.substr(0, 12));
    size_t p = word.size();
    const size_t n = line.size();
    auto skip_blanks = [&] {
        while (p < n && is_blank(line[p])) ++p;
    };
    auto next_word = [&] {
        size_t start = p;
        while (p < n && !is_blank(line[p])) ++p;
        std::string_view w = line.substr(start, p - start);
        skip_blanks();
        return w;
    };
    auto take_size = [&] { e.size = clamp32(digits_value(next_word())); };
    auto take_date = [&] {
        std::string_view date = line.substr(p, std::min<size_t>(8, n - p));
        p += date.size();
        e.file_date = pack_date_time(parse_date(date), 0);
        skip_blanks();
    };
    skip_blanks();

    if (g.cdrom) {
        switch (g.listing_columns) {
            case 0: take_size(); take_date(); break;
            case 1: next_word(); break;
            case 3: take_date(); take_size(); break;
            case 4: next_word(); break;
            default: break;
        }
    }
    if (e.size == -1 && !area.file_stats && !g.cdrom) {
        e.size = 0;
    } else if (e.size == -1) {
        uint64_t size = 0;
        host::dos_stamp stamp;
        const file_area::area_dir* dir = locate(area, e.name);
        if (dir && file_in(area.ctx.host, *dir, e.name, &size, &stamp)) {
            e.size = clamp32(int64_t(std::min<uint64_t>(size, INT32_MAX)));
            e.file_date = pack_date_time(stamp.date, 0);
        } else {
            e.size = 0;
        }
    }
    // A counter is the opening character, digits and the closing one;
    // anything else ("[abc] text", "[ANSI]") is description text.
    if (g.counter_open && g.counter_close && p < n && line[p] == g.counter_open) {
        size_t q = p + 1;
        int64_t count = 0;
        while (q < n && line[q] >= '0' && line[q] <= '9') count = std::min<int64_t>(count * 10 + (line[q++] - '0'), 65535);
        if (q > p + 1 && q < n && line[q] == g.counter_close) {
            e.times_downloaded = uint16_t(count);
            p = q + 1;
            if (p < n && line[p] == ' ') ++p;   // the blank the writer puts after it
        }
    }
    e.description.add_line(line.substr(p));
    return true;
}

enum class taken { no, by_column, by_marker };

// Whether a line continues the file entry above it, and by which rule.
taken continues(file_area& area, const grammar& g, std::string_view line) {
    size_t q = 0;
    while (q < line.size() && line[q] == ' ') ++q;
    const bool has_q = q < line.size();
    const bool marker = has_q && g.markers.find(line[q]) != std::string::npos;
    if (!line.empty() && !is_blank(line[0])) {
        if (!marker) return taken::no;
        // A marker that begins the name of a file of the area starts a new
        // entry instead.
        std::string_view word = first_word(line);
        if (host::is_plain_file_name(word)) {
            const file_area::area_dir* dir = locate(area, word);
            if (dir && file_in(area.ctx.host, *dir, word)) return taken::no;
        }
    }
    const size_t column = g.description_column - 1;
    if (g.column_rule && column < line.size() && line[column] == ' ') return taken::by_column;
    if (marker) return taken::by_marker;
    return taken::no;
}


bool files_bbs_read(file_area& area) {
    const grammar g = grammar_of(area);
    host::text_reader& in = area.open.files.front().text_in;
    std::string line;
    bool have = in.read_line(line);
    while (have) {
        entry_ptr made = new_entry();
        if (is_comment(line)) {
            keep_as_comment(*made, line);
            append_entry(area.list, std::move(made));
            have = in.read_line(line);
            continue;
        }
        if (!parse_entry(area, g, line, *made)) {
            // Not a file: the line and what would have continued it stay
            // as they are, each a comment line of its own.
            made = new_entry();   // not what the entry parse filled in
            keep_as_comment(*made, line);
            append_entry(area.list, std::move(made));
            while ((have = in.read_line(line)) && continues(area, g, line) != taken::no) {
                entry_ptr kept = new_entry();
                keep_as_comment(*kept, line);
                append_entry(area.list, std::move(kept));
            }
            continue;
        }
        file_entry* e = append_entry(area.list, std::move(made));
        bool whole_lines = false;
        while ((have = in.read_line(line))) {
            taken how = continues(area, g, line);
            if (how == taken::no) break;
            if (how == taken::by_column) whole_lines = true;
            if (whole_lines) {
                e->description.add_line(line);
            } else {
                size_t s = 0;
                while (s < line.size() && is_blank(line[s])) ++s;
                if (s < line.size()) ++s;   // the marker
                e->description.add_line(std::string_view(line).substr(s));
                ++e->description.bare_lines;
            }
        }
    }
    if (in.failed()) {
        // What follows the failed read is not in the list: a rewrite would
        // drop those entries.
        area_log(area, -1, "! [READ_AREA] Unable to read '%s' - (%s), area #%d not changed",
                 area.open.files.front().path.c_str(), in.reason().c_str(), int(area.area_number));
        return false;
    }
    return true;
}

bool files_bbs_write(file_area& area) {
    const grammar g = grammar_of(area);
    host::replacement& out = area.open.files.front().out;
    std::string text;
    bool ok = true;
    auto flush = [&] {
        if (!text.empty() && !out.write(text.data(), text.size())) ok = false;
        text.clear();
    };
    const char first_marker = g.continuation_chars.empty() ? '\0' : g.continuation_chars[0];
    // With a space first, the bare lines (those read by the marker rule,
    // and a database's) get the first real marker.
    const char line_marker = first_marker == ' ' ? (g.markers.empty() ? '\0' : g.markers[0]) : first_marker;
    const std::string indent(g.description_column - 1, ' ');

    for (file_entry* e = area.list.head; e; e = e->next) {
        if (e->has(file_entry::removed)) continue;
        const description_text& d = e->description;
        // A listing line holds no line feed: one inside a line (of a
        // database text) starts a line of its own.
        size_t pos = 0;
        std::string_view piece;
        d.next_piece(pos, piece, '\n');
        if (e->name.empty()) {
            // The first line; a CR that ends it goes with the line end, once:
            // it stays where the next read would take the line otherwise
            // (a CR before it, to be dropped again; "X.ZIP\r" of a doubled
            // line end, which would then name a file).
            if (!piece.empty() && piece.back() == '\r') {
                std::string_view bare = piece.substr(0, piece.size() - 1);
                const bool stays_comment = is_comment(bare) || !names_a_file(first_word(bare));
                if (stays_comment && (bare.empty() || bare.back() != '\r')) piece = bare;
            }
            text += piece;
            text += "\r\n";
        } else {
            // "%-12s " without a format's cost per entry.
            const std::string_view name(e->name.c_str());
            text += name;
            if (name.size() < 12) text.append(12 - name.size(), ' ');
            text += ' ';
            if (g.cdrom) {
                const uint16_t date = date_half(e->file_date);
                const int month = dos_date_month(date), day = dos_date_day(date), yy = dos_date_year(date) % 100;
                const long size = long(e->size);
                switch (g.listing_columns) {
                    case 0: text += host::format("%10ld %02d-%02d-%02d ", size, month, day, yy); break;
                    case 3: text += host::format("%02d-%02d-%02d %10ld ", month, day, yy, size); break;
                    case 4: text += host::format("%02d-%02d-%02d ", month, day, yy); break;
                    case 1: text += host::format("%10ld ", size); break;
                    default: break;
                }
            }
            if (g.counter_digits > 0) {
                if (g.counter_open) text += g.counter_open;
                const std::string count = std::to_string(unsigned(e->times_downloaded));   // "%0*u"
                if (count.size() < size_t(g.counter_digits)) text.append(size_t(g.counter_digits) - count.size(), '0');
                text += count;
                if (g.counter_close) text += g.counter_close;
                text += ' ';
            }
            text += piece;
            text += "\r\n";
            // Each further piece is a continuation line.
            uint32_t n = 0;
            while (d.next_piece(pos, piece, '\n')) {
                // An open last line that ended in a line feed has no piece after it.
                if (piece.empty() && d.open_end && pos >= d.stored_size()) break;
                if (first_marker != ' ' || (n < d.bare_lines && line_marker)) {
                    text += indent;
                    if (line_marker) text += line_marker;
                }
                ++n;
                text += piece;
                text += "\r\n";
            }
        }
        if (text.size() >= (1u << 20)) flush();
    }
    flush();
    return ok;
}

}  // namespace

const storage_module files_bbs_module = {
    storage_type::filesbbs, files_bbs_paths, files_bbs_open, files_bbs_read, files_bbs_write, 0,
};

}  // namespace zeb
