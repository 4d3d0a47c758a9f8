// The layouts of CONFIG.ZEB and of the nine record files that the
// configuration editor writes, as field tables (core/schema.h), with an
// enumeration for every field whose values have names and a handle for
// every field. Offsets are from the start of a record; for CONFIG.ZEB they
// are file offsets, the 118-byte header first and the 8161-byte body after
// it. Bytes that the editor owns and this program never reads have no
// field, so they pass through a read and rewrite unchanged.
//
// The tables are what zebconf dumps and loads and what its value names come
// from; the enumerations take their values from the same tables by name and
// the handles their places, so a name that a table does not have stops the
// build. Code reads a field as `rec.get(filearea_f::storage_type)`.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>

#include "core/option_words.h"
#include "core/schema.h"

namespace zeb {

namespace layouts {

using ft = field_type;
using names_t = std::span<const value_name>;

// Field makers, so that each table line reads as name, offset, width, meaning.
constexpr field text(const char* name, uint32_t off, uint32_t width, const char* note,
                     const char* def = nullptr) {
    // The initialiser goes by position: name, offset, width, type, default, sub-layout, entry
    // count, value names, note. A field that is no table has no sub-layout and a count of 1. The
    // members not listed keep their own defaults until within or quiet_in_run sets them.
    return {name, off, width, ft::text, def, nullptr, 1, {}, note};
}
// Derives the width from the type, so that a table line cannot state a width that disagrees with
// it. u8, i8 and chr take one byte, u32 and i32 four; the rest falls to the two bytes set at the
// start, which fits u16, i16, dos_time and dos_date. A new type of another width needs a case
// here, or its fields are taken as two bytes wide.
constexpr field num(const char* name, uint32_t off, ft type, const char* note,
                    const char* def = nullptr, names_t names = {}) {
    uint32_t width = 2;
    switch (type) {
        case ft::u8: case ft::i8: case ft::chr: width = 1; break;
        case ft::u32: case ft::i32: width = 4; break;
        default: break;
    }
    return {name, off, width, type, def, nullptr, 1, names, note};
}
// An unsigned word, 0 to 65535. A field that may hold -1 needs a signed type instead, as
// date_format has, because the bytes FF FF read as 65535 here.
constexpr field word(const char* name, uint32_t off, const char* note, const char* def = nullptr) {
    return num(name, off, ft::u16, note, def);
}
// A signed word, -32768 to 32767; the same two bytes as word, so changing one maker for the other
// moves no offset but changes how values from 32768 up are read.
constexpr field sword(const char* name, uint32_t off, const char* note, const char* def = nullptr) {
    return num(name, off, ft::i16, note, def);
}
// A word that holds one of several named values.
constexpr field choice(const char* name, uint32_t off, ft type, names_t names, const char* note,
                       const char* def = nullptr) {
    // The arguments change places on the way: choice has the names before the note, num has them
    // last, behind the default.
    return num(name, off, type, note, def, names);
}
// The names stand for masks here, not for whole values, so several can hold at once. The type does
// not settle the width, which is why the caller states it. There is no parameter for a default.
constexpr field bitset(const char* name, uint32_t off, uint32_t width, names_t names, const char* note) {
    return {name, off, width, ft::bits, nullptr, nullptr, 1, names, note};
}
// The width stored is that of one entry, not of the whole table: entry t starts at off + t *
// sub.size. In the archiver table the ZIP entry, t = 6, starts at 241 + 6 * 324 = 2185.
constexpr field table(const char* name, uint32_t off, const record_schema& sub, uint32_t count,
                      const char* note, names_t entry_names = {}) {
    // The sub-layout is kept by address, so it must be an object that outlives the field, such as
    // the constants at namespace scope below. Its size is read here, so it must also be defined
    // before the table that uses it.
    return {name, off, sub.size, ft::table, nullptr, &sub, count, entry_names, note};
}
// The width is fixed at 1024 bytes. The three layouts with such a field have it last and state
// their size as its offset plus 1024, so the two places change together.
constexpr field areas(const char* name, uint32_t off, const char* note) {
    return {name, off, 1024, ft::area_set, nullptr, nullptr, 1, {}, note};
}
// The name is the same in each record file, so a `deleted` handle exists in each of their
// namespaces. The offset appears a second time, as the value before the field list in the layout's
// definition; the two must stay equal.
constexpr field deleted_flag(uint32_t off) {
    return word("deleted", off, "1 = dropped by the next compaction");
}

// The same field with the values that make sense for it.
constexpr field within(field f, int32_t lo, int32_t hi) {
    // f is a copy, so the maker's result can be wrapped in place, as in within(word(...), 1, 255),
    // and no other field is touched. The bounds are signed, which lets -1 be a lower bound.
    f.lo = lo;
    f.hi = hi;
    return f;
}

// A closed word of whose other values the run says nothing (core/schema.h).
constexpr field quiet_in_run(field f) {
    // Changes the copy alone, as within does, so the two wrappers can also be combined in either
    // order.
    f.quiet_in_run = true;
    return f;
}

// A layout that lives inside another record. It has no file name, and -2 stands where a record
// file has its number; such layouts are not in record_files, so a search by number or name does
// not find them. The -1 says that there is no deleted flag.
constexpr record_schema entry_layout(const char* name, uint32_t size, std::span<const field> fields) {
    return {name, nullptr, -2, size, -1, fields};
}

// ---- Value names shared by several layouts --------------------------------

inline constexpr value_name archive_type_names[] = {
    {"ARC", 0}, {"ARJ", 1}, {"HAP", 2}, {"LZH", 3}, {"PAK", 4},
    {"SQZ", 5}, {"ZIP", 6}, {"ZOO", 7}, {"UC2", 8}, {"RAR", 9},
};

// Two fields share these names, date_format and name_date_format. Both are signed and also admit
// -1, which has no name here.
inline constexpr value_name date_order_names[] = {
    {"MDY", 0}, {"MYD", 1}, {"DMY", 2}, {"DYM", 3}, {"YMD", 4}, {"YDM", 5},
};

// Counts from Sunday = 0, the numbering of tm_wday in the C library. The maintenance records use
// this list; the archive records have their own, with an eighth value.
inline constexpr value_name weekday_names[] = {
    {"SUN", 0}, {"MON", 1}, {"TUE", 2}, {"WED", 3}, {"THU", 4}, {"FRI", 5}, {"SAT", 6},
};

// ---- CONFIG.ZEB -----------------------------------------------------------

inline constexpr field archiver_set_fields[] = {
    text("packer", 0, 12, "program that adds files to an archive"),
    text("unpacker", 12, 12, "program that extracts files"),
    text("add_switches", 24, 42, "switches before the archive name when adding"),
    text("extract_switches", 66, 42, "switches before the archive name when extracting"),
};
// The four texts fill the set without a gap: 12 + 12 + 42 + 42 = 108. A changed width shifts the
// fields behind it and must be carried into this size, since nothing here computes it from the
// fields.
inline constexpr record_schema archiver_set = entry_layout("archiver_set", 108, archiver_set_fields);

// Only set 1 is used by this program; the editor fills set 2 as well.
inline constexpr field archiver_entry_fields[] = {
    table("set1", 0, archiver_set, 1, "command set used by this program"),
    table("set2", 108, archiver_set, 1, "second command set (editor)"),
    table("set3", 216, archiver_set, 1, "third command set (editor, empty)"),
};
// Three sets of 108 bytes make 324, with set 3 running from 216 to the end. This size is the step
// between the entries of the archiver table, so a wrong value would misplace each entry after the
// first.
inline constexpr record_schema archiver_entry = entry_layout("archiver_entry", 324, archiver_entry_fields);

// The exit code is kept as decimal text, not as a number, so its default is the text "1" and its
// handle is a text handle.
inline constexpr field scanner_set_fields[] = {
    text("program", 0, 12, "scanner program file name; empty = not used"),
    text("switches", 12, 42, "switches before the file mask"),
    text("directory", 54, 42, "directory of the program, ending in a backslash"),
    text("virus_errorlevel", 96, 4, "exit code (decimal text) that signals a virus"),
};
// 12 + 42 + 42 + 4 = 100 bytes, with no gap between the fields.
inline constexpr record_schema scanner_set = entry_layout("scanner_set", 100, scanner_set_fields);

// The offsets 0, 100 and 200 are multiples of the scanner set's size. Being tables of one entry,
// the sets are reached with index 0, for example entry(scanner_entry_f::set1, 0).
inline constexpr field scanner_entry_fields[] = {
    table("set1", 0, scanner_set, 1, "scanner set used by this program"),
    table("set2", 100, scanner_set, 1, "second scanner set (editor)"),
    table("set3", 200, scanner_set, 1, "third scanner set (editor)"),
};
// Three sets of 100 bytes. The five entries of the scanner table therefore take 1500 bytes, which
// brings them exactly to the start of system_path: 5101 + 1500 = 6601.
inline constexpr record_schema scanner_entry = entry_layout("scanner_entry", 300, scanner_entry_fields);

// The numbers follow no order of version: RA_202 is 0, RA_250 is 3 and RA_111 is 4. Code must test
// for the named values it means and not compare them with less or greater.
inline constexpr value_name bbs_type_names[] = {
    {"RA_202", 0}, {"SBBS_117", 1}, {"QBBS_276", 2}, {"RA_250", 3}, {"RA_111", 4},
    {"QBBS_281_HUDSON", 5}, {"QBBS_281_GOLDBASE", 6}, {"NONE", 7}, {"CONCORD", 8},
    {"PROBOARD", 9}, {"LORA", 10}, {"MAX_202", 11}, {"MAX_301", 12},
};

// The values are what the configuration file holds, so a name may be changed here but its number
// may not, or existing files would change their meaning.
inline constexpr value_name area_import_mode_names[] = {{"ABORT", 0}, {"OLD", 1}, {"IMPORT", 2}};

// A file offset, with the 118-byte header counted in. Offsets into the body alone would be 118
// lower, 123 for this table.
inline constexpr uint32_t archiver_table_offset = 241;
// Also the size of the default command table and the bound of the loop that writes it, in
// core/record_schemas.cpp. It must match the number of archive types, whose values serve as the
// entry indexes.
inline constexpr uint32_t archiver_table_count = 10;
// The archiver table ends at 241 + 10 * 324 = 3481, so 1620 bytes before this offset have no field
// and are carried through unchanged.
inline constexpr uint32_t scanner_table_offset = 5101;
// The defaults fill entry 0 alone; a larger count would run into system_path at 6601, because the
// table ends right there.
inline constexpr uint32_t scanner_table_count = 5;

// `system_path` defaults to the configuration directory and
// `activity_log_path` to system_path + "ZEB.LOG": both depend on where the
// configuration lives, so they have no fixed default here and the
// configuration tool fills them when it makes a new configuration.
inline constexpr field config_fields[] = {
    // Header.
    word("version", 0, "configuration version; must be 8", "8"),
    num("file_areas_time", 10, ft::dos_time, "time of the BBS file-area definition at the last import"),
    num("file_areas_date", 12, ft::dos_date, "date of the BBS file-area definition at the last import"),
    num("msg_areas_time", 14, ft::dos_time, "time of the BBS message-area definition at the last import"),
    num("msg_areas_date", 16, ft::dos_date, "date of the BBS message-area definition at the last import"),
    // Body.
    text("sysop_name", 118, 41, "the sysop's full name; addressee of the run reports"),
    text("sysop_alias", 159, 41, "the sysop's alias"),
    text("bbs_name", 200, 41, "name of the BBS"),
    table("archiver_table", archiver_table_offset, archiver_entry, archiver_table_count,
          "archiver commands per archive type", archive_type_names),
    table("scanner_table", scanner_table_offset, scanner_entry, scanner_table_count,
          "virus scanners 0 to 4"),
    text("system_path", 6601, 41, "directory of this program's own files (default: the configuration directory)"),
    text("bbs_path", 6683, 41, "directory of the BBS configuration files"),
    text("file_base_path", 6724, 41, "directory of the BBS file database"),
    text("temp_path", 6765, 41, "directory for temporary files"),
    text("listing_directory", 6806, 41, "directory of the numbered RemoteAccess 1.11 listings"),
    text("user_file_path", 6847, 41, "directory of the BBS user files"),
    text("message_base_path", 6888, 41, "directory of the Hudson or GoldBase message base"),
    text("activity_log_path", 7052, 41, "the real activity log (default: system_path + ZEB.LOG)"),
    text("okfile_path", 7093, 41, "path of the requestable directory list"),
    word("use_alias", 7134, "use aliases instead of real names"),
    choice("bbs_type", 7136, ft::u16, bbs_type_names, "the BBS package"),
    word("okfile_form", 7138, "form of the requestable directory list lines (the list's form follows bbs_type)"),
    // -1 writes dates as 0 does; another code would leave the date out of
    // every log line.
    within(choice("date_format", 7140, ft::i16, date_order_names, "date order code -1 to 5"), -1, 5),
    // Counters stop at 65535: more digits than five only pad.
    within(word("dl_counter_digits", 7142, "digits of a written download counter; 0 = none", "2"), 0, 5),
    word("post_run_completed", 7144, "post the run's log to the sysop"),
    word("post_error_report", 7146, "post the run's error lines to the sysop"),
    word("diz_max_lines", 7148, "description-file lines taken; 0 = all"),
    word("diz_max_width", 7150, "description lines cut to this width; 0 = no cut"),
    word("gif_info", 7152, "add GIF information to descriptions"),
    word("diz_strip_high", 7154, "drop characters above 173 from imported descriptions"),
    text("adopt_description", 7158, 41, "description of adopted files; such are not exported", "No description available"),
    text("continuation_chars", 7199, 11, "characters that mark continuation lines", "+-!|"),
    num("dl_counter_open", 7210, ft::chr, "character before a download counter", "["),
    num("dl_counter_close", 7211, ft::chr, "character after a download counter", "]"),
    within(word("description_column", 7212, "1-based column of continuation text", "2"), 1, 255),
    word("keep_secure_archives", 7277, "leave secure archives unchanged", "1"),
    word("diz_keep_lines", 7279, "FILES.BBS areas: keep description lines; 0 joins them", "1"),
    word("diz_joined_limit", 7281, "length limit of a joined description", "1024"),
    word("remove_bad_archives", 7283, "delete archives that fail to unpack"),
    word("replace_own_uploader", 7285, "give adopted/empty uploaders the sysop's name"),
    word("skip_nested_archives", 7287, "leave archives inside archives alone"),
    word("sysop_message_area", 7289, "MSGAREA.ZEB record of this program's own messages"),
    word("switch_enabled", 7291, "run the random menu switch on a run without arguments"),
    word("clean_users", 7293, "clean user records on every run"),
    word("semicolon_continuation", 7295, "';' also marks continuation lines"),
    sword("log_level", 7297, "highest message level written to the activity log"),
    word("rearc_same_type", 7299, "re-archive archives already of the area's type once"),
    // Another value goes on as 1 does, without its log line.
    quiet_in_run(choice("area_import_mode", 7301, ft::u16, area_import_mode_names,
                        "changed BBS areas: 0 abort file work, 1 use old records, 2 import")),
    word("create_missing_listings", 7307, "create missing listing files empty"),
};

// Declared ahead of config_layout because the layout stores its address, while its body in turn
// reads config_layout. It writes through a plain pointer, so the caller must pass a buffer of at
// least config_size bytes.
void config_extra_defaults(uint8_t* config);   // record_schemas.cpp

// The number -1 is what record_schema_for answers to for the configuration, which is not in
// record_files. The second -1 says that it has no deleted flag. This is the one layout here with a
// function for extra defaults; the others leave that member at its own default.
inline constexpr record_schema config_layout = {
    "config", "CONFIG.ZEB", -1, config_size, -1, config_fields, config_extra_defaults,
};

// ---- LISTS.ZEB (0) ----------------------------------------------------------

inline constexpr value_name list_type_names[] = {{"ALLFILES", 0}, {"NEWFILES", 1}};

// The seven texts of 41 bytes follow one another from offset 2 to 289. The three counters near the
// end are signed 32-bit numbers, and the bytes from 317 to 352 before the area set have no field.
inline constexpr field lists_fields[] = {
    choice("list_type", 0, ft::u16, list_type_names, "1 = Newfiles list, other = Allfiles list"),
    text("list_path", 2, 41, "path of the finished list file"),
    text("archive_path", 43, 41, "archive that receives the list"),
    text("list_header", 84, 41, "text file put at the top of the list"),
    text("list_footer", 125, 41, "text file put at the end of the list"),
    text("area_header", 166, 41, "text file put before each area's block"),
    text("area_footer", 207, 41, "text file put after each area's block"),
    text("line_template", 248, 41, "template of a file line", "@FN @SIZE @DATE @DLS @DESC"),
    word("archive_list", 289, "pack the finished list into archive_path"),
    choice("archiver", 291, ft::u16, archive_type_names, "archive type used for packing"),
    word("delete_after_packing", 293, "delete list_path after packing"),
    word("new_days", 295, "age limit in days of a Newfiles list", "30"),
    word("list_enabled", 297, "nonzero: the list is built"),
    deleted_flag(299),
    word("use_upload_date", 301, "1: database files age from their upload date"),
    word("include_comments", 303, "copy comment lines of the listings"),
    num("list_files", 305, ft::i32, "files in the list so far"),
    num("list_bytes", 309, ft::i32, "bytes of those files so far"),
    num("list_downloads", 313, ft::i32, "downloads of those files so far"),
    areas("area_set", 353, "areas of the list"),
};
// 353 + 1024 = 1377 bytes a record. The 299 repeats the place of the deleted flag in the table
// above.
inline constexpr record_schema lists_layout = {"lists", "LISTS.ZEB", 0, 353 + 1024, 299, lists_fields};

// ---- ARCHIVES.ZEB (1) -------------------------------------------------------

inline constexpr value_name archive_kind_names[] = {
    {"DATE_ARCHIVE", 0}, {"DATED_COPIES", 1}, {"DAY_ARCHIVE", 2}, {"TRIM", 3},
};
// The values 0 to 6 agree with weekday_names, and 7 is added for records not bound to a day. A
// comparison with the current weekday alone would therefore miss the EVERY_DAY records.
inline constexpr value_name run_weekday_names[] = {
    {"SUN", 0}, {"MON", 1}, {"TUE", 2}, {"WED", 3}, {"THU", 4}, {"FRI", 5}, {"SAT", 6}, {"EVERY_DAY", 7},
};

// One record serves four kinds of job, and archive_kind says which of the fields have a meaning:
// keep_kb, for instance, belongs to the trim kind.
inline constexpr field archives_fields[] = {
    text("source_spec", 0, 41, "file or mask to put away, or @ and a list file"),
    text("dest_dir", 41, 41, "directory of the dated archives and copies"),
    text("name_prefix", 82, 3, "up to 2 characters before the dated part"),
    choice("archive_type", 85, ft::u16, archive_type_names, "archive type of the archives made"),
    within(choice("name_date_format", 87, ft::i16, date_order_names, "date order of the dated name"), -1, 5),
    word("delete_source", 89, "delete the source files once archived"),
    word("monthly", 91, "also add the result to the monthly archive"),
    word("delete_after_monthly", 93, "delete the daily result once in the monthly archive"),
    word("active", 95, "nonzero: the record is in use"),
    deleted_flag(97),
    choice("archive_kind", 99, ft::u16, archive_kind_names,
           "0 dated archive, 1 dated copies, 2 day-of-year archive, 3 trim"),
    choice("run_weekday", 101, ft::u16, run_weekday_names, "weekday on which the record runs; 7 every day"),
    word("keep_kb", 103, "trim: kilobytes kept at the end of the file"),
};
// The last field ends at 105, but the record is 153 bytes long. The 48 bytes between belong to the
// record, and the size must include them, or the second record would be read from the wrong place.
inline constexpr record_schema archives_layout = {"archives", "ARCHIVES.ZEB", 1, 153, 97, archives_fields};

// ---- ENFORCE.ZEB (2) --------------------------------------------------------

inline constexpr value_name rule_kind_names[] = {
    {"ULS", 0}, {"DLS", 1}, {"POSTS", 2}, {"CALLS", 3},
    {"UL_DL", 4}, {"ULKB_DLKB", 5}, {"POST_CALL", 6}, {"SUBSCRIPTION", 7},
};
// Both tests are strict by their description: a value equal to the threshold is neither more nor
// less.
inline constexpr value_name comparison_names[] = {{"MORE", 0}, {"LESS", 1}};

// The threshold has two readings. For a count it is the number itself; for a ratio it is the
// numerator over ratio_divisor, so 1 and 10 stand for a ratio of 0.1.
inline constexpr field enforce_fields[] = {
    sword("match_level", 0, "security level the rule applies to"),
    sword("new_level", 2, "level a matching user gets"),
    num("threshold", 4, ft::i32, "count compared with, or the ratio's numerator"),
    text("user_template", 8, 81, "template of the user's message; empty = none"),
    choice("rule_kind", 89, ft::i16, rule_kind_names, "the value tested"),
    num("ratio_divisor", 91, ft::i32, "denominator of the threshold ratio; 0 = never"),
    choice("comparison", 95, ft::i16, comparison_names, "0 more than, 1 less than"),
    within(sword("subscription_days", 97, "days the subscription is moved forward"), 0, 32767),
    sword("user_area", 99, "MSGAREA.ZEB record of the user's message"),
    sword("sysop_area", 101, "MSGAREA.ZEB record of the sysop's notice"),
    text("sysop_template", 103, 68, "template of the sysop's notice; empty = none"),
    sword("enabled", 171, "0 = the record is skipped"),
    deleted_flag(173),
};
// The fields cover all 175 bytes, the deleted flag being the last two. There is no spare room: a
// new field would have to lengthen the record and so change the file format.
inline constexpr record_schema enforce_layout = {"enforce", "ENFORCE.ZEB", 2, 175, 173, enforce_fields};

// ---- LOGS.ZEB (3) -----------------------------------------------------------

inline constexpr field logs_fields[] = {
    text("log_path", 0, 41, "path of the log file"),
    sword("log_type", 41, "recogniser of the log, 0 to 20"),
    sword("enabled", 43, "0 = the log is skipped"),
    deleted_flag(45),
    num("first_line_crc", 47, ft::u32, "checksum of the first line at the last reading"),
    num("resume_offset", 51, ft::i32, "log length at the last reading"),
};
// The fields end at 55 and the record at 145, which leaves 90 bytes without a field.
// first_line_crc and resume_offset are state kept between runs, so a rewrite of the record must
// preserve them along with the settings.
inline constexpr record_schema logs_layout = {"logs", "LOGS.ZEB", 3, 145, 45, logs_fields};

// ---- FILEAREA.ZEB (4) -------------------------------------------------------

inline constexpr value_name storage_type_names[] = {{"FILEDB", 0}, {"CONCORD", 1}, {"FILESBBS", 2}};
// NEWEST and OLDEST stand alone, while OLDEST_NAME and NEWEST_NAME_DESC carry a name part as well;
// the numbers do not pair them up, since NEWEST is 2 and OLDEST is 5.
inline constexpr value_name sort_order_names[] = {
    {"NAME", 0}, {"NAME_DESC", 1}, {"NEWEST", 2}, {"OLDEST_NAME", 3}, {"NEWEST_NAME_DESC", 4}, {"OLDEST", 5},
};
// The value 2 has no name, so the list cannot be indexed by the stored number: the entry at index
// 2 is DATE_SIZE, whose value is 3.
inline constexpr value_name listing_column_names[] = {{"SIZE_DATE", 0}, {"SIZE", 1}, {"DATE_SIZE", 3}, {"DATE", 4}};
// Masks of one bit each. A stored 5 means CDROM and MOVE_OLD together, 1 + 4; a further flag needs
// the next free bit, not the next number.
inline constexpr value_name area_flag_names[] = {{"CDROM", 0x1}, {"BBS_FLAG", 0x2}, {"MOVE_OLD", 0x4}};


// A record of a single word. Wrapping it as a layout lets the table maker repeat it sixteen times
// and give each entry a name.
inline constexpr field option_word_fields[] = {
    word("on", 0, "nonzero = the option is on"),
};
// The size of 2 is the step between the options: option n of an area lies at 149 + 2 * n of its
// record.
inline constexpr record_schema option_word = entry_layout("option_word", 2, option_word_fields);

// storage_type decides how listing_path is to be read, as a listing file or as a Concord base
// name. The option names come from area_option_names, by position, so their order must match the
// order of the words in the file.
inline constexpr field filearea_fields[] = {
    text("area_name", 0, 41, "name of the area"),
    text("area_path", 41, 41, "directory of the area's files, or an FA_<n>.CTL list"),
    text("listing_path", 82, 41, "FILES.BBS-type listing, or Concord base name"),
    num("download_security", 123, ft::i32, "security level needed to download"),
    // An unknown one is told by the listing's open ("? Unknown storage type").
    quiet_in_run(choice("storage_type", 127, ft::u16, storage_type_names, "0 file database, 1 Concord, 2 FILES.BBS")),
    word("old_days", 129, "files older than this many days are old"),
    word("old_target_area", 131, "area that receives moved old files"),
    choice("rearc_type", 133, ft::u16, archive_type_names, "archive type that REARC produces"),
    choice("sort_order", 135, ft::u16, sort_order_names, "compare rule of SORT"),
    choice("listing_columns", 137, ft::u16, listing_column_names, "size/date columns of a CD-ROM listing"),
    bitset("area_flags", 139, 2, area_flag_names, "CD-ROM area, BBS flag, move old files"),
    deleted_flag(145),
    word("fdb_number", 147, "number of the area's file database files"),
    table("options", 149, option_word, 16, "the sixteen option words", area_option_names),
};
// The sixteen option words end at 149 + 32 = 181, and 16 bytes without a field follow up to 197.
// Another gap, 141 to 144, lies before the deleted flag.
inline constexpr record_schema filearea_layout = {"filearea", "FILEAREA.ZEB", 4, 197, 145, filearea_fields};

// ---- BULLETIN.ZEB (5) -------------------------------------------------------

inline constexpr value_name bulletin_kind_names[] = {
    {"TOP_UPLOADERS", 0}, {"TOP_UPLOADERS_KB", 1}, {"TOP_DOWNLOADERS", 2}, {"TOP_DOWNLOADERS_KB", 3},
    {"TOP_UL_DL", 4}, {"TOP_UL_DL_KB", 5}, {"TOP_POSTERS", 6}, {"TOP_CALLERS", 7}, {"TOP_POST_CALL", 8},
    {"TOPFILE", 20}, {"FILEOVR", 21}, {"MSGOVR", 30}, {"DOORS", 40}, {"DAILYDL", 50}, {"DAILYUL", 60},
};
// DOUBLE_VERTICAL is 1 and DOUBLE_HORIZONTAL 2, and DOUBLE is 3, the two together. ASCII breaks
// that pattern with 4, so the values are choices and not masks.
inline constexpr value_name line_style_names[] = {
    {"SINGLE", 0}, {"DOUBLE_VERTICAL", 1}, {"DOUBLE_HORIZONTAL", 2}, {"DOUBLE", 3}, {"ASCII", 4},
};
// Masks of one bit each: 6 asks for the press-Enter line and the cleared screen but leaves the
// sysop out.
inline constexpr value_name bulletin_flag_names[] = {{"WITH_SYSOP", 0x1}, {"PRESS_ENTER", 0x2}, {"CLEAR_SCREEN", 0x4}};

// The colours are stored in pairs, foreground before background, except for the totals line, whose
// background at 20 comes before its foreground at 22. Bytes 2 and 3 have no field.
inline constexpr field bulletin_fields[] = {
    choice("bulletin_kind", 0, ft::i16, bulletin_kind_names, "which bulletin"),
    sword("list_count", 4, "entries of a top list", "10"),
    choice("line_style", 6, ft::i16, line_style_names, "box drawing set 0 to 4"),
    sword("frame_fg", 8, "border foreground 0-15", "15"),
    sword("frame_bg", 10, "border background 0-7", "0"),
    sword("title_fg", 12, "title and headings foreground", "3"),
    sword("title_bg", 14, "title and headings background", "0"),
    sword("data_fg", 16, "table cell foreground", "3"),
    sword("data_bg", 18, "table cell background", "0"),
    sword("totals_bg", 20, "totals line background", "0"),
    sword("totals_fg", 22, "totals line foreground", "3"),
    text("output_path", 24, 41, "bulletin files without extension"),
    bitset("bulletin_flags", 65, 2, bulletin_flag_names, "sysop in lists, press-Enter line, clear screen"),
    sword("enabled", 67, "0 = the record is skipped"),
    deleted_flag(69),
    text("data_file", 71, 50, "name of the cumulative data file in system_path"),
    areas("area_set", 121, "areas of the area bulletins"),
};
// 121 + 1024 = 1145 bytes a record, the area set being the last field. The deleted flag at 69 lies
// well before it, between the enabled word and the name of the data file.
inline constexpr record_schema bulletin_layout = {"bulletin", "BULLETIN.ZEB", 5, 121 + 1024, 69, bulletin_fields};

// ---- USERMSGS.ZEB (7) -------------------------------------------------------

inline constexpr value_name message_kind_names[] = {
    {"NEWUSER_MSG", 0}, {"UPLOADS_MSG", 1}, {"CARRIER_MSG", 2},
    {"BDAY_MSG", 3}, {"SUBEXP_MSG", 4}, {"CREDIT_MSG", 5},
};

// Some fields serve one kind of message alone: credit_limit and include_zero_credit the credit
// message, days_before the subscription message. The two templates differ in width, 41 and 91
// bytes.
inline constexpr field usermsgs_fields[] = {
    choice("message_kind", 0, ft::i16, message_kind_names, "which message"),
    sword("credit_limit", 4, "credit message: users below this credit"),
    sword("include_zero_credit", 6, "credit message: users with credit 0 too"),
    sword("days_before", 8, "subscription message: days before expiry"),
    sword("message_area", 10, "MSGAREA.ZEB record of the message"),
    sword("copy_area", 12, "MSGAREA.ZEB record of the sysop's copy; 0 = none"),
    text("template", 14, 41, "message template"),
    text("copy_template", 55, 91, "template of the sysop's copy; empty = none"),
    deleted_flag(146),
    sword("enabled", 148, "0 = the record is skipped"),
    areas("area_set", 150, "trailing area set (not used by user messages)"),
};
// The number is 7, although this is the seventh layout of the catalogue and so has index 6 there;
// no layout has the number 6. The record takes 150 + 1024 = 1174 bytes.
inline constexpr record_schema usermsgs_layout = {"usermsgs", "USERMSGS.ZEB", 7, 150 + 1024, 146, usermsgs_fields};

// ---- MSGAREA.ZEB (8) --------------------------------------------------------

inline constexpr value_name base_type_names[] = {
    {"HUDSON", 0}, {"JAM", 1}, {"GOLDBASE", 2}, {"SQUISH", 3}, {"MSG", 4}, {"UNKNOWN", 10},
};

// msg_base_path has 81 bytes, not the 41 of the other paths in these tables. The board number
// tells areas apart that share one message base.
inline constexpr field msgarea_fields[] = {
    text("msg_area_name", 0, 41, "name of the area"),
    text("msg_base_path", 41, 81, "JAM/Squish base name or *.MSG directory"),
    sword("msg_security", 122, "the area's security level"),
    // An unknown one is told by the post ("? [POST_MSG] Unrecognized message base type").
    quiet_in_run(choice("base_type", 124, ft::u16, base_type_names, "message base format")),
    word("board", 126, "area number within the message base"),
    deleted_flag(128),
};
// The fields end at 130, and the remaining 50 bytes up to 180 pass through unchanged. Other
// records refer to these by record number, as user_area and copy_area do, so the order of the
// records matters.
inline constexpr record_schema msgarea_layout = {"msgarea", "MSGAREA.ZEB", 8, 180, 128, msgarea_fields};

// ---- MAINT.ZEB (9) ----------------------------------------------------------

inline constexpr value_name maint_kind_names[] = {{"DAILY", 0}, {"WEEKLY", 1}, {"MONTHLY", 2}, {"INTERVAL", 3}};

// kind selects which of the next fields counts: interval_days with last_run, weekday, or
// month_day. A daily record needs none of them.
inline constexpr field maint_fields[] = {
    choice("kind", 0, ft::u16, maint_kind_names, "0 daily, 1 weekly, 2 monthly, 3 interval"),
    word("interval_days", 2, "interval: days between two runs"),
    choice("weekday", 4, ft::u16, weekday_names, "weekly: day of the week"),
    word("month_day", 6, "monthly: day of the month"),
    num("last_run", 8, ft::i32, "interval: day number of the last run"),
    text("list_file", 12, 41, "maintenance list file"),
    word("active", 53, "nonzero: the record is in use"),
    deleted_flag(55),
};
// The deleted flag ends at 57 and the record at 107, so 50 bytes have no field. Like last_run,
// they must survive a rewrite of the record.
inline constexpr record_schema maint_layout = {"maint", "MAINT.ZEB", 9, 107, 55, maint_fields};

// The catalogue that the searches by number and by name walk through. Position and number part at
// the end: index 6 holds number 7, index 8 number 9. Use record_schema_for for a number and do not
// index with it. A new record file is unknown to both searches until its layout is added here.
inline constexpr const record_schema* record_files[] = {
    &lists_layout, &archives_layout, &enforce_layout, &logs_layout, &filearea_layout,
    &bulletin_layout, &usermsgs_layout, &msgarea_layout, &maint_layout,
};

}  // namespace layouts

// ---- Named values ------------------------------------------------------------

enum class archive_type : uint16_t {
    // The number is looked up in the table by its text, so it is written down in one place; the
    // enumerator's own spelling does not matter to the lookup.
    arc = value_named(layouts::archive_type_names, "ARC"),
    arj = value_named(layouts::archive_type_names, "ARJ"),
    hap = value_named(layouts::archive_type_names, "HAP"),
    lzh = value_named(layouts::archive_type_names, "LZH"),
    pak = value_named(layouts::archive_type_names, "PAK"),
    sqz = value_named(layouts::archive_type_names, "SQZ"),
    // Also an index: the configuration's archiver table has one entry per archive type, and its
    // default commands compare the entry number with this value, 6.
    zip = value_named(layouts::archive_type_names, "ZIP"),
    zoo = value_named(layouts::archive_type_names, "ZOO"),
    uc2 = value_named(layouts::archive_type_names, "UC2"),
    rar = value_named(layouts::archive_type_names, "RAR"),
};
// Guards the direction the lookups cannot: a name added to the table would otherwise go unnoticed
// here. It counts the names and not the enumerators, so both the enumerator and this number have
// to be brought up to date.
static_assert(std::size(layouts::archive_type_names) == 10, "a value without an enumerator");

// Has no enumerator for the stored code -1, which both date fields admit. A switch over this type
// needs a default branch to handle it, and that code is to be treated as mdy.
enum class date_order : uint16_t {
    mdy = value_named(layouts::date_order_names, "MDY"),
    myd = value_named(layouts::date_order_names, "MYD"),
    dmy = value_named(layouts::date_order_names, "DMY"),
    dym = value_named(layouts::date_order_names, "DYM"),
    ymd = value_named(layouts::date_order_names, "YMD"),
    ydm = value_named(layouts::date_order_names, "YDM"),
};
static_assert(std::size(layouts::date_order_names) == 6, "a value without an enumerator");

// A type apart from run_weekday, though the values 0 to 6 agree. The compiler refuses to compare
// the two directly; it takes a conversion to the number first.
enum class weekday : uint16_t {
    sun = value_named(layouts::weekday_names, "SUN"),
    mon = value_named(layouts::weekday_names, "MON"),
    tue = value_named(layouts::weekday_names, "TUE"),
    wed = value_named(layouts::weekday_names, "WED"),
    thu = value_named(layouts::weekday_names, "THU"),
    fri = value_named(layouts::weekday_names, "FRI"),
    sat = value_named(layouts::weekday_names, "SAT"),
};
static_assert(std::size(layouts::weekday_names) == 7, "a value without an enumerator");

// Thirteen packages with the values 0 to 12. Several belong to one family but are not neighbours,
// such as ra_202, ra_250 and ra_111, so a test for a family has to name each member.
enum class bbs_type : uint16_t {
    ra_202 = value_named(layouts::bbs_type_names, "RA_202"),
    sbbs_117 = value_named(layouts::bbs_type_names, "SBBS_117"),
    qbbs_276 = value_named(layouts::bbs_type_names, "QBBS_276"),
    ra_250 = value_named(layouts::bbs_type_names, "RA_250"),
    ra_111 = value_named(layouts::bbs_type_names, "RA_111"),
    qbbs_281_hudson = value_named(layouts::bbs_type_names, "QBBS_281_HUDSON"),
    qbbs_281_goldbase = value_named(layouts::bbs_type_names, "QBBS_281_GOLDBASE"),
    none = value_named(layouts::bbs_type_names, "NONE"),
    concord = value_named(layouts::bbs_type_names, "CONCORD"),
    proboard = value_named(layouts::bbs_type_names, "PROBOARD"),
    lora = value_named(layouts::bbs_type_names, "LORA"),
    max_202 = value_named(layouts::bbs_type_names, "MAX_202"),
    max_301 = value_named(layouts::bbs_type_names, "MAX_301"),
};
static_assert(std::size(layouts::bbs_type_names) == 13, "a value without an enumerator");

// A stored value outside 0 to 2 matches no enumerator but is acted on like `old`, so code should
// test for abort and import_areas and let the rest fall to `old`.
enum class area_import_mode : uint16_t {
    abort = value_named(layouts::area_import_mode_names, "ABORT"),
    old = value_named(layouts::area_import_mode_names, "OLD"),
    // The enumerator is called import_areas, while the table and thus the dumped configuration say
    // IMPORT. The text in quotes must keep the table's spelling.
    import_areas = value_named(layouts::area_import_mode_names, "IMPORT"),
};
static_assert(std::size(layouts::area_import_mode_names) == 3, "a value without an enumerator");

// Compare with newfiles, not with allfiles: by the field's description any value but 1 means an
// Allfiles list, so a stored 5 counts as one although it equals neither enumerator.
enum class list_type : uint16_t {
    allfiles = value_named(layouts::list_type_names, "ALLFILES"),
    newfiles = value_named(layouts::list_type_names, "NEWFILES"),
};
static_assert(std::size(layouts::list_type_names) == 2, "a value without an enumerator");

// trim stands apart from the other three: it shortens a file to its last keep_kb kilobytes instead
// of putting anything away.
enum class archive_kind : uint16_t {
    date_archive = value_named(layouts::archive_kind_names, "DATE_ARCHIVE"),
    dated_copies = value_named(layouts::archive_kind_names, "DATED_COPIES"),
    day_archive = value_named(layouts::archive_kind_names, "DAY_ARCHIVE"),
    trim = value_named(layouts::archive_kind_names, "TRIM"),
};
static_assert(std::size(layouts::archive_kind_names) == 4, "a value without an enumerator");

enum class run_weekday : uint16_t {
    sun = value_named(layouts::run_weekday_names, "SUN"),
    mon = value_named(layouts::run_weekday_names, "MON"),
    tue = value_named(layouts::run_weekday_names, "TUE"),
    wed = value_named(layouts::run_weekday_names, "WED"),
    thu = value_named(layouts::run_weekday_names, "THU"),
    fri = value_named(layouts::run_weekday_names, "FRI"),
    sat = value_named(layouts::run_weekday_names, "SAT"),
    // The value 7 is no day, so it must be tested for itself before the field is compared with
    // today's weekday, which runs from 0 to 6.
    every_day = value_named(layouts::run_weekday_names, "EVERY_DAY"),
};
static_assert(std::size(layouts::run_weekday_names) == 8, "a value without an enumerator");

// The kinds fall into groups: 0 to 3 are plain counts, 4 to 6 are ratios that need ratio_divisor,
// and 7 concerns the subscription and its subscription_days.
enum class rule_kind : uint16_t {
    uls = value_named(layouts::rule_kind_names, "ULS"),
    dls = value_named(layouts::rule_kind_names, "DLS"),
    posts = value_named(layouts::rule_kind_names, "POSTS"),
    calls = value_named(layouts::rule_kind_names, "CALLS"),
    ul_dl = value_named(layouts::rule_kind_names, "UL_DL"),
    ulkb_dlkb = value_named(layouts::rule_kind_names, "ULKB_DLKB"),
    post_call = value_named(layouts::rule_kind_names, "POST_CALL"),
    subscription = value_named(layouts::rule_kind_names, "SUBSCRIPTION"),
};
static_assert(std::size(layouts::rule_kind_names) == 8, "a value without an enumerator");

// Selects the direction of the test for a rule, so that one threshold field can serve as an upper
// or a lower limit.
enum class comparison : uint16_t {
    more = value_named(layouts::comparison_names, "MORE"),
    less = value_named(layouts::comparison_names, "LESS"),
};
static_assert(std::size(layouts::comparison_names) == 2, "a value without an enumerator");

// Three ways of keeping an area's file list. Values from 3 up can stand in a record and match no
// enumerator, so a switch over this type needs a branch for them.
enum class storage_type : uint16_t {
    filedb = value_named(layouts::storage_type_names, "FILEDB"),
    concord = value_named(layouts::storage_type_names, "CONCORD"),
    filesbbs = value_named(layouts::storage_type_names, "FILESBBS"),
};
static_assert(std::size(layouts::storage_type_names) == 3, "a value without an enumerator");

// Each value is one whole compare rule, with its direction included; there is no separate flag for
// descending order.
enum class sort_order : uint16_t {
    name = value_named(layouts::sort_order_names, "NAME"),
    name_desc = value_named(layouts::sort_order_names, "NAME_DESC"),
    newest = value_named(layouts::sort_order_names, "NEWEST"),
    oldest_name = value_named(layouts::sort_order_names, "OLDEST_NAME"),
    newest_name_desc = value_named(layouts::sort_order_names, "NEWEST_NAME_DESC"),
    oldest = value_named(layouts::sort_order_names, "OLDEST"),
};
static_assert(std::size(layouts::sort_order_names) == 6, "a value without an enumerator");

// The values are 0, 1, 3 and 4. They must not be used as an index into a table of four, nor be run
// through by counting up, since 2 has no enumerator.
enum class listing_columns : uint16_t {
    size_date = value_named(layouts::listing_column_names, "SIZE_DATE"),
    size = value_named(layouts::listing_column_names, "SIZE"),
    date_size = value_named(layouts::listing_column_names, "DATE_SIZE"),
    date = value_named(layouts::listing_column_names, "DATE"),
};
static_assert(std::size(layouts::listing_column_names) == 4, "a value without an enumerator");

// The values are masks, used with a bits_field and not with an enum_field. An enum class has no |
// operator of its own, so combining two flags takes a conversion to the number.
enum class area_flag : uint16_t {
    cdrom = value_named(layouts::area_flag_names, "CDROM"),
    bbs_flag = value_named(layouts::area_flag_names, "BBS_FLAG"),
    move_old = value_named(layouts::area_flag_names, "MOVE_OLD"),
};
static_assert(std::size(layouts::area_flag_names) == 3, "a value without an enumerator");

// Top lists take 0 to 8, and the other bulletins start at 20 with gaps between them. A value below
// 20 is thus not necessarily valid: 9 to 19 have no name.
enum class bulletin_kind : uint16_t {
    top_uploaders = value_named(layouts::bulletin_kind_names, "TOP_UPLOADERS"),
    top_uploaders_kb = value_named(layouts::bulletin_kind_names, "TOP_UPLOADERS_KB"),
    top_downloaders = value_named(layouts::bulletin_kind_names, "TOP_DOWNLOADERS"),
    top_downloaders_kb = value_named(layouts::bulletin_kind_names, "TOP_DOWNLOADERS_KB"),
    top_ul_dl = value_named(layouts::bulletin_kind_names, "TOP_UL_DL"),
    top_ul_dl_kb = value_named(layouts::bulletin_kind_names, "TOP_UL_DL_KB"),
    top_posters = value_named(layouts::bulletin_kind_names, "TOP_POSTERS"),
    top_callers = value_named(layouts::bulletin_kind_names, "TOP_CALLERS"),
    top_post_call = value_named(layouts::bulletin_kind_names, "TOP_POST_CALL"),
    // From here on the kinds are no top lists. topfile and fileovr are neighbours at 20 and 21,
    // while the remaining ones stand ten apart, from 30 to 60.
    topfile = value_named(layouts::bulletin_kind_names, "TOPFILE"),
    fileovr = value_named(layouts::bulletin_kind_names, "FILEOVR"),
    msgovr = value_named(layouts::bulletin_kind_names, "MSGOVR"),
    doors = value_named(layouts::bulletin_kind_names, "DOORS"),
    dailydl = value_named(layouts::bulletin_kind_names, "DAILYDL"),
    dailyul = value_named(layouts::bulletin_kind_names, "DAILYUL"),
};
static_assert(std::size(layouts::bulletin_kind_names) == 15, "a value without an enumerator");

enum class line_style : uint16_t {
    single = value_named(layouts::line_style_names, "SINGLE"),
    double_vertical = value_named(layouts::line_style_names, "DOUBLE_VERTICAL"),
    double_horizontal = value_named(layouts::line_style_names, "DOUBLE_HORIZONTAL"),
    // `double` is a keyword of C++ and cannot be an enumerator, hence the longer name; the lookup
    // and the configuration text still use DOUBLE.
    double_both = value_named(layouts::line_style_names, "DOUBLE"),
    ascii = value_named(layouts::line_style_names, "ASCII"),
};
static_assert(std::size(layouts::line_style_names) == 5, "a value without an enumerator");

// Masks 1, 2 and 4 for the two-byte bulletin_flags field, so any combination from 0 to 7 is made
// of known flags.
enum class bulletin_flag : uint16_t {
    with_sysop = value_named(layouts::bulletin_flag_names, "WITH_SYSOP"),
    press_enter = value_named(layouts::bulletin_flag_names, "PRESS_ENTER"),
    clear_screen = value_named(layouts::bulletin_flag_names, "CLEAR_SCREEN"),
};
static_assert(std::size(layouts::bulletin_flag_names) == 3, "a value without an enumerator");

// The names match option words such as "_MSG" in part, so the spelling in the table is also what a
// reader of the command line will recognise. The values run from 0 to 5 without a gap.
enum class message_kind : uint16_t {
    newuser_msg = value_named(layouts::message_kind_names, "NEWUSER_MSG"),
    uploads_msg = value_named(layouts::message_kind_names, "UPLOADS_MSG"),
    carrier_msg = value_named(layouts::message_kind_names, "CARRIER_MSG"),
    bday_msg = value_named(layouts::message_kind_names, "BDAY_MSG"),
    subexp_msg = value_named(layouts::message_kind_names, "SUBEXP_MSG"),
    credit_msg = value_named(layouts::message_kind_names, "CREDIT_MSG"),
};
static_assert(std::size(layouts::message_kind_names) == 6, "a value without an enumerator");

// hudson and goldbase differ from the others in how they are found: their directory is
// message_base_path in the configuration, while JAM, Squish and *.MSG areas have a path in their
// own record.
enum class base_type : uint16_t {
    hudson = value_named(layouts::base_type_names, "HUDSON"),
    jam = value_named(layouts::base_type_names, "JAM"),
    goldbase = value_named(layouts::base_type_names, "GOLDBASE"),
    squish = value_named(layouts::base_type_names, "SQUISH"),
    msg = value_named(layouts::base_type_names, "MSG"),
    // A stored value in its own right, 10, and not a catch-all: 5 to 9 are just as unusable but do
    // not equal it.
    unknown = value_named(layouts::base_type_names, "UNKNOWN"),
};
static_assert(std::size(layouts::base_type_names) == 6, "a value without an enumerator");

// Each kind but daily reads a field of its own in the record, and interval also depends on
// last_run from the run before.
enum class maint_kind : uint16_t {
    daily = value_named(layouts::maint_kind_names, "DAILY"),
    weekly = value_named(layouts::maint_kind_names, "WEEKLY"),
    monthly = value_named(layouts::maint_kind_names, "MONTHLY"),
    interval = value_named(layouts::maint_kind_names, "INTERVAL"),
};
static_assert(std::size(layouts::maint_kind_names) == 4, "a value without an enumerator");

// ---- Handles, one namespace per layout ---------------------------------------

namespace archiver_set_f {
// A handle takes its place from the table by name, so a field may be moved in the table without a
// change here. The maker chosen, text_handle here, fixes the kind of access, and set_text takes
// such a handle.
inline constexpr text_field packer = text_handle(layouts::archiver_set_fields, "packer");
inline constexpr text_field unpacker = text_handle(layouts::archiver_set_fields, "unpacker");
inline constexpr text_field add_switches = text_handle(layouts::archiver_set_fields, "add_switches");
inline constexpr text_field extract_switches = text_handle(layouts::archiver_set_fields, "extract_switches");
}  // namespace archiver_set_f

namespace archiver_entry_f {
// Gives a sub-record and not a value. Pass it to entry with index 0, then use an archiver_set_f
// handle on the record_ref that comes back.
inline constexpr table_field set1 = table_handle(layouts::archiver_entry_fields, "set1");
inline constexpr table_field set2 = table_handle(layouts::archiver_entry_fields, "set2");
inline constexpr table_field set3 = table_handle(layouts::archiver_entry_fields, "set3");
}  // namespace archiver_entry_f

namespace scanner_set_f {
// These places are relative to one scanner set, not to the configuration: program is at 0 here,
// while the first one lies at 5101 in the file.
inline constexpr text_field program = text_handle(layouts::scanner_set_fields, "program");
inline constexpr text_field switches = text_handle(layouts::scanner_set_fields, "switches");
inline constexpr text_field directory = text_handle(layouts::scanner_set_fields, "directory");
inline constexpr text_field virus_errorlevel = text_handle(layouts::scanner_set_fields, "virus_errorlevel");
}  // namespace scanner_set_f

namespace scanner_entry_f {
// Two steps lead here from the configuration: the entry of scanner_table first, then this set with
// index 0. Its fields are then reached with the scanner_set_f handles.
inline constexpr table_field set1 = table_handle(layouts::scanner_entry_fields, "set1");
inline constexpr table_field set2 = table_handle(layouts::scanner_entry_fields, "set2");
inline constexpr table_field set3 = table_handle(layouts::scanner_entry_fields, "set3");
}  // namespace scanner_entry_f

namespace config_f {
// Must be 8. It is checked as a plain number, the first two bytes of the file header.
inline constexpr number_field version = number_handle(layouts::config_fields, "version");
// Time and date are two separate words for one moment, so a change of the BBS definition shows
// only when both are compared: a file saved a day later at the same time differs in the date
// alone.
inline constexpr number_field file_areas_time = number_handle(layouts::config_fields, "file_areas_time");
inline constexpr number_field file_areas_date = number_handle(layouts::config_fields, "file_areas_date");
inline constexpr number_field msg_areas_time = number_handle(layouts::config_fields, "msg_areas_time");
inline constexpr number_field msg_areas_date = number_handle(layouts::config_fields, "msg_areas_date");
inline constexpr text_field sysop_name = text_handle(layouts::config_fields, "sysop_name");
inline constexpr text_field sysop_alias = text_handle(layouts::config_fields, "sysop_alias");
inline constexpr text_field bbs_name = text_handle(layouts::config_fields, "bbs_name");
// The index passed with this handle is an archive_type value below archiver_table_count, for
// example uint32_t(archive_type::zip) for the entry at 2185.
inline constexpr table_field archiver_table = table_handle(layouts::config_fields, "archiver_table");
// Takes an index from 0 to 4. An entry whose set has an empty program name stands for no scanner,
// so a loop over the five has to test for that.
inline constexpr table_field scanner_table = table_handle(layouts::config_fields, "scanner_table");
inline constexpr text_field system_path = text_handle(layouts::config_fields, "system_path");
inline constexpr text_field bbs_path = text_handle(layouts::config_fields, "bbs_path");
inline constexpr text_field file_base_path = text_handle(layouts::config_fields, "file_base_path");
inline constexpr text_field temp_path = text_handle(layouts::config_fields, "temp_path");
inline constexpr text_field listing_directory = text_handle(layouts::config_fields, "listing_directory");
inline constexpr text_field user_file_path = text_handle(layouts::config_fields, "user_file_path");
inline constexpr text_field message_base_path = text_handle(layouts::config_fields, "message_base_path");
inline constexpr text_field activity_log_path = text_handle(layouts::config_fields, "activity_log_path");
inline constexpr text_field okfile_path = text_handle(layouts::config_fields, "okfile_path");
inline constexpr number_field use_alias = number_handle(layouts::config_fields, "use_alias");
// zeb:: is needed: the constant has the name of its type, and within its own initialiser bbs_type
// already means the constant. The same holds for the other handles named like their enumeration.
inline constexpr enum_field<zeb::bbs_type> bbs_type = enum_handle<zeb::bbs_type>(layouts::config_fields, "bbs_type");
inline constexpr number_field okfile_form = number_handle(layouts::config_fields, "okfile_form");
// The field is signed and may hold -1, for which date_order has no enumerator; its meaning is that
// of mdy.
inline constexpr enum_field<zeb::date_order> date_format = enum_handle<zeb::date_order>(layouts::config_fields, "date_format");
inline constexpr number_field dl_counter_digits = number_handle(layouts::config_fields, "dl_counter_digits");
inline constexpr number_field post_run_completed = number_handle(layouts::config_fields, "post_run_completed");
inline constexpr number_field post_error_report = number_handle(layouts::config_fields, "post_error_report");
inline constexpr number_field diz_max_lines = number_handle(layouts::config_fields, "diz_max_lines");
inline constexpr number_field diz_max_width = number_handle(layouts::config_fields, "diz_max_width");
inline constexpr number_field gif_info = number_handle(layouts::config_fields, "gif_info");
inline constexpr number_field diz_strip_high = number_handle(layouts::config_fields, "diz_strip_high");
inline constexpr text_field adopt_description = text_handle(layouts::config_fields, "adopt_description");
inline constexpr text_field continuation_chars = text_handle(layouts::config_fields, "continuation_chars");
// One character, yet read through a number handle: the result is a character code and not a text.
inline constexpr number_field dl_counter_open = number_handle(layouts::config_fields, "dl_counter_open");
inline constexpr number_field dl_counter_close = number_handle(layouts::config_fields, "dl_counter_close");
inline constexpr number_field description_column = number_handle(layouts::config_fields, "description_column");
inline constexpr number_field keep_secure_archives = number_handle(layouts::config_fields, "keep_secure_archives");
inline constexpr number_field diz_keep_lines = number_handle(layouts::config_fields, "diz_keep_lines");
inline constexpr number_field diz_joined_limit = number_handle(layouts::config_fields, "diz_joined_limit");
inline constexpr number_field remove_bad_archives = number_handle(layouts::config_fields, "remove_bad_archives");
inline constexpr number_field replace_own_uploader = number_handle(layouts::config_fields, "replace_own_uploader");
inline constexpr number_field skip_nested_archives = number_handle(layouts::config_fields, "skip_nested_archives");
inline constexpr number_field sysop_message_area = number_handle(layouts::config_fields, "sysop_message_area");
inline constexpr number_field switch_enabled = number_handle(layouts::config_fields, "switch_enabled");
inline constexpr number_field clean_users = number_handle(layouts::config_fields, "clean_users");
inline constexpr number_field semicolon_continuation = number_handle(layouts::config_fields, "semicolon_continuation");
// Signed, unlike most of the switches around it, so a level below zero can be stored and must be
// compared as a signed number.
inline constexpr number_field log_level = number_handle(layouts::config_fields, "log_level");
inline constexpr number_field rearc_same_type = number_handle(layouts::config_fields, "rearc_same_type");
inline constexpr enum_field<zeb::area_import_mode> area_import_mode = enum_handle<zeb::area_import_mode>(layouts::config_fields, "area_import_mode");
inline constexpr number_field create_missing_listings = number_handle(layouts::config_fields, "create_missing_listings");
}  // namespace config_f

namespace lists_f {
inline constexpr enum_field<zeb::list_type> list_type = enum_handle<zeb::list_type>(layouts::lists_fields, "list_type");
inline constexpr text_field list_path = text_handle(layouts::lists_fields, "list_path");
inline constexpr text_field archive_path = text_handle(layouts::lists_fields, "archive_path");
inline constexpr text_field list_header = text_handle(layouts::lists_fields, "list_header");
inline constexpr text_field list_footer = text_handle(layouts::lists_fields, "list_footer");
inline constexpr text_field area_header = text_handle(layouts::lists_fields, "area_header");
inline constexpr text_field area_footer = text_handle(layouts::lists_fields, "area_footer");
inline constexpr text_field line_template = text_handle(layouts::lists_fields, "line_template");
inline constexpr number_field archive_list = number_handle(layouts::lists_fields, "archive_list");
// The value of an archive_type is also the position of its commands in config_f::archiver_table,
// so this field leads straight to the entry used for packing.
inline constexpr enum_field<zeb::archive_type> archiver = enum_handle<zeb::archive_type>(layouts::lists_fields, "archiver");
inline constexpr number_field delete_after_packing = number_handle(layouts::lists_fields, "delete_after_packing");
inline constexpr number_field new_days = number_handle(layouts::lists_fields, "new_days");
inline constexpr number_field list_enabled = number_handle(layouts::lists_fields, "list_enabled");
// Nine layouts have a handle of this name, each with its own place: 299 here, 97 in archives_f. A
// handle makes sense for a record of its own layout alone.
inline constexpr number_field deleted = number_handle(layouts::lists_fields, "deleted");
inline constexpr number_field use_upload_date = number_handle(layouts::lists_fields, "use_upload_date");
inline constexpr number_field include_comments = number_handle(layouts::lists_fields, "include_comments");
inline constexpr number_field list_files = number_handle(layouts::lists_fields, "list_files");
inline constexpr number_field list_bytes = number_handle(layouts::lists_fields, "list_bytes");
inline constexpr number_field list_downloads = number_handle(layouts::lists_fields, "list_downloads");
// An area_set_field and not a number: the field is a block of 1024 bytes that stands for a whole
// set of areas.
inline constexpr area_set_field area_set = area_set_handle(layouts::lists_fields, "area_set");
}  // namespace lists_f

namespace archives_f {
inline constexpr text_field source_spec = text_handle(layouts::archives_fields, "source_spec");
inline constexpr text_field dest_dir = text_handle(layouts::archives_fields, "dest_dir");
inline constexpr text_field name_prefix = text_handle(layouts::archives_fields, "name_prefix");
inline constexpr enum_field<zeb::archive_type> archive_type = enum_handle<zeb::archive_type>(layouts::archives_fields, "archive_type");
// Has the same -1 as the configuration's date_format, and the same enumeration, which does not
// cover it.
inline constexpr enum_field<zeb::date_order> name_date_format = enum_handle<zeb::date_order>(layouts::archives_fields, "name_date_format");
inline constexpr number_field delete_source = number_handle(layouts::archives_fields, "delete_source");
// delete_after_monthly depends on this one: the daily result may go once it has been added to the
// monthly archive, so the adding has to come first.
inline constexpr number_field monthly = number_handle(layouts::archives_fields, "monthly");
inline constexpr number_field delete_after_monthly = number_handle(layouts::archives_fields, "delete_after_monthly");
inline constexpr number_field active = number_handle(layouts::archives_fields, "active");
inline constexpr number_field deleted = number_handle(layouts::archives_fields, "deleted");
inline constexpr enum_field<zeb::archive_kind> archive_kind = enum_handle<zeb::archive_kind>(layouts::archives_fields, "archive_kind");
inline constexpr enum_field<zeb::run_weekday> run_weekday = enum_handle<zeb::run_weekday>(layouts::archives_fields, "run_weekday");
inline constexpr number_field keep_kb = number_handle(layouts::archives_fields, "keep_kb");
}  // namespace archives_f

namespace enforce_f {
inline constexpr number_field match_level = number_handle(layouts::enforce_fields, "match_level");
inline constexpr number_field new_level = number_handle(layouts::enforce_fields, "new_level");
// Signed 32 bits, as is ratio_divisor, so a product of the two or of one with a user's counter can
// exceed 32 bits and needs a wider type.
inline constexpr number_field threshold = number_handle(layouts::enforce_fields, "threshold");
inline constexpr text_field user_template = text_handle(layouts::enforce_fields, "user_template");
inline constexpr enum_field<zeb::rule_kind> rule_kind = enum_handle<zeb::rule_kind>(layouts::enforce_fields, "rule_kind");
// Test it for 0 before a ratio is formed: such a rule never applies, and a division would fail.
inline constexpr number_field ratio_divisor = number_handle(layouts::enforce_fields, "ratio_divisor");
inline constexpr enum_field<zeb::comparison> comparison = enum_handle<zeb::comparison>(layouts::enforce_fields, "comparison");
inline constexpr number_field subscription_days = number_handle(layouts::enforce_fields, "subscription_days");
inline constexpr number_field user_area = number_handle(layouts::enforce_fields, "user_area");
inline constexpr number_field sysop_area = number_handle(layouts::enforce_fields, "sysop_area");
inline constexpr text_field sysop_template = text_handle(layouts::enforce_fields, "sysop_template");
inline constexpr number_field enabled = number_handle(layouts::enforce_fields, "enabled");
inline constexpr number_field deleted = number_handle(layouts::enforce_fields, "deleted");
}  // namespace enforce_f

namespace logs_f {
inline constexpr text_field log_path = text_handle(layouts::logs_fields, "log_path");
inline constexpr number_field log_type = number_handle(layouts::logs_fields, "log_type");
inline constexpr number_field enabled = number_handle(layouts::logs_fields, "enabled");
inline constexpr number_field deleted = number_handle(layouts::logs_fields, "deleted");
// Belongs with resume_offset: the checksum tells whether the log is still the one read last time,
// and the offset holds only for that log. Update both together.
inline constexpr number_field first_line_crc = number_handle(layouts::logs_fields, "first_line_crc");
inline constexpr number_field resume_offset = number_handle(layouts::logs_fields, "resume_offset");
}  // namespace logs_f

namespace option_word_f {
// Applies to one entry of filearea_f::options, so reading an option takes two steps:
// entry(options, n) and then this handle. A value other than 0 or 1 also counts as on.
inline constexpr number_field on = number_handle(layouts::option_word_fields, "on");
}  // namespace option_word_f

namespace filearea_f {
inline constexpr text_field area_name = text_handle(layouts::filearea_fields, "area_name");
inline constexpr text_field area_path = text_handle(layouts::filearea_fields, "area_path");
inline constexpr text_field listing_path = text_handle(layouts::filearea_fields, "listing_path");
inline constexpr number_field download_security = number_handle(layouts::filearea_fields, "download_security");
inline constexpr enum_field<zeb::storage_type> storage_type = enum_handle<zeb::storage_type>(layouts::filearea_fields, "storage_type");
inline constexpr number_field old_days = number_handle(layouts::filearea_fields, "old_days");
inline constexpr number_field old_target_area = number_handle(layouts::filearea_fields, "old_target_area");
// The type REARC produces, and again an index into the configuration's archiver table.
inline constexpr enum_field<zeb::archive_type> rearc_type = enum_handle<zeb::archive_type>(layouts::filearea_fields, "rearc_type");
inline constexpr enum_field<zeb::sort_order> sort_order = enum_handle<zeb::sort_order>(layouts::filearea_fields, "sort_order");
inline constexpr enum_field<zeb::listing_columns> listing_columns = enum_handle<zeb::listing_columns>(layouts::filearea_fields, "listing_columns");
// A bits_field because several flags may hold at once; comparing the whole word with one flag
// would fail as soon as a second is set.
inline constexpr bits_field<zeb::area_flag> area_flags = bits_handle<zeb::area_flag>(layouts::filearea_fields, "area_flags");
inline constexpr number_field deleted = number_handle(layouts::filearea_fields, "deleted");
inline constexpr number_field fdb_number = number_handle(layouts::filearea_fields, "fdb_number");
// Sixteen entries, so the index runs from 0 to 15, in the order of area_option_names.
inline constexpr table_field options = table_handle(layouts::filearea_fields, "options");
}  // namespace filearea_f

namespace bulletin_f {
inline constexpr enum_field<zeb::bulletin_kind> bulletin_kind = enum_handle<zeb::bulletin_kind>(layouts::bulletin_fields, "bulletin_kind");
inline constexpr number_field list_count = number_handle(layouts::bulletin_fields, "list_count");
inline constexpr enum_field<zeb::line_style> line_style = enum_handle<zeb::line_style>(layouts::bulletin_fields, "line_style");
inline constexpr number_field frame_fg = number_handle(layouts::bulletin_fields, "frame_fg");
inline constexpr number_field frame_bg = number_handle(layouts::bulletin_fields, "frame_bg");
inline constexpr number_field title_fg = number_handle(layouts::bulletin_fields, "title_fg");
inline constexpr number_field title_bg = number_handle(layouts::bulletin_fields, "title_bg");
inline constexpr number_field data_fg = number_handle(layouts::bulletin_fields, "data_fg");
inline constexpr number_field data_bg = number_handle(layouts::bulletin_fields, "data_bg");
// The background comes first here, following the record, where the other three pairs start with
// the foreground. The two are told apart by name, so the order of these lines has no effect.
inline constexpr number_field totals_bg = number_handle(layouts::bulletin_fields, "totals_bg");
inline constexpr number_field totals_fg = number_handle(layouts::bulletin_fields, "totals_fg");
inline constexpr text_field output_path = text_handle(layouts::bulletin_fields, "output_path");
inline constexpr bits_field<zeb::bulletin_flag> bulletin_flags = bits_handle<zeb::bulletin_flag>(layouts::bulletin_fields, "bulletin_flags");
inline constexpr number_field enabled = number_handle(layouts::bulletin_fields, "enabled");
inline constexpr number_field deleted = number_handle(layouts::bulletin_fields, "deleted");
inline constexpr text_field data_file = text_handle(layouts::bulletin_fields, "data_file");
// Has a meaning for the area bulletins; the top lists of users do not depend on areas.
inline constexpr area_set_field area_set = area_set_handle(layouts::bulletin_fields, "area_set");
}  // namespace bulletin_f

namespace usermsgs_f {
inline constexpr enum_field<zeb::message_kind> message_kind = enum_handle<zeb::message_kind>(layouts::usermsgs_fields, "message_kind");
inline constexpr number_field credit_limit = number_handle(layouts::usermsgs_fields, "credit_limit");
inline constexpr number_field include_zero_credit = number_handle(layouts::usermsgs_fields, "include_zero_credit");
inline constexpr number_field days_before = number_handle(layouts::usermsgs_fields, "days_before");
inline constexpr number_field message_area = number_handle(layouts::usermsgs_fields, "message_area");
inline constexpr number_field copy_area = number_handle(layouts::usermsgs_fields, "copy_area");
// `template` is a keyword, so the constant has a longer name than its field. The text in quotes
// must stay "template", as the table has it.
inline constexpr text_field message_template = text_handle(layouts::usermsgs_fields, "template");
inline constexpr text_field copy_template = text_handle(layouts::usermsgs_fields, "copy_template");
// In this record the deleted flag comes before the enabled word, at 146 and 148; elsewhere enabled
// comes first.
inline constexpr number_field deleted = number_handle(layouts::usermsgs_fields, "deleted");
inline constexpr number_field enabled = number_handle(layouts::usermsgs_fields, "enabled");
inline constexpr area_set_field area_set = area_set_handle(layouts::usermsgs_fields, "area_set");
}  // namespace usermsgs_f

namespace msgarea_f {
inline constexpr text_field msg_area_name = text_handle(layouts::msgarea_fields, "msg_area_name");
inline constexpr text_field msg_base_path = text_handle(layouts::msgarea_fields, "msg_base_path");
inline constexpr number_field msg_security = number_handle(layouts::msgarea_fields, "msg_security");
inline constexpr enum_field<zeb::base_type> base_type = enum_handle<zeb::base_type>(layouts::msgarea_fields, "base_type");
// Counts within one message base, so it identifies an area only together with base_type and the
// base itself.
inline constexpr number_field board = number_handle(layouts::msgarea_fields, "board");
inline constexpr number_field deleted = number_handle(layouts::msgarea_fields, "deleted");
}  // namespace msgarea_f

namespace maint_f {
inline constexpr enum_field<zeb::maint_kind> kind = enum_handle<zeb::maint_kind>(layouts::maint_fields, "kind");
inline constexpr number_field interval_days = number_handle(layouts::maint_fields, "interval_days");
// Holds for weekly records alone. The type is weekday and not run_weekday, so there is no value
// for every day; a daily record says that through its kind.
inline constexpr enum_field<zeb::weekday> weekday = enum_handle<zeb::weekday>(layouts::maint_fields, "weekday");
inline constexpr number_field month_day = number_handle(layouts::maint_fields, "month_day");
// A day number, so the age of the last run is a plain subtraction: with interval_days at 7 and
// last_run at 1000, day 1007 is the first on which seven days have passed.
inline constexpr number_field last_run = number_handle(layouts::maint_fields, "last_run");
inline constexpr text_field list_file = text_handle(layouts::maint_fields, "list_file");
inline constexpr number_field active = number_handle(layouts::maint_fields, "active");
inline constexpr number_field deleted = number_handle(layouts::maint_fields, "deleted");
}  // namespace maint_f

}  // namespace zeb
