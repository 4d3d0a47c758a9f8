// process_users: which user work the option words select, in its order.
#include "users/process_users.h"

#include "core/options.h"
#include "users/user_file.h"

namespace zeb {

namespace {

// Every user message word holds it (NEWUSER_MSG, UPLOADS_MSG, ...).
constexpr const char* any_message_word = "_MSG";

void show(run_services& run, status_text& st, const char* text) {
    st.option_text = text;
    update_status(run.console, st);
}

// A line for the log and the status console alike.
void announce(run_services& run, status_text& st, const char* text) {
    run.log.write(text, -1);
    show(run, st, text);
}

// The index is the bulletins' picture of this run's users. One that is
// still there when this run wrote none was left by an earlier run whose
// removal of it failed: read, it would rank yesterday's users as today's.
void drop_old_user_index(run_services& run) {
    (void)remove_run_file(run.log, run.ctx.text(config_f::system_path) + user_index_name, "[USERS] ");
}

}  // namespace

void process_users(run_services& run) {
    command_line& line = run.line;
    bool messages = option_selected(line, any_message_word, 0) != 0;
    bool enforcing = option_selected(line, command_word::enforce, 0) != 0;
    bool cleaning_word = option_selected(line, command_word::clean, 0) != 0;
    bool bulletins = option_selected(line, command_word::dailydl, 0) != 0 ||
                     option_selected(line, command_word::dailyul, 0) != 0 ||
                     option_selected(line, command_word::topusers, 0) != 0;
    if (!messages && !enforcing && !cleaning_word && !bulletins) return;

    status_text st;
    st.area_text = "Processing user options";
    update_status(run.console, st);
    user_files files;
    if (!open_user_files(run, files)) {
        // A package without a user file has no index of this program's.
        if (files.layout) drop_old_user_index(run);
        return;
    }

    show(run, st, "Reading user file");
    user_list users;
    if (!read_user(run, files, users)) {
        files.close();
        run.log.write("! [PROCESS_USERS] Unable to read user file", -1);
        drop_old_user_index(run);
        return;
    }
    bool update = false;
    if (messages) {
        announce(run, st, "Processing user messages");
        user_msgs(run, users);
    }
    if (enforcing) {
        announce(run, st, "Processing enforcement records");
        enforce(run, users);
        update = true;
    }
    // An empty command line leaves cleaning to the configuration alone.
    if (run.ctx.number(config_f::clean_users) != 0 || (!line.empty() && cleaning_word)) {
        announce(run, st, "Cleaning user records");
        clean_user_records(users);
        update = true;
    }
    if (update) {
        show(run, st, "Updating user file");
        (void)update_user_file(run, files, users);
    }
    users.clear();
    files.close();
}

}  // namespace zeb
