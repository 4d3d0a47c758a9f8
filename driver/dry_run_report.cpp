// The dry run's report: diffs of text, fields of records, ranges of bytes.
#include "driver/dry_run_report.h"

#include <algorithm>
#include <cstring>

#include "core/config_store.h"
#include "core/record_schemas.h"
#include "core/text_util.h"
#include "platform/dry_run.h"
#include "logs/stats_files.h"
#include "platform/files.h"
#include "users/user_file.h"
#include "users/user_msgs.h"

namespace zeb {

namespace {

// --- line diff ---------------------------------------------------------------

std::vector<std::string_view> split_lines(std::string_view text) {
    // The lines are views into the text, which must outlive them. Each keeps its line end, so
    // "a\nb" gives "a\n" and "b", and a change from LF to CR LF, or a missing last LF, counts as a
    // difference. An empty text has no lines.
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        else ++end;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Strips the line end for printing. Lines that differ just in their ends were compared with them
// and so still appear as a removed and an added line that look the same.
std::string_view shown(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The values are the characters that unified_diff prints in front of a line, so they can't be
// renumbered freely.
enum class op : char { same = ' ', gone = '-', added = '+' };

// Myers' shortest edit script between a and b, or false when it needs more
// than `max_edits` edits. Each V is kept only for -d..d, so the memory is
// the square of the edits, not of the lines.
bool edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, size_t max_edits,
                 std::vector<op>& script) {
    // Position x counts lines taken from a, y lines taken from b, and diagonal k is x - y. Round d
    // finds how far d edits reach on each diagonal. For a = {A, B} and b = {B}, round 0 stays at
    // (0, 0); round 1 removes A, follows the equal B to (2, 1) and is done, giving gone, same.
    const long n = long(a.size()), m = long(b.size());
    const long limit = std::min<long>(n + m, long(max_edits));
    std::vector<std::vector<long>> trace;
    // Indexed by k + off. The extra cell at each end lets round 0 read diagonal 1, whose 0 makes
    // the search start at x = 0.
    std::vector<long> v(size_t(2 * limit + 3), 0);
    const long off = limit + 1;
    long found = -1;
    for (long d = 0; d <= limit && found < 0; ++d) {
        for (long k = -d; k <= d; k += 2) {
            // Coming from k + 1 adds a line of b and leaves x alone; coming from k - 1 removes a
            // line of a and moves x on by one. The source that reached further wins, and at the
            // outer diagonals there is just one source.
            long x = (k == -d || (k != d && v[size_t(off + k - 1)] < v[size_t(off + k + 1)])) ? v[size_t(off + k + 1)]
                                                                                                 : v[size_t(off + k - 1)] + 1;
            long y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
            v[size_t(off + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        // A copy of diagonals -d to d, 2d + 1 values, because the next rounds overwrite v and the
        // way back needs each earlier state.
        trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
    }
    if (found < 0) return false;
    script.clear();
    long x = n, y = m;
    // Walks back from the end, one edit per round. The choice of diagonal must match the forward
    // pass, ties included, or the path read here would not be the one that was found.
    for (long d = found; d > 0; --d) {
        const std::vector<long>& prev = trace[size_t(d - 1)];   // k from -(d-1) .. d-1
        auto at = [&](long k) { return prev[size_t(k + d - 1)]; };
        long k = x - y;
        long pk = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        long px = at(pk), py = px - pk;
        // Undoes the equal lines that followed the edit. The loop stops on the cell right after
        // the edit: x equal to px means that a line of b was added, otherwise a line of a was
        // removed.
        while (x > px && y > py) {
            script.push_back(op::same);
            --x, --y;
        }
        script.push_back(x == px ? op::added : op::gone);
        x = px;
        y = py;
    }
    // What is left belongs to round 0, the equal lines before the first edit.
    while (x > 0 && y > 0) {
        script.push_back(op::same);
        --x, --y;
    }
    std::reverse(script.begin(), script.end());
    return true;
}

// --- record fields -------------------------------------------------------------

int64_t number_at(const uint8_t* p, uint32_t width, bool is_signed) {
    // Put together low byte first, whatever the host's byte order; beyond eight bytes the rest is
    // ignored.
    uint64_t v = 0;
    for (uint32_t i = 0; i < width && i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    // Extends the sign from the top bit of the field: FF FF in two bytes is 65535 unsigned and -1
    // signed. At eight bytes the cast does this, and a shift by 64 would be undefined.
    if (is_signed && width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t(0) << (8 * width);
    return int64_t(v);
}

// Control characters become \x and two hex digits, so a value can't break the report's lines.
// Bytes from 128 up go out unchanged.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 32 || c == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string field_text(const field& f, const uint8_t* p) {
    char buf[64];
    switch (f.type) {
    case field_type::text: {
        // A text that fills its field has no closing zero, so the width bounds it.
        const void* nul = std::memchr(p, 0, f.width);
        size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : f.width;
        return quoted(std::string_view(reinterpret_cast<const char*>(p), len));
    }
    case field_type::pstring:
        // The first byte is the length. It is held to the width less one, so a damaged length
        // can't lead the read into the next field.
        return quoted(std::string_view(reinterpret_cast<const char*>(p + 1), std::min<uint32_t>(p[0], f.width - 1)));
    case field_type::chr: return quoted(std::string_view(reinterpret_cast<const char*>(p), 1));
    case field_type::dos_date: {
        unsigned d = unsigned(number_at(p, 2, false));
        // Seven bits of year from 1980, four of month, five of day: 0x215A gives 16, 10 and 26,
        // shown as 1996-10-26. A zero date shows as 1980-00-00.
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1980 + (d >> 9), (d >> 5) & 15, d & 31);
        return buf;
    }
    case field_type::dos_time: {
        unsigned t = unsigned(number_at(p, 2, false));
        // Seconds are stored halved in the low five bits: 0x6C2F is 13, 33 and 15, shown as
        // 13:33:30.
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", t >> 11, (t >> 5) & 63, (t & 31) * 2);
        return buf;
    }
    case field_type::bits:
        std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(number_at(p, f.width, false)));
        return buf;
    case field_type::area_set: return "(set of areas)";
    case field_type::bytes:
    case field_type::table: {
        std::string out;
        // Sixteen bytes at most, with dots for the rest. A table gets here when it has no layout
        // for its entries; compare_fields takes the others apart.
        for (uint32_t i = 0; i < f.width && i < 16; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", p[i]);
            out += buf;
        }
        return f.width > 16 ? out + "..." : out;
    }
    default: {
        // A value with a name in the schema is shown by that name, others as a plain number.
        bool is_signed = f.type == field_type::i8 || f.type == field_type::i16 || f.type == field_type::i32;
        int64_t v = number_at(p, f.width, is_signed);
        for (const value_name& n : f.names)
            if (int64_t(n.value) == v) return n.name;
        return std::to_string(v);
    }
    }
}

// The fields of b that differ from a, as "name: old -> new", or as
// "name new" for a record that is new (a is all zeros then).
void compare_fields(const record_schema& schema, const std::string& prefix, const uint8_t* a, const uint8_t* b,
                    size_t size, std::vector<std::string>& lines, std::vector<bool>& named, bool added = false) {
    for (const field& f : schema.fields) {
        // A table with a layout is compared entry by entry through a recursive call, and its
        // changes carry the table's name and the entry's number from 1 in their prefix.
        if (f.type == field_type::table && f.sub) {
            for (uint32_t i = 0; i < f.count; ++i) {
                size_t at = f.offset + size_t(i) * f.width;
                if (at + f.width > size) break;
                // The entry's fields have offsets from its own start, so it gets its own map,
                // which is then copied to the entry's place in the record's map.
                std::vector<bool> sub_named(f.width, false);
                compare_fields(*f.sub, prefix + f.name + "." + std::to_string(i + 1) + ".", a + at, b + at, f.width,
                               lines, sub_named, added);
                for (uint32_t j = 0; j < f.width; ++j)
                    if (sub_named[j]) named[at + j] = true;
            }
            continue;
        }
        if (f.offset + f.width > size) continue;
        // Marked before the comparison, so that the map tells which bytes a field covers, changed
        // or not. record_changes looks for changes outside it.
        for (uint32_t j = 0; j < f.width; ++j) named[f.offset + j] = true;
        if (std::memcmp(a + f.offset, b + f.offset, f.width) == 0) continue;
        if (added) lines.push_back(prefix + f.name + " " + field_text(f, b + f.offset));
        else lines.push_back(prefix + f.name + ": " + field_text(f, a + f.offset) + " -> " + field_text(f, b + f.offset));
    }
}

// The records of a file: their layout and the bytes before the first one.
struct records_of_file {
    // Null when no layout fits the name.
    const record_schema* schema = nullptr;
    size_t header = 0;
};

records_of_file records_of(std::string_view file_name, int bbs_type) {
    auto same = [&](std::string_view y) { return equal_nocase(file_name, y); };
    if (same(layouts::config_layout.file_name)) return {&layouts::config_layout};
    for (const record_schema* s : layouts::record_files)
        if (same(s->file_name)) return {s};
    // zeb's own files of fixed records: the messages already sent, the
    // statistics of the logs, the user list of the bulletins.
    for (const record_schema* s : {&layouts::birthday_layout, &layouts::subexp_layout, &layouts::credit_layout,
                                   &layouts::caller_layout, &layouts::transfer_layout, &layouts::area_activity_layout,
                                   &layouts::user_index_layout})
        if (same(s->file_name)) return {s};
    // The names and layouts of the user files depend on the BBS package, so they are looked up by
    // type after the fixed names. The main user file is the one case here with a header to skip.
    if (const user_file_layout* u = user_layout_for(bbs_type)) {
        if (same(u->main_name)) return {u->main, u->header_size};
        if (u->extension_name && u->ext && same(u->extension_name)) return {u->ext};
    }
    return {};
}

// The package of the configuration the run read (through the dry run's
// overlay, so a changed CONFIG.ZEB reads as the run left it); -1 when it
// cannot be read.
int configured_bbs_type(host::system& sys) {
    std::string bytes;
    if (!host::read_whole_file(sys, config_directory_name(sys) + layouts::config_layout.file_name, bytes) ||
        bytes.size() < layouts::config_layout.size)
        return -1;
    return int(record_ref(layouts::config_layout, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())
                   .get(config_f::bbs_type));
}

// --- binary ranges -------------------------------------------------------------

std::string byte_ranges(std::string_view before, std::string_view after) {
    // Compares position by position, so a byte inserted early makes what follows count as changed.
    // Bytes past the shorter length are told as added or cut.
    size_t common = std::min(before.size(), after.size());
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < common;) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < common && before[j] != after[j]) ++j;
        // Ranges less than 16 equal bytes apart are joined to keep the list short. With changes at
        // 0x10-0x11 and at 0x20 the gap is 14 bytes, so one range 0x10-0x20 is shown, equal bytes
        // included.
        if (!ranges.empty() && i - ranges.back().second < 16) ranges.back().second = j;
        else ranges.emplace_back(i, j);
        i = j;
    }
    std::string out;
    char buf[96];
    size_t shown_ranges = std::min<size_t>(ranges.size(), 8);
    for (size_t r = 0; r < shown_ranges; ++r) {
        // The stored end is one past the range; the printed one is its last byte.
        std::snprintf(buf, sizeof buf, "%s0x%zX-0x%zX", r ? ", " : "", ranges[r].first, ranges[r].second - 1);
        out += buf;
    }
    if (ranges.size() > shown_ranges) out += ", ... (" + std::to_string(ranges.size()) + " ranges)";
    if (after.size() > before.size()) {
        std::snprintf(buf, sizeof buf, "%s%zu bytes added at the end", out.empty() ? "" : "; ", after.size() - before.size());
        out += buf;
    } else if (before.size() > after.size()) {
        std::snprintf(buf, sizeof buf, "%scut by %zu bytes", out.empty() ? "" : "; ", before.size() - after.size());
        out += buf;
    }
    return out.empty() ? "same bytes, new stamp" : "bytes changed: " + out;
}

// The colon counts as a separator too, so "C:FILE" gives "FILE".
std::string last_name(const std::string& dos) {
    size_t sep = dos.find_last_of("\\/:");
    return sep == std::string::npos ? dos : dos.substr(sep + 1);
}

// Quotes a word for a POSIX shell when it is empty or holds a special character. A single quote
// can't stand inside single quotes, so it's' would close them, add an escaped quote and open them
// again: it's becomes 'it'\''s'.
std::string shell_word(const std::string& w) {
    if (!w.empty() && w.find_first_of(" \t\n'\"\\$`*?[]<>|;&()#~") == std::string::npos) return w;
    std::string out = "'";
    for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// One zero byte makes the content binary. Other unusual control characters may make up one in a
// hundred bytes. Bytes from 128 up don't count against it, and empty content passes, so a new text
// file still gets a diff.
bool looks_like_text(std::string_view bytes) {
    size_t odd = 0;
    for (unsigned char c : bytes) {
        if (c == 0) return false;
        if (c < 32 && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != 27 && c != 26) ++odd;
    }
    return odd * 100 <= bytes.size();
}

std::string unified_diff(std::string_view name, std::string_view before, std::string_view after, size_t max_edits) {
    if (before == after) return {};
    std::vector<std::string_view> a = split_lines(before), b = split_lines(after);
    // What both share at the ends needs no search.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    // The limits leave out the lines already in the head. Otherwise, with one line before and the
    // same line twice after, the single old line would be counted at both ends.
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    std::vector<std::string_view> ma(a.begin() + long(head), a.end() - long(tail));
    std::vector<std::string_view> mb(b.begin() + long(head), b.end() - long(tail));
    std::vector<op> middle;
    std::string out = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    if (!edit_script(ma, mb, max_edits, middle)) {
        return out + "@@ " + std::to_string(a.size()) + " lines -> " + std::to_string(b.size()) +
               " lines: too many changes to show line by line @@\n";
    }
    // The shared ends go back in as equal steps, so that line numbers and context count from the
    // start of the file.
    std::vector<op> script(head, op::same);
    script.insert(script.end(), middle.begin(), middle.end());
    script.insert(script.end(), tail, op::same);

    // Hunks: the changes with three lines around them; hunks closer than
    // that are one.
    const size_t context = 3;
    // One entry more than there are steps, as a hunk may end after the last step and its length is
    // a difference of two entries.
    std::vector<size_t> ai(script.size() + 1), bi(script.size() + 1);   // line numbers before each step
    for (size_t i = 0, x = 0, y = 0; i <= script.size(); ++i) {
        ai[i] = x;
        bi[i] = y;
        if (i == script.size()) break;
        if (script[i] != op::added) ++x;
        if (script[i] != op::gone) ++y;
    }
    size_t i = 0;
    while (i < script.size()) {
        while (i < script.size() && script[i] == op::same) ++i;
        if (i == script.size()) break;
        size_t start = i >= context ? i - context : 0;
        size_t end = i;
        for (;;) {
            while (end < script.size() && script[end] != op::same) ++end;
            // Looks past the equal lines for another change. Up to seven of them join two changes
            // in one hunk; with eight or more the hunk is closed after three, and the next one can
            // take its three without overlap.
            size_t run = end;
            while (run < script.size() && script[run] == op::same && run - end < 2 * context + 1) ++run;
            if (run < script.size() && script[run] != op::same) {
                end = run;
                continue;
            }
            end = std::min(end + context, script.size());
            break;
        }
        size_t a_len = ai[end] - ai[start], b_len = bi[end] - bi[start];
        // Lines count from 1, but a side with no lines gives the line before the hunk: a new file
        // of two lines reads "-0,0 +1,2".
        out += "@@ -" + std::to_string(a_len ? ai[start] + 1 : ai[start]) + "," + std::to_string(a_len) + " +" +
               std::to_string(b_len ? bi[start] + 1 : bi[start]) + "," + std::to_string(b_len) + " @@\n";
        for (size_t s = start; s < end; ++s) {
            std::string_view line = script[s] == op::added ? b[bi[s]] : a[ai[s]];
            out += char(script[s]);
            out += shown(line);
            out += '\n';
        }
        i = end;
    }
    return out;
}

// False means that no layout fits the name and nothing was added to lines, so the caller can
// describe the bytes instead. True with no new lines means that no record or header differs.
bool record_changes(std::string_view file_name, std::string_view before, std::string_view after,
                    std::vector<std::string>& lines, int bbs_type) {
    const records_of_file file = records_of(file_name, bbs_type);
    if (!file.schema) return false;
    const record_schema* schema = file.schema;
    if (file.header) {
        const std::string_view a = before.substr(0, file.header), b = after.substr(0, file.header);
        if (a != b) lines.push_back("header: " + byte_ranges(a, b));
        // Takes off the size of the cut part, not file.header, because a file can be shorter than
        // its header.
        before.remove_prefix(a.size());
        after.remove_prefix(b.size());
    }
    const size_t size = schema->size;
    // Rounds up so that an incomplete record at the end is counted: 250 bytes in records of 100
    // make three.
    const size_t records = std::max(before.size(), after.size()) / size + ((std::max(before.size(), after.size()) % size) != 0);
    const bool single = schema == &layouts::config_layout;   // one record, no numbers
    for (size_t r = 0; r < records; ++r) {
        const std::string label = single ? std::string() : "record " + std::to_string(r + 1) + " ";
        size_t at = r * size;
        // A record counts as there when it is complete. If neither side has it whole, there are
        // too few bytes to read its fields.
        bool had = at + size <= before.size(), has = at + size <= after.size();
        if (!had && !has) {
            lines.push_back(label + "(a part of a record)");
            continue;
        }
        // Compared with zeros, so fields that are zero in the new record are left out.
        if (!had) {
            // A new record is told by what it holds.
            const std::vector<uint8_t> zeros(size, 0);
            std::vector<std::string> fields;
            std::vector<bool> named(size, false);
            compare_fields(*schema, "", zeros.data(), reinterpret_cast<const uint8_t*>(after.data() + at), size, fields,
                           named, true);
            std::string line = label + "added";
            for (size_t i = 0; i < fields.size(); ++i) line += (i ? ", " : ": ") + fields[i];
            lines.push_back(line);
            continue;
        }
        if (!has) {
            lines.push_back(label + "removed");
            continue;
        }
        const uint8_t* a = reinterpret_cast<const uint8_t*>(before.data() + at);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(after.data() + at);
        if (std::memcmp(a, b, size) == 0) continue;
        std::vector<std::string> fields;
        std::vector<bool> named(size, false);
        compare_fields(*schema, "", a, b, size, fields, named);
        // Changed bytes that no field covers would otherwise go unreported.
        bool unnamed = false;
        for (size_t j = 0; j < size; ++j)
            if (!named[j] && a[j] != b[j]) unnamed = true;
        if (unnamed) fields.push_back("(bytes no field names)");
        for (const std::string& f : fields) lines.push_back(label + f);
    }
    return true;
}

// Lists the changed files first and the commands after them. Of the files, moves and removals are
// told by name, text as a diff, files with a known layout by record, and the rest by byte ranges.
void print_dry_run_report(host::system& sys, std::FILE* out) {
    std::vector<host::dry_change> changes = host::dry_run_changes(sys);
    const std::vector<host::dry_command>& commands = host::dry_run_commands(sys);
    if (changes.empty() && commands.empty()) {
        std::fprintf(out, "Dry run: nothing was written, and the run would have changed nothing.\n");
        return;
    }
    std::fprintf(out, "Dry run: nothing was written. What the run would have changed:\n");
    const int bbs_type = configured_bbs_type(sys);
    // Collected before the main loop, since the old path can come up before the move that explains
    // it. Its entry is skipped below, so a move isn't also reported as a removal.
    std::vector<std::string> moved;
    for (const host::dry_change& c : changes)
        if (!c.moved_from.empty()) moved.push_back(c.moved_from);
    for (const host::dry_change& c : changes) {
        std::string name = host::dos_name_of(sys, c.path);
        if (!c.moved_from.empty()) {
            std::fprintf(out, "\nMoved %s to %s\n", host::dos_name_of(sys, c.moved_from).c_str(), name.c_str());
            continue;
        }
        if (c.now.empty() && std::find(moved.begin(), moved.end(), c.path) != moved.end()) continue;
        if (c.is_dir) {
            std::fprintf(out, "\n%s directory %s\\\n", c.now.empty() ? "Removed" : "New", name.c_str());
            continue;
        }
        std::string before, after;
        if (!host::dry_change_bytes(c, before, after)) {
            std::fprintf(out, "\n%s: could not be read back\n", name.c_str());
            continue;
        }
        // An empty path in now means that the file is gone after the run; before still holds its
        // bytes, which gives the size.
        if (c.now.empty()) {
            std::fprintf(out, "\nRemoved %s (%zu bytes)\n", name.c_str(), before.size());
            continue;
        }
        std::vector<std::string> fields;
        std::fputc('\n', out);
        // Both sides have to pass as text. The record layouts come second, and matching them needs
        // the bare file name, which last_name cuts from the DOS path.
        if (looks_like_text(before) && looks_like_text(after)) {
            std::string diff = unified_diff(name, before, after);
            if (diff.empty()) std::fprintf(out, "%s: same text, new stamp\n", name.c_str());
            std::fputs(diff.c_str(), out);
        } else if (record_changes(last_name(name), before, after, fields, bbs_type)) {
            std::fprintf(out, "%s: %zu -> %zu bytes\n", name.c_str(), before.size(), after.size());
            // Limits the lines printed for one file; the remainder is given as a number.
            const size_t most = 200;
            for (size_t i = 0; i < fields.size() && i < most; ++i) std::fprintf(out, "  %s\n", fields[i].c_str());
            if (fields.size() > most) std::fprintf(out, "  ... and %zu more\n", fields.size() - most);
            if (fields.empty()) std::fprintf(out, "  same records, new stamp\n");
        } else if (before.empty()) {
            std::fprintf(out, "New %s: binary, %zu bytes\n", name.c_str(), after.size());
        } else {
            std::fprintf(out, "%s: binary, %zu -> %zu bytes; %s\n", name.c_str(), before.size(), after.size(),
                         byte_ranges(before, after).c_str());
        }
    }
    for (const host::dry_command& cmd : commands) {
        std::string line;
        // Each argument is quoted by itself before joining, so a blank inside one can't be taken
        // for a break between two.
        for (const std::string& w : cmd.argv) line += (line.empty() ? "" : " ") + shell_word(w);
        std::fprintf(out, "\nWould run in %s: %s\n", host::dos_name_of(sys, cmd.directory).c_str(), line.c_str());
    }
}

}  // namespace zeb
