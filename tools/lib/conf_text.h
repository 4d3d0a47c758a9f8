// The configuration in text form: CONFIG.ZEB and the nine record files as
// one TOML document, and single fields by key.
//
// The document has a [config] table with every named field of CONFIG.ZEB
// (its archiver and scanner tables as [[config.archiver_table]] and
// [[config.scanner_table]]), and one array of tables per record file
// ([[lists]], [[archives]], [[enforce]], [[logs]], [[filearea]],
// [[bulletin]], [[usermsgs]], [[msgarea]], [[maint]]) in record order.
// Values by field type:
//
//   texts             strings, code page 437 shown as Unicode
//   numbers           integers; a word with named values by its name
//                     (sort_order = "NEWEST"), a value without a name as a number
//   characters        one-character strings ("" for none)
//   DOS dates, times  "1996-10-26", "14:05:00" (a value that is no valid
//                     date or time as a number)
//   bit sets          lists of names: area_flags = ["CDROM"]; bits without
//                     a name as "0x0100"
//   option words      lists of names: options = ["SORT", "ADOPT"] (or a table
//                     of name = number when a word holds other than 0 or 1)
//   area sets         numbers and ranges in a string: "1-20, 25"
//   unnamed bytes     unnamed = ["0x00b5: 01 02 03"]: bytes that the named
//                     fields do not give, offset and hex bytes, written last
//
// so that dump and load give back the same bytes for any input (whose
// values lie in their fields' ranges). A load changes what the document
// names: a field it leaves out keeps its value, a record file it does not
// name keeps its records, and one it names holds the records given, each
// from the defaults ("logs = []" before the first table makes it empty).
// Loaded as the whole configuration (zebconf load --replace), what it
// leaves out gets its default and a record file it does not name holds one
// default record, as in a new configuration.
//
// Keys name single fields: config.log_level, filearea.3.sort_order (records
// numbered from 1), config.archiver_table.ZIP.set1.packer (table entries by
// name or by number from 0), filearea.3.options.SORT and
// filearea.3.area_flags.CDROM (one option word or one bit), lists.1.area_set.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lib/conf_files.h"
#include "tools/lib/conf_values.h"

namespace zeb::conf {

// The whole configuration as TOML. Warnings (a partial record at the end of
// a record file, which no reader counts) go to `warnings`.
std::string dump_text(const configuration& c, std::vector<std::string>* warnings = nullptr);

// Builds a configuration from a document. With `kept` (the configuration
// on the disk) what the document leaves out keeps its value there: the
// fields of [config] and of its tables that it does not name, the bytes no
// field names, and every record file whose array of tables it does not
// have; a record file that it has holds exactly the records it lists, each
// from the defaults. Without `kept` the document is the whole
// configuration: fields and records it leaves out get their defaults;
// system_path defaults to the directory `dir` as in a new configuration.
// Either way the activity log follows a system_path that the document
// gives (ZEB.LOG in it), unless the document gives it or (with `kept`) it
// was elsewhere before. A path that does not fit its field is a problem.
// False with the problems (all that were found) when anything is wrong.
bool load_text(std::string_view text, std::string_view file_label, std::string_view dir, configuration& out,
               std::vector<problem>& problems, const configuration* kept = nullptr);

// What differs between two configurations, a line per field in the
// document's own notation ("filearea.2.options.SORT: 0 -> 1",
// config.sysop_name: "" -> "Joe Sysop"), records that came or went as
// one line each ("filearea.7: new record"). Empty when nothing differs.
std::vector<std::string> describe_changes(const configuration& before, const configuration& after);

// One value as text for a script: plain text for a field, TOML lines for a
// record or table entry.
bool get_value(const configuration& c, std::string_view key, std::string& out, problem& p);

// "KEY=VALUE": sets one field; the value is read as the field's type wants
// it (a text as written, a number or a value name, a list of names, an area
// set, 0/1 for one option or bit). Record count + 1 appends a new record.
bool set_value(configuration& c, std::string_view assignment, problem& p);

// Records of one layout that is not part of the configuration (the BBS's
// own definition files): a document whose one key is an array of tables
// named after the layout ([[ra2_files_ra]]), turned into the file's bytes.
bool load_record_file(std::string_view text, std::string_view file_label,
                      std::span<const record_schema* const> layouts, const record_schema*& layout,
                      std::vector<uint8_t>& bytes, std::vector<problem>& problems);
std::string dump_record_file(const record_schema& layout, const std::vector<uint8_t>& bytes);

}  // namespace zeb::conf
