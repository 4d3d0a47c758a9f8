// The Allfiles/Newfiles lists: starting, adding an area, finishing.
#include "files/lists.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archives/archive_types.h"
#include "archives/runner.h"
#include "core/dates.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "files/counters.h"
#include "files/headers.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

constexpr size_t import_piece = 148;
constexpr int wide_column = 70, wrapped_column = 40;
constexpr int line_width = 78, keep_width = 80;
constexpr size_t unbroken_line = 20, short_line = 45, word_back = 19;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string temp_file(run_context& ctx, int n) {
    return host::format("%sALL%d.$$$", ctx.text(config_f::temp_path).c_str(), n);
}

host::file open_temp(run_context& ctx, int n, host::open_mode mode) {
    return host::file::open(ctx.host, temp_file(ctx, n), mode, host::share_mode::exclusive);
}

// Writes the text with every "\n" as CR LF in one piece, and closes.
bool write_out(host::file& out, std::string_view text) {
    std::string dos;
    dos.reserve(text.size() + text.size() / 16);
    size_t start = 0;
    for (size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
        dos.append(text, start, lf - start);
        dos += "\r\n";
    }
    dos.append(text, start);
    const bool ok = out.write(dos);
    return out.close() && ok;
}

// The header (mode write: a new temporary file) or the footer (append) of
// list n.
void put_text_file(file_area& area, int n, host::open_mode mode, const std::string& path) {
    const char* failure = mode == host::open_mode::write ? "! [ALLNEW] Unable to create temporary file for list #%d"
                                                         : "! [ALLNEW] Unable to open temporary file for list #%d";
    host::file out = open_temp(area.ctx, n, mode);
    std::string text;
    if (out) import_txt(area, text, path);
    if (!out || !write_out(out, text)) area.log.printf(-1, failure, n);
}

// Whether the description keeps its own line breaks: it has an unbroken
// line of 20 characters or more (a path, an address), block graphics, or
// only short lines.
bool keeps_layout(std::string_view text) {
    size_t longest = 0;
    bool ended = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 176 && c <= 223) return true;
        if (c != '\n' && c != '\r') continue;
        std::string_view line = text.substr(start, i - start);
        if (line.size() >= unbroken_line && line.find_first_of(" \t") == std::string_view::npos) return true;
        longest = std::max(longest, line.size());
        ended = true;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (!ended) longest = text.size();
    return longest <= short_line;
}

// The buffers of the description writer, kept over the entries of a list
// so that a file line costs no allocation of its own.
struct description_buffers {
    std::string text;   // the description's lines joined
    std::string line;
    // The places in the line of the characters that stand for a CR LF of
    // the text (two characters of the text, one of the line).
    std::vector<size_t> pairs;
};

// The text position just after character k of a line that began at `start`.
size_t text_after(size_t start, size_t k, const std::vector<size_t>& pairs) {
    size_t at = start + k + 1;
    for (size_t p : pairs)
        if (p <= k) ++at;
    return at;
}

bool line_end_char(char c) { return c == '\n' || c == '\r'; }

// Appends the text cut into lines of `width` characters, each ended by
// "\n" and put behind `column` blanks but the first (that one too with
// indent_first). Returns the number of lines.
size_t put_cut_lines(std::string& out, std::string_view text, size_t width, bool keep, int column, bool indent_first,
                     description_buffers& b) {
    // Most descriptions are one line that fits: that line, its blanks at
    // both ends dropped.
    if (!text.empty() && text.size() <= width && !std::memchr(text.data(), '\n', text.size()) &&
        !std::memchr(text.data(), '\r', text.size())) {
        size_t first = 0, last = text.size();
        while (first < last && is_blank(text[first])) ++first;
        while (last > first && is_blank(text[last - 1])) --last;
        if (indent_first) out.append(size_t(column), ' ');
        out.append(text, first, last - first);
        out += '\n';
        return 1;
    }
    std::string& line = b.line;
    size_t pos = 0, written = 0;
    while (pos < text.size()) {
        line.clear();
        b.pairs.clear();
        const size_t start = pos;
        bool ended = false;
        while (line.size() < width && pos < text.size()) {
            // The ordinary characters up to the next line end or the width.
            const size_t stop = std::min(text.size(), pos + (width - line.size()));
            size_t run = pos;
            while (run < stop && !line_end_char(text[run])) ++run;
            line.append(text, pos, run - pos);
            pos = run;
            if (pos >= stop) break;
            // A line end (CR LF, CR or LF) is a blank of the line.
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
                b.pairs.push_back(line.size());
                ++pos;
            }
            ++pos;
            line += ' ';
            if (keep) {
                ended = true;
                break;
            }
        }
        // A line end right after a full line ends that line, and no empty
        // line follows it.
        if (!ended && pos < text.size() && line_end_char(text[pos])) {
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
            ended = true;
        }
        if (!keep && !ended && pos < text.size() && text[pos] != ' ') {
            // Cut inside a word: back to the last blank of the last 19
            // characters, or a hyphen when the word is longer than that.
            const size_t from = line.size() > word_back ? line.size() - word_back : 0;
            size_t blank = line.rfind(' ');
            if (blank != std::string::npos && blank >= from) {
                pos = text_after(start, blank, b.pairs);
                line.resize(blank);
            } else {
                line += '-';
            }
        }
        size_t first = 0, last = line.size();
        while (first < last && is_blank(line[first])) ++first;
        while (last > first && is_blank(line[last - 1])) --last;
        // Blanks after the last word make no line of their own.
        if (first == last && pos >= text.size() && written > 0) break;
        if (written > 0 || indent_first) out.append(size_t(column), ' ');
        out.append(line, first, last - first);
        out += '\n';
        ++written;
    }
    return written;
}

// Two digits at least.
void put_two_digits(std::string& out, int64_t v) {
    if (v < 10) out += '0';
    out += std::to_string(v);
}

void put_transfer_time(std::string& out, int64_t size, int64_t speed) {
    const int64_t t = size * 8 / speed;
    put_two_digits(out, int(t / 3600));
    out += ':';
    put_two_digits(out, int(t / 60 % 60));
    out += ':';
    put_two_digits(out, int(t % 60));
}

void put_description(const file_entry& entry, std::string& out, int column, bool dl_time, description_buffers& b) {
    const int c = column > wide_column ? wrapped_column : std::max(column, 0);
    b.text.clear();
    entry.description.append_to(b.text, "\n");
    const bool keep = keeps_layout(b.text);
    const size_t width = keep ? keep_width : size_t(line_width - c);
    std::string_view body(b.text);
    if (body.substr(0, 3) == "/tb") body.remove_prefix(3);
    // The entry's line ends even without a description.
    if (put_cut_lines(out, body, width, keep, c, false, b) == 0) out += '\n';
    if (!dl_time) return;
    const int64_t size = std::max<int32_t>(entry.size, 0);
    std::string times = " --- D/L time:  @2400: ";
    put_transfer_time(times, size, 2400);
    times += "    @14.4k: ";
    put_transfer_time(times, size, 14400);
    times += "    @28.8k: ";
    put_transfer_time(times, size, 28800);
    put_cut_lines(out, times, width, keep, c, true, b);
}

// A line template taken apart once for the file lines of a list: the words
// that each of its tokens holds, and the settings the tokens use.
struct line_format {
    struct token {
        bool name, date, counter, size_k, size, line_end, description, download_times;
    };
    std::vector<token> tokens;
    int digits = 0;
    char open = 0, close = 0;
    int date_format = 0;
    // The text of the last file date written: the files of an area share
    // few dates.
    bool have_date = false;
    uint16_t last_date = 0;
    std::string date_text;
    description_buffers buffers;
};

line_format make_line_format(run_context& ctx, std::string_view line_template) {
    line_format f;
    f.digits = int(int16_t(ctx.number(config_f::dl_counter_digits)));
    f.open = char(ctx.number(config_f::dl_counter_open));
    f.close = char(ctx.number(config_f::dl_counter_close));
    f.date_format = int(ctx.number(config_f::date_format));
    size_t at = 0;
    while ((at = line_template.find('@', at)) != std::string_view::npos) {
        size_t end = line_template.find(' ', at);
        if (end == std::string_view::npos) end = line_template.size();
        const std::string token = upper_copy(line_template.substr(at, end - at));
        at = end;
        auto has = [&](const char* word) { return token.find(word) != std::string::npos; };
        f.tokens.push_back({has("FN"), has("DATE"), has("DLS"), has("SIZEK"), has("SIZE"), has("|"), has("DESC"),
                            has("DESCDL")});
    }
    return f;
}

void pad_left(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

// The file line (or lines) of an entry, appended.
void put_template_line(line_format& f, const file_entry& e, std::string& out) {
    int column = 0;
    for (const line_format::token& t : f.tokens) {
        if (t.name) {
            // "%-12s  "
            const std::string_view name(e.name.c_str());
            out += name;
            out.append(name.size() < 12 ? 14 - name.size() : 2, ' ');
            column += 14;
        }
        if (t.date) {
            const uint16_t date = date_half(e.file_date);
            if (!f.have_date || date != f.last_date) {
                f.date_text = file_date_text(f.date_format, date);
                f.last_date = date;
                f.have_date = true;
            }
            out += f.date_text;
            out += ' ';
            column += 9;
        }
        // Without both brackets a counter could not be told from the text.
        if (t.counter && f.digits > 0 && f.open && f.close) {
            // "%c%0*u%c "
            const std::string count = std::to_string(unsigned(e.times_downloaded));
            const size_t width = std::max(count.size(), size_t(f.digits));
            out += f.open;
            out.append(width - count.size(), '0');
            out += count;
            out += f.close;
            out += ' ';
            column += int(width) + 3;
        }
        const int32_t size = std::max<int32_t>(e.size, 0);
        if (t.size_k) {
            pad_left(out, number_text(size / 1024), 9);
            out += "k ";
            column += 11;
        } else if (t.size) {
            pad_left(out, number_text(size), 9);
            out += ' ';
            column += 10;
        }
        if (t.line_end) {
            out += '\n';
            column = 0;
        }
        if (t.description) {
            put_description(e, out, column, t.download_times, f.buffers);
            column = 0;
        }
    }
    if (column > 0) out += '\n';
}

bool upload_dated(file_area& area, const record& list) {
    return list.get(lists_f::use_upload_date) == 1 &&
           area.record().get(filearea_f::storage_type) == storage_type::filedb;
}

// Whether the entry is within the list's age.
bool new_enough(file_area& area, const file_entry& e, bool by_upload, int64_t days) {
    const uint16_t date = date_half(by_upload ? e.upload_date : e.file_date);
    return file_age_days(area.log.dates, date) <= days;
}

int32_t saturated(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void remember_totals(run_context& ctx, const record& list) {
    ctx.list_totals = {list.get(lists_f::list_files), list.get(lists_f::list_bytes), list.get(lists_f::list_downloads)};
}

// A list whose record does not read is left out of this run's work: its
// old list stays, which the log says.
bool read_list(file_area& area, record_file& file, int32_t n, record& list) {
    if (file.read(n, list)) return true;
    area.log.printf(-1, "! [ALLNEW] Unable to read record #%d", int(n));
    return false;
}

void start_lists(file_area& area, record_file& file) {
    run_context& ctx = area.ctx;
    for (int32_t n = 1; n <= file.count(); ++n) {
        record list;
        if (!read_list(area, file, n, list)) continue;
        list.set(lists_f::list_files, 0);
        list.set(lists_f::list_bytes, 0);
        list.set(lists_f::list_downloads, 0);
        if (list.text(lists_f::line_template).empty()) list.set_text(lists_f::line_template, default_line_template);
        remember_totals(ctx, list);
        if (list.get(lists_f::list_enabled) == 0) continue;
        put_text_file(area, int(n), host::open_mode::write, list.text(lists_f::list_header));
        if (!file.write(n, list))
            area.log.printf(-1, "! Unable to write record %d of '%s' - (%s)", int(n), file.path().c_str(),
                            file.reason().c_str());
    }
}

void add_area(file_area& area, record_file& file) {
    run_context& ctx = area.ctx;
    // The totals of the whole listing, worked out once for all the lists.
    std::optional<file_totals> all;
    for (int32_t n = 1; n <= file.count(); ++n) {
        record list;
        if (!read_list(area, file, n, list) || list.get(lists_f::list_enabled) == 0 ||
            !list.area_in_set(int(area.area_number)))
            continue;
        if (!all) {
            area_totals(area);
            all = area.totals;
        } else {
            area.totals = *all;
        }
        const bool newfiles = list.get(lists_f::list_type) == list_type::newfiles;
        const bool by_upload = upload_dated(area, list);
        const int64_t days = list.get(lists_f::new_days);
        if (newfiles) {
            area.totals = totals_of(area.list, [&](const file_entry& e) { return new_enough(area, e, by_upload, days); });
            if (area.totals.files == 0) continue;
        }
        list.set(lists_f::list_files, saturated(list.get(lists_f::list_files) + area.totals.files));
        list.set(lists_f::list_bytes, saturated(list.get(lists_f::list_bytes) + area.totals.bytes));
        list.set(lists_f::list_downloads, saturated(list.get(lists_f::list_downloads) + area.totals.downloads));
        if (!file.write(n, list))
            area.log.printf(-1, "! Unable to write record %d of '%s' - (%s)", int(n), file.path().c_str(),
                            file.reason().c_str());
        remember_totals(ctx, list);
        host::file out = open_temp(ctx, int(n), host::open_mode::append);
        if (!out) {
            area.log.printf(-1, "! [ALLNEW] Unable to open temporary file for list #%d", int(n));
            continue;
        }
        std::string text;
        import_txt(area, text, list.text(lists_f::area_header));
        std::string templ = list.text(lists_f::line_template);
        if (templ.empty()) templ = default_line_template;
        line_format format = make_line_format(ctx, templ);
        const bool comments = list.get(lists_f::include_comments) != 0 && !newfiles;
        for (const file_entry* e = area.list.head; e; e = e->next) {
            if (e->has(file_entry::removed)) continue;
            if (e->name.empty()) {
                // Generated headers belong to the listing; comment lines
                // carry no date, so no Newfiles list has them.
                if (e->has(file_entry::header_line) || !comments) continue;
                e->description.append_to(text, "\n", true);
                continue;
            }
            if (newfiles && !new_enough(area, *e, by_upload, days)) continue;
            put_template_line(format, *e, text);
        }
        import_txt(area, text, list.text(lists_f::area_footer));
        if (!write_out(out, text)) area.log.printf(-1, "! [ALLNEW] Unable to open temporary file for list #%d", int(n));
    }
}

// The list packed into its archive from the list's own directory, so that
// the archive holds the bare name.
int pack_list(run_services& run, const record& list, const std::string& list_path) {
    host::system& sys = run.host();
    const char drive = sys.current_drive;
    const auto dirs = sys.drive_current;
    const std::string process_dir = sys.process_dir;
    const size_t cut = list_path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? list_path : list_path.substr(cut + 1);
    if (cut != std::string::npos) change_to_directory(run, list_path.substr(0, cut + 1));
    const int rc = pack_files(run, list.text(lists_f::archive_path), name, int(list.get(lists_f::archiver)));
    sys.current_drive = drive;
    sys.drive_current = dirs;
    sys.process_dir = process_dir;
    return rc;
}

void finish_lists(file_area& area, run_services& run, record_file& file) {
    run_context& ctx = area.ctx;
    for (int32_t n = 1; n <= file.count(); ++n) {
        record list;
        if (!read_list(area, file, n, list)) continue;
        remember_totals(ctx, list);
        if (list.get(lists_f::list_enabled) == 0) continue;
        put_text_file(area, int(n), host::open_mode::append, list.text(lists_f::list_footer));
        const std::string temp = temp_file(ctx, int(n));
        const std::string list_path = list.text(lists_f::list_path);
        if (!copyfile(area.log, temp, list_path)) {
            area.log.printf(-1, "! [ALLNEW] Unable to copy '%s' to '%s' for list #%d", temp.c_str(), list_path.c_str(),
                            int(n));
            continue;
        }
        // Left behind, the list's next start writes it anew; still a failure
        // of this run's cleanup that the log tells.
        (void)remove_run_file(area.log, temp, "[ALLNEW] ");
        if (list.get(lists_f::archive_list) == 0) continue;
        // One that stays is updated by the packer instead of made anew.
        (void)remove_run_file(area.log, list.text(lists_f::archive_path), "[ALLNEW] ");
        if (pack_list(run, list, list_path) == 0 && list.get(lists_f::delete_after_packing) != 0)
            (void)remove_run_file(area.log, list_path, "[ALLNEW] ");
    }
}

}  // namespace

void import_txt(file_area& area, std::string& out, const std::string& path) {
    if (path.empty()) return;
    host::text_reader in = host::text_reader::open(area.ctx.host, path);
    if (!in) {
        area.log.printf(-1, "! [IMPORT_TXT] Unable to open '%s'", path.c_str());
        return;
    }
    std::string line;
    while (in.read_line(line)) {
        size_t at = 0;
        do {
            out += expand_macros(area, std::string_view(line).substr(at, import_piece), false);
            out += '\n';
            at += import_piece;
        } while (at < line.size());
    }
    // The part read is kept: a header cut short still heads its list.
    if (in.failed()) area.log.printf(-1, "! [IMPORT_TXT] Unable to read '%s' - (%s)", path.c_str(), in.reason().c_str());
}

void print_description(const file_entry& entry, std::string& out, int column, bool dl_time) {
    description_buffers buffers;
    put_description(entry, out, column, dl_time, buffers);
}

std::string template_line(file_area& area, const file_entry& e, std::string_view line_template) {
    line_format format = make_line_format(area.ctx, line_template);
    std::string out;
    put_template_line(format, e, out);
    return out;
}

void write_lists(file_area& area, run_services& run, int mode) {
    record_file_lease file(run.ctx, LISTS_FILE);
    if (!file) return;
    switch (mode) {
        case 0: start_lists(area, file.file()); break;
        case 1: add_area(area, file.file()); break;
        case 2: finish_lists(area, run, file.file()); break;
        default: break;
    }
}

void run_lists(run_services& run, int mode) {
    file_area area(run.ctx, run.log);
    write_lists(area, run, mode);
}

}  // namespace zeb
