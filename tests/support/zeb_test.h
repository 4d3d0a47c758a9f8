// Test support shared by the unit and end-to-end tests: temporary BBS
// trees, configuration fixtures built through the record schemas, and
// running the zeb binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/record_schemas.h"
#include "core/schema.h"
#include "platform/host.h"
#include "platform/process.h"

namespace zeb::test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class temp_dir {
public:
    temp_dir();
    // The same under another directory.
    explicit temp_dir(const fs::path& under);
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A directory in memory (/dev/shm) where the machine has one, for tests that
// run the program hundreds of times and measure nothing of the disk: each
// flush to the disk there costs nothing. The system's temporary directory
// otherwise.
fs::path memory_directory();

// A host object of a test: drives mapped by the test, the clock fixed when
// it asks, ZEB set when it asks.
struct test_host {
    host::system sys;

    test_host() = default;
    // Drive C: mapped to the directory, ZEB as given.
    explicit test_host(const fs::path& drive_c, std::string zeb = {}) {
        host::map_drive(sys, 'C', drive_c.string());
        sys.zeb_variable = std::move(zeb);
    }
    operator host::system&() { return sys; }
};

std::string read_file(const fs::path& path);
// Every name under a directory with its mode, its stamp to the nanosecond
// and (for files) its bytes, directories included: what a run that must
// change nothing may not move.
std::map<std::string, std::string> tree_state(const fs::path& root);
std::vector<uint8_t> read_bytes(const fs::path& path);
void write_file(const fs::path& path, const std::string& content);
void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes);
// The lines of a text file without their CR LF.
std::vector<std::string> read_lines(const fs::path& path);

// A record of a schema filled with its defaults; set fields through
// record_ref(schema, rec.data(), rec.size()).
std::vector<uint8_t> default_record(const record_schema& schema);
// Sets an option word of a FILEAREA.ZEB record ("SORT", "BBSDL": the words
// of area_option_names) on or off; a word that is none fails the test.
void set_area_option(record_ref area, std::string_view word, int on);

// A configuration: CONFIG.ZEB with its defaults, system_path and the
// activity log in the given DOS directory (ending in a backslash).
struct config_fixture {
    std::vector<uint8_t> bytes;
    record_ref ref() { return record_ref(config_schema(), bytes.data(), bytes.size()); }
    // CONFIG.ZEB into a host directory (the configuration directory, which is
    // also system_path). Unless the directory has a LOGS.ZEB already, also
    // one that lists a single empty log there that only is positioned
    // (QUIET.LOG, type 4), so that the log step of a run has a log and
    // reports nothing; a test of the log step writes its own.
    void write(const fs::path& dir) const;
    bool with_quiet_log = true;
};
config_fixture make_config(const std::string& system_path_dos);

// Writes records of one record file (numbered from 1) into a host directory.
void write_records(const fs::path& dir, const record_schema& schema, const std::vector<std::vector<uint8_t>>& records);
// The whole records of that file in a host directory; bytes after the last
// whole record are left out.
std::vector<std::vector<uint8_t>> read_records(const fs::path& dir, const record_schema& schema);

// Runs a program (argv[0]) of this build; ZEB and the drive variables come
// only from `env`. The clock is the machine's unless `faketime` is given
// ("2026-12-20 10:00:00"), in which case the program runs under faketime.
// `input` is fed to its standard input.
host::process_result run_program(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                                 const std::string& cwd = {}, const std::string& faketime = {},
                                 const std::string& input = {});

// run_program for the zeb binary with the arguments.
host::process_result run_zeb(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& cwd = {}, const std::string& faketime = {});

}  // namespace zeb::test
