// Description import from archives and the GIF information text.
#include "archives/descriptions.h"

#include "archives/archive_types.h"
#include "core/bytes.h"
#include "core/record_schemas.h"
#include "core/text_util.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

constexpr size_t text_capacity = 5000;   // the text collects fewer characters than this
constexpr size_t line_piece = 2047;      // lines are read up to 2046 characters at a time

}  // namespace

diz_settings diz_settings_for(run_services& run, file_area& area) {
    diz_settings s;
    s.storage_type = int(area.record().get(filearea_f::storage_type));
    s.max_lines = int(run.ctx.number(config_f::diz_max_lines));
    s.max_width = int(run.ctx.number(config_f::diz_max_width));
    s.strip_high = run.ctx.number(config_f::diz_strip_high) != 0;
    s.keep_lines = run.ctx.number(config_f::diz_keep_lines) != 0;
    s.joined_limit = int(run.ctx.number(config_f::diz_joined_limit));
    return s;
}

std::string_view storage_line_end(file_area& area) {
    switch (area.record().get(filearea_f::storage_type)) {
        case storage_type::filedb: return "\r\n";
        case storage_type::concord: return "\r";
        default: return "\n";
    }
}

std::string stored_description(file_area& area, const file_entry& entry) {
    return entry.description.joined(storage_line_end(area));
}

std::string diz_text(std::string_view bytes, const diz_settings& s, bool& truncated) {
    std::string sep;
    size_t limit = 0;
    switch (s.storage_type) {
        case 0: sep = "\r\n"; limit = 4096; break;
        case 1: sep = "\r"; limit = 1024; break;
        default:
            sep = s.keep_lines ? "\n" : " ";
            limit = s.keep_lines ? 2049 : size_t(s.joined_limit);
            break;
    }
    // The pieces as fgets with a 2047-character buffer gives them (a CR LF
    // is one line end; a Ctrl-Z ends the text).
    std::string text;
    int lines = 0;
    size_t i = 0;
    bool first = true;
    while (first || i < bytes.size()) {
        first = false;
        std::string line;
        while (i < bytes.size() && line.size() < line_piece - 1) {
            char c = bytes[i];
            if (c == '\x1a') {
                i = bytes.size();
                break;
            }
            ++i;
            if (c == '\r' && i < bytes.size() && bytes[i] == '\n') continue;
            if (c == '\n') break;
            line += c;
        }
        cut_line_break(line);
        if (s.max_width > 0 && line.size() > size_t(s.max_width)) line.resize(size_t(s.max_width));
        line += sep;
        if (text.size() + line.size() < text_capacity) text += line;
        else text += line.substr(0, text_capacity - 1 - text.size());
        ++lines;
        if (s.max_lines > 0 && lines >= s.max_lines) break;
        if (text.size() >= text_capacity - 1) break;
    }
    truncated = text.size() > limit;
    if (truncated) text.resize(limit);
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == '\b') continue;
        if (s.strip_high && uint8_t(c) > 173) continue;
        clean += c;
    }
    return clean;
}

int get_diz(run_services& run, file_area& area, bool extract, file_entry& entry) {
    host::system& sys = run.host();
    if (extract) {
        std::optional<std::string> path = file_path(area, entry.name);
        if (path) {
            int type = archive_type_of(*path);
            if (type >= 0) (void)extract_files(run, *path, "FILE_ID.DIZ DESC.SDI", type);   // absence is the answer
        }
    }
    int result = 0;
    std::string file = host::file_exists(sys, "FILE_ID.DIZ") ? "FILE_ID.DIZ"
                       : host::file_exists(sys, "DESC.SDI")  ? "DESC.SDI"
                                                              : "";
    std::string bytes, why;
    if (!file.empty() && !host::read_whole_file(sys, file, bytes, &why)) {
        run.log.printf(-1, "! [GET_DIZ] Unable to read '%s' for '%s' - (%s)", file.c_str(), entry.name.c_str(),
                       why.c_str());
        result = -1;
    } else if (!file.empty()) {
        bool truncated = false;
        std::string text = diz_text(bytes, diz_settings_for(run, area), truncated);
        if (truncated) run.log.printf(-1, "! [GET_DIZ] '%s' for '%s' too large, truncating", file.c_str(), entry.name.c_str());
        // The text's lines, as bare text (a FILES.BBS listing puts them
        // behind its indent); a text cut at the limit ends in an open line.
        diz_settings s = diz_settings_for(run, area);
        std::string_view sep = s.storage_type == 2 && !s.keep_lines ? std::string_view("\n") : storage_line_end(area);
        entry.description = description_text::split(text, sep);
        entry.description.bare_lines = description_text::all_bare;
        result = 1;
    }
    if (extract)
        for (const char* n : {"FILE_ID.DIZ", "DESC.SDI"}) {
            if (!host::file_exists(sys, n)) continue;
            (void)host::set_read_only(sys, n, false);
            (void)host::remove_file(sys, n);   // the work directory is emptied after the archive anyway
        }
    return result;
}

std::string gif_info_from_header(std::string_view header, std::string_view description) {
    if (header.size() < 11) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(header.data());
    unsigned width = get_u16(p, header.size(), 6), height = get_u16(p, header.size(), 8);
    int colours = 1 << ((p[10] & 7) + 1);
    std::string w = std::to_string(width), h = std::to_string(height), c = std::to_string(colours);
    if (description.find(w) != std::string_view::npos && description.find(h) != std::string_view::npos &&
        description.find(c) != std::string_view::npos)
        return {};
    return " (" + w + "x" + h + "x" + c + ")";
}

std::string gif_info_text(run_services& run, const std::string& path, std::string_view description) {
    if (upper_copy(path).find(".GIF") == std::string::npos) return {};
    host::file f = host::file::open(run.host(), path, host::open_mode::read, host::share_mode::deny_write);
    if (!f) return {};
    char header[11];
    size_t got = f.read(header, sizeof header);
    return gif_info_from_header(std::string_view(header, got), description);
}

namespace {

// The storage type and listing path of the record copy, put back when the
// object goes, whatever happened in between.
class storage_override {
public:
    explicit storage_override(file_area& area)
        : area_(area), type_(area.record().get(filearea_f::storage_type)),
          listing_(area.record().text(filearea_f::listing_path)) {}
    ~storage_override() {
        area_.record().set(filearea_f::storage_type, type_);
        area_.record().set_text(filearea_f::listing_path, listing_);
    }
    storage_override(const storage_override&) = delete;
    storage_override& operator=(const storage_override&) = delete;

private:
    file_area& area_;
    zeb::storage_type type_;
    std::string listing_;
};

// The listing of the record copy's storage type read whole; false (the
// open or the failure logged by the storage code) when it is not.
bool read_listing(file_area& area) {
    if (!open_area(area, area_mode::read)) return false;
    bool read = read_area(area);
    close_area(area);
    if (!read) free_entries(area);
    return read;
}

}  // namespace

void import_bbs(file_area& area, run_services& run) {
    const zeb::storage_type type = area.record().get(filearea_f::storage_type);
    if (type == storage_type::filesbbs) return;
    storage_override keep(area);
    area.record().set(filearea_f::storage_type, storage_type::filesbbs);
    if (!read_listing(area)) return;
    for (file_entry* e = area.list.head; e; e = e->next) {
        if (e->name.empty()) {
            // A comment or header line keeps its first line alone.
            std::string first(e->description.empty() ? std::string_view() : e->description.line(0));
            cut_line_break(first);
            description_text d = description_text::split(first, "\n");
            d.bare_lines = e->description.bare_lines;
            e->description = std::move(d);
            continue;
        }
        if (type == storage_type::filedb) {
            e->upload_date = e->file_date;
            e->last_download = e->file_date;
        } else {
            // Concord keeps one line: each line end becomes a blank.
            std::string joined = e->description.joined(" ");
            if (!e->description.open_end && !e->description.empty()) joined += ' ';
            e->description = description_text::split(joined, "\n");
        }
        e->description.bare_lines = description_text::all_bare;
    }
    area.record().set(filearea_f::storage_type, type);
    if (open_area(area, area_mode::write)) {
        run.log.write("[IMPORTBBS] Importing FILES.BBS to FDB", 0);
        (void)write_area(area);   // a failed write keeps the old database; close_area logs it
        close_area(area);
    }
    free_entries(area);
}

void export_bbs(file_area& area, run_services& run) {
    if (area.record().has(filearea_f::area_flags, area_flag::cdrom)) {
        run.log.write("! [EXPORTBBS] This option not for use on CD areas", -1);
        return;
    }
    const zeb::storage_type type = area.record().get(filearea_f::storage_type);
    if (type == storage_type::filesbbs) return;
    if (!read_listing(area)) return;
    for (file_entry* e = area.list.head; e; e = e->next) {
        // A database's line ends become a blank at the end of each listing
        // line; a Concord base's become line ends as they are.
        if (type == storage_type::filedb && e->is_file()) {
            std::string text;
            e->description.append_to(text, " \n");
            e->description = description_text::split(text, "\n");
        }
        e->description.bare_lines = description_text::all_bare;
    }
    {
        storage_override keep(area);
        area.record().set(filearea_f::storage_type, storage_type::filesbbs);
        area.record().set_text(filearea_f::listing_path, area.record().text(filearea_f::area_path) + "FILES.BBS");
        if (open_area(area, area_mode::write)) {
            run.log.write("[EXPORTBBS] Exporting FDB to FILES.BBS", 0);
            (void)write_area(area);   // a failed write keeps the old FILES.BBS; close_area logs it
            close_area(area);
        }
    }
    free_entries(area);
}

}  // namespace zeb
