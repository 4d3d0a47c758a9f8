// What the five writers share: the message text read whole, positioned
// reads and writes that say whether all bytes went, and the files a post
// has grown, cut back to their old lengths when the post fails so that a
// failed post leaves the base as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/post.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace zeb::msgbase_detail {

// The expanded text (TMPPOST.TXT), its bytes unchanged.
bool read_message_text(host::system& sys, const std::string& path, std::string& text, std::string& why);
// The post of a request whose text is in its text_file, at the clock's time.
bool pending_from_file(host::system& sys, const message_request& request, pending_post& post, std::string& why);

// Takes the lock byte of a base: once for a single post, as the format's
// own writers do; a batch waits for it a little (the poster's lock_tries).
bool lock_base(message_poster& poster, host::file& f, int64_t offset, size_t posts, std::string& why);

// The whole `bytes` at the offset; false on a short read.
bool read_at(host::file& f, int64_t offset, void* bytes, size_t size);
bool write_at(host::file& f, int64_t offset, const void* bytes, size_t size);

// A file that the post writes to, with its length and the bytes it held
// where the post writes in place, to be put back when the post fails.
struct touched_file {
    host::file* f = nullptr;
    int64_t old_size = 0;
    int64_t kept_at = -1;          // in-place write: where, and what was there
    std::vector<uint8_t> kept;
};

class post_undo {
public:
    // Notes the file's length before the post grows it.
    void grows(host::file& f);
    // Notes the bytes at the offset before the post overwrites them.
    void overwrites(host::file& f, int64_t offset, size_t size);
    // Puts every noted file back: old bytes in place, old length.
    void undo();

private:
    std::vector<touched_file> files_;
};

// Writes buffered data to the file and reports whether all of it went.
bool flushed(host::file& f);
// Why a write of a post failed, for "(%s)": the system's reason (a full
// disk says so), or "write error" where the system gave none.
std::string write_reason(const host::file& f);

// The Squish hash of a name (the index's key of the addressee).
uint32_t squish_hash(std::string_view name);
// The 20 characters of a Squish header's date text ("Tue Mar  5 14:07:33 ").
std::string squish_date_text(const host::local_time& t);

}  // namespace zeb::msgbase_detail
