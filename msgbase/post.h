// Posting into the BBS's message bases. Every message the program writes
// (the run reports to the sysop, the virus alert, messages to users) goes
// through post_msg: the addressee's NOPOST.CTL check, the @-macro expansion
// of the template (built in memory, its lines ending in CR LF as the bases
// keep them), and the writer of the area's base type. The five formats
// (Hudson, JAM, GoldBase, Squish, *.MSG) sit behind one table of
// operations, base_operations_for(); msg_info counts an area's messages
// through the same table.
//
// Every writer takes the format's lock, writes the message text, header and
// index first and the base's own header (JAM header info, Squish base
// header, Hudson and GoldBase MSGINFO) last, so a post that fails half way
// leaves the old message count; what it appended is cut off again. Each
// failure is one line in the activity log with the writer's tag.
//
// A caller that posts many messages holds its posts (hold_posts): they are
// then written a batch at a time, each batch under one open and lock of its
// base with one write of each of the base's files, in the same order as a
// single post (so a crash leaves each post of the batch whole or absent and
// the base's header telling of whole posts only). The lock is taken only
// while a batch is written, so a BBS that posts meanwhile waits for one
// batch at the most. A batch that fails is written again post by post, so
// that the log tells of each post that failed as it would without holding.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/run_services.h"
#include "platform/clock.h"

namespace zeb {

// A message to post. `area` is a MSGAREA.ZEB record; `text_file` the
// template (a DOS name). Names and subject hold at most 35 characters.
struct message_request {
    record area;
    std::string to_name;
    std::string from_name;
    std::string subject;
    std::string text_file;
};

// The user fields that the USER_ macros of a template show.
struct message_user {
    std::string name;
    std::string alias;
    int birth_month = 0, birth_day = 0, birth_year = 0;
    int subscription_month = 0, subscription_day = 0, subscription_year = 0;
    int32_t downloads = 0, uploads = 0, download_kb = 0, upload_kb = 0, calls = 0, posts = 0;
    uint16_t security = 0, credit = 0;
};

// A post on its way to its base: the request (names and subject trimmed;
// text_file no longer read), the expanded text as the base keeps it, and
// the clock's time of the post, which its header gets.
struct pending_post {
    message_request request;
    std::string text;
    host::local_time when;
};

struct held_posts;   // the posts of hold_posts, waiting for their batch

// One for the whole run.
struct message_poster {
    run_context& ctx;
    activity_log& log;
    // Whether the writers lock the base while they write; always on in a run.
    bool use_locking = true;
    // The pause between the tries to open a Hudson or GoldBase MSGINFO that
    // another program holds (tests make it short).
    int unlock_wait_ms = 2000;
    int unlock_tries = 10;
    // A held batch is written when it holds this many posts or this many
    // bytes of text, or when a post comes this long after its first one.
    size_t batch_posts = 256;
    size_t batch_bytes = size_t(1) << 20;
    int batch_ms = 250;
    // A batch waits this often, `lock_wait_ms` apart, for a base's lock
    // that another program holds (a single post tries once).
    int lock_tries = 50;
    int lock_wait_ms = 10;
    // The posts held since hold_posts; none: each post is written at once.
    std::shared_ptr<held_posts> held{};
    // Called before posts are written: a caller that records what it posts
    // flushes that record here, so that no post is on the disk before it.
    std::function<void()> before_write{};

    host::system& host() { return ctx.host; }
};

// 1 posted (or left out because NOPOST.CTL lists the addressee), 0 failed.
// While posts are held, 1 tells that the post is built and waits for its
// batch; a batch's failure is told in the log when it is written.
int post_msg(message_poster& poster, message_request request, const message_user* user = nullptr);

// From here on the poster's posts are held and written in batches (see the
// top of this file); NOPOST.CTL and each template are read once while they
// are held. Holding again changes nothing.
void hold_posts(message_poster& poster);
// Writes every post held and ends the holding.
void write_held_posts(message_poster& poster);
// Holds the poster's posts for a scope and writes them at its end.
struct held_posts_scope {
    message_poster& poster;
    explicit held_posts_scope(message_poster& p) : poster(p) { hold_posts(poster); }
    ~held_posts_scope() { write_held_posts(poster); }
    held_posts_scope(const held_posts_scope&) = delete;
    held_posts_scope& operator=(const held_posts_scope&) = delete;
};
// Messages in the area, -1 on failure (held posts are written first).
int32_t msg_info(message_poster& poster, const record& area);

// The writers and counters of the formats. A writer finds the expanded
// text in the file that `text_file` names.
//
// The batch writers write the posts, in order, into the base of their
// areas (all of one base) under one open and lock: all of them, or none
// and the base as it was. A failure is logged unless `quiet`.
bool write_jam(message_poster& poster, std::span<const pending_post> posts, bool quiet);
bool write_hudson(message_poster& poster, std::span<const pending_post> posts, bool quiet);
bool write_goldbase(message_poster& poster, std::span<const pending_post> posts, bool quiet);
bool write_squish(message_poster& poster, std::span<const pending_post> posts, bool quiet);
bool write_msg_files(message_poster& poster, std::span<const pending_post> posts, bool quiet);

int post_jam(message_poster& poster, const message_request& request);
int32_t jam_info(message_poster& poster, const record& area);
int hmb_post(message_poster& poster, const message_request& request);
int32_t hmb_info(message_poster& poster, const record& area);
int gold_post(message_poster& poster, const message_request& request);
int32_t gold_info(message_poster& poster, const record& area);
int sq_post(message_poster& poster, const message_request& request);
int32_t sq_info(message_poster& poster, const record& area);
int msg_post(message_poster& poster, const message_request& request);
int32_t msg_count(message_poster& poster, const record& area);

struct base_operations {
    const char* name;
    int (*post)(message_poster&, const message_request&);
    int32_t (*info)(message_poster&, const record&);
    bool (*write)(message_poster&, std::span<const pending_post>, bool quiet);
    // Hudson and GoldBase keep every board in the one base of the
    // configuration; the others have a base for each area.
    bool one_base;
};
// The operations of a base type (MSGAREA.ZEB base_type 0 to 4), nullptr
// for any other value.
const base_operations* base_operations_for(int base_type);

// The expansion of one template line (at most 200 characters), the user's
// macros only when a user is given.
std::string expand_template_line(host::system& sys, const run_context& ctx, std::string_view line,
                                 const message_user* user);

// A message to the sysop (sysop_name, from "ZEB") in the sysop's message
// area, the text file as it is.
int post_to_sysop(message_poster& poster, const std::string& subject, const std::string& text_file);

// The alert for a scanner (0 to 4) that found a virus in the archive:
// ZEBVIRUS.MSG in temp_path, posted to the sysop and removed again.
void post_virus_alert(message_poster& poster, int scanner, const std::string& archive_path);

// The run step that makes the run's poster and fills the log's
// post_to_sysop and the services' virus_alert with it.
void start_posting(run_services& run);

}  // namespace zeb
