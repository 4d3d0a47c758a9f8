// The configuration as zebconf holds it: CONFIG.ZEB and the nine record
// files of one configuration directory, each as the bytes of the whole
// file. Reading takes the files as they are; writing replaces each changed
// file atomically, and only after every one of them was written in full
// beside its target, so a failed write leaves the old configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/schema.h"
#include "platform/host.h"

namespace zeb::conf {

struct record_file {
    const record_schema* schema = nullptr;
    std::vector<uint8_t> bytes;   // the whole file
    bool exists = false;
    bool changed = false;

    uint32_t count() const { return schema->size ? uint32_t(bytes.size() / schema->size) : 0; }
    uint32_t tail() const { return schema->size ? uint32_t(bytes.size() % schema->size) : 0; }
    uint8_t* record(uint32_t n) { return bytes.data() + size_t(n - 1) * schema->size; }   // n from 1
    const uint8_t* record(uint32_t n) const { return bytes.data() + size_t(n - 1) * schema->size; }
    // Appends a record with the layout's defaults (dropping a partial tail)
    // and returns its number.
    uint32_t append_default();
};

struct configuration {
    std::vector<uint8_t> config;          // CONFIG.ZEB, header and body
    bool config_changed = false;
    std::vector<record_file> files;       // the nine, in record file number order

    configuration();
    record_file* file(const record_schema& schema);
    const record_file* file(const record_schema& schema) const;
};

// The configuration directory: -C DIR when given, else ZEB, else the
// current directory (empty). A DOS name or a host path.
std::string configuration_directory(const host::system& host, std::string_view option_dir);

// A file name joined to the directory with the separator the directory
// uses ("C:\ZEB" + "CONFIG.ZEB" = "C:\ZEB\CONFIG.ZEB").
std::string join_name(std::string_view dir, std::string_view name);
// The directory with exactly one trailing separator, as system_path holds
// it; empty stays empty (the current directory).
std::string with_separator(std::string_view dir);

// The activity log of a new configuration: ZEB.LOG in system_path.
std::string default_activity_log(std::string_view system_path);

// A new configuration with the default values: CONFIG.ZEB of version 8
// with system_path the directory and the activity log in it, and one
// default record in each record file. When the directory is too long for
// system_path or for the activity log in it, the field that does not fit
// stays empty and false is returned with the error naming that field.
bool default_configuration(std::string_view dir, configuration& out, std::string& error);

// Reads CONFIG.ZEB (which must exist and be whole) and the record files (a
// missing one holds no records).
bool read_configuration(host::system& host, std::string_view dir, configuration& out, std::string& error);

// Writes CONFIG.ZEB and every record file (all = true), or only those marked
// changed. A file that another program holds open (a running zeb) stops the
// write before anything is replaced.
bool write_configuration(host::system& host, std::string_view dir, configuration& c, bool all,
                         std::string& error);

// Marks the files of `after` that differ from `before` (or that were not on
// the disk) as changed, so that only those are written.
void mark_changes(const configuration& before, configuration& after);

// zebconf load: the configuration of a TOML text file ("-" for standard
// input) written into the directory. The document changes what it names
// and the rest stays as it is on the disk; with `replace` it is the whole
// configuration (defaults for what it leaves out). Only files that change
// are written. `changes` gets the change lines (conf_text.h). False with
// the reasons in `reports` (one line each, the last saying what was
// written) when it did not work.
bool load_file(host::system& host, std::string_view dir, const std::string& name, std::vector<std::string>& reports,
               std::vector<std::string>* changes = nullptr, bool replace = false);

}  // namespace zeb::conf
