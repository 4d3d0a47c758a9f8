// The program runner.
#include "archives/runner.h"

#include <cstdlib>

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

int run_maintenance_program(run_services& run, const std::string& program, const std::string& arguments) {
    const std::string copy = program;
    const std::string name = upper_copy(program);
    // The interpreter gets one command line; on this host it is COMSPEC with
    // "/c", or the POSIX shell with "-c".
    auto through_interpreter = [&](const std::string& command_name) {
        std::string line = command_name + " " + arguments;
        std::string cs = comspec();
        program_run call;
        if (cs.empty()) call = {"/bin/sh", {"-c", line}, {}};
        else call = {cs, {"/c", line}, {}};
        return run_program(run, call, true);
    };
    auto direct = [&](const std::string& dos_name) {
        host::resolved_path p = host::resolve(run.host(), dos_name);
        program_run call{p.ok ? p.path : dos_name, {}, {}};
        std::string a = arguments;
        size_t start = 0;
        while (start < a.size()) {
            size_t end = a.find(' ', start);
            if (end == std::string::npos) end = a.size();
            if (end > start) call.arguments.push_back(a.substr(start, end - start));
            start = end + 1;
        }
        return run_program(run, call, true);
    };
    if (name.empty()) return through_interpreter("");
    if (name.find('.') != std::string::npos) {
        if (name.find(".EXE") != std::string::npos || name.find(".COM") != std::string::npos) return direct(copy);
        return through_interpreter(copy);
    }
    if (host::file_exists(run.host(), name + ".EXE")) return direct(name + ".EXE");
    if (host::file_exists(run.host(), name + ".COM")) return direct(name + ".COM");
    size_t slash = name.rfind('\\');
    return through_interpreter(slash == std::string::npos ? name : name.substr(slash + 1));
}

void change_to_directory(run_services& run, const std::string& path) {
    if (path.empty() || host::drive_of(path) == '\0') return;
    std::string p = path;
    if (p.size() > 3 && p.back() == '\\') p.pop_back();
    (void)host::change_to_directory(run.host(), p);   // failures are ignored, as the DOS call's were
}

}  // namespace zeb
