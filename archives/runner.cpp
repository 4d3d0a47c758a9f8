// The program runner.
#include "archives/runner.h"

#include <cstdlib>
#include <optional>

#include "core/text_util.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

std::string comspec() {
    const char* v = std::getenv("COMSPEC");
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string interpreter_path() {
    std::string v = comspec();
    if (v.empty()) v = "\\COMMAND.COM";
    return upper_copy(v);
}

std::string command_text(const program_run& call) {
    std::string text = call.program + " ";
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        if (i) text += ' ';
        text += call.arguments[i];
    }
    return text;
}

int run_program(run_services& run, const program_run& call, bool report_errorlevel) {
    if (call.program.empty()) return 1;
    const std::string shown = command_text(call);
    clear_console(run.console);
    write_at(run.console, 1, 1, 0x0C, copy_count(host::format("Executing: '%s'", shown.c_str()), 151));

    host::process_options options;
    options.capture = true;
    options.changes = call.changes;
    options.entries = call.entries;
    bool input_ok = true;
    std::string input_error;
    if (!call.input_file.empty()) input_ok = host::read_whole_file(run.host(), call.input_file, options.input, &input_error);
    host::process_result r;
    if (input_ok) r = host::run_process(run.host(), [&] {
        std::vector<std::string> argv{call.program};
        argv.insert(argv.end(), call.arguments.begin(), call.arguments.end());
        return argv;
    }(), options);
    int result = r.started ? r.exit_code : -1;
    if (!r.started)
        run.log.printf(-1, "! Error executing '%s' - (%s)", call.program.c_str(),
                       input_ok ? r.error.c_str() : input_error.c_str());
    std::string args = shown.substr(call.program.size() + 1);
    if (result > 0 && report_errorlevel) {
        const std::string ip = interpreter_path();
        bool interpreter = upper_copy(call.program).find(ip) != std::string::npos ||
                           (comspec().empty() && call.program == "/bin/sh");
        if (!(result == 1 && interpreter))
            run.log.printf(0, " - %s returned errorlevel %d on [%s %s]", call.program.c_str(), result,
                           call.program.c_str(), args.c_str());
    }
    redraw_if_enabled(run.console);
    hide_cursor(run.console);
    return result;
}

namespace {

// A host path as one word of a POSIX command line.
std::string shell_word(const std::string& path) {
    bool plain = !path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                         "0123456789_./-+,:@%=") == std::string::npos;
    if (plain) return path;
    std::string out = "'";
    for (char c : path) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// The file of the directory that a program name of a list means, found as
// DOS found it: the name itself in any case, and for a name without an
// extension also NAME.SH (the Linux rewrite of a batch file) and the DOS
// program names. Empty when the directory holds none of them.
std::string program_file(run_services& run, const std::string& host_dir, const std::string& name) {
    if (!host::is_plain_file_name(name)) return {};
    std::vector<std::string> tries{name};
    if (name.find('.') == std::string::npos)
        for (const char* ext : {".SH", ".EXE", ".COM"}) tries.push_back(name + ext);
    for (const std::string& t : tries) {
        std::optional<std::string> found = host::find_in_directory(run.host(), host_dir, t);
        if (!found) continue;
        std::string path = (host_dir.size() > 1 && host_dir.back() == '/' ? host_dir : host_dir + "/") + *found;
        if (host::file_exists(run.host(), path)) return path;
    }
    return {};
}

}  // namespace

int run_maintenance_program(run_services& run, const std::string& program, const std::string& arguments) {
    // Every list line is one command line of the interpreter, as the sysop
    // wrote it: on this host COMSPEC with "/c", or the POSIX shell with "-c".
    auto through_interpreter = [&](const std::string& command_name) {
        std::string line = command_name + " " + arguments;
        std::string cs = comspec();
        program_run call;
        if (cs.empty()) call = {"/bin/sh", {"-c", line}, {}, {}, {}};
        else call = {cs, {"/c", line}, {}, {}, {}};
        return run_program(run, call, true);
    };
    if (program.empty()) return through_interpreter("");
    // A program of the directory (NIGHTLY, NIGHTLY.EXE, nightly.sh) is
    // named by its host path, since a POSIX shell does not look in the
    // current directory; any other word is the interpreter's to find.
    size_t sep = program.find_last_of("\\/:");
    const std::string name = sep == std::string::npos ? program : program.substr(sep + 1);
    std::string host_dir;
    if (sep == std::string::npos) {
        host_dir = host::current_directory(run.host()).host;
    } else {
        host::resolved_path dir = host::resolve(run.host(), program.substr(0, sep + 1));
        if (dir.ok) host_dir = dir.path;
    }
    std::string file = host_dir.empty() ? std::string() : program_file(run, host_dir, name);
    return through_interpreter(file.empty() ? name : shell_word(file));
}

void change_to_directory(run_services& run, const std::string& path) {
    // A host directory is the sysop's own spelling on this machine.
    if (!path.empty() && path[0] == '/') {
        (void)host::change_to_host_directory(run.host(), path);
        return;
    }
    if (path.empty() || host::drive_of(path) == '\0') return;
    std::string p = path;
    if (p.size() > 3 && p.back() == '\\') p.pop_back();
    (void)host::change_to_directory(run.host(), p);   // failures are ignored, as the DOS call's were
}

}  // namespace zeb
