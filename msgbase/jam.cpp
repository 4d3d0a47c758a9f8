// JAM: messages appended to base.JHR/.JDT/.JDX under the lock of the .JHR's
// first byte; the header info is written last.
#include <array>

#include "core/crc.h"
#include "core/dates.h"
#include "core/record_schemas.h"
#include "msgbase/base_files.h"
#include "msgbase/msgbase_layouts.h"
#include "msgbase/post.h"

namespace zeb {

using namespace msgbase_layouts;
using msgbase_detail::flushed;
using msgbase_detail::read_at;

namespace {

// Subfield numbers set by the JAM format; readers find the names and the subject by them.
constexpr uint16_t subfield_sender = 2, subfield_receiver = 3, subfield_subject = 6;

// Appends one subfield: an 8-byte head with the id and length, then the bare text with no
// terminator or padding. "Sysop Jones" takes 8 + 11 = 19 bytes. The rest of the head stays zero.
void add_subfield(std::vector<uint8_t>& out, uint16_t id, const std::string& data) {
    std::array<uint8_t, 8> head{};
    record_ref sub(jam_subfield_layout, head.data(), head.size());
    sub.set(jam_subfield_f::lo_id, id);
    sub.set(jam_subfield_f::data_len, int64_t(data.size()));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), data.begin(), data.end());
}

// Opens without shutting other programs out; keeping writers apart is left to the byte lock on the
// .JHR.
host::file open_shared(host::system& sys, const std::string& path, host::open_mode mode, std::string& why) {
    return host::file::open(sys, path, mode, host::share_mode::shared, &why);
}

// Why a header info cannot be used, or nullptr.
const char* header_info_fault(size_t got, const record_ref& info) {
    // The length comes first, since after a short read the signature bytes may not have been
    // filled.
    if (got < jam_info_layout.size) return "header info cut short";
    if (uint32_t(info.get(jam_info_f::signature)) != jam_signature) return "not a JAM header";
    return nullptr;
}

}  // namespace

// Appends all the posts or none, and returns true for an empty list. The base path is taken from
// the first post only, so a caller must pass posts of one area.
bool write_jam(message_poster& poster, std::span<const pending_post> posts, bool quiet) {
    if (posts.empty()) return true;
    host::system& sys = poster.host();
    activity_log& log = poster.log;
    // Logs unless quiet and returns false. It does not unlock, so each exit after the lock is
    // taken calls release() first.
    auto fail = [&](const char* format, const std::string& path, const std::string& why) {
        if (!quiet) log.printf(-1, format, path.c_str(), why.c_str());
        return false;
    };
    std::string why;
    std::string base = posts[0].request.area.text(msgarea_f::msg_base_path);
    std::string jhr_path = base + ".JHR", jdt_path = base + ".JDT", jdx_path = base + ".JDX";

    host::file jhr = open_shared(sys, jhr_path, host::open_mode::update, why);
    if (!jhr) return fail("? [POST_JAM] Unable to open '%s' - (%s)", jhr_path, why);
    // The lock must come before the sizes are read: the offsets and message numbers below are
    // worked out from them, and another program's append would make them wrong.
    if (poster.use_locking && !msgbase_detail::lock_base(poster, jhr, 0, posts.size(), why))
        return fail("? [POST_JAM] Unable to lock '%s' - (%s)", jhr_path, why);
    auto release = [&] {
        if (poster.use_locking) (void)jhr.unlock_byte(0);
    };
    host::file jdt = open_shared(sys, jdt_path, host::open_mode::update, why);
    host::file jdx;
    // The index is tried only if the text file opened, so that why still belongs to the file named
    // in the log.
    if (jdt) jdx = open_shared(sys, jdx_path, host::open_mode::update, why);
    if (!jdt || !jdx) {
        release();
        return fail("? [POST_JAM] Unable to open '%s' - (%s)", jdt ? jdx_path : jdt_path, why);
    }

    std::array<uint8_t, 1024> info_bytes{};
    record_ref info(jam_info_layout, info_bytes.data(), info_bytes.size());
    // The whole 1024-byte block is kept and later written back, which preserves the fields this
    // code does not change.
    size_t got = jhr.seek(0) ? jhr.read(info_bytes.data(), info_bytes.size()) : 0;
    int64_t jhr_size = jhr.size(), jdt_size = jdt.size(), jdx_size = jdx.size();
    const char* fault = jhr.error() ? "read error" : header_info_fault(got, info);
    if (!fault && (jhr_size < 0 || jdt_size < 0 || jdx_size < 0)) fault = "cannot tell its size";
    // Message numbers come from the index size divided by 8, so a partial record would misplace
    // all that is appended after it.
    if (!fault && jdx_size % int64_t(jam_index_layout.size) != 0) fault = "index cut short";

    // The posts' texts, headers and index records, each file's in one piece.
    std::string texts;
    std::vector<uint8_t> headers, indexes;
    uint32_t counter = uint32_t(info.get(jam_info_f::mod_counter));
    uint32_t active = uint32_t(info.get(jam_info_f::active_msgs));
    for (size_t i = 0; !fault && i < posts.size(); ++i) {
        const pending_post& post = posts[i];
        const message_request& request = post.request;
        // Where this post will land once the buffers are written: the present file size plus what
        // earlier posts added. With a .JHR of 1024 bytes and a first header of 76 + 51 bytes, the
        // second header is at 1151.
        int64_t header_at = jhr_size + int64_t(headers.size()), text_at = jdt_size + int64_t(texts.size());
        // Offsets are stored in 32 bits. A header must start at least 4096 bytes below that limit,
        // and a text must end within it.
        if (header_at > UINT32_MAX - 4096 || text_at + int64_t(post.text.size()) > UINT32_MAX) {
            fault = "base too large";
            break;
        }
        // The number follows the position in the index, not the active count. With three records
        // and a base number of 1, the next message is 4.
        uint32_t number = uint32_t(jdx_size / 8 + int64_t(i)) + uint32_t(info.get(jam_info_f::base_msg_num));
        std::array<uint8_t, 76> head_bytes{};
        record_ref head(jam_header_layout, head_bytes.data(), head_bytes.size());
        head.set(jam_header_f::signature, jam_signature);
        head.set(jam_header_f::revision, 1);
        // The 24 is three subfield heads of 8 bytes. It must change if a subfield is added or
        // dropped below, or readers will misjudge where this header ends.
        head.set(jam_header_f::subfield_len,
                 int64_t(request.to_name.size() + request.from_name.size() + request.subject.size() + 24));
        head.set(jam_header_f::date_written, seconds_since_1970(post.when));
        head.set(jam_header_f::message_number, number);
        head.set(jam_header_f::attribute, jam_local | jam_private);
        head.set(jam_header_f::text_offset, text_at);
        head.set(jam_header_f::text_len, int64_t(post.text.size()));
        head.set(jam_header_f::password_crc, 0xFFFFFFFF);
        // The subfields must follow their fixed header directly, so nothing may be inserted
        // between these appends.
        headers.insert(headers.end(), head_bytes.begin(), head_bytes.end());
        add_subfield(headers, subfield_receiver, request.to_name);
        add_subfield(headers, subfield_sender, request.from_name);
        add_subfield(headers, subfield_subject, request.subject);
        texts += post.text;

        std::array<uint8_t, 8> index_bytes{};
        record_ref index(jam_index_layout, index_bytes.data(), index_bytes.size());
        // The checksum is of the name in lower case, so a reader can look up a receiver whatever
        // the case.
        index.set(jam_index_f::user_crc, crc32_lower_raw(request.to_name));
        index.set(jam_index_f::header_offset, header_at);
        indexes.insert(indexes.end(), index_bytes.begin(), index_bytes.end());

        // A counter at its maximum is taken as 0 and becomes 1; a plain increment would wrap it to
        // 0.
        if (counter == 0xFFFFFFFF) counter = 0;
        ++counter;
        ++active;
    }
    // Nothing has been written yet, so unlocking is all the cleanup needed.
    if (fault) {
        release();
        return fail("! [POST_JAM] Unable to post to '%s' - (%s)", jhr_path, fault);
    }
    info.set(jam_info_f::mod_counter, counter);
    info.set(jam_info_f::active_msgs, active);

    // Texts, headers and index first, the header info last: until it is
    // written the base tells of the old messages only.
    msgbase_detail::post_undo undo;
    // All three files are registered before the first write, while they still have their old
    // sizes.
    undo.grows(jdt);
    undo.grows(jhr);
    undo.grows(jdx);
    // These two follow the step in progress, so a failure is reported with the right path and
    // reason.
    const std::string* failed = &jdt_path;
    host::file* failed_file = &jdt;
    // Each file is flushed before the next is begun, so that headers do not point at text still
    // waiting to be written. The first failure skips the remaining steps.
    bool ok = jdt.seek_end() && jdt.write(texts) && flushed(jdt);
    if (ok) {
        failed = &jhr_path, failed_file = &jhr;
        ok = jhr.seek_end() && jhr.write(headers.data(), headers.size()) && flushed(jhr);
    }
    if (ok) {
        failed = &jdx_path, failed_file = &jdx;
        ok = jdx.seek_end() && jdx.write(indexes.data(), indexes.size()) && flushed(jdx);
    }
    if (ok) {
        failed = &jhr_path, failed_file = &jhr;
        ok = msgbase_detail::write_at(jhr, 0, info_bytes.data(), info_bytes.size()) && flushed(jhr);
    }
    if (!ok) {
        // The reason is taken before the undo works on the same files. The undo comes before the
        // unlock, so no other program can append behind bytes about to be withdrawn.
        const std::string reason = msgbase_detail::write_reason(*failed_file);
        undo.undo();
        release();
        return fail("! [POST_JAM] Unable to post to '%s' - (%s)", *failed, reason);
    }
    release();
    return true;
}

// Returns the number of messages posted, 1 or 0. The text is loaded before the base is opened, so
// a bad text file leaves the base untouched. write_jam() logs its own failures.
int post_jam(message_poster& poster, const message_request& request) {
    pending_post post;
    std::string why;
    if (!msgbase_detail::pending_from_file(poster.host(), request, post, why)) {
        poster.log.printf(-1, "? [POST_JAM] Unable to open '%s' - (%s)", request.text_file.c_str(), why.c_str());
        return 0;
    }
    return write_jam(poster, {&post, 1}, false) ? 1 : 0;
}

// Returns the active message count, or -1 after logging why it cannot be read. It takes no lock.
int32_t jam_info(message_poster& poster, const record& area) {
    std::string path = area.text(msgarea_f::msg_base_path) + ".JHR";
    std::string why;
    host::file jhr = host::file::open(poster.host(), path, host::open_mode::read, host::share_mode::shared, &why);
    if (!jhr) {
        poster.log.printf(-1, "? [JAM_INFO] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
        return -1;
    }
    std::array<uint8_t, 1024> info_bytes{};
    record_ref info(jam_info_layout, info_bytes.data(), info_bytes.size());
    size_t got = jhr.read(info_bytes.data(), info_bytes.size());
    const char* fault = jhr.error() ? "read error" : header_info_fault(got, info);
    if (fault) {
        poster.log.printf(-1, "? [JAM_INFO] Unable to read '%s' - (%s)", path.c_str(), fault);
        return -1;
    }
    int64_t active = info.get(jam_info_f::active_msgs);
    // The stored count can exceed the return type. Capping it at INT32_MAX keeps a huge value from
    // turning negative and looking like a failure.
    return active > INT32_MAX ? INT32_MAX : int32_t(active);
}

}  // namespace zeb
