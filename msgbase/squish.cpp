// Squish: new frames at the end of base.SQD under the lock of its first
// byte. The frames are written whole, then their index records, then the old
// last frame is linked to the first of them, and the base header last.
#include <array>

#include "core/dates.h"
#include "core/record_schemas.h"
#include "core/text_util.h"
#include "msgbase/base_files.h"
#include "msgbase/msgbase_layouts.h"
#include "msgbase/post.h"
#include "platform/text_file.h"

namespace zeb {

using namespace msgbase_layouts;
using msgbase_detail::flushed;

namespace msgbase_detail {

// Shifts in four bits per character, lower-cased so that the case of a name does not matter. Once
// the top four bits are in use they are also ORed into bits 4 to 7, and the next shift drops them.
// "Sysop" gives 0x7B0A60, the blank makes it 0x7B0A620, and "J" makes 0x7B0A626A, whose top 7
// turns the low byte 6A into 7A: 0x7B0A627A. The last mask clears bit 31 only. An empty name gives
// 0.
uint32_t squish_hash(std::string_view name) {
    uint32_t hash = 0;
    for (char c : name) {
        hash = (hash << 4) + uint8_t(dos_lower(c));
        uint32_t top = hash & 0xF0000000u;
        if (top != 0) hash |= (top >> 24) | top;
    }
    return hash & 0x7FFFFFFFu;
}

std::string squish_date_text(const host::local_time& t) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* day = t.weekday >= 0 && t.weekday < 7 ? days[t.weekday] : "???";
    return host::format("%.3s %.3s %2d %02d:%02d:%02d ", day, month_abbreviation(t.month), t.day, t.hour,
                        t.minute, t.second);
}

}  // namespace msgbase_detail

using msgbase_detail::squish_date_text;
using msgbase_detail::squish_hash;

// Reads and checks the base under the lock, builds all frames and index records in memory, and
// only then writes. Only the first post's area is looked at, so the caller must pass posts of one
// base. An empty span succeeds without opening anything.
bool write_squish(message_poster& poster, std::span<const pending_post> posts, bool quiet) {
    if (posts.empty()) return true;
    host::system& sys = poster.host();
    activity_log& log = poster.log;
    auto fail = [&](const std::string& line) {
        if (!quiet) log.write(line, -1);
        return false;
    };
    std::string why;
    std::string base_name = posts[0].request.area.text(msgarea_f::msg_base_path);
    std::string sqd_path = base_name + ".SQD", sqi_path = base_name + ".SQI";
    host::file sqd = host::file::open(sys, sqd_path, host::open_mode::update, host::share_mode::shared, &why);
    if (!sqd) return fail("? [SQ_POST] Unable to open '" + sqd_path + "'");
    // This one byte of the .SQD guards the .SQI as well. The header and the file sizes must be
    // read after it is taken, or another program's post could move the end of the base in between.
    if (poster.use_locking && !msgbase_detail::lock_base(poster, sqd, 0, posts.size(), why))
        return fail("? [SQ_POST] Unable to lock '" + sqd_path + "'");
    // Each return from here on has to call this first, the successful one too.
    auto release = [&] {
        if (poster.use_locking) (void)sqd.unlock_byte(0);
    };
    host::file sqi = host::file::open(sys, sqi_path, host::open_mode::update, host::share_mode::shared, &why);
    if (!sqi) {
        release();
        return fail("? [SQ_POST] Unable to open '" + sqi_path + "'");
    }

    std::array<uint8_t, 256> base_bytes{};
    record_ref base(sq_base_layout, base_bytes.data(), base_bytes.size());
    std::array<uint8_t, 28> last_bytes{};
    record_ref last(sq_frame_layout, last_bytes.data(), last_bytes.size());
    int64_t sqd_size = sqd.size(), sqi_size = sqi.size();
    bool got = msgbase_detail::read_at(sqd, 0, base_bytes.data(), base_bytes.size());
    uint32_t first_frame = uint32_t(base.get(sq_base_f::begin_frame));
    uint32_t last_frame = uint32_t(base.get(sq_base_f::last_frame));
    uint32_t count = uint32_t(base.get(sq_base_f::num_msg));
    // The first fault found stays. Nothing has been written while it is being looked for, so a
    // refusal leaves both files as they were.
    const char* fault = nullptr;
    if (!got) fault = sqd.error() ? "read error" : "base header cut short";
    else if (sqd_size < 0 || sqi_size < 0) fault = "cannot tell its size";
    else if (first_frame != 0) {
        // A frame cannot start inside the 256-byte base header, and its 28-byte frame header must
        // lie within the file. The sum is made in 64 bits, so an offset near 4 GB does not wrap
        // round and pass.
        if (last_frame < 256 || int64_t(last_frame) + 28 > sqd_size) fault = "last frame offset past the end";
        else if (!msgbase_detail::read_at(sqd, last_frame, last_bytes.data(), last_bytes.size()) ||
                 uint32_t(last.get(sq_frame_f::id)) != sq_frame_id)
            fault = "last frame damaged";
    } else if (sqd_size < 256) {
        fault = "base header cut short";
    }
    // The index holds a record for every message before the new ones; a
    // count beyond it would put the new records far past its end.
    if (!fault && int64_t(count) * 12 > sqi_size) fault = "index shorter than the message count";

    // The new frames, each linked to the one before it and the one after,
    // in one piece, and their index records in another.
    std::vector<uint8_t> frames, indexes;
    // The base header holds the next id to hand out, so the first new message takes this value and
    // the header gets the one after the last.
    uint32_t uid = uint32_t(base.get(sq_base_f::uid));
    uint32_t high = uint32_t(base.get(sq_base_f::high_msg));
    // A begin_frame of 0 means an empty chain; last_frame is then ignored and the first new frame
    // has no frame before it.
    uint32_t prev_frame = first_frame != 0 ? last_frame : 0;
    uint32_t frame_at = 0;
    size_t frame_start = 0;   // in `frames`, of the last frame built
    for (size_t i = 0; !fault && i < posts.size(); ++i) {
        const pending_post& post = posts[i];
        const message_request& request = post.request;
        // Where the frame will lie in the file once `frames` is appended. In an empty base of 256
        // bytes the first frame is at 256; with 7 bytes of text it takes 28 + 238 + 7 = 273, so
        // the next is at 529.
        int64_t at = sqd_size + int64_t(frames.size());
        // Offsets are kept in 32 bits, so the whole frame (266 bytes of headers and the text) must
        // end below 4 GB, and so must its index record.
        if (count + i >= UINT32_MAX / 12 || at + int64_t(post.text.size()) + 266 > UINT32_MAX) {
            fault = "base full";
            break;
        }
        if (i > 0) {
            // The frame before links to this one.
            record_ref before(sq_frame_layout, frames.data() + frame_start, 28);
            before.set(sq_frame_f::next_frame, int64_t(at));
        }
        frame_at = uint32_t(at);
        // An offset and not a pointer, since `frames` may move when it grows.
        frame_start = frames.size();
        // The zeros also give the last new frame its next_frame of 0, the end of the chain.
        frames.resize(frame_start + 28 + 238, 0);
        record_ref fh(sq_frame_layout, frames.data() + frame_start, 28);
        fh.set(sq_frame_f::id, sq_frame_id);
        fh.set(sq_frame_f::prev_frame, prev_frame);
        // Both lengths count the message header and the text but not the frame header: 245 for 7
        // bytes of text.
        fh.set(sq_frame_f::frame_length, int64_t(post.text.size() + 238));
        fh.set(sq_frame_f::msg_length, int64_t(post.text.size() + 238));
        record_ref mh(sq_msg_layout, frames.data() + frame_start + 28, 238);
        mh.set(sq_msg_f::attr, sq_private | sq_local | sq_uid_valid);
        mh.set_text(sq_msg_f::from, request.from_name);
        mh.set_text(sq_msg_f::to, request.to_name);
        mh.set_text(sq_msg_f::subject, request.subject);
        const host::local_time& now = post.when;
        // The DOS time counts in steps of two seconds: 14:07:33 is kept as 14:07:32, 0x70F0.
        uint16_t date = dos_date(now.year, now.month, now.day), time = dos_time(now.hour, now.minute, now.second);
        mh.set(sq_msg_f::date_written, date);
        mh.set(sq_msg_f::time_written, time);
        mh.set(sq_msg_f::date_arrived, date);
        mh.set(sq_msg_f::time_arrived, time);
        mh.set(sq_msg_f::umsgid, uid);
        std::string stamp = squish_date_text(now);
        // Copied as bytes because the text fills its field without a NUL.
        std::copy_n(stamp.data(), std::min<size_t>(stamp.size(), sq_msg_f::date_text_width),
                    frames.data() + frame_start + 28 + sq_msg_f::date_text_offset);
        // Comes after the last use of `fh` and `mh`: the insert may move the buffer they point
        // into.
        frames.insert(frames.end(), post.text.begin(), post.text.end());

        std::array<uint8_t, 12> index_bytes{};
        record_ref index(sq_index_layout, index_bytes.data(), index_bytes.size());
        // Offset and id must be those of the frame just built, and the records must stay in the
        // order of the frames, as a record's place in the index is its message's place in the
        // base.
        index.set(sq_index_f::offset, frame_at);
        index.set(sq_index_f::umsgid, uid);
        index.set(sq_index_f::hash, squish_hash(request.to_name));
        indexes.insert(indexes.end(), index_bytes.begin(), index_bytes.end());

        prev_frame = frame_at;
        ++uid;
        ++high;
    }
    // A base that fills up at a later post ends here too, and the frames already built are
    // dropped: the batch goes in whole or not at all.
    if (fault) {
        release();
        return fail("! [SQ_POST] Unable to post to '" + sqd_path + "' - (" + fault + ")");
    }
    uint32_t new_count = count + uint32_t(posts.size());
    // Placed by the message count and not by the end of the file, which may hold more than the
    // counted records.
    int64_t index_at = int64_t(count) * 12;
    uint32_t first_new = uint32_t(sqd_size);

    // A chain that has frames keeps its first one. The fields not set here go back as they were
    // read, since the header is written whole.
    if (first_frame == 0) base.set(sq_base_f::begin_frame, first_new);
    base.set(sq_base_f::last_frame, frame_at);
    base.set(sq_base_f::num_msg, new_count);
    base.set(sq_base_f::high_msg, high);
    base.set(sq_base_f::uid, uid);
    base.set(sq_base_f::end_frame, sqd_size + int64_t(frames.size()));

    // Frames, index, the old last frame's link to the first new one, and
    // the base header last: until then the chain ends where it ended.
    msgbase_detail::post_undo undo;
    // Both are noted before the first write, while the files still hold their old contents.
    undo.grows(sqd);
    undo.overwrites(sqi, index_at, indexes.size());
    const std::string* failed = &sqd_path;
    host::file* failed_file = &sqd;
    // Each step is flushed before the next begins, and a failure skips all later steps, so the
    // header is not reached unless everything it tells of has been written.
    bool ok = sqd.seek_end() && sqd.write(frames.data(), frames.size()) && flushed(sqd);
    if (ok) {
        failed = &sqi_path, failed_file = &sqi;
        ok = msgbase_detail::write_at(sqi, index_at, indexes.data(), indexes.size()) && flushed(sqi);
    }
    if (ok && first_frame != 0) {
        failed = &sqd_path, failed_file = &sqd;
        // The link is changed in place inside an old frame, so cutting off the appended bytes
        // would not restore it; it needs its own entry.
        undo.overwrites(sqd, last_frame, last_bytes.size());
        last.set(sq_frame_f::next_frame, first_new);
        ok = msgbase_detail::write_at(sqd, last_frame, last_bytes.data(), last_bytes.size()) && flushed(sqd);
    }
    if (ok) {
        failed = &sqd_path, failed_file = &sqd;
        // From this write on the new messages count: it moves last_frame, num_msg and end_frame
        // together.
        ok = msgbase_detail::write_at(sqd, 0, base_bytes.data(), base_bytes.size()) && flushed(sqd);
    }
    if (!ok) {
        // Fetched before the undo, whose own calls on the files could replace the error. The lock
        // is held until the old state is back, so that no other post builds on a half-written
        // base.
        const std::string reason = msgbase_detail::write_reason(*failed_file);
        undo.undo();
        release();
        return fail("! [SQ_POST] Unable to post to '" + *failed + "' - (" + reason + ")");
    }
    release();
    return true;
}

// A batch of one, never quiet, so a failure always gets its log line.
int sq_post(message_poster& poster, const message_request& request) {
    pending_post post;
    std::string why;
    if (!msgbase_detail::pending_from_file(poster.host(), request, post, why)) {
        poster.log.printf(-1, "? [SQ_POST] Unable to open '%s'", request.text_file.c_str());
        return 0;
    }
    return write_squish(poster, {&post, 1}, false) ? 1 : 0;
}

// Reads the count from the base header alone, without taking the lock or looking at the index.
int32_t sq_info(message_poster& poster, const record& area) {
    std::string path = area.text(msgarea_f::msg_base_path) + ".SQD";
    std::string why;
    host::file sqd =
        host::file::open(poster.host(), path, host::open_mode::read, host::share_mode::deny_write, &why);
    if (!sqd) {
        poster.log.printf(-1, "? [SQ_INFO] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
        return -1;
    }
    std::array<uint8_t, 256> bytes{};
    // The count lies within the first 8 bytes, so even a header cut short after them can be
    // counted; the rest of the buffer stays zero.
    if (!msgbase_detail::read_at(sqd, 0, bytes.data(), 8)) {
        poster.log.printf(-1, "? [SQ_INFO] Unable to read '%s' - (%s)", path.c_str(),
                          sqd.error() ? "read error" : "base header cut short");
        return -1;
    }
    int64_t n = record_ref(sq_base_layout, bytes.data(), bytes.size()).get(sq_base_f::num_msg);
    // A damaged count above 2147483647 is held at that value, since it could otherwise turn
    // negative and look like the -1 of a failure.
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

}  // namespace zeb
