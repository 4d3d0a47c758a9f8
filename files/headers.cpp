// Header lines of a listing and the macros of an area's texts.
#include "files/headers.h"

#include <array>
#include <string_view>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/macro_text.h"
#include "core/text_util.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

constexpr size_t expansion_limit = 200;
constexpr size_t template_piece = 198;
// These three bytes count toward the expansion limit, so a header line has 197 left for its text.
constexpr std::string_view header_mark = "  \b";

enum class area_macro {
    sysop, alias, bbsname, areaname, areanum, product_id, totalfiles, totalbytesk, totalbytes, totaldls,
    topfile, topdls, topsizek, topsize, files, bytesk, bytes, dls, date, time, daynum, dayname, monthnum,
    monthname, year,
};

struct macro_name {
    const char* name;
    area_macro macro;
};

// The order of the test: the first name that a word holds is its macro.
constexpr std::array<macro_name, 25> macro_order = {{
    {"SYSOP", area_macro::sysop},           {"ALIAS", area_macro::alias},
    {"BBSNAME", area_macro::bbsname},       {"AREANAME", area_macro::areaname},
    {"AREANUM", area_macro::areanum},       {"PRODUCT_ID", area_macro::product_id},
    {"TOTALFILES", area_macro::totalfiles}, {"TOTALBYTESK", area_macro::totalbytesk},
    {"TOTALBYTES", area_macro::totalbytes}, {"TOTALDLS", area_macro::totaldls},
    {"TOPFILE", area_macro::topfile},       {"TOPDLS", area_macro::topdls},
    {"TOPSIZEK", area_macro::topsizek},     {"TOPSIZE", area_macro::topsize},
    {"FILES", area_macro::files},           {"BYTESK", area_macro::bytesk},
    {"BYTES", area_macro::bytes},           {"DLS", area_macro::dls},
    {"DATE", area_macro::date},             {"TIME", area_macro::time},
    {"DAYNUM", area_macro::daynum},         {"DAYNAME", area_macro::dayname},
    {"MONTHNUM", area_macro::monthnum},     {"MONTHNAME", area_macro::monthname},
    {"YEAR", area_macro::year},
}};

// Returns false when the word holds no known name, and then leaves value as it was.
bool area_macro_value(file_area& area, const std::string& word, std::string& value) {
    const macro_name* found = nullptr;
    // The names are looked for anywhere in the word, so a longer name has to stand before any name
    // it contains. TOTALBYTESK also holds TOTALBYTES, BYTESK and BYTES; with BYTES first, all four
    // would give the area's byte count.
    for (const macro_name& m : macro_order)
        if (word.find(m.name) != std::string::npos) {
            found = &m;
            break;
        }
    if (!found) return false;
    const file_totals& t = area.totals;
    // Totals kept in the run context rather than in the area: files, bytes and downloads, in that
    // order. The names starting with TOTAL read these, the others the area's own totals.
    const std::array<int64_t, 3>& list = area.ctx.list_totals;
    switch (found->macro) {
        case area_macro::areaname: value = area.record().text(filearea_f::area_name); return true;
        case area_macro::areanum: value = number_text(area.area_number); return true;
        case area_macro::totalfiles: value = number_text(list[0]); return true;
        // Whole kilobytes, rounded down: 2047 bytes give 1.
        case area_macro::totalbytesk: value = number_text(list[1] / 1024); return true;
        case area_macro::totalbytes: value = number_text(list[1]); return true;
        case area_macro::totaldls: value = number_text(list[2]); return true;
        case area_macro::topfile: value = t.top_file; return true;
        case area_macro::topdls: value = number_text(t.top_downloads); return true;
        case area_macro::topsizek: value = number_text(t.top_size / 1024); return true;
        case area_macro::topsize: value = number_text(t.top_size); return true;
        case area_macro::files: value = number_text(t.files); return true;
        case area_macro::bytesk: value = number_text(t.bytes / 1024); return true;
        case area_macro::bytes: value = number_text(t.bytes); return true;
        case area_macro::dls: value = number_text(t.downloads); return true;
        // The rest, such as SYSOP or DATE, do not depend on the area. The name from the table is
        // passed on, not the word, which may hold more than the name.
        default: return common_macro_value(area.ctx.host, area.ctx, found->name, value);
    }
}

// A header line without a file name. Entries changed by convert_old_headers fit this too, so
// add_headers replaces them as well.
bool generated(const file_entry& e) { return e.has(file_entry::header_line) && e.name.empty(); }

}  // namespace

std::string expand_macros(file_area& area, std::string_view line, bool header_mode) {
    std::string out = header_mode ? std::string(header_mark) : std::string();
    out += expand_at_macros(line, expansion_limit - out.size(), [&](const std::string& word, std::string& value) {
        return area_macro_value(area, word, value);
    });
    return out;
}

void convert_old_headers(file_area& area) {
    for (file_entry* e = area.list.head; e; e = e->next) {
        // Only nameless entries are considered, so a file whose description happens to hold the
        // byte 0xFF is left alone.
        if (!e->name.empty() || !e->description.contains('\xFF')) continue;
        std::string text = e->description.joined("\n");
        // Everything from the first 0xFF on is dropped. The first character is then overwritten
        // with a backspace, so " Title\xFF..." becomes "\bTitle".
        text.resize(text.find('\xFF'));
        // With 0xFF as the very first character nothing is left to overwrite, and the header
        // becomes a line holding just the backspace.
        if (text.empty()) text.push_back('\b');
        else text[0] = '\b';
        e->description = description_text();
        size_t start = 0;
        // Adds each part that ends in a line feed; the line after the loop adds a last part
        // without one. "\bone\ntwo" gives two lines.
        for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
            e->description.add_line(std::string_view(text).substr(start, lf - start));
        if (start < text.size()) e->description.add_line(std::string_view(text).substr(start));
        e->flags |= file_entry::header_line;
    }
}

// Builds the complete header block before touching the list, so that when it returns false the
// area still has its old headers.
bool add_headers(file_area& area) {
    run_context& ctx = area.ctx;
    const std::string system_path = ctx.text(config_f::system_path);
    std::string path = host::format("%sZEB%u.HDR", system_path.c_str(), area.area_number);
    // A template for this area comes first, ZEB7.HDR for area 7, then the common ZEB.HDR. If
    // neither can be opened, the log names the common one.
    if (!host::file_exists(ctx.host, path)) path = system_path + "ZEB.HDR";
    std::string why;
    host::text_reader in = host::text_reader::open(ctx.host, path, host::share_mode::deny_write, &why);
    if (!in) {
        area.log.printf(-1, "! [HEADERS] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
        return false;
    }
    std::vector<entry_ptr> block;
    std::string line;
    while (in.read_line(line)) {
        size_t at = 0;
        // The body runs at least once, so an empty template line still gives a header entry. A
        // line of 400 characters gives pieces of 198, 198 and 4, each an entry of its own.
        do {
            entry_ptr e = new_entry();
            e->description.add_line(expand_macros(area, std::string_view(line).substr(at, template_piece), true));
            e->flags = file_entry::header_line;
            block.push_back(std::move(e));
            at += template_piece;
        } while (at < line.size());
    }
    if (in.failed()) {
        // Half a template would stand for the whole one until the next run.
        area.log.printf(-1, "! [HEADERS] Unable to open '%s' - (%s)", path.c_str(), in.reason().c_str());
        return false;
    }
    in.close();
    // The new block is not in the list yet, so only old headers are flagged. Inserting it first
    // would remove the new ones too.
    for (file_entry* e = area.list.head; e; e = e->next)
        if (generated(*e)) e->flags |= file_entry::removed;
    file_entry* after = nullptr;
    // Each insertion returns the place for the next one, which keeps the entries in template
    // order.
    for (entry_ptr& e : block) after = insert_after(area.list, after, std::move(e));
    return true;
}

}  // namespace zeb
