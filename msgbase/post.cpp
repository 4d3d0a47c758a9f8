// The posting front: NOPOST.CTL, the template expansion, the dispatch to
// the format's writer, the held posts and their batches, and the program's
// own messages to the sysop (the run reports and the virus alert).
#include "msgbase/post.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "core/dates.h"
#include "core/macro_text.h"
#include "core/record_schemas.h"
#include "core/text_util.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

constexpr const char* version_text = macro_version_text;
constexpr size_t template_piece = 148;   // characters of a template line taken at once
constexpr size_t expansion_limit = 200;
constexpr size_t name_limit = 35;

const base_operations operations[] = {
    {"Hudson", hmb_post, hmb_info, write_hudson, true},
    {"JAM", post_jam, jam_info, write_jam, false},
    {"GoldBase", gold_post, gold_info, write_goldbase, true},
    {"Squish", sq_post, sq_info, write_squish, false},
    {"*.MSG", msg_post, msg_count, write_msg_files, false},
};

// A template as its lines are taken: each piece of at most 148 characters
// without its line break, and whether a line end follows it (the last line
// keeps its missing one, a tear line that ends the text).
struct template_part {
    std::string text;
    bool line_end;
};
using template_parts = std::vector<template_part>;

}  // namespace

// The posts of one base that wait to be written together.
struct held_batch {
    const base_operations* ops = nullptr;
    std::string base;   // which base: the area's path (upper case), or none for the one base
    std::vector<pending_post> posts;
    size_t bytes = 0;
    std::chrono::steady_clock::time_point since;
};

struct held_posts {
    std::vector<held_batch> batches;
    bool nopost_read = false;
    bool nopost_there = false;
    std::string nopost;   // NOPOST.CTL in upper case
    std::unordered_map<std::string, template_parts> templates;
};

namespace {

void tidy_field(std::string& text) {
    trim_both(text);
    if (text.size() > name_limit) text.resize(name_limit);
}

std::string first_word(const std::string& name) {
    size_t blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

std::string last_word(const std::string& name) {
    size_t blank = name.rfind(' ');
    return blank == std::string::npos ? name : name.substr(blank + 1);
}

std::string date_of(int month, int day, int year) { return host::format("%02d-%02d-%d", month, day, year); }

// The value of the macro whose name the token holds (the last of the table
// that it holds); false when it holds none.
bool macro_value(host::system& sys, const run_context& ctx, const std::string& token, const message_user* user,
                 std::string& value) {
    bool found = false;
    auto check = [&](const char* name, auto&& make) {
        if (token.find(name) == std::string::npos) return;
        value = make();
        found = true;
    };
    for (const char* name : {"SYSOP", "ALIAS", "BBSNAME", "PRODUCT_ID", "DATE", "TIME", "DAYNUM", "DAYNAME",
                             "MONTHNUM", "MONTHNAME", "YEAR"})
        check(name, [&] {
            std::string v;
            (void)common_macro_value(sys, ctx, name, v);
            return v;
        });
    if (user) {
        const message_user& u = *user;
        auto number = [](int64_t v) { return host::format("%ld", long(v)); };
        check("USER_NAME", [&] { return u.name; });
        check("USER_FIRST", [&] { return first_word(u.name); });
        check("USER_LAST", [&] { return last_word(u.name); });
        check("USER_ALIAS", [&] { return u.alias; });
        check("USER_BDATE", [&] { return date_of(u.birth_month, u.birth_day, u.birth_year); });
        check("USER_SUBDATE",
              [&] { return date_of(u.subscription_month, u.subscription_day, u.subscription_year); });
        check("USER_DLS", [&] { return number(u.downloads); });
        check("USER_ULS", [&] { return number(u.uploads); });
        check("USER_DLKB", [&] { return number(u.download_kb); });
        check("USER_ULKB", [&] { return number(u.upload_kb); });
        check("USER_CALLS", [&] { return number(u.calls); });
        check("USER_POSTS", [&] { return number(u.posts); });
        check("USER_SECURITY", [&] { return host::format("%d", int(u.security)); });
        check("USER_CREDIT", [&] { return host::format("%d", int(u.credit)); });
    }
    return found;
}

}  // namespace

const base_operations* base_operations_for(int base_type) {
    if (base_type < 0 || base_type >= int(std::size(operations))) return nullptr;
    return &operations[base_type];
}

std::string expand_template_line(host::system& sys, const run_context& ctx, std::string_view line,
                                 const message_user* user) {
    return expand_at_macros(line, expansion_limit, [&](const std::string& token, std::string& value) {
        return macro_value(sys, ctx, token, user, value);
    });
}

namespace {

// NOPOST.CTL in upper case; false when it cannot be read (it lists nobody).
// Read once while posts are held.
bool nopost_text(message_poster& poster, std::string& text) {
    host::system& sys = poster.host();
    std::string path = poster.ctx.text(config_f::system_path) + "NOPOST.CTL";
    held_posts* held = poster.held.get();
    if (held && held->nopost_read) {
        text = held->nopost;
        return held->nopost_there;
    }
    bool there = host::read_whole_file(sys, path, text);
    if (there) text = upper_copy(text);
    if (held) {
        held->nopost_read = true;
        held->nopost_there = there;
        held->nopost = text;
    }
    return there;
}

// Reads the template's pieces; false when it cannot be opened or read,
// logged. Read once while posts are held.
const template_parts* template_of(message_poster& poster, const std::string& path, template_parts& own) {
    held_posts* held = poster.held.get();
    if (held) {
        auto found = held->templates.find(path);
        if (found != held->templates.end()) return &found->second;
    }
    host::text_reader in = host::text_reader::open(poster.host(), path, host::share_mode::shared);
    if (!in) {
        poster.log.printf(-1, "! [POST_MSG] Unable to open msg file '%s'", path.c_str());
        return nullptr;
    }
    template_parts pieces;
    std::string piece;
    while (in.gets(piece, template_piece + 1)) {
        bool ended = !piece.empty() && piece.back() == '\n';
        cut_line_break(piece);
        pieces.push_back({piece, ended || !in.eof()});
    }
    bool read_failed = in.failed();
    in.close();
    if (read_failed) {
        poster.log.printf(-1, "! [POST_MSG] Unable to read msg file '%s'", path.c_str());
        return nullptr;
    }
    if (!held) {
        own = std::move(pieces);
        return &own;
    }
    return &(held->templates[path] = std::move(pieces));
}

// Appends the text with every line feed as CR LF, as a DOS text file holds it.
void append_dos_text(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
}

// Writes a batch: at once when it can, else post by post, each post's
// failure told as it would be without the batch.
void write_batch(message_poster& poster, held_batch& batch) {
    std::span<const pending_post> posts(batch.posts);
    if (!posts.empty() && poster.before_write) poster.before_write();
    if (posts.size() > 1 && !batch.ops->write(poster, posts, true))
        for (const pending_post& post : posts) (void)batch.ops->write(poster, {&post, 1}, false);
    else if (posts.size() == 1)
        (void)batch.ops->write(poster, posts, false);
    batch.posts.clear();
    batch.bytes = 0;
}

// Holds a post for its base's batch; writes the batch when it is full or
// when its first post has waited long enough.
void hold_post(message_poster& poster, const base_operations& ops, pending_post post) {
    held_posts& held = *poster.held;
    std::string base = ops.one_base ? std::string() : upper_copy(post.request.area.text(msgarea_f::msg_base_path));
    held_batch* batch = nullptr;
    for (held_batch& b : held.batches)
        if (b.ops == &ops && b.base == base) batch = &b;
    if (!batch) {
        held.batches.push_back(held_batch{&ops, base, {}, 0, {}});
        batch = &held.batches.back();
    }
    auto now = std::chrono::steady_clock::now();
    if (batch->posts.empty()) batch->since = now;
    batch->bytes += post.text.size();
    batch->posts.push_back(std::move(post));
    if (batch->posts.size() >= poster.batch_posts || batch->bytes >= poster.batch_bytes ||
        now - batch->since >= std::chrono::milliseconds(poster.batch_ms))
        write_batch(poster, *batch);
}

}  // namespace

int post_msg(message_poster& poster, message_request request, const message_user* user) {
    host::system& sys = poster.host();
    run_context& ctx = poster.ctx;
    activity_log& log = poster.log;
    tidy_field(request.to_name);
    tidy_field(request.from_name);
    tidy_field(request.subject);

    std::string listed;
    // An empty name is in every text; it is nobody's wish to be left out.
    if (!request.to_name.empty() && nopost_text(poster, listed) &&
        listed.find(upper_copy(request.to_name)) != std::string::npos) {
        log.printf(1, "[POST_MSG] '%s' found in %s, message not posted", request.to_name.c_str(), "NOPOST.CTL");
        return 1;
    }

    int board = int(request.area.get(msgarea_f::board));
    if (board <= 0) {
        log.write("! [POST_MSG] Unable to post message - specified message area number must be greater than zero",
                  -1);
        return 0;
    }

    template_parts own;
    const template_parts* pieces = template_of(poster, request.text_file, own);
    if (!pieces) return 0;
    pending_post post;
    post.when = host::now(sys);
    for (const template_part& piece : *pieces) {
        append_dos_text(post.text, expand_template_line(sys, ctx, piece.text, user));
        if (piece.line_end) post.text += "\r\n";
    }

    const base_operations* ops = base_operations_for(int(request.area.get(msgarea_f::base_type)));
    if (!ops) {
        log.printf(-1, "? [POST_MSG] Unrecognized message base type - Area #%d", board);
        return 0;
    }
    post.request = std::move(request);
    if (poster.held) {
        hold_post(poster, *ops, std::move(post));
        return 1;
    }
    if (poster.before_write) poster.before_write();
    return ops->write(poster, {&post, 1}, false) ? 1 : 0;
}

void hold_posts(message_poster& poster) {
    if (!poster.held) poster.held = std::make_shared<held_posts>();
}

void write_held_posts(message_poster& poster) {
    std::shared_ptr<held_posts> held = std::move(poster.held);
    poster.held.reset();
    if (!held) return;
    for (held_batch& batch : held->batches) write_batch(poster, batch);
}

int32_t msg_info(message_poster& poster, const record& area) {
    // The count tells of every post made before it.
    if (poster.held)
        for (held_batch& batch : poster.held->batches) write_batch(poster, batch);
    const base_operations* ops = base_operations_for(int(area.get(msgarea_f::base_type)));
    if (!ops) {
        poster.log.printf(-1, "? [MSG_INFO] Unsupported message base type - Area #%d",
                          int(area.get(msgarea_f::board)));
        return -1;
    }
    return ops->info(poster, area);
}

namespace {

// The sysop's message area; an all-zero record (which post_msg refuses)
// when the configuration names none that is there.
record sysop_area(run_context& ctx) {
    record area(layouts::msgarea_layout);
    record_file_lease lease(ctx, MSGAREA_FILE);
    if (lease) {
        record found;
        if (lease->read(int32_t(ctx.number(config_f::sysop_message_area)), found)) area = std::move(found);
    }
    return area;
}

}  // namespace

int post_to_sysop(message_poster& poster, const std::string& subject, const std::string& text_file) {
    message_request request;
    request.area = sysop_area(poster.ctx);
    request.to_name = poster.ctx.text(config_f::sysop_name);
    request.from_name = "ZEB";
    request.subject = subject;
    request.text_file = text_file;
    return post_msg(poster, std::move(request));
}

void post_virus_alert(message_poster& poster, int scanner, const std::string& archive_path) {
    host::system& sys = poster.host();
    std::string path = poster.ctx.text(config_f::temp_path) + "ZEBVIRUS.MSG";
    host::text_writer out = host::text_writer::open(sys, path, host::open_mode::write, host::share_mode::deny_write);
    if (!out) return;
    bool ok = out.printf("At the post time of this message, scanner #%d returned the\n", scanner) &&
              out.printf("errorlevel defined to indicate a virus was found in '%s'.\n", archive_path.c_str()) &&
              out.printf("\n\n--- ZEB %s", version_text);
    ok = out.close() && ok;
    // A half-written alert would tell the sysop less than the log's line.
    if (ok) (void)post_to_sysop(poster, "Possible virus found!", path);
    (void)remove_run_file(poster.log, path);
}

void start_posting(run_services& run) {
    auto poster = std::make_shared<message_poster>(message_poster{run.ctx, run.log});
    run.log.post_to_sysop = [poster](const std::string& subject, const std::string& text_file) {
        return post_to_sysop(*poster, subject, text_file) == 1;
    };
    run.virus_alert = [poster](int scanner, const std::string& archive_path) {
        post_virus_alert(*poster, scanner, archive_path);
    };
}

}  // namespace zeb
