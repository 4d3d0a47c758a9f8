// zebconf: the configuration of ZEB in text form. Makes a new
// configuration, prints it as TOML, writes it back from TOML, reads and
// changes single fields, and builds the sample BBS of the demo.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archives/linux_tables.h"
#include "core/status_console.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tools/lib/conf_files.h"
#include "tools/lib/conf_text.h"
#include "tools/lib/demo.h"

namespace {

using namespace zeb;

// Command line front end that runs one configuration command per call. main reads the environment,
// takes the options before the command, works out the configuration directory and passes the
// remaining arguments to one cmd_ function, whose result becomes the exit status: 0 for success, 1
// for a failure, 2 for wrong usage. dump, get and set read the whole configuration into memory
// first, and set writes it back only when every assignment was accepted. Results go to standard
// output and complaints to standard error, so the output can be piped.
const char* const usage_text =
    "Usage: zebconf [-C DIR] COMMAND ...\n"
    "\n"
    "  init [--force] [--linux]\n"
    "                        write a new configuration with the default values;\n"
    "                        --linux: archivers and scanner of a Debian machine\n"
    "  dump [FILE]           print the configuration as TOML (or write it to FILE)\n"
    "  load [--replace] FILE change the configuration by a TOML file (- reads standard input):\n"
    "                        what the file does not name stays; --replace makes the file the\n"
    "                        whole configuration, with defaults for what it leaves out\n"
    "  get KEY ...           print single values\n"
    "  set KEY=VALUE ...     change single values\n"
    "  demo SOURCE OUTDIR    build the sample BBS described in SOURCE (the demo folder) in OUTDIR\n"
    "\n"
    "The configuration directory is DIR, else the value of ZEB, else the current\n"
    "directory. DOS names such as C:\\ZEB reach the host through ZEB_DRIVE_C.\n"
    "\n"
    "Keys: config.FIELD, KIND.N.FIELD with records numbered from 1 (KIND: lists,\n"
    "archives, enforce, logs, filearea, bulletin, usermsgs, msgarea, maint);\n"
    "table entries by name or number from 0 (config.archiver_table.ZIP.set1.packer);\n"
    "one option word or flag by name (filearea.3.options.SORT=1). Setting record\n"
    "count + 1 adds a record. load and set print what they changed, or \"no change\".\n";

// Returns 2 so that callers can end with return usage(...). With a complaint the text goes to
// standard error, otherwise to standard output.
int usage(const char* complaint = nullptr) {
    if (complaint) std::fprintf(stderr, "zebconf: %s\n\n", complaint);
    std::fputs(usage_text, complaint ? stderr : stdout);
    return 2;
}

void report(const std::string& text) { std::fprintf(stderr, "zebconf: %s\n", text.c_str()); }

std::string display_dir(const std::string& dir) { return dir.empty() ? std::string(".") : dir; }

// Leaves the disk alone until the arguments, the files in the way and the default values have been
// dealt with. Without --force one existing file is enough to stop it, and then nothing has been
// changed.
int cmd_init(host::system& host, const std::string& dir, const std::vector<std::string>& args) {
    bool force = false, linux_tables = false;
    for (const std::string& a : args) {
        if (a == "--force") force = true;
        else if (a == "--linux") linux_tables = true;
        else return usage(("init: unknown argument " + a).c_str());
    }
    // Any file of a configuration that is there already is kept unless
    // asked for.
    std::vector<std::string> names{conf::join_name(dir, "CONFIG.ZEB")};
    for (const zeb::record_schema* s : zeb::record_file_schemas()) names.push_back(conf::join_name(dir, s->file_name));
    for (const std::string& name : names)
        if (host::file_exists(host, name) && !force) {
            report(name + " exists; zebconf init --force replaces it with a new configuration");
            return 1;
        }
    conf::configuration c;
    std::string error;
    if (!conf::default_configuration(dir, c, error)) {
        report(error);
        return 1;
    }
    // Changes the default configuration in memory through a record_ref on its bytes, so it has to
    // come before write_configuration.
    if (linux_tables) zeb::put_linux_tables(zeb::record_ref(zeb::config_schema(), c.config.data(), c.config.size()));
    // True only when this run made the directory; one that was there before is not removed after a
    // failed write.
    bool made = false;
    if (!dir.empty() && !host::directory_exists(host, dir)) {
        std::string why;
        if (!host::make_directory(host, dir, &why)) {
            std::string missing = host::missing_drive_directory(host, dir);
            report("cannot make the directory " + dir + " (" + why + ")" + (missing.empty() ? "" : "; " + missing));
            return 1;
        }
        made = true;
    }
    if (!conf::write_configuration(host, dir, c, true, error)) {
        // A directory made for nothing is not left behind.
        if (made) host::remove_directory(host, dir);
        report(error);
        return 1;
    }
    std::printf("New configuration in %s\n", display_dir(dir).c_str());
    return 0;
}

// Turns the configuration into text in memory before it opens the output, so a configuration that
// cannot be read leaves FILE untouched. Warnings do not change the exit status.
int cmd_dump(host::system& host, const std::string& dir, const std::vector<std::string>& args) {
    if (args.size() > 1) return usage("dump: at most one output file");
    conf::configuration c;
    std::string error;
    if (!conf::read_configuration(host, dir, c, error)) {
        report(error);
        return 1;
    }
    std::vector<std::string> warnings;
    std::string text = conf::dump_text(c, &warnings);
    for (const std::string& w : warnings) report("warning: " + w);
    if (args.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // fflush brings out a write error, such as a full disk, while the exit status can still
        // tell of it.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    host::replacement out = host::replacement::begin(host, args[0], &error);
    if (!out.is_open() || !out.out().write(text) || !out.commit(&error)) {
        report(args[0] + ": cannot be written (" + error + ")");
        return 1;
    }
    return 0;
}

// What a load or set changed, on standard output, so that a document or
// a key that did nothing is seen to do nothing.
int print_changes(const std::vector<std::string>& changes) {
    if (changes.empty()) std::printf("no change\n");
    for (const std::string& line : changes) std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Anything other than --replace is taken as a file name, including "-" for standard input. Reports
// are shown whether or not the load succeeded, the changes only after success.
int cmd_load(host::system& host, const std::string& dir, const std::vector<std::string>& args) {
    bool replace = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--replace") replace = true;
        else files.push_back(a);
    }
    if (files.size() != 1) return usage("load: one TOML file");
    std::vector<std::string> reports, changes;
    bool ok = conf::load_file(host, dir, files[0], reports, &changes, replace);
    for (const std::string& r : reports) report(r);
    if (!ok) return 1;
    return print_changes(changes);
}

int cmd_get(host::system& host, const std::string& dir, const std::vector<std::string>& args) {
    if (args.empty()) return usage("get: at least one KEY");
    conf::configuration c;
    std::string error;
    if (!conf::read_configuration(host, dir, c, error)) {
        report(error);
        return 1;
    }
    // One bad key does not stop the others: their values are still printed, and the exit status
    // becomes 1 and stays so.
    int status = 0;
    for (const std::string& key : args) {
        std::string value;
        conf::problem p;
        if (!conf::get_value(c, key, value, p)) {
            report(p.text());
            status = 1;
            continue;
        }
        std::fputs(value.c_str(), stdout);
        // A value that ends in a line end gets no second one. The test for empty comes first
        // because back() needs at least one character; an empty value prints as an empty line.
        if (value.empty() || value.back() != '\n') std::fputc('\n', stdout);
    }
    return status;
}

// Applies the assignments from left to right to one configuration in memory, so a later one sees
// the earlier: with two lists, lists.3.FIELD=VALUE adds a record that the next argument can go on
// filling.
int cmd_set(host::system& host, const std::string& dir, const std::vector<std::string>& args) {
    if (args.empty()) return usage("set: at least one KEY=VALUE");
    conf::configuration c;
    std::string error;
    if (!conf::read_configuration(host, dir, c, error)) {
        report(error);
        return 1;
    }
    // Taken before the first change, because describe_changes and mark_changes both compare
    // against it. A field set to the value it already had is therefore no difference.
    const conf::configuration before = c;
    bool failed = false;
    for (const std::string& a : args) {
        conf::problem p;
        if (!conf::set_value(c, a, p)) {
            report(p.text());
            failed = true;
        }
    }
    // Tested after the loop, so that one run reports each wrong argument. A single one keeps the
    // good ones from being written too.
    if (failed) {
        report("nothing was written");
        return 1;
    }
    std::vector<std::string> changes = conf::describe_changes(before, c);
    conf::mark_changes(before, c);
    if (!conf::write_configuration(host, dir, c, false, error)) {
        report(error);
        return 1;
    }
    return print_changes(changes);
}

// Takes no configuration directory, as build_demo writes below OUTDIR. Printing the lines before
// testing the result is harmless, since build_demo adds them only once the build has succeeded.
int cmd_demo(host::system& host, const std::vector<std::string>& args) {
    if (args.size() != 2) return usage("demo: SOURCE and OUTDIR");
    std::vector<std::string> lines;
    std::string error;
    bool ok = build_demo(host, args[0], args[1], lines, error);
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    if (!ok) {
        report(error);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    zeb::host::system host;
    zeb::host::read_environment(host);
    std::string dir_option;
    std::string command;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Options count only until the command is known; everything after it goes to args
        // unchanged. In zebconf -C X get K the directory is X, the command get and the argument K.
        if (command.empty() && (a == "-C" || a == "--directory")) {
            if (++i >= argc) return usage("-C needs a directory");
            dir_option = argv[i];
            // An empty DIR would look the same as no -C at all to configuration_directory.
            if (dir_option.empty()) return usage("-C needs a directory");
        } else if (command.empty() && (a == "-h" || a == "--help" || a == "help")) {
            // The comma drops the 2 from usage, since help that was asked for is a success.
            return usage(), 0;
        } else if (command.empty() && a == "--version") {
            std::printf("zebconf for ZEB %s\n", zeb::program_version);
            return 0;
        } else if (command.empty()) {
            command = a;
        } else {
            args.push_back(a);
        }
    }
    if (command.empty()) return usage("no command");
    std::string dir = zeb::conf::configuration_directory(host, dir_option);
    if (command == "init") return cmd_init(host, dir, args);
    if (command == "dump") return cmd_dump(host, dir, args);
    if (command == "load") return cmd_load(host, dir, args);
    if (command == "get") return cmd_get(host, dir, args);
    if (command == "set") return cmd_set(host, dir, args);
    if (command == "demo") return cmd_demo(host, args);
    return usage(("unknown command " + command).c_str());
}
