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
// and read through the configuration layouts (core/record_schemas.h).
//
// A record file is an object (record_file) that hands out records as owned
// copies (record); a step that needs a file opens it through a lease, which
// leaves a file that the run already holds open as it is. The store reports
// what went wrong; printing and logging are the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record_schemas.h"
#include "core/schema.h"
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

// One record, owned: its bytes and its layout. Records handed out by a
// record file are copies, so no later read can change one under its user.
class record {
public:
    record() = default;
    // A record of the layout with every byte zero.
    explicit record(const record_schema& schema) : schema_(&schema), bytes_(schema.size, 0) {}
    // A record of the layout holding its default contents.
    static record with_defaults(const record_schema& schema);

    const record_schema* schema() const { return schema_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    uint8_t* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

    // A view for field access; it points into this record and is good for as
    // long as the record lives unmoved.
    record_ref ref() { return record_ref(*layout(), bytes_.data(), bytes_.size()); }
    record_ref view() const {
        return record_ref(*layout(), const_cast<uint8_t*>(bytes_.data()), bytes_.size());
    }

    template <class Handle>
    auto get(Handle f) const { return view().get(f); }
    template <class Handle, class Value>
    void set(Handle f, Value value) { ref().set(f, value); }
    std::string text(text_field f) const { return view().text(f); }
    void set_text(text_field f, std::string_view value) { ref().set_text(f, value); }

    // Membership of area n (0 to 8191) in this record's area set (LISTS,
    // BULLETIN and USERMSGS records); false for kinds without one.
    bool area_in_set(int n) const;

private:
    const record_schema* layout() const;
    const record_schema* schema_ = nullptr;
    std::vector<uint8_t> bytes_;
};

// The configuration directory that ZEB names, with one trailing separator;
// empty when ZEB is not set (the current directory).
std::string config_directory_name(host::system& host);

// Values of the record files that lie outside their fields' ranges or
// names (another editor wrote them), each told once a run: a "?" line per
// record and field in the log, once the run's log is there.
struct value_notice {
    activity_log* log = nullptr;
    std::set<std::tuple<int, int32_t, uint32_t>> told;   // file number, record, field offset
};

// One of the nine record files, opened by its number. An opened record file
// holds at least one record (a default one is appended to an empty file).
// Every record read is brought into its fields' ranges as CONFIG.ZEB is
// (core/schema.h), and told through the notice when one is given; written
// back, a value so moved is the one the file had.
class record_file {
public:
    explicit record_file(int number = -2, host::system* host = nullptr, value_notice* notice = nullptr);

    int number() const { return number_; }
    const record_schema* schema() const { return schema_; }
    // The file as a DOS name (configuration directory and file name), set
    // when it is opened.
    const std::string& path() const { return path_; }

    // Finds the configuration directory (ZEB), opens the file for update with
    // other writers denied, and counts its records. A file that does not
    // exist is created; one that exists but does not open is left alone and
    // the open fails, with the reason in `error`.
    bool open(std::string* error = nullptr);
    // Every write is flushed as it is made, so a close has nothing to lose.
    void close() { (void)stream.close(); }
    bool is_open() const { return stream.is_open(); }
    int32_t count() const { return count_; }

    // Record n (1 to count) into `out`; false, with `out` unchanged, when n
    // is outside the file, the record is cut short or the read fails.
    bool read(int32_t n, record& out);
    // Writes a record of this kind as record n (1 to count).
    bool write(int32_t n, const record& r);
    // Adds a record of this kind after the last whole record.
    bool append(const record& r);
    // A record of this kind with the default contents.
    record blank() const { return schema_ ? record::with_defaults(*schema_) : record(); }
    // Whether the stream reported an error (a read beyond the end is none).
    bool failed() const { return stream.error(); }
    // Why a read or write of a record failed, for "(%s)": the system's error
    // text, or that the record is cut short (the file shrank since it was
    // counted).
    std::string reason() const { return failed() ? stream.reason() : std::string("the record is cut short"); }

    // The open stream. Public only for code that still tests
    // `files[n].stream.is_open()`; use is_open().
    host::file stream;

private:
    void check_values(int32_t n, record& r);
    int number_;
    host::system* host_ = nullptr;
    value_notice* notice_ = nullptr;
    const record_schema* schema_ = nullptr;
    std::vector<const field*> checked_;   // the fields with a range or names, found once
    // Per record number, the values its last read moved into range.
    std::map<int32_t, std::vector<range_fix>> moved_;
    std::string path_;
    int32_t count_ = 0;
};

// The configuration of one run and its record files.
class run_context {
public:
    explicit run_context(host::system& host);

    // The host services of the run (files, directory cache, drive map,
    // clock, processes); made by main, or by a test.
    host::system& host;

    // CONFIG.ZEB, header and body, as loaded: exactly as in the file but for
    // the run's own cut of continuation_chars.
    std::array<uint8_t, config_size> config_bytes{};
    // continuation_chars as the file holds it, for writing the settings back.
    std::string continuation_as_read;
    record_ref config() { return record_ref(config_schema(), config_bytes.data(), config_bytes.size()); }
    // Read-only use of the settings (the view is not written through).
    record_ref config_view() const {
        return record_ref(config_schema(), const_cast<uint8_t*>(config_bytes.data()), config_bytes.size());
    }

    // Settings by handle: ctx.text(config_f::system_path).
    std::string text(text_field f) const { return config_view().text(f); }
    int64_t number(number_field f) const { return config_view().get(f); }
    template <class E>
    E number(enum_field<E> f) const { return config_view().get(f); }
    void set_text(text_field f, std::string_view value) { config().set_text(f, value); }
    void set_number(number_field f, int64_t value) { config().set(f, value); }

    // The record file of a number (0..9, not 6); an unknown number gives a
    // file that never opens.
    record_file& file(int number);

    const std::string& bbs_software_name() const { return bbs_software; }

    // The configuration directory as a DOS or host name with one trailing
    // backslash; empty when ZEB is not set (the current directory).
    std::string config_directory;
    std::string config_path;        // CONFIG.ZEB, set when it is opened
    std::string bbs_software;       // set by load_configuration
    host::file config_stream;       // CONFIG.ZEB while open
    // Told of values outside their fields' ranges in the record files; the
    // run sets its log once the log header is written.
    value_notice values_told;
    std::array<record_file, 10> files;

    // Run-wide state of later steps.
    bool download_stats_consumed = false;   // the counters used XUPDINFO.ZEB
    bool empty_counter_told = false;        // the listings' empty counter character was logged
    // Files, bytes and downloads of the Allfiles/Newfiles list worked on
    // last (reset when the lists start): what the TOTAL macros show.
    std::array<int64_t, 3> list_totals{};
};

// Opens a record file of the run for one step unless it is open already,
// and closes it at the end of the step only when it opened it, so that a
// step works the same inside the run's area loop (which holds the file open)
// and on its own.
class record_file_lease {
public:
    record_file_lease(run_context& ctx, int number, std::string* error = nullptr);
    ~record_file_lease();
    record_file_lease(const record_file_lease&) = delete;
    record_file_lease& operator=(const record_file_lease&) = delete;

    explicit operator bool() const { return file_.is_open(); }
    record_file& file() { return file_; }
    record_file* operator->() { return &file_; }

private:
    record_file& file_;
    bool opened_here_ = false;
};

// The value of the ZEB variable (the configuration directory), empty when
// it is not set, as the host object read it from the environment.
std::string zeb_variable(const host::system& host);

// The file name of a record file number, or nullptr for an unknown number.
const char* record_file_name(int number);

// Whether the sysop has a record file of the number: open in the run, or
// there in the configuration directory. A step with nothing to do without
// one asks first, since opening makes the file.
bool record_file_present(run_context& ctx, int number);

// Opens CONFIG.ZEB (number -1: never created; its path goes to config_path)
// or a record file by number (the same as ctx.file(number).open()).
bool open_record_file(run_context& ctx, int number, std::string* error = nullptr);
void close_record_file(run_context& ctx, int number);

enum class load_status { loaded, wrong_version, damaged, unreadable };
struct load_report {
    load_status status = load_status::loaded;
    // For the sysop's terminal when the configuration is not loaded: the
    // "older version" or "damaged" lines, each ending in a line feed.
    std::string message;
    // Why a file that is there could not be read (unreadable).
    std::string error;
};
// Reads the header and body of the open CONFIG.ZEB. On a version other than
// 8 CONFIG.ZEB is closed and wrong_version is reported with the lines for the
// sysop; a file of version 8 that is not exactly header and body long, or
// one too short to hold a version, is damaged (its size and the size
// expected in the lines). The caller shows them and ends the run with exit
// code 2, touching nothing. A read that fails is no version at all:
// CONFIG.ZEB is closed and unreadable reported with the reason. Nothing is
// printed here.
load_report load_configuration(run_context& ctx);
// "'C:\ZEB\CONFIG.ZEB' is damaged: it holds 8300 bytes where a configuration
// holds 8279": a CONFIG.ZEB of this version but not of its size, as zeb and
// zebconf refuse it.
std::string config_damage_text(const std::string& path, int64_t length);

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
