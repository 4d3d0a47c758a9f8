// The user files of every package on any bytes: the first byte chooses the
// package, the second the days a date is moved, the next two (little-endian)
// how many of the bytes after them are the main file; the rest is the
// extension file. The users are the whole records (in step:
// of both files), their texts stay within 35 characters, and each record
// read and written back without a change is the same bytes; written back
// with a moved date and a cleaned location, it still has its size.
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "users/user_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto layouts = zeb::user_layouts();
    const zeb::user_file_layout& l = layouts[data[0] % layouts.size()];
    uint16_t extend = uint16_t(data[1] * 7);
    size_t main_size = std::min(size - 4, size_t(data[2] | data[3] << 8));
    std::string_view parts[2] = {std::string_view(reinterpret_cast<const char*>(data) + 4, main_size),
                                 std::string_view(reinterpret_cast<const char*>(data) + 4 + main_size,
                                                  size - 4 - main_size)};

    zeb::fuzz::scratch_drive& d = zeb::fuzz::drive();
    d.empty_dir("BBS");
    d.write(std::string("BBS/") + l.main_name, parts[0]);
    if (l.ext) d.write(std::string("BBS/") + l.extension_name, parts[1]);

    zeb::user_files files;
    files.layout = &l;
    files.main = zeb::host::file::open(d.host, std::string("C:\\BBS\\") + l.main_name, zeb::host::open_mode::read,
                                       zeb::host::share_mode::shared);
    if (l.ext)
        files.ext = zeb::host::file::open(d.host, std::string("C:\\BBS\\") + l.extension_name,
                                          zeb::host::open_mode::read, zeb::host::share_mode::shared);
    if (!files.main || (l.ext && !files.ext)) std::abort();
    zeb::user_list users;
    if (!zeb::read_user_entries(files, users)) std::abort();

    size_t main_records = parts[0].size() < l.header_size ? 0 : (parts[0].size() - l.header_size) / l.main->size;
    size_t want = main_records;
    bool in_step = l.extension == zeb::extension_kind::in_step;
    if (in_step) want = std::min(want, parts[1].size() / l.ext->size);
    if (users.size() != want) std::abort();

    for (size_t i = 0; i < users.size(); ++i) {
        const zeb::user_entry& e = users[i];
        if (e.name.size() > 35 || e.alias.size() > 35 || e.location.size() > 35) std::abort();
        if (e.alias.empty() && !e.name.empty()) std::abort();
        const uint8_t* m = reinterpret_cast<const uint8_t*>(parts[0].data()) + l.header_size + i * l.main->size;
        std::vector<uint8_t> main(m, m + l.main->size), ext;
        if (in_step) {
            const uint8_t* x = reinterpret_cast<const uint8_t*>(parts[1].data()) + i * l.ext->size;
            ext.assign(x, x + l.ext->size);
        }
        zeb::user_entry again;
        zeb::read_user_record(l, main, ext, again);
        std::vector<uint8_t> main_copy = main, ext_copy = ext;
        if (zeb::write_user_record(l, again, main_copy, ext_copy) || main_copy != main || ext_copy != ext)
            std::abort();
        zeb::user_list one{again};
        zeb::clean_user_records(one);
        one[0].extend_days = extend;
        one[0].security = int16_t(extend);
        (void)zeb::write_user_record(l, one[0], main_copy, ext_copy);
        if (main_copy.size() != main.size() || ext_copy.size() != ext.size()) std::abort();
    }
    files.close();
    return 0;
}
