// The sample night's words and the in-between states of its files.
#include "tests/support/sample_night.h"

#include <algorithm>
#include <regex>
#include <string_view>

#include "core/record_schemas.h"

namespace zeb::test {

namespace {

bool message_base_file(const std::string& rel) {
    static const std::regex base(R"(RA/MSGBASE/.*\.(JDT|JHR|JDX|SQD|SQI|MSG)|RA/MSGBASE/.*/.*)", std::regex::icase);
    return std::regex_match(rel, base);
}

// Zero means that the file is not made of records. night_between() relies on it to move on to its
// next rule, and records_old_or_new() steps by this size, so it must never be given zero.
size_t record_size_of(const std::string& rel) {
    for (const record_schema* s : layouts::record_files)
        if (rel == std::string("ZEB/") + s->file_name) return s->size;
    return rel == "RA/USERS.BBS" ? 1016 : 0;
}

// Blanks the bytes from list_files through the four bytes at list_downloads in each whole record.
// night_between() does this to all three versions, so totals caught halfway through a run cannot
// make a record look neither old nor new.
std::string without_run_totals(const std::string& rel, std::string bytes) {
    if (rel != "ZEB/LISTS.ZEB") return bytes;
    const size_t size = layouts::lists_layout.size;
    const size_t from = layouts::lists_layout.find("list_files")->offset;
    const size_t to = layouts::lists_layout.find("list_downloads")->offset + 4;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        std::fill(bytes.begin() + long(at + from), bytes.begin() + long(at + to), '\0');
    return bytes;
}

bool records_old_or_new(const std::string& now, const std::string& old_bytes, const std::string& new_bytes,
                        size_t size) {
    // The length must be that of one whole version. With two old records and three new ones, a
    // file of three may hold new, old, new, since each position is judged alone; the third can
    // only be new, as the old version has nothing there.
    if (now.size() != old_bytes.size() && now.size() != new_bytes.size()) return false;
    for (size_t at = 0; at < now.size(); at += size) {
        std::string_view r = std::string_view(now).substr(at, size);
        bool is_old = at < old_bytes.size() && std::string_view(old_bytes).substr(at, size) == r;
        bool is_new = at < new_bytes.size() && std::string_view(new_bytes).substr(at, size) == r;
        if (!is_old && !is_new) return false;
    }
    return true;
}

}  // namespace

const std::vector<std::string>& sample_night_words() {
    static const std::vector<std::string> words = {
        "ADOPT", "ORPHAN", "SORT",    "OLD",      "BACKUP", "PACK",    "OKFILE100", "HEADERS", "BBSDL",   "MAILERDL",
        "LISTS", "CLEAN",  "ENFORCE", "TOPUSERS", "TOPFILE", "FILEOVR", "MSGOVR",   "DOORS",   "DAILYDL", "DAILYUL"};
    return words;
}

// The whole path relative to the drive must match, in either case of letters. The middle
// alternative takes dot files in any directory whose names end in .zebtmp or .zebjnl and a number.
bool night_scratch(const std::string& rel) {
    static const std::regex scratch(
        R"(ZEB/(ZEB\.LOG|ZEB\.L\$G|ERRORS\.ZEB|USERINFO\.ZEB|XUPDINFO\.ZEB|XBULINFO\.ZEB|MSGBINFO\.ZEB|DOORINFO\.ZEB|TMPUSERS\.ZEB|TMPPOST\.TXT)|.*/\.[^/]*\.zeb(tmp|jnl)[0-9]+|TEMP/.*)",
        std::regex::icase);
    return std::regex_match(rel, scratch);
}

bool night_between(const std::string& rel, const std::string& now, const std::string& old_bytes,
                   const std::string& new_bytes) {
    // True when the old bytes stand unchanged at the front. A file shorter than its old version
    // fails, and an empty old version is a prefix of anything.
    const bool old_prefix = now.compare(0, old_bytes.size(), old_bytes) == 0;
    if (message_base_file(rel)) return old_prefix;
    if (size_t size = record_size_of(rel))
        return records_old_or_new(without_run_totals(rel, now), without_run_totals(rel, old_bytes),
                                  without_run_totals(rel, new_bytes), size);
    if (rel.size() > 9 && rel.compare(rel.size() - 9, 9, "FILES.BBS") == 0)
        return old_prefix && now.size() > old_bytes.size() && now.compare(now.size() - 2, 2, "\r\n") == 0;
    return false;
}

}  // namespace zeb::test
