// The member check before an unpacker runs, through libarchive.
#include <archive.h>
#include <archive_entry.h>

#include "archives/archive_types.h"
#include "platform/files.h"

namespace zeb {

namespace {

// What libarchive hands back to read_cb on each call. The file is only borrowed, and the buffer
// lives here because libarchive goes on reading from it after the callback returns.
struct reader_state {
    host::file* f;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
};

la_ssize_t read_cb(struct archive*, void* data, const void** out) {
    auto* s = static_cast<reader_state*>(data);
    size_t n = s->f->read(s->buffer.data(), s->buffer.size());
    *out = s->buffer.data();
    // A count of 0 tells libarchive that the archive file has ended.
    return la_ssize_t(n);
}

// A name that stays inside the directory it is unpacked into: relative,
// no drive, no ".." component (either separator).
bool stays_inside(const char* name) {
    // A null or empty name passes, so a name that is turned down is a real string and can go into
    // the message.
    if (!name || !*name) return true;
    std::string n = name;
    if (n[0] == '/' || n[0] == '\\' || (n.size() >= 2 && n[1] == ':')) return false;
    size_t i = 0;
    while (i <= n.size()) {
        size_t end = n.find_first_of("/\\", i);
        if (end == std::string::npos) end = n.size();
        // Only a whole component counts: "a/../b" fails at its second piece, while "a..b" passes.
        if (n.compare(i, end - i, "..") == 0 && end - i == 2) return false;
        i = end + 1;
    }
    return true;
}

}  // namespace

// Stops at the first member that fails, and writes reason only when it refuses.
member_check check_members(run_services& run, const std::string& host_path, uint64_t free_bytes,
                           std::string& reason) {
    int type = archive_type_of(host_path);
    // The formats libarchive lists; the others are checked after the unpack.
    if (type != 3 && type != 6 && type != 9) return member_check::ok;
    host::file f = host::file::open(run.host(), host_path, host::open_mode::read, host::share_mode::deny_write);
    if (!f) return member_check::ok;   // the unpacker reports the missing file
    reader_state state{&f};
    struct archive* a = archive_read_new();
    // Only the format that belongs to the type is enabled; type 9 needs two readers, since RAR 5
    // is a separate format.
    if (type == 3) archive_read_support_format_lha(a);
    if (type == 6) archive_read_support_format_zip(a);
    if (type == 9) {
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
    }
    member_check result = member_check::ok;
    // No close callback is given, so f keeps the file. A failure sets result, which skips the loop
    // but still reaches the free below.
    if (archive_read_open(a, &state, nullptr, read_cb, nullptr) != ARCHIVE_OK) {
        reason = std::string("cannot list its members: ") + (archive_error_string(a) ? archive_error_string(a) : "unknown format");
        result = member_check::refused;
    }
    uint64_t total = 0;
    struct archive_entry* e = nullptr;
    while (result == member_check::ok) {
        int rc = archive_read_next_header(a, &e);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            reason = std::string("damaged member list: ") + (archive_error_string(a) ? archive_error_string(a) : "");
            result = member_check::refused;
            break;
        }
        const char* name = archive_entry_pathname(e);
        if (!stays_inside(name)) {
            reason = std::string("member '") + name + "' leaves the work directory";
            result = member_check::refused;
            break;
        }
        const char* link = archive_entry_symlink(e);
        const char* hard = archive_entry_hardlink(e);
        // A symbolic link must sit at the top level as well: "a" to "b" passes, "sub/a" to "b" is
        // refused.
        if ((link && !stays_inside(link)) || (hard && !stays_inside(hard)) ||
            (link && std::string(name).find_first_of("/\\") != std::string::npos)) {
            reason = std::string("member '") + name + "' links out of the work directory";
            result = member_check::refused;
            break;
        }
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0) total += uint64_t(archive_entry_size(e));
        // With 1000 bytes free, members of 600 and 500 make 1100 and are refused at the second; an
        // exact fit passes.
        if (total > free_bytes) {
            reason = "its members need more space than is free";
            result = member_check::refused;
            break;
        }
        (void)archive_read_data_skip(a);   // a skip error shows at the next header
    }
    // Every path after archive_read_new ends here, while state and f still exist.
    archive_read_free(a);
    return result;
}

}  // namespace zeb
