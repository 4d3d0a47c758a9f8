// Directory search by DOS mask through the directory cache.
#include <sys/stat.h>

#include "platform/files_internal.h"

namespace zeb::host {

using namespace detail;

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// One part of a DOS mask against one part of a name: "*" any run, "?" one
// character, or nothing once the name part is used up.
bool match_part(std::string_view mask, std::string_view name) {
    size_t m = 0, n = 0;
    size_t star = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        // The star first: a host name may hold a "*" itself, which must not
        // use up the mask's star as a plain character.
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            star_n = n;
        } else if (m < mask.size() && (mask[m] == '?' || upper(mask[m]) == upper(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    for (; m < mask.size(); ++m)
        if (mask[m] != '*' && mask[m] != '?') return false;
    return true;
}

}  // namespace

bool dos_mask_matches(std::string_view mask, std::string_view name) {
    size_t mask_dot = mask.rfind('.');
    if (mask_dot == std::string_view::npos) return match_part(mask, name);
    size_t name_dot = name.rfind('.');
    std::string_view base = name_dot == std::string_view::npos ? name : name.substr(0, name_dot);
    std::string_view ext = name_dot == std::string_view::npos ? std::string_view() : name.substr(name_dot + 1);
    return match_part(mask.substr(0, mask_dot), base) && match_part(mask.substr(mask_dot + 1), ext);
}

std::vector<found_file> find_files(system& sys, std::string_view dos_dir_and_mask) {
    size_t sep = dos_dir_and_mask.find_last_of("\\/");
    std::string_view dir, mask;
    if (sep != std::string_view::npos) {
        dir = dos_dir_and_mask.substr(0, sep + 1);
        mask = dos_dir_and_mask.substr(sep + 1);
    } else if (drive_of(dos_dir_and_mask)) {
        dir = dos_dir_and_mask.substr(0, 2);
        mask = dos_dir_and_mask.substr(2);
    } else {
        mask = dos_dir_and_mask;
    }
    return find_files(sys, dir, mask.empty() ? std::string_view("*.*") : mask);
}

std::vector<found_file> find_files(system& sys, std::string_view dos_dir, std::string_view mask) {
    bool readable = true;
    return find_files(sys, dos_dir, mask, readable);
}

namespace {

// The host directory of a DOS one and its entries that the mask takes.
template <class Take>
void matching_entries(system& sys, std::string_view dos_dir, std::string_view mask, bool& readable, Take take) {
    resolved_path where = resolve(sys, dos_dir);
    readable = where.ok;
    if (!where.ok) return;
    std::string dir = without_trailing_slash(where.path);
    std::string prefix = dir == "/" ? dir : dir + "/";
    for (const cached_entry& e : directory_entries(sys, dir, &readable))
        if (!e.is_dir && !e.name.empty() && e.name[0] != '.' && dos_mask_matches(mask, e.name)) take(prefix, e.name);
}

}  // namespace

std::vector<found_file> find_files(system& sys, std::string_view dos_dir, std::string_view mask, bool& readable) {
    std::vector<found_file> out;
    matching_entries(sys, dos_dir, mask, readable, [&](const std::string& prefix, const std::string& name) {
        struct stat st;
        if (stat(for_reading(sys, prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        found_file f;
        f.name = name;
        f.size = uint64_t(st.st_size);
        f.stamp = stamp_from_time(st.st_mtime);
        out.push_back(std::move(f));
    });
    return out;
}

std::vector<std::string> find_names(system& sys, std::string_view dos_dir, std::string_view mask, bool& readable) {
    std::vector<std::string> out;
    matching_entries(sys, dos_dir, mask, readable,
                     [&](const std::string&, const std::string& name) { out.push_back(name); });
    return out;
}

}  // namespace zeb::host
