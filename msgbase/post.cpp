// The posting front: NOPOST.CTL, the template expansion into TMPPOST.TXT,
// the dispatch to the format's writer, and the program's own messages to
// the sysop (the run reports and the virus alert).
#include "msgbase/post.h"

#include <cstdio>
#include <memory>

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
    {"Hudson", hmb_post, hmb_info},
    {"JAM", post_jam, jam_info},
    {"GoldBase", gold_post, gold_info},
    {"Squish", sq_post, sq_info},
    {"*.MSG", msg_post, msg_count},
};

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

int post_msg(message_poster& poster, message_request request, const message_user* user) {
    host::system& sys = poster.host();
    run_context& ctx = poster.ctx;
    activity_log& log = poster.log;
    tidy_field(request.to_name);
    tidy_field(request.from_name);
    tidy_field(request.subject);

    std::string nopost_path = ctx.text(config_f::system_path) + "NOPOST.CTL";
    std::string listed;
    // An empty name is in every text; it is nobody's wish to be left out.
    if (!request.to_name.empty() && host::read_whole_file(sys, nopost_path, listed) &&
        upper_copy(listed).find(upper_copy(request.to_name)) != std::string::npos) {
        log.printf(1, "[POST_MSG] '%s' found in %s, message not posted", request.to_name.c_str(), "NOPOST.CTL");
        return 1;
    }

    int board = int(request.area.get(msgarea_f::board));
    if (board <= 0) {
        log.write("! [POST_MSG] Unable to post message - specified message area number must be greater than zero",
                  -1);
        return 0;
    }

    std::string temp = ctx.text(config_f::temp_path) + "TMPPOST.TXT";
    host::text_writer out = host::text_writer::open(sys, temp, host::open_mode::write, host::share_mode::deny_write);
    if (!out) {
        log.printf(-1, "! [POST_MSG] Unable to create temp msg file '%s'", temp.c_str());
        return 0;
    }
    host::text_reader in = host::text_reader::open(sys, request.text_file, host::share_mode::shared);
    if (!in) {
        (void)out.close();
        (void)host::remove_file(sys, temp);   // only ours, and empty
        log.printf(-1, "! [POST_MSG] Unable to open msg file '%s'", request.text_file.c_str());
        return 0;
    }
    std::string piece;
    bool written = true;
    while (written && in.gets(piece, template_piece + 1)) {
        // The last line keeps its missing line end (a tear line that ends
        // the text); every other piece ends its line.
        bool ended = !piece.empty() && piece.back() == '\n';
        cut_line_break(piece);
        written = out.write(expand_template_line(sys, ctx, piece, user));
        if (written && (ended || !in.eof())) written = out.write("\n");
    }
    bool read_failed = in.failed();
    in.close();
    written = out.close() && written;
    if (!written || read_failed) {
        (void)host::remove_file(sys, temp);
        log.printf(-1, "! [POST_MSG] Unable to %s '%s'", read_failed ? "read msg file" : "write temp msg file",
                   read_failed ? request.text_file.c_str() : temp.c_str());
        return 0;
    }
    request.text_file = temp;

    int result = 0;
    const base_operations* ops = base_operations_for(int(request.area.get(msgarea_f::base_type)));
    if (ops)
        result = ops->post(poster, request);
    else
        log.printf(-1, "? [POST_MSG] Unrecognized message base type - Area #%d", board);
    // A stale one is only overwritten by the next post; still a failure of
    // the run's cleanup that the log tells.
    (void)remove_run_file(log, temp, "[POST_MSG] ");
    return result;
}

int32_t msg_info(message_poster& poster, const record& area) {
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
