// Reading the Maximus area control files: Include merging, area blocks and
// the ACS level names.
#include "areas/maximus.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "core/activity_log.h"
#include "core/text_util.h"
#include "platform/dos_path.h"

namespace zeb {

namespace {

// Pieces of a control file line as the block reader takes them.
constexpr size_t control_piece = 99;   // 98 characters and the terminator

struct merge_state {
    host::system* host = nullptr;
    host::text_writer* out = nullptr;
    activity_log* log = nullptr;
    host::dos_stamp* newest = nullptr;
    std::string include_dir;
    std::string output_host;   // the merged file being written
    // Host paths of the files being merged, from the control file down to
    // the one being read: an include of any of them would merge it into
    // itself again, so it is refused.
    std::vector<std::string> chain;
    uint64_t written = 0;
    bool capped = false;
    bool write_failed = false;
    bool read_failed = false;
    std::string why;   // the first failure's reason
};

// An include graph without cycles can still fan out (each level including
// the next several times); the merged file stops here.
constexpr uint64_t max_merged_bytes = 16u << 20;

void raise_stamp(merge_state& st, host::text_reader& in) {
    host::dos_stamp s;
    if (st.newest && host::get_file_stamp(in.raw(), s) && stamp_newer(s, *st.newest)) *st.newest = s;
}

// An Include line: "Include <file>" as its first word, any case. Only the
// first word counts, so a Desc text that mentions the word is kept.
bool include_name(const std::string& line, std::string& name) {
    std::string t = line;
    trim_leading(t);
    size_t end = t.find_first_of(" \t");
    if (!equal_nocase(std::string_view(t).substr(0, end), "INCLUDE")) return false;
    name = end == std::string::npos ? std::string() : t.substr(end + 1);
    trim_both(name);
    make_upper(name);
    return true;
}

void merge(merge_state& st, host::text_reader& in, int depth) {
    std::string line;
    while (!st.capped && in.read_line(line)) {
        std::string name;
        if (!include_name(line, name)) {
            st.written += line.size() + 2;
            if (st.written > max_merged_bytes) {
                st.capped = true;
                if (st.log)
                    st.log->printf(-1, "? [MERGE_INCLUDES] The merged file reached %u MB - the rest is not merged",
                                   unsigned(max_merged_bytes >> 20));
                break;
            }
            if (!st.out->line(line) && !st.write_failed) {
                st.write_failed = true;
                if (st.why.empty()) st.why = st.out->reason();
            }
            continue;
        }
        if (depth >= max_include_depth) {
            if (st.log)
                st.log->printf(-1, "? [MERGE_INCLUDES] Include files nested deeper than %d - '%s' not merged",
                               max_include_depth, name.c_str());
            continue;
        }
        std::string why;
        host::text_reader inc = host::text_reader::open(*st.host, name, host::share_mode::shared, &why);
        std::string tried = name;
        if (!inc && !st.include_dir.empty() && !name.empty() && host::drive_of(name) == '\0' && name[0] != '\\' &&
            name[0] != '/' && !host::file_exists(*st.host, name)) {
            tried = st.include_dir + name;
            inc = host::text_reader::open(*st.host, tried, host::share_mode::shared, &why);
        }
        if (!inc) {
            // A missing include is passed over; one that is there but does
            // not open would take its areas out of the merge.
            if (!host::file_exists(*st.host, tried)) continue;
            if (st.log) st.log->printf(-1, "! Unable to open '%s' - (%s)", tried.c_str(), why.c_str());
            st.read_failed = true;
            if (st.why.empty()) st.why = why;
            continue;
        }
        if (!st.output_host.empty() && inc.raw().host_path() == st.output_host) {
            if (st.log)
                st.log->printf(-1, "? [MERGE_INCLUDES] '%s' is the merged file itself - not merged", name.c_str());
            continue;
        }
        if (std::find(st.chain.begin(), st.chain.end(), inc.raw().host_path()) != st.chain.end()) {
            if (st.log)
                st.log->printf(-1, "? [MERGE_INCLUDES] '%s' is already being merged - not merged again", name.c_str());
            continue;
        }
        raise_stamp(st, inc);
        st.chain.push_back(inc.raw().host_path());
        merge(st, inc, depth + 1);
        st.chain.pop_back();
    }
    if (in.failed()) {
        st.read_failed = true;
        if (st.why.empty()) st.why = in.reason();
    }
}

struct level_name {
    const char* name;
    int32_t level;
};
constexpr level_name level_names[] = {
    {"TWIT", -2},  {"DISGRACE", 0}, {"LIMITED", 1}, {"NORMAL", 2},     {"WORTHY", 3}, {"PRIVIL", 4},
    {"FAVORED", 5}, {"EXTRA", 6},   {"CLERK", 7},   {"ASSTSYSOP", 8}, {"SYSOP", 10}, {"HIDDEN", 11},
};

}  // namespace

bool merge_includes(host::system& host, std::string_view path, host::text_writer& out, activity_log* log,
                    host::dos_stamp* newest, std::string* error, std::string_view include_dir) {
    host::text_reader in = host::text_reader::open(host, path, host::share_mode::shared, error);
    if (!in) return false;
    merge_state st;
    st.host = &host;
    st.out = &out;
    st.log = log;
    st.newest = newest;
    st.include_dir = include_dir;
    st.output_host = out.host_path();
    st.chain.push_back(in.raw().host_path());
    raise_stamp(st, in);
    merge(st, in, 0);
    // A file read only in part would leave its areas out of the merge.
    if ((st.read_failed || st.write_failed) && error) *error = st.why;
    return !st.write_failed && !st.read_failed;
}

bool has_include_lines(host::system& host, std::string_view path) {
    host::text_reader in = host::text_reader::open(host, path);
    std::string line, name;
    while (in && in.read_line(line))
        if (include_name(line, name)) return true;
    return false;
}

int32_t security_level(std::string_view name, bool* known) {
    std::string t(name);
    trim_both(t);
    if (known) *known = true;
    for (const level_name& l : level_names)
        if (equal_nocase(t, l.name)) return l.level;
    // A plain number, as Maximus also allows.
    std::string_view digits = t;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    if (!digits.empty() && digits.size() <= 11) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            if (negative) value = -value;
            if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
                return int32_t(value);
        }
    }
    if (known) *known = false;
    return 0;
}

bool split_control_line(std::string line, std::string& keyword, std::string& value) {
    cut_line_break(line);
    trim_leading(line);
    size_t at = line.find('\t');
    if (at == std::string::npos) at = line.find(' ');
    if (at == std::string::npos) return false;
    keyword = upper_copy(std::string_view(line).substr(0, at));
    value = line.substr(at + 1);
    trim_leading(value);
    value = copy_count(value, 40);
    return true;
}

bool read_control_block(host::text_reader& in, std::string_view start, std::string_view end,
                        const std::function<void(const std::string& keyword, const std::string& value)>& take) {
    std::string piece;
    for (;;) {
        if (!in.gets(piece, control_piece)) return false;
        if (upper_copy(piece).find(start) != std::string::npos) break;
    }
    std::string keyword, value;
    while (in.gets(piece, control_piece)) {
        if (upper_copy(piece).find(end) != std::string::npos) break;
        if (split_control_line(piece, keyword, value)) take(keyword, value);
    }
    return true;
}

}  // namespace zeb
