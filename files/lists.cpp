// The Allfiles/Newfiles lists: starting, adding an area, finishing.
#include "files/lists.h"

#include <algorithm>
#include <climits>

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

host::text_writer open_temp(run_context& ctx, int n, host::open_mode mode) {
    return host::text_writer::open(ctx.host, temp_file(ctx, n), mode, host::share_mode::exclusive);
}

bool write_out(host::text_writer& out, const std::string& text) {
    bool ok = out.write(text);
    return out.close() && ok;
}

// The header (mode write: a new temporary file) or the footer (append) of
// list n.
void put_text_file(file_area& area, int n, host::open_mode mode, const std::string& path) {
    const char* failure = mode == host::open_mode::write ? "! [ALLNEW] Unable to create temporary file for list #%d"
                                                         : "! [ALLNEW] Unable to open temporary file for list #%d";
    host::text_writer out = open_temp(area.ctx, n, mode);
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

// The text cut into output lines of `width` characters.
std::vector<std::string> cut_lines(std::string_view text, size_t width, bool keep) {
    std::vector<std::string> lines;
    std::string line;
    std::vector<size_t> after;   // where in the text each character of the line ends
    size_t pos = 0;
    while (pos < text.size()) {
        line.clear();
        after.clear();
        bool ended = false;
        while (line.size() < width && pos < text.size()) {
            char c = text[pos];
            if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') c = text[++pos];
            ++pos;
            if (c == '\n' || c == '\r') {
                line += ' ';
                after.push_back(pos);
                if (keep) {
                    ended = true;
                    break;
                }
                continue;
            }
            line += c;
            after.push_back(pos);
        }
        // A line end right after a full line ends that line, and no empty
        // line follows it.
        if (!ended && pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) {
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
                pos = after[blank];
                line.resize(blank);
            } else {
                line += '-';
            }
        }
        size_t b = 0, e = line.size();
        while (b < e && is_blank(line[b])) ++b;
        while (e > b && is_blank(line[e - 1])) --e;
        // Blanks after the last word make no line of their own.
        if (b == e && pos >= text.size() && !lines.empty()) break;
        lines.push_back(line.substr(b, e - b));
    }
    return lines;
}

void put_lines(std::string& out, const std::vector<std::string>& lines, int column, bool indent_first) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 || indent_first) out.append(size_t(column), ' ');
        out += lines[i];
        out += '\n';
    }
}

std::string transfer_time(int64_t size, int64_t speed) {
    const int64_t t = size * 8 / speed;
    return host::format("%02d:%02d:%02d", int(t / 3600), int(t / 60 % 60), int(t % 60));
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
    for (int32_t n = 1; n <= file.count(); ++n) {
        record list;
        if (!read_list(area, file, n, list) || list.get(lists_f::list_enabled) == 0 ||
            !list.area_in_set(int(area.area_number)))
            continue;
        area_totals(area);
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
        host::text_writer out = open_temp(ctx, int(n), host::open_mode::append);
        if (!out) {
            area.log.printf(-1, "! [ALLNEW] Unable to open temporary file for list #%d", int(n));
            continue;
        }
        std::string text;
        import_txt(area, text, list.text(lists_f::area_header));
        std::string templ = list.text(lists_f::line_template);
        if (templ.empty()) templ = default_line_template;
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
            text += template_line(area, *e, templ);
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
    const int c = column > wide_column ? wrapped_column : std::max(column, 0);
    std::string text = entry.description.joined("\n");
    const bool keep = keeps_layout(text);
    const size_t width = keep ? keep_width : size_t(line_width - c);
    std::string_view body(text);
    if (body.substr(0, 3) == "/tb") body.remove_prefix(3);
    std::vector<std::string> lines = cut_lines(body, width, keep);
    if (lines.empty()) out += '\n';   // the entry's line ends even without a description
    put_lines(out, lines, c, false);
    if (!dl_time) return;
    const int64_t size = std::max<int32_t>(entry.size, 0);
    const std::string times = host::format(" --- D/L time:  @2400: %s    @14.4k: %s    @28.8k: %s",
                                           transfer_time(size, 2400).c_str(), transfer_time(size, 14400).c_str(),
                                           transfer_time(size, 28800).c_str());
    put_lines(out, cut_lines(times, width, keep), c, true);
}

std::string template_line(file_area& area, const file_entry& e, std::string_view line_template) {
    run_context& ctx = area.ctx;
    const int digits = int(int16_t(ctx.number(config_f::dl_counter_digits)));
    const char open = char(ctx.number(config_f::dl_counter_open));
    const char close = char(ctx.number(config_f::dl_counter_close));
    std::string out;
    int column = 0;
    size_t at = 0;
    while ((at = line_template.find('@', at)) != std::string_view::npos) {
        size_t end = line_template.find(' ', at);
        if (end == std::string_view::npos) end = line_template.size();
        const std::string token = upper_copy(line_template.substr(at, end - at));
        at = end;
        auto has = [&](const char* word) { return token.find(word) != std::string::npos; };
        if (has("FN")) {
            out += host::format("%-12s  ", e.name.c_str());
            column += 14;
        }
        if (has("DATE")) {
            out += file_date_text(int(ctx.number(config_f::date_format)), date_half(e.file_date)) + " ";
            column += 9;
        }
        // Without both brackets a counter could not be told from the text.
        if (has("DLS") && digits > 0 && open && close) {
            const std::string counter = host::format("%0*u", digits, unsigned(e.times_downloaded));
            out += host::format("%c%s%c ", open, counter.c_str(), close);
            column += int(counter.size()) + 3;
        }
        const int32_t size = std::max<int32_t>(e.size, 0);
        if (has("SIZEK")) {
            out += host::format("%9sk ", number_text(size / 1024).c_str());
            column += 11;
        } else if (has("SIZE")) {
            out += host::format("%9s ", number_text(size).c_str());
            column += 10;
        }
        if (has("|")) {
            out += '\n';
            column = 0;
        }
        if (has("DESC")) {
            print_description(e, out, column, has("DESCDL"));
            column = 0;
        }
    }
    if (column > 0) out += '\n';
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
