// The configuration store: CONFIG.ZEB and the nine record files of fixed-size
// little-endian records that the configuration editor writes, in the
// directory that the ZEB variable names.
//
// Record files are numbered (0 LISTS, 1 ARCHIVES, 2 ENFORCE, 3 LOGS,
// 4 FILEAREA, 5 BULLETIN, 7 USERMSGS, 8 MSGAREA, 9 MAINT; -1 CONFIG.ZEB;
// 6 is not used). Records are numbered from 1; record n starts at
// (n - 1) * record size; there is no header; a partial last record is not
// counted. LISTS, BULLETIN and USERMSGS records end in a 1024-byte area set.
// CONFIG.ZEB is a 118-byte header (version word 8, the area definition
// stamps) and an 8161-byte body of settings; both are kept byte for byte
// and read through the configuration schema (driver/schema.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/schema.h"
#include "platform/console.h"
#include "platform/files.h"

namespace zeb {

class activity_log;

enum record_file_number : int {
    LISTS_FILE = 0,
    ARCHIVES_FILE = 1,
    ENFORCE_FILE = 2,
    LOGS_FILE = 3,
    FILEAREA_FILE = 4,
    BULLETIN_FILE = 5,
    USERMSGS_FILE = 7,
    MSGAREA_FILE = 8,
    MAINT_FILE = 9,
    CONFIG_FILE = -1,
};

struct record_file_state {
    const record_schema* schema = nullptr;
    std::vector<uint8_t> buffer;   // the current record, area set included
    int32_t count = 0;
    host::file stream;
};

// The configuration of one run and the record buffers every subsystem
// reads its settings from.
class run_context {
public:
    explicit run_context(host::system& host);

    // The host services of the run (files, directory cache, drive map,
    // clock, processes); made by main, or by a test.
    host::system& host;

    // CONFIG.ZEB, header and body, exactly as in the file.
    std::array<uint8_t, config_size> config_bytes{};
    record_ref config() { return record_ref(config_schema(), config_bytes.data(), config_bytes.size()); }

    // Settings by their field names ("system_path", "log_level", ...).
    std::string text(std::string_view name) const;
    int64_t number(std::string_view name) const;
    void set_text(std::string_view name, std::string_view value);
    void set_number(std::string_view name, int64_t value);

    // The current-record buffer of a record file (0..9, not 6).
    record_ref record(int number);
    int32_t record_count(int number) const;

    // Membership of area n in the area set of the LISTS, BULLETIN or
    // USERMSGS record that was read or appended last.
    bool area_in_set(int n) const;

    const std::string& bbs_software_name() const { return bbs_software; }

    // The configuration directory as a DOS or host name with one trailing
    // backslash; empty when ZEB is not set (the current directory).
    std::string config_directory;
    std::string last_path;          // the file last opened
    std::string bbs_software;       // set by load_configuration
    host::file config_stream;       // CONFIG.ZEB while open
    std::array<record_file_state, 10> files;
    int last_area_set_file = -1;

    // Run-wide state of later steps.
    bool download_stats_consumed = false;   // the counters used XUPDINFO.ZEB
};

// The value of the ZEB variable (the configuration directory), empty when
// it is not set, as the host object read it from the environment.
std::string zeb_variable(const host::system& host);

// The file name of a record file number, or nullptr for an unknown number.
const char* record_file_name(int number);

// Finds the configuration directory (ZEB), opens the file for update with
// other writers denied, and counts its records; an opened record file holds
// at least one record (a default one is appended to an empty file). A file
// that does not exist is created (CONFIG.ZEB never is); a file that exists
// but does not open is left alone and the open fails.
bool open_record_file(run_context& ctx, int number, std::string* error = nullptr);
void close_record_file(run_context& ctx, int number);

enum class load_status { loaded, wrong_version, unreadable };
// Reads the header and body of the open CONFIG.ZEB. On a version other than
// 8 (an empty or short file included) the two "older version" lines go to
// standard output, CONFIG.ZEB is closed and wrong_version is returned: the
// caller ends the run with exit code 2. A read that fails is no version at
// all: CONFIG.ZEB is closed and unreadable returned, with the reason in
// `error`, for the caller to report.
// `screen`, when given, is cleared and released first, so that the lines
// stay on the sysop's terminal.
load_status load_configuration(run_context& ctx, host::console* screen = nullptr, std::string* error = nullptr);

bool read_record(run_context& ctx, int number, int32_t n);
bool write_record(run_context& ctx, int number, int32_t n);
bool append_record(run_context& ctx, int number, bool keep_buffer);

// Drops the records whose deleted flag is set from every record file, each
// file replaced atomically, and then writes the settings back (unless
// keep_settings). A file that cannot be read or replaced keeps its records
// and is logged ("! Unable to write '%s' - (%s)") when a log is given; false
// then.
bool compact_record_files(run_context& ctx, bool keep_settings, activity_log* log = nullptr);
// The settings alone written back into the open CONFIG.ZEB, logged as above.
bool write_settings(run_context& ctx, activity_log* log = nullptr);

const char* bbs_software_name_for(int bbs_type);

}  // namespace zeb
