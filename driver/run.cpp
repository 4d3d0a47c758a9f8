// The order of a run, from the help test to the exit code.
#include "driver/run.h"

#include <cstdio>

#include "core/dates.h"
#include "driver/semaphores.h"
#include "platform/files.h"

namespace zeb {

namespace {

void show_status(status_console& con, status_text& st, const char* option) {
    st.option_text = option;
    update_status(con, st);
}

// Removes a description file left in the start directory by an archiver.
void remove_stray(host::system& host, const char* name) {
    if (!host::file_exists(host, name)) return;
    // One that stays is overwritten by the next archiver that writes one;
    // nothing reads it before that.
    (void)host::set_read_only(host, name, false);
    (void)host::remove_file(host, name);
}

void log_header(run_services& run) {
    run.log.printf(-1, "---- ZEB %s (%s) : %s", program_version, program_platform, program_date);
    run.log.printf(-1, "BBS Software  : %s", run.ctx.bbs_software_name().c_str());
    std::string line = "Command line  : '";
    std::string words;
    for (const std::string& a : run.line.args) words += a + ' ';
    while (!words.empty() && words.back() == ' ') words.pop_back();
    run.log.write(line + words + "'", -1);
}

// Step 13: the BBS's area definitions against the last import.
// Returns false when the file area work is to be skipped.
bool check_area_definitions(run_services& run, const run_steps& steps, status_text& st) {
    if (!steps.file_areas_changed || !steps.msg_areas_changed) return true;
    if (!steps.file_areas_changed(run) && !steps.msg_areas_changed(run)) return true;
    switch (run.ctx.number(config_f::area_import_mode)) {
        case area_import_mode::abort:
            show_status(run.console, st, "Aborting file area operations");
            run.log.write("! Run ZEBCFG to update BBS file/msg area information", -1);
            close_record_file(run.ctx, CONFIG_FILE);
            return false;
        case area_import_mode::old:
            run.log.write("! Using old data, run ZEBCFG to update BBS file/msg area information", -1);
            return true;
        case area_import_mode::import_areas: {
            run.log.write("Importing new BBS file/msg area information", -1);
            // The stamps are taken for both imports or for neither, and only
            // once the records marked deleted are compacted away: the check
            // imports both whenever either changed, and an import whose
            // compaction failed is done again by the next run.
            const auto before = run.ctx.config_bytes;
            show_status(run.console, st, "Importing new BBS file area information");
            bool imported = !steps.import_file_areas || steps.import_file_areas(run);
            show_status(run.console, st, "Importing new BBS message area information");
            if (steps.import_msg_areas && !steps.import_msg_areas(run)) imported = false;
            if (!compact_record_files(run.ctx, true, &run.log)) imported = false;
            if (!imported) run.ctx.config_bytes = before;
            write_settings(run.ctx, &run.log);
            return true;
        }
        default:
            return true;
    }
}

void file_area_work(run_services& run, const run_steps& steps) {
    run_context& ctx = run.ctx;
    close_record_file(ctx, CONFIG_FILE);
    if (ctx.number(config_f::semicolon_continuation)) {
        std::string cont = ctx.text(config_f::continuation_chars) + ";";
        ctx.set_text(config_f::continuation_chars, cont);
    }
    if (int16_t(ctx.number(config_f::description_column)) < 1) ctx.set_number(config_f::description_column, 1);

    // Both stay open over the area loop, so that the steps inside it find
    // them open. A record file that another program holds (zebconf writing
    // it, say) is a failure of the run, not an empty configuration.
    std::string lists_why, areas_why;
    record_file_lease lists_file(ctx, LISTS_FILE, &lists_why);
    if (!lists_file)
        run.log.printf(-1, "! Unable to open '%s' - (%s)", lists_file->path().c_str(), lists_why.c_str());
    record_file_lease areas(ctx, FILEAREA_FILE, &areas_why);
    if (!areas) run.log.printf(-1, "! Unable to open '%s' - (%s)", areas->path().c_str(), areas_why.c_str());

    if (!run.line.empty() && option_selected(run.line, command_word::okfile, 0) && steps.write_okfile)
        steps.write_okfile(run);

    run.log.write("Beginning file area operations", -1);
    bool lists = option_selected(run.line, command_word::lists, 0) != 0;
    if (lists && steps.lists) steps.lists(run, 0);
    ctx.download_stats_consumed = false;
    if (steps.file_area_pass && areas) {
        for (int32_t area = 1; area <= areas->count(); ++area) {
            record rec;
            if (!areas->read(area, rec)) {
                // Passing the area with another area's settings would work
                // the wrong listing; the areas after it still get theirs.
                run.log.printf(-1, "! Unable to read record %d of '%s'", int(area), areas->path().c_str());
                continue;
            }
            steps.file_area_pass(run, area, rec);
        }
    }
    if (ctx.download_stats_consumed) {
        // Left in place, the same downloads would be counted again next run.
        std::string stats = ctx.text(config_f::system_path) + "XUPDINFO.ZEB", why;
        if (!host::remove_file(ctx.host, stats, &why) && host::file_exists(ctx.host, stats))
            run.log.printf(-1, "! Unable to delete '%s' - (%s)", stats.c_str(), why.c_str());
    }
    if (lists && steps.lists) steps.lists(run, 2);
    // The leases close FILEAREA.ZEB and then LISTS.ZEB.
}

void scheduled_work(run_services& run, const run_steps& steps) {
    if (steps.bulletins) steps.bulletins(run);
    if (steps.maintenance) steps.maintenance(run);
    if (option_selected(run.line, command_word::archives, 0) && steps.dated_archives) steps.dated_archives(run);
    bool do_switch = run.line.empty() ? run.ctx.number(config_f::switch_enabled) != 0
                                      : option_selected(run.line, command_word::switch_menus, 0) != 0;
    if (do_switch && steps.random_switch) steps.random_switch(run);
}

}  // namespace

int run_zeb(host::system& host, command_line& line, const run_steps& steps, host::console& screen) {
    run_context ctx(host);
    activity_log log(ctx);
    status_console con(screen);
    con.log = &log;
    run_services run{ctx, log, con, line};

    if (!line.args.empty() && line.args[0].find('?') != std::string::npos) {
        open_console(con);
        show_help(con);
        return 0;
    }

    open_console(con);
    clear_console(con);
    // Warnings for standard error wait until the screen is given back.
    log.hold_warnings = screen.painting();
    int64_t start = seconds_since_1970(host);
    remove_stray(host, "FILE_ID.DIZ");
    remove_stray(host, "DESC.SDI");
    int exit_status = 0;
    status_text st;

    std::string why;
    // Held for the whole run against writers: a second run (cron starting
    // one while this one still works) and zebconf stay out until the end.
    host::file run_guard;
    if (!open_record_file(ctx, CONFIG_FILE, &why)) {
        screen.release();   // the lines stay on the sysop's terminal
        std::printf("Unable to open configuration\n");
        std::fflush(stdout);
        std::fprintf(stderr, "zeb: cannot open '%s' (%s)\n", ctx.config_path.c_str(), why.c_str());
        exit_status = 2;
        // A configuration that is there but held belongs to a run under
        // way: its semaphores and logs are not this run's to end.
        if (host::file_exists(host, ctx.config_path)) return exit_status;
    } else {
        run_guard = host::file::open(host, ctx.config_path, host::open_mode::read, host::share_mode::deny_write);
        load_report loaded = load_configuration(ctx);
        if (loaded.status != load_status::loaded) {
            // The lines stay on the sysop's terminal, after the screen.
            screen.clear();
            screen.release();
            if (loaded.status == load_status::unreadable) {
                // Not an older version: the sysop is told what did happen.
                std::fprintf(stderr, "zeb: cannot read '%s' (%s)\n", ctx.config_path.c_str(), loaded.error.c_str());
            } else {
                std::fputs(loaded.message.c_str(), stdout);
                std::fflush(stdout);
            }
            close_console(con);
            return 2;
        }
        con.bbs_software = ctx.bbs_software_name();
        if (steps.start_posting) steps.start_posting(run);
        draw_status_screen(con);
        log_header(run);
        create_semaphores(ctx, log);
        if (steps.read_logs) steps.read_logs(run);
        if (steps.process_users) steps.process_users(run);
        st.area_text = "Beginning operations";
        update_status(con, st);
        if (check_area_definitions(run, steps, st)) file_area_work(run, steps);
        scheduled_work(run, steps);
    }

    remove_semaphores(ctx, log);
    uint64_t elapsed = uint64_t(seconds_since_1970(host) - start);
    log.printf(-1, "---- Elapsed time: %02ld:%02ld:%02ld; Failed operations: %d", long(elapsed / 3600),
               long((elapsed % 3600) / 60), long(elapsed % 60), log.failed_operations);
    close_console(con);
    log.hold_warnings = false;
    log.flush_warnings();
    finish_run(log);
    clear_console(con);
    return exit_status;
}

}  // namespace zeb
