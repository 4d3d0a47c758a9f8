// Hudson (*.BBS) and GoldBase (*.DAT): the same design with wider numbers,
// one writer for both. A program that holds MSGINFO is asked to let go by
// MBUNLOCK.NOW while the writer waits; MSGINFO is written last.
#include <array>
#include <chrono>
#include <thread>

#include "core/dates.h"
#include "core/record_schemas.h"
#include "msgbase/base_files.h"
#include "msgbase/msgbase_layouts.h"
#include "msgbase/post.h"
#include "platform/text_file.h"

namespace zeb {

using namespace msgbase_layouts;
using msgbase_detail::flushed;

namespace {

// Adds messages to a Hudson or GoldBase message base and reads a board's message count from it.
// The hmb_design passed down supplies the extension, record layouts, limits and log tags, so the
// public functions at the end only choose a design. A single post has its text read first and then
// goes through the batch writer as a batch of one. The writer opens and locks MSGINFO, builds all
// new records in memory, and only then touches the files, with a post_undo to put them back if a
// write fails. The count is read without the lock.
std::string base_file(const message_poster& poster, const hmb_design& d, const char* name) {
    return poster.ctx.text(config_f::message_base_path) + name + d.extension;
}

// The base's files; GoldBase's line names no reason.
void open_failure(message_poster& poster, const hmb_design& d, const std::string& path, const std::string& why) {
    if (d.open_error_text)
        poster.log.printf(-1, "? [%s] Unable to open '%s' - (%s)", d.tag, path.c_str(), why.c_str());
    else
        poster.log.printf(-1, "? [%s] Unable to open '%s'", d.tag, path.c_str());
}

host::file open_shared(host::system& sys, const std::string& path, std::string& why) {
    return host::file::open(sys, path, host::open_mode::update, host::share_mode::shared, &why);
}

// MSGINFO, waiting for a program that holds it when it is there.
host::file open_info(message_poster& poster, const std::string& path, std::string& why) {
    host::system& sys = poster.host();
    host::file info = open_shared(sys, path, why);
    // A base that is not there does not come by waiting.
    if (info || !host::file_exists(sys, path)) return info;
    std::string unlock = poster.ctx.text(config_f::message_base_path) + "MBUNLOCK.NOW";
    {
        // The file's presence is the whole signal, so it is closed again at once with nothing in
        // it. If it cannot be made, the waiting below goes on all the same.
        host::file flag = host::file::open(sys, unlock, host::open_mode::write, host::share_mode::shared);
        (void)flag.close();
    }
    // The sleep comes before each try, as the open above has just failed: with 3 tries of 100 ms
    // the wait is 300 ms at most. Without use_locking there is no further try.
    for (int i = 0; poster.use_locking && i < poster.unlock_tries && !info; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(poster.unlock_wait_ms));
        info = open_shared(sys, path, why);
    }
    (void)host::remove_file(sys, unlock);
    // May still be closed; why then holds the reason of the last try.
    return info;
}

// Writes all posts or none: true means that every record and the new MSGINFO were flushed. With
// quiet set a failure writes no log line here, and the caller has only the result to go by.
bool hudson_style_write(message_poster& poster, const hmb_design& d, std::span<const pending_post> posts,
                        bool quiet) {
    if (posts.empty()) return true;
    host::system& sys = poster.host();
    activity_log& log = poster.log;
    std::string why;
    std::string info_path = base_file(poster, d, "MSGINFO");
    host::file info = open_info(poster, info_path, why);
    if (!info) {
        if (!quiet) open_failure(poster, d, info_path, why);
        return false;
    }
    // Held for the whole batch, also when MSGINFO opened at once: the base
    // information is updated in place.
    if (poster.use_locking && !msgbase_detail::lock_base(poster, info, d.lock_offset, posts.size(), why)) {
        if (!quiet) log.printf(-1, "? [%s] Unable to lock '%s' - (%s)", d.tag, info_path.c_str(), why.c_str());
        return false;
    }
    // Each return after this point must call it, and on a failed write only after the undo, so
    // that no other writer gets the lock while the files are half changed.
    auto release = [&] {
        if (poster.use_locking) (void)info.unlock_byte(d.lock_offset);
    };
    // This order fixes which element the references idx, toidx, hdr and txt stand for, and which
    // path belongs to each.
    const char* names[] = {"MSGIDX", "MSGTOIDX", "MSGHDR", "MSGTXT"};
    std::array<host::file, 4> files;
    std::array<std::string, 4> paths;
    for (size_t i = 0; i < files.size(); ++i) {
        paths[i] = base_file(poster, d, names[i]);
        files[i] = open_shared(sys, paths[i], why);
        if (!files[i]) {
            if (!quiet) open_failure(poster, d, paths[i], why);
            release();
            return false;
        }
    }
    host::file &idx = files[0], &toidx = files[1], &hdr = files[2], &txt = files[3];

    // Taken under the lock, as the new records' places are worked out from them. A negative size
    // means it could not be told, and becomes a fault below.
    int64_t hdr_size = hdr.size(), txt_size = txt.size();
    // A base full before this post, or before a later one of the batch.
    auto full_before = [&](size_t i) {
        // The headers on disk plus the i posts already built must stay below the limit: with room
        // for two more, posts 0 and 1 pass and post 2 is refused, and the whole batch with it.
        // GoldBase has no such limit here, only max_number.
        if (&d != &hudson_design || hdr_size < 0 || hdr_size / int64_t(d.header->size) + int64_t(i) < hmb_max_headers)
            return false;
        if (!quiet) log.write("! [HMB_POST] Hudson message base is full, aborting.", -1);
        release();
        return true;
    };
    if (full_before(0)) return false;
    std::vector<uint8_t> info_bytes(d.info->size);
    // A view of info_bytes: each set below changes that buffer, which is written back whole at the
    // end.
    record_ref base(*d.info, info_bytes.data(), info_bytes.size());
    bool got = msgbase_detail::read_at(info, 0, info_bytes.data(), info_bytes.size());
    // Counts whole 256-byte blocks only: a text file of 1000 bytes gives 3, so new text starts at
    // byte 768, over the 232 bytes left behind them.
    uint64_t first_block = txt_size >= 0 ? uint64_t(txt_size) / 256 : 0;
    std::string fault;
    if (!got) fault = info.error() ? "read error" : "base information cut short";
    else if (hdr_size < 0 || txt_size < 0) fault = "cannot tell its size";

    // The posts' index, addressee, text and header records, each file's in
    // one piece.
    std::vector<uint8_t> index_all, to_all, blocks_all, head_all;
    uint64_t next_block = first_block;
    for (size_t i = 0; fault.empty() && i < posts.size(); ++i) {
        const pending_post& post = posts[i];
        const message_request& request = post.request;
        const std::string& text = post.text;
        int board = int(request.area.get(msgarea_f::board));
        // Rounded up, as a block holds 255 bytes of text: 255 bytes take 1 block, 256 take 2, and
        // an empty text takes none.
        uint64_t blocks = (text.size() + 254) / 255;
        if (full_before(i)) return false;
        // Tested before anything is counted for this post. A base whose highest number is
        // max_number - 1 takes one more message, and the next is refused. One bad post refuses the
        // batch.
        if (board < 1 || uint32_t(board) > d.boards) fault = host::format("board %d is not 1 to %u", board, d.boards);
        else if (uint64_t(base.get(d.high_msg)) >= d.max_number) fault = "message numbers used up";
        else if (blocks > 0xFFFF || next_block + blocks > d.max_number) fault = "text too long for the base";
        if (!fault.empty()) break;

        // Read back from the buffer each time, so a batch is numbered on by itself: after 41 come
        // 42 and 43.
        uint32_t number = uint32_t(base.get(d.high_msg)) + 1;
        base.set(d.high_msg, number);
        base.set(d.total_msgs, base.get(d.total_msgs) + 1);
        // Boards count from 1, the entries from 0; the range check above keeps the subtraction
        // from wrapping.
        record_ref count = base.entry(d.board_counts, uint32_t(board - 1));
        count.set(board_count, uint16_t(count.get(board_count) + 1));

        std::vector<uint8_t> index_bytes(d.index->size);
        record_ref index(*d.index, index_bytes.data(), index_bytes.size());
        index.set(d.idx_msg_num, number);
        index.set(d.idx_board, &d == &hudson_design ? (board & 0xFF) : board);
        index_all.insert(index_all.end(), index_bytes.begin(), index_bytes.end());

        // One record for each post, as in the index and the headers, so the three files grow in
        // step.
        std::array<uint8_t, 36> to_bytes{};
        record_ref to(to_index_layout, to_bytes.data(), to_bytes.size());
        to.set_text(to_index_to, request.to_name);
        to_all.insert(to_all.end(), to_bytes.begin(), to_bytes.end());

        size_t at = blocks_all.size();
        blocks_all.resize(at + blocks * 256, 0);
        for (uint64_t b = 0; b < blocks; ++b) {
            // The first byte of a block is its text length. A text of 600 bytes fills blocks of
            // 255, 255 and 90, and the rest of the last one stays zero from the resize.
            size_t from = size_t(b * 255), n = std::min<size_t>(255, text.size() - from);
            blocks_all[at + b * 256] = uint8_t(n);
            std::copy_n(text.data() + from, n, blocks_all.data() + at + b * 256 + 1);
        }

        const host::local_time& now = post.when;
        std::vector<uint8_t> head_bytes(d.header->size);
        record_ref head(*d.header, head_bytes.data(), head_bytes.size());
        head.set(d.msg_num, number);
        // A block number, not a byte offset. If the first post starts at block 10 and takes 3, the
        // second starts at 13.
        head.set(d.start_block, int64_t(next_block));
        head.set(d.num_blocks, int64_t(blocks));
        head.set(d.msg_attr, hmb_local | hmb_private);
        head.set(d.board, &d == &hudson_design ? (board & 0xFF) : board);
        head.set_text(d.post_time, host::format("%02d:%02d", now.hour, now.minute));
        // Month, day and two digits of the year: 5 March 1995 becomes "03-05-95". The time is the
        // post's own, not that of the write.
        head.set_text(d.post_date, host::format("%02d-%02d-%02d", now.month, now.day, now.year % 100));
        head.set_text(d.who_to, request.to_name);
        head.set_text(d.who_from, request.from_name);
        head.set_text(d.subject, request.subject);
        head_all.insert(head_all.end(), head_bytes.begin(), head_bytes.end());
        next_block += blocks;
    }
    // Nothing has been written yet, so giving up the lock is enough and no undo is needed.
    if (!fault.empty()) {
        if (!quiet) log.printf(-1, "! [%s] Unable to post to '%s' - (%s)", d.tag, info_path.c_str(), fault.c_str());
        release();
        return false;
    }

    // Index, addressee, text and header first, MSGINFO last: until it is
    // written the base counts the old messages only.
    msgbase_detail::post_undo undo;
    struct piece {
        host::file* f;
        const std::string* path;
        const std::vector<uint8_t>* bytes;
    };
    // The text goes before the header that points into it. Paths follow the order of names, hence
    // 3 before 2.
    const piece pieces[] = {{&idx, &paths[0], &index_all}, {&toidx, &paths[1], &to_all},
                            {&txt, &paths[3], &blocks_all}, {&hdr, &paths[2], &head_all}};
    for (const piece& p : pieces) {
        // The text file may be written over its partial last block, so those bytes are kept as
        // well as the length. The other files only grow at the end.
        if (p.f == &txt)
            undo.overwrites(txt, int64_t(first_block) * 256, size_t(txt_size - int64_t(first_block) * 256));
        else
            undo.grows(*p.f);
        // The blocks go at the boundary the header names, past any partial
        // block another program left.
        bool ok = p.f == &txt ? msgbase_detail::write_at(txt, int64_t(first_block) * 256, p.bytes->data(),
                                                         p.bytes->size())
                              : p.f->seek_end() && p.f->write(p.bytes->data(), p.bytes->size());
        if (!ok || !flushed(*p.f)) {
            // Fetched before the undo, whose own writes to the same file could change the reason.
            const std::string reason = msgbase_detail::write_reason(*p.f);
            undo.undo();
            if (!quiet) log.printf(-1, "! [%s] Unable to post to '%s' - (%s)", d.tag, p.path->c_str(), reason.c_str());
            release();
            return false;
        }
    }
    // Noted too: a failed flush leaves the new information in the buffer,
    // which the close would otherwise still write over the old.
    undo.overwrites(info, 0, info_bytes.size());
    if (!msgbase_detail::write_at(info, 0, info_bytes.data(), info_bytes.size()) || !flushed(info)) {
        const std::string reason = msgbase_detail::write_reason(info);
        undo.undo();
        if (!quiet) log.printf(-1, "! [%s] Unable to post to '%s' - (%s)", d.tag, info_path.c_str(), reason.c_str());
        release();
        return false;
    }
    // Only after the flush, so that the next writer to take the lock reads the new highest number.
    release();
    return true;
}

// Returns the number of messages posted, 1 or 0. The text is read before the base is opened, so a
// missing text file leaves the base untouched and unlocked.
int hudson_style_post(message_poster& poster, const hmb_design& d, const message_request& request) {
    pending_post post;
    std::string why;
    if (!msgbase_detail::pending_from_file(poster.host(), request, post, why)) {
        poster.log.printf(-1, "? [%s] Unable to open '%s' - (%s)", d.tag, request.text_file.c_str(), why.c_str());
        return 0;
    }
    return hudson_style_write(poster, d, {&post, 1}, false) ? 1 : 0;
}

// Returns the count that MSGINFO keeps for the area's board, without looking at the headers. A
// failure gives -1, which differs from the 0 of an empty board.
int32_t hudson_style_info(message_poster& poster, const hmb_design& d, const record& area) {
    std::string path = base_file(poster, d, "MSGINFO");
    std::string why;
    host::file info = host::file::open(poster.host(), path, host::open_mode::read, host::share_mode::shared, &why);
    if (!info) {
        poster.log.printf(-1, "? [%s] Unable to open '%s' - (%s)", d.info_tag, path.c_str(), why.c_str());
        return -1;
    }
    std::vector<uint8_t> bytes(d.info->size);
    size_t got = info.read(bytes.data(), bytes.size());
    int board = int(area.get(msgarea_f::board));
    // The order matters: a read error also leaves too few bytes, and must be named as what it is.
    const char* fault = info.error()                               ? "read error"
                        : got < bytes.size()                       ? "base information cut short"
                        : board < 1 || uint32_t(board) > d.boards ? "no such board"
                                                                   : nullptr;
    if (fault) {
        poster.log.printf(-1, "? [%s] Unable to read '%s' - (%s)", d.info_tag, path.c_str(), fault);
        return -1;
    }
    record_ref base(*d.info, bytes.data(), bytes.size());
    return int32_t(base.entry(d.board_counts, uint32_t(board - 1)).get(board_count));
}

}  // namespace

// The writer tells the two designs apart by address, so hudson_design itself must be handed on,
// not a copy of it.
bool write_hudson(message_poster& poster, std::span<const pending_post> posts, bool quiet) {
    return hudson_style_write(poster, hudson_design, posts, quiet);
}
bool write_goldbase(message_poster& poster, std::span<const pending_post> posts, bool quiet) {
    return hudson_style_write(poster, goldbase_design, posts, quiet);
}
int hmb_post(message_poster& poster, const message_request& request) {
    return hudson_style_post(poster, hudson_design, request);
}
int gold_post(message_poster& poster, const message_request& request) {
    return hudson_style_post(poster, goldbase_design, request);
}
int32_t hmb_info(message_poster& poster, const record& area) { return hudson_style_info(poster, hudson_design, area); }
int32_t gold_info(message_poster& poster, const record& area) {
    return hudson_style_info(poster, goldbase_design, area);
}

}  // namespace zeb
