// The order of a run, from the help test to the exit code.
#include "driver/run.h"

#include <cstdio>

#include "core/dates.h"
#include "driver/semaphores.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/stop_signal.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// Whether a stop signal ends the run here, at a point between steps where
// no file is half written. Told once in the log; true from then on.
bool stopping(run_services& run) {
    if (run.stopped_by) return true;
    int sig = host::stop_signal();
    if (!sig) return false;
    run.stopped_by = sig;
    run.log.printf(-1, "! Run interrupted by signal %d", sig);
    return true;
}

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

std::vector<range_fix> bring_config_into_range(run_context& ctx) {
    const uint16_t column = uint16_t(ctx.number(config_f::description_column));
    std::vector<range_fix> fixes = bring_into_range(config_schema(), ctx.config_bytes.data(), ctx.config_bytes.size());
    if (int16_t(column) < 1) {
        std::erase_if(fixes, [](const range_fix& f) { return f.f->offset == config_f::description_column.offset; });
        ctx.set_number(config_f::description_column, column);
    }
    return fixes;
}

void log_range_fix(activity_log& log, const range_fix& fix) {
    if (!fix.f->quiet_in_run) log.write("? " + range_fix_text("CONFIG.ZEB", fix), -1);
}

// The first thing a new sysop sees: where the configuration was looked
// for on this machine and how to get one.
void tell_unopened_configuration(host::system& host, const std::string& config_path, bool there) {
    std::printf("Unable to open configuration\n");
    host::resolved_path where = host::resolve(host, config_path);
    if (where.ok) {
        std::string dir = where.path.substr(0, where.path.rfind('/') + 1);
        std::printf("  tried %s%s\n", dir.c_str(), host.zeb_variable.empty() ? " (ZEB is not set)" : "");
    }
    std::string missing = host::missing_drive_directory(host, config_path);
    if (!missing.empty()) std::printf("  %s\n", missing.c_str());
    if (!there) std::printf("  set ZEB to the configuration directory, or make one with zebconf init\n");
    std::fflush(stdout);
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
    ctx.keep_downloads = true;
    if (steps.file_area_pass && areas) {
        // The renames of all the areas go to the disk with one flush of each
        // directory, after the last area.
        host::hold_directory_syncs(ctx.host);
        for (int32_t area = 1; area <= areas->count() && !stopping(run); ++area) {
            record rec;
            if (!areas->read(area, rec)) {
                // Passing the area with another area's settings would work
                // the wrong listing; the areas after it still get theirs.
                run.log.printf(-1, "! Unable to read record %d of '%s' - (%s)", int(area), areas->path().c_str(),
                               areas->reason().c_str());
                continue;
            }
            steps.file_area_pass(run, area, rec);
        }
        host::sync_directories(ctx.host);
    }
    ctx.keep_downloads = false;
    ctx.downloads.reset();
    if (ctx.download_stats_consumed) {
        // Left in place, the same downloads would be counted again next run.
        (void)remove_run_file(run.log, ctx.text(config_f::system_path) + "XUPDINFO.ZEB");
    }
    // Lists cut short by a stop are not finished: the old ones stay.
    if (lists && steps.lists && !stopping(run)) steps.lists(run, 2);
    // The leases close FILEAREA.ZEB and then LISTS.ZEB.
}

void scheduled_work(run_services& run, const run_steps& steps) {
    if (steps.bulletins && !stopping(run)) steps.bulletins(run);
    if (steps.maintenance && !stopping(run)) steps.maintenance(run);
    if (option_selected(run.line, command_word::archives, 0) && steps.dated_archives && !stopping(run))
        steps.dated_archives(run);
    bool do_switch = run.line.empty() ? run.ctx.number(config_f::switch_enabled) != 0
                                      : option_selected(run.line, command_word::switch_menus, 0) != 0;
    if (do_switch && steps.random_switch && !stopping(run)) steps.random_switch(run);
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
    const bool on_terminal = screen.painting();
    log.hold_warnings = on_terminal;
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
        bool there = host::file_exists(host, ctx.config_path);
        tell_unopened_configuration(host, ctx.config_path, there);
        std::fprintf(stderr, "zeb: cannot open '%s' (%s)\n", ctx.config_path.c_str(), why.c_str());
        exit_status = 2;
        // A configuration that is there but held belongs to a run under
        // way: its semaphores and logs are not this run's to end.
        if (there) {
            if (why.rfind("sharing violation", 0) == 0)
                std::fprintf(stderr, "zeb: another zeb run is under way (it holds '%s'); this one does nothing\n",
                             ctx.config_path.c_str());
            return exit_status;
        }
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
        // Values that another editor let through are used as the nearest
        // ones in range; description_column below 1 is raised at its
        // place in the run without a word.
        std::vector<range_fix> range_fixes = bring_config_into_range(ctx);
        con.bbs_software = ctx.bbs_software_name();
        if (steps.start_posting) steps.start_posting(run);
        draw_status_screen(con);
        log_header(run);
        // A word that does nothing is a failure, so that a cron job with a
        // typo is seen; the run goes on with what the other words select.
        for (const std::string& problem : command_line_problems(line)) log.write(problem, -1);
        for (const range_fix& fix : range_fixes) log_range_fix(log, fix);
        ctx.values_told.log = &log;
        create_semaphores(ctx, log);
        if (steps.read_logs && !stopping(run)) steps.read_logs(run);
        if (steps.process_users && !stopping(run)) steps.process_users(run);
        st.area_text = "Beginning operations";
        update_status(con, st);
        if (!stopping(run) && check_area_definitions(run, steps, st) && !stopping(run)) file_area_work(run, steps);
        scheduled_work(run, steps);
    }

    remove_semaphores(ctx, log);
    uint64_t elapsed = uint64_t(seconds_since_1970(host) - start);
    std::string summary = host::format("---- Elapsed time: %02ld:%02ld:%02ld; Failed operations: %d", long(elapsed / 3600),
                                       long((elapsed % 3600) / 60), long(elapsed % 60), log.failed_operations);
    log.write(summary, -1);
    close_console(con);
    log.hold_warnings = false;
    log.flush_warnings();
    finish_run(log);
    clear_console(con);
    if (on_terminal) {
        // The status screen went with the alternate screen: what the sysop
        // keeps on the terminal is how the run went and where to read more.
        screen.release();
        host::resolved_path where = host::resolve(host, ctx.text(config_f::activity_log_path));
        std::printf("%s\nActivity log: %s\n", summary.c_str(),
                    where.ok ? where.path.c_str() : ctx.text(config_f::activity_log_path).c_str());
        std::fflush(stdout);
    }
    // Ended by a signal: the shell's convention, 128 and the signal.
    if (run.stopped_by) return 128 + run.stopped_by;
    return exit_status;
}

}  // namespace zeb
