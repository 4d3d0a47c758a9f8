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
    std::string bytes;
    if (!file.empty() && host::read_whole_file(sys, file, bytes)) {
        bool truncated = false;
        std::string text = diz_text(bytes, diz_settings_for(run, area), truncated);
        if (truncated) run.log.printf(-1, "! [GET_DIZ] '%s' for '%s' too large, truncating", file.c_str(), entry.name.c_str());
        entry.description = std::move(text);
        entry.marker_lines = 0;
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

}  // namespace zeb
