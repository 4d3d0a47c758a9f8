// Fido *.MSG: each message a file n.MSG, numbered one above the highest
// number in the directory (a batch on from one listing). No lock: the
// number is the listing's of the moment, and the file is made new (never
// over another program's message of that number) and has its name only
// once it is whole.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "core/dates.h"
#include "core/record_schemas.h"
#include "core/text_util.h"
#include "msgbase/base_files.h"
#include "msgbase/msgbase_layouts.h"
#include "msgbase/post.h"
#include "platform/text_file.h"

namespace zeb {

using namespace msgbase_layouts;

namespace {

std::string message_directory(const record& area) {
    std::string dir = area.text(msgarea_f::msg_base_path);
    // The names are joined to it; a directory written without its
    // backslash would put the messages beside it.
    if (!dir.empty()) add_backslash(dir);
    return dir;
}

// The number of a name "17.MSG": its leading digits (none: 0), bounded so
// that a long run of digits cannot overflow.
int64_t message_number(const std::string& name) {
    int64_t n = 0;
    for (char c : name) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        n = n * 10 + (c - '0');
        if (n > INT32_MAX) return INT32_MAX;
    }
    return n;
}

// The highest number of a message in the directory: the listing's names,
// of which only the highest are looked at on the disk (a name that is no
// normal file holds no message).
bool highest_message(host::system& sys, const std::string& dir, int64_t& highest) {
    bool listed = true;
    std::vector<std::pair<int64_t, std::string>> numbered;
    for (std::string& name : host::find_names(sys, dir, "*.MSG", listed))
        if (int64_t n = message_number(name); n > 0) numbered.emplace_back(n, std::move(name));
    if (!listed) return false;
    std::sort(numbered.begin(), numbered.end(), std::greater<>());
    highest = 0;
    for (const auto& [n, name] : numbered)
        if (host::file_exists(sys, dir + name)) {
            highest = n;
            break;
        }
    return true;
}

}  // namespace

bool write_msg_files(message_poster& poster, std::span<const pending_post> posts, bool quiet) {
    if (posts.empty()) return true;
    host::system& sys = poster.host();
    activity_log& log = poster.log;
    auto fail = [&](const std::string& line) {
        if (!quiet) log.write(line, -1);
        return false;
    };
    std::string dir = message_directory(posts[0].request.area);
    int64_t highest = 0;
    // Numbered from a listing that failed, the message would replace 1.MSG.
    if (!highest_message(sys, dir, highest))
        return fail("! [MSG_POST] Unable to read the directory '" + dir + "'");

    // Each message a file of its own, numbered on from the one listing; a
    // failure removes the batch's files again.
    std::vector<std::string> made;
    auto undo = [&] {
        for (const std::string& path : made) (void)host::remove_file(sys, path);
        return false;
    };
    for (const pending_post& post : posts) {
        const message_request& request = post.request;
        if (highest >= INT32_MAX) {
            undo();
            return fail("! [MSG_POST] Unable to create '" + dir + "*.MSG' - (message numbers used up)");
        }
        std::string path = host::format("%s%ld.MSG", dir.c_str(), long(++highest));

        std::array<uint8_t, 190> head_bytes{};
        record_ref head(fido_msg_layout, head_bytes.data(), head_bytes.size());
        head.set_text(fido_msg_f::from, request.from_name);
        head.set_text(fido_msg_f::to, request.to_name);
        head.set_text(fido_msg_f::subject, request.subject);
        head.set_text(fido_msg_f::date_time, fts_date_time(post.when));
        head.set(fido_msg_f::attribute, fido_private | fido_local);

        // Another program's message of the same number stays; the file has
        // its name only once it is whole (a failure leaves none of it).
        auto not_created = [&] {
            undo();
            if (host::file_exists(sys, path))
                return fail("! [MSG_POST] Unable to create '" + path + "' - (a message of that number is there)");
            return fail("! [MSG_POST] Unable to create '" + path + "'");
        };
        std::string why;
        host::file out = host::file::open(sys, path, host::open_mode::create_new, host::share_mode::shared, &why);
        if (!out) return not_created();
        bool ok = out.write(head_bytes.data(), head_bytes.size()) && out.write(post.text) && out.write("\0", 1);
        ok = out.close() && ok;
        if (!ok) {
            if (out.error_number() == EEXIST) return not_created();
            undo();
            return fail("! [MSG_POST] Unable to write '" + path + "' - (" + msgbase_detail::write_reason(out) + ")");
        }
        made.push_back(path);
    }
    return true;
}

int msg_post(message_poster& poster, const message_request& request) {
    pending_post post;
    std::string why;
    if (!msgbase_detail::pending_from_file(poster.host(), request, post, why)) {
        poster.log.printf(-1, "? [MSG_POST] Unable to open '%s'", request.text_file.c_str());
        return 0;
    }
    return write_msg_files(poster, {&post, 1}, false) ? 1 : 0;
}

int32_t msg_count(message_poster& poster, const record& area) {
    // A directory that cannot be read holds no known number of messages:
    // counted as none, the bulletins would show a wrong count as a true one.
    bool readable = false;
    const std::string dir = message_directory(area);
    const size_t found = host::find_files(poster.host(), dir, "*.MSG", readable).size();
    if (!readable) {
        poster.log.printf(-1, "? [MSG_COUNT] Unable to read '%s'", dir.c_str());
        return -1;
    }
    return int32_t(found);
}

}  // namespace zeb
