// The writers' shared file handling.
#include "msgbase/base_files.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zeb::msgbase_detail {

bool read_message_text(host::system& sys, const std::string& path, std::string& text, std::string& why) {
    return host::read_whole_file(sys, path, text, &why);
}

bool pending_from_file(host::system& sys, const message_request& request, pending_post& post, std::string& why) {
    post.request = request;
    post.when = host::now(sys);
    return read_message_text(sys, request.text_file, post.text, why);
}

bool lock_base(message_poster& poster, host::file& f, int64_t offset, size_t posts, std::string& why) {
    int tries = posts > 1 ? std::max(1, poster.lock_tries) : 1;
    for (int i = 0; i < tries; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(poster.lock_wait_ms));
        if (f.lock_byte(offset, &why)) return true;
    }
    return false;
}

bool read_at(host::file& f, int64_t offset, void* bytes, size_t size) {
    return f.seek(offset) && f.read(bytes, size) == size && !f.error();
}

bool write_at(host::file& f, int64_t offset, const void* bytes, size_t size) {
    return f.seek(offset) && f.write(bytes, size);
}

void post_undo::grows(host::file& f) {
    touched_file t;
    t.f = &f;
    t.old_size = f.size();
    files_.push_back(std::move(t));
}

void post_undo::overwrites(host::file& f, int64_t offset, size_t size) {
    touched_file t;
    t.f = &f;
    t.old_size = f.size();
    t.kept_at = offset;
    t.kept.resize(size);
    if (offset >= t.old_size) {
        t.kept.clear();   // beyond the end: cutting back is enough
    } else if (!read_at(f, offset, t.kept.data(), size)) {
        t.kept.resize(size_t(std::max<int64_t>(0, t.old_size - offset)));
        (void)read_at(f, offset, t.kept.data(), t.kept.size());
    }
    files_.push_back(std::move(t));
}

void post_undo::undo() {
    // What the failed post left in the buffers never reaches the disk.
    for (touched_file& t : files_)
        if (t.f->is_open()) t.f->discard_buffered();
    // Latest first, so that the earliest note of a file has the last word.
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        host::file& f = *it->f;
        if (!f.is_open()) continue;
        if (!it->kept.empty()) (void)(write_at(f, it->kept_at, it->kept.data(), it->kept.size()) && f.flush());
        if (it->old_size >= 0) (void)f.truncate(it->old_size);
    }
    files_.clear();
}

bool flushed(host::file& f) { return f.flush() && !f.error(); }

std::string write_reason(const host::file& f) {
    // A closed file keeps the reason of the write or close that failed.
    return f.error() || !f.is_open() ? f.reason() : std::string("write error");
}

}  // namespace zeb::msgbase_detail
