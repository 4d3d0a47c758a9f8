// The layouts of CONFIG.ZEB and of the nine record files that the
// configuration editor writes, as field tables (driver/schema.h). Offsets
// are from the start of a record; for CONFIG.ZEB they are file offsets, the
// 118-byte header first and the 8161-byte body after it. Bytes that the
// editor owns and this program never reads have no field, so they pass
// through a read and rewrite unchanged.
#include <array>
#include <string_view>

#include "core/bytes.h"
#include "core/schema.h"

namespace zeb {

namespace {

using ft = field_type;
using names_t = std::span<const value_name>;

// Field makers, so that each table line reads as name, offset, width, meaning.
constexpr field text(const char* name, uint32_t off, uint32_t width, const char* note,
                     const char* def = nullptr) {
    return {name, off, width, ft::text, def, nullptr, 1, {}, note};
}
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
constexpr field word(const char* name, uint32_t off, const char* note, const char* def = nullptr) {
    return num(name, off, ft::u16, note, def);
}
constexpr field sword(const char* name, uint32_t off, const char* note, const char* def = nullptr) {
    return num(name, off, ft::i16, note, def);
}
// A word that holds one of several named values.
constexpr field choice(const char* name, uint32_t off, ft type, names_t names, const char* note,
                       const char* def = nullptr) {
    return num(name, off, type, note, def, names);
}
constexpr field bitset(const char* name, uint32_t off, uint32_t width, names_t names, const char* note) {
    return {name, off, width, ft::bits, nullptr, nullptr, 1, names, note};
}
constexpr field table(const char* name, uint32_t off, const record_schema& sub, uint32_t count,
                      const char* note, names_t entry_names = {}) {
    return {name, off, sub.size, ft::table, nullptr, &sub, count, entry_names, note};
}
constexpr field areas(const char* name, uint32_t off, const char* note) {
    return {name, off, 1024, ft::area_set, nullptr, nullptr, 1, {}, note};
}
constexpr field deleted_flag(uint32_t off) {
    return word("deleted", off, "1 = dropped by the next compaction");
}

constexpr record_schema entry_layout(const char* name, uint32_t size, std::span<const field> fields) {
    return {name, nullptr, -2, size, -1, fields};
}

// ---- Value names shared by several layouts --------------------------------

constexpr value_name archive_type_names[] = {
    {"ARC", 0}, {"ARJ", 1}, {"HAP", 2}, {"LZH", 3}, {"PAK", 4},
    {"SQZ", 5}, {"ZIP", 6}, {"ZOO", 7}, {"UC2", 8}, {"RAR", 9},
};

constexpr value_name date_order_names[] = {
    {"MDY", 0}, {"MYD", 1}, {"DMY", 2}, {"DYM", 3}, {"YMD", 4}, {"YDM", 5},
};

constexpr value_name weekday_names[] = {
    {"SUN", 0}, {"MON", 1}, {"TUE", 2}, {"WED", 3}, {"THU", 4}, {"FRI", 5}, {"SAT", 6},
};

// ---- CONFIG.ZEB -----------------------------------------------------------

constexpr field archiver_set_fields[] = {
    text("packer", 0, 12, "program that adds files to an archive"),
    text("unpacker", 12, 12, "program that extracts files"),
    text("add_switches", 24, 42, "switches before the archive name when adding"),
    text("extract_switches", 66, 42, "switches before the archive name when extracting"),
};
constexpr record_schema archiver_set = entry_layout("archiver_set", 108, archiver_set_fields);

// Only set 1 is used by this program; the editor fills set 2 as well.
constexpr field archiver_entry_fields[] = {
    table("set1", 0, archiver_set, 1, "command set used by this program"),
    table("set2", 108, archiver_set, 1, "second command set (editor)"),
    table("set3", 216, archiver_set, 1, "third command set (editor, empty)"),
};
constexpr record_schema archiver_entry = entry_layout("archiver_entry", 324, archiver_entry_fields);

constexpr field scanner_set_fields[] = {
    text("program", 0, 12, "scanner program file name; empty = not used"),
    text("switches", 12, 42, "switches before the file mask"),
    text("directory", 54, 42, "directory of the program, ending in a backslash"),
    text("virus_errorlevel", 96, 4, "exit code (decimal text) that signals a virus"),
};
constexpr record_schema scanner_set = entry_layout("scanner_set", 100, scanner_set_fields);

constexpr field scanner_entry_fields[] = {
    table("set1", 0, scanner_set, 1, "scanner set used by this program"),
    table("set2", 100, scanner_set, 1, "second scanner set (editor)"),
    table("set3", 200, scanner_set, 1, "third scanner set (editor)"),
};
constexpr record_schema scanner_entry = entry_layout("scanner_entry", 300, scanner_entry_fields);

constexpr value_name bbs_type_names[] = {
    {"RA_202", 0}, {"SBBS_117", 1}, {"QBBS_276", 2}, {"RA_250", 3}, {"RA_111", 4},
    {"QBBS_281_HUDSON", 5}, {"QBBS_281_GOLDBASE", 6}, {"NONE", 7}, {"CONCORD", 8},
    {"PROBOARD", 9}, {"LORA", 10}, {"MAX_202", 11}, {"MAX_301", 12},
};

constexpr value_name area_import_mode_names[] = {{"ABORT", 0}, {"OLD", 1}, {"IMPORT", 2}};

constexpr uint32_t archiver_table_offset = 241;
constexpr uint32_t archiver_table_count = 10;
constexpr uint32_t scanner_table_offset = 5101;
constexpr uint32_t scanner_table_count = 5;

// `system_path` defaults to the configuration directory and
// `activity_log_path` to system_path + "ZEB.LOG": both depend on where the
// configuration lives, so they have no fixed default here and the
// configuration tool fills them when it makes a new configuration.
constexpr field config_fields[] = {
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
    choice("date_format", 7140, ft::u16, date_order_names, "date order code 0 to 5"),
    word("dl_counter_digits", 7142, "digits of a written download counter; 0 = none", "2"),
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
    word("description_column", 7212, "1-based column of continuation text", "2"),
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
    choice("area_import_mode", 7301, ft::u16, area_import_mode_names,
           "changed BBS areas: 0 abort file work, 1 use old records, 2 import"),
    word("create_missing_listings", 7307, "create missing listing files empty"),
};

struct archiver_defaults {
    const char* packer;
    const char* unpacker;
    const char* add_switches;
    const char* extract_switches;
};

constexpr archiver_defaults default_archivers[archiver_table_count] = {
    {"PKPAK.EXE", "PKUNPAK.EXE", "-au", "-xr"},
    {"ARJ.EXE", "ARJ.EXE", "a -e -m1 -s -t0 -y", "e -c -y"},
    {"HAP.EXE", "PAH.EXE", "a", "e"},
    {"LHA.EXE", "LHA.EXE", "a /mt", "e /cm"},
    {"PAK.EXE", "PAK.EXE", "A /L /ST", "E /WA"},
    {"SQZ.EXE", "SQZ.EXE", "a /p3q0z3", "e /o1"},
    {"PKZIP.EXE", "PKUNZIP.EXE", "-ao -~", "-o -ed"},
    {"ZOO.EXE", "ZOO.EXE", "a:", "eO"},
    {"UC2.EXE", "UC2.EXE", "A -BFTT", "E -F"},
    {"RAR.EXE", "RAR.EXE", "A -Y -STD", "E -Y -STD -EP -C-"},
};
// ZIP's second set names the free zip tools instead.
constexpr uint32_t zip_type = 6;
constexpr archiver_defaults default_zip_set2 = {"ZIP.EXE", "UNZIP.EXE", "-k -j", "-C -j -o"};

void put_set_text(uint8_t* config, uint32_t set_offset, const record_schema& set, std::string_view name,
                  const char* value) {
    const field* f = set.find(name);
    if (f) put_fixed_text(config, config_size, set_offset + f->offset, f->width, value);
}

void put_archiver_set(uint8_t* config, uint32_t offset, const archiver_defaults& d) {
    put_set_text(config, offset, archiver_set, "packer", d.packer);
    put_set_text(config, offset, archiver_set, "unpacker", d.unpacker);
    put_set_text(config, offset, archiver_set, "add_switches", d.add_switches);
    put_set_text(config, offset, archiver_set, "extract_switches", d.extract_switches);
}

// The archiver and scanner tables differ per entry, which one default per
// field cannot say.
void config_extra_defaults(uint8_t* config) {
    for (uint32_t t = 0; t < archiver_table_count; ++t) {
        uint32_t entry = archiver_table_offset + t * archiver_entry.size;
        put_archiver_set(config, entry, default_archivers[t]);
        put_archiver_set(config, entry + archiver_set.size, t == zip_type ? default_zip_set2 : default_archivers[t]);
    }
    for (uint32_t s = 0; s < 2; ++s) {
        uint32_t set = scanner_table_offset + s * scanner_set.size;
        put_set_text(config, set, scanner_set, "program", "SCAN.EXE");
        put_set_text(config, set, scanner_set, "switches", "/nomem /sub /all");
        put_set_text(config, set, scanner_set, "directory", "C:\\UTILITY\\");
        put_set_text(config, set, scanner_set, "virus_errorlevel", "1");
    }
}

constexpr record_schema config_layout = {
    "config", "CONFIG.ZEB", -1, config_size, -1, config_fields, config_extra_defaults,
};

// ---- LISTS.ZEB (0) ----------------------------------------------------------

constexpr value_name list_type_names[] = {{"ALLFILES", 0}, {"NEWFILES", 1}};

constexpr field lists_fields[] = {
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
constexpr record_schema lists_layout = {"lists", "LISTS.ZEB", 0, 353 + 1024, 299, lists_fields};

// ---- ARCHIVES.ZEB (1) -------------------------------------------------------

constexpr value_name archive_kind_names[] = {
    {"DATE_ARCHIVE", 0}, {"DATED_COPIES", 1}, {"DAY_ARCHIVE", 2}, {"TRIM", 3},
};
constexpr value_name run_weekday_names[] = {
    {"SUN", 0}, {"MON", 1}, {"TUE", 2}, {"WED", 3}, {"THU", 4}, {"FRI", 5}, {"SAT", 6}, {"EVERY_DAY", 7},
};

constexpr field archives_fields[] = {
    text("source_spec", 0, 41, "file or mask to put away, or @ and a list file"),
    text("dest_dir", 41, 41, "directory of the dated archives and copies"),
    text("name_prefix", 82, 3, "up to 2 characters before the dated part"),
    choice("archive_type", 85, ft::u16, archive_type_names, "archive type of the archives made"),
    choice("name_date_format", 87, ft::u16, date_order_names, "date order of the dated name"),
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
constexpr record_schema archives_layout = {"archives", "ARCHIVES.ZEB", 1, 153, 97, archives_fields};

// ---- ENFORCE.ZEB (2) --------------------------------------------------------

constexpr value_name rule_kind_names[] = {
    {"ULS", 0}, {"DLS", 1}, {"POSTS", 2}, {"CALLS", 3},
    {"UL_DL", 4}, {"ULKB_DLKB", 5}, {"POST_CALL", 6}, {"SUBSCRIPTION", 7},
};
constexpr value_name comparison_names[] = {{"MORE", 0}, {"LESS", 1}};

constexpr field enforce_fields[] = {
    sword("match_level", 0, "security level the rule applies to"),
    sword("new_level", 2, "level a matching user gets"),
    num("threshold", 4, ft::i32, "count compared with, or the ratio's numerator"),
    text("user_template", 8, 81, "template of the user's message; empty = none"),
    choice("rule_kind", 89, ft::i16, rule_kind_names, "the value tested"),
    num("ratio_divisor", 91, ft::i32, "denominator of the threshold ratio; 0 = never"),
    choice("comparison", 95, ft::i16, comparison_names, "0 more than, 1 less than"),
    sword("subscription_days", 97, "days the subscription is moved forward"),
    sword("user_area", 99, "MSGAREA.ZEB record of the user's message"),
    sword("sysop_area", 101, "MSGAREA.ZEB record of the sysop's notice"),
    text("sysop_template", 103, 68, "template of the sysop's notice; empty = none"),
    sword("enabled", 171, "0 = the record is skipped"),
    deleted_flag(173),
};
constexpr record_schema enforce_layout = {"enforce", "ENFORCE.ZEB", 2, 175, 173, enforce_fields};

// ---- LOGS.ZEB (3) -----------------------------------------------------------

constexpr field logs_fields[] = {
    text("log_path", 0, 41, "path of the log file"),
    sword("log_type", 41, "recogniser of the log, 0 to 20"),
    sword("enabled", 43, "0 = the log is skipped"),
    deleted_flag(45),
    num("first_line_crc", 47, ft::u32, "checksum of the first line at the last reading"),
    num("resume_offset", 51, ft::i32, "log length at the last reading"),
};
constexpr record_schema logs_layout = {"logs", "LOGS.ZEB", 3, 145, 45, logs_fields};

// ---- FILEAREA.ZEB (4) -------------------------------------------------------

constexpr value_name storage_type_names[] = {{"FILEDB", 0}, {"CONCORD", 1}, {"FILESBBS", 2}};
constexpr value_name sort_order_names[] = {
    {"NAME", 0}, {"NAME_DESC", 1}, {"NEWEST", 2}, {"OLDEST_NAME", 3}, {"NEWEST_NAME_DESC", 4}, {"OLDEST", 5},
};
constexpr value_name listing_column_names[] = {{"SIZE_DATE", 0}, {"SIZE", 1}, {"DATE_SIZE", 3}, {"DATE", 4}};
constexpr value_name area_flag_names[] = {{"CDROM", 0x1}, {"BBS_FLAG", 0x2}, {"MOVE_OLD", 0x4}};
// The sixteen option words, by their index in `options`.
constexpr value_name option_names[] = {
    {"SORT", 0}, {"HEADERS", 1}, {"ADOPT", 2}, {"ORPHAN", 3}, {"OLD", 4}, {"BACKUP", 5},
    {"PACK", 6}, {"REARC", 7}, {"COMMENT", 8}, {"SCAN", 9}, {"IMPORTDIZ", 10}, {"EXPORTDIZ", 11},
    {"IMPORTBBS", 12}, {"EXPORTBBS", 13}, {"BBSDL", 14}, {"MAILERDL", 15},
};

constexpr field option_word_fields[] = {
    word("on", 0, "nonzero = the option is on"),
};
constexpr record_schema option_word = entry_layout("option_word", 2, option_word_fields);

constexpr field filearea_fields[] = {
    text("area_name", 0, 41, "name of the area"),
    text("area_path", 41, 41, "directory of the area's files, or an FA_<n>.CTL list"),
    text("listing_path", 82, 41, "FILES.BBS-type listing, or Concord base name"),
    num("download_security", 123, ft::i32, "security level needed to download"),
    choice("storage_type", 127, ft::u16, storage_type_names, "0 file database, 1 Concord, 2 FILES.BBS"),
    word("old_days", 129, "files older than this many days are old"),
    word("old_target_area", 131, "area that receives moved old files"),
    choice("rearc_type", 133, ft::u16, archive_type_names, "archive type that REARC produces"),
    choice("sort_order", 135, ft::u16, sort_order_names, "compare rule of SORT"),
    choice("listing_columns", 137, ft::u16, listing_column_names, "size/date columns of a CD-ROM listing"),
    bitset("area_flags", 139, 2, area_flag_names, "CD-ROM area, BBS flag, move old files"),
    deleted_flag(145),
    word("fdb_number", 147, "number of the area's file database files"),
    table("options", 149, option_word, 16, "the sixteen option words", option_names),
};
constexpr record_schema filearea_layout = {"filearea", "FILEAREA.ZEB", 4, 197, 145, filearea_fields};

// ---- BULLETIN.ZEB (5) -------------------------------------------------------

constexpr value_name bulletin_kind_names[] = {
    {"TOP_UPLOADERS", 0}, {"TOP_UPLOADERS_KB", 1}, {"TOP_DOWNLOADERS", 2}, {"TOP_DOWNLOADERS_KB", 3},
    {"TOP_UL_DL", 4}, {"TOP_UL_DL_KB", 5}, {"TOP_POSTERS", 6}, {"TOP_CALLERS", 7}, {"TOP_POST_CALL", 8},
    {"TOPFILE", 20}, {"FILEOVR", 21}, {"MSGOVR", 30}, {"DOORS", 40}, {"DAILYDL", 50}, {"DAILYUL", 60},
};
constexpr value_name line_style_names[] = {
    {"SINGLE", 0}, {"DOUBLE_VERTICAL", 1}, {"DOUBLE_HORIZONTAL", 2}, {"DOUBLE", 3}, {"ASCII", 4},
};
constexpr value_name bulletin_flag_names[] = {{"WITH_SYSOP", 0x1}, {"PRESS_ENTER", 0x2}, {"CLEAR_SCREEN", 0x4}};

constexpr field bulletin_fields[] = {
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
constexpr record_schema bulletin_layout = {"bulletin", "BULLETIN.ZEB", 5, 121 + 1024, 69, bulletin_fields};

// ---- USERMSGS.ZEB (7) -------------------------------------------------------

constexpr value_name message_kind_names[] = {
    {"NEWUSER_MSG", 0}, {"UPLOADS_MSG", 1}, {"CARRIER_MSG", 2},
    {"BDAY_MSG", 3}, {"SUBEXP_MSG", 4}, {"CREDIT_MSG", 5},
};

constexpr field usermsgs_fields[] = {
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
constexpr record_schema usermsgs_layout = {"usermsgs", "USERMSGS.ZEB", 7, 150 + 1024, 146, usermsgs_fields};

// ---- MSGAREA.ZEB (8) --------------------------------------------------------

constexpr value_name base_type_names[] = {
    {"HUDSON", 0}, {"JAM", 1}, {"GOLDBASE", 2}, {"SQUISH", 3}, {"MSG", 4}, {"UNKNOWN", 10},
};

constexpr field msgarea_fields[] = {
    text("msg_area_name", 0, 41, "name of the area"),
    text("msg_base_path", 41, 81, "JAM/Squish base name or *.MSG directory"),
    sword("msg_security", 122, "the area's security level"),
    choice("base_type", 124, ft::u16, base_type_names, "message base format"),
    word("board", 126, "area number within the message base"),
    deleted_flag(128),
};
constexpr record_schema msgarea_layout = {"msgarea", "MSGAREA.ZEB", 8, 180, 128, msgarea_fields};

// ---- MAINT.ZEB (9) ----------------------------------------------------------

constexpr value_name maint_kind_names[] = {{"DAILY", 0}, {"WEEKLY", 1}, {"MONTHLY", 2}, {"INTERVAL", 3}};

constexpr field maint_fields[] = {
    choice("kind", 0, ft::u16, maint_kind_names, "0 daily, 1 weekly, 2 monthly, 3 interval"),
    word("interval_days", 2, "interval: days between two runs"),
    choice("weekday", 4, ft::u16, weekday_names, "weekly: day of the week"),
    word("month_day", 6, "monthly: day of the month"),
    num("last_run", 8, ft::i32, "interval: day number of the last run"),
    text("list_file", 12, 41, "maintenance list file"),
    word("active", 53, "nonzero: the record is in use"),
    deleted_flag(55),
};
constexpr record_schema maint_layout = {"maint", "MAINT.ZEB", 9, 107, 55, maint_fields};

constexpr const record_schema* record_files[] = {
    &lists_layout, &archives_layout, &enforce_layout, &logs_layout, &filearea_layout,
    &bulletin_layout, &usermsgs_layout, &msgarea_layout, &maint_layout,
};

}  // namespace

const record_schema& config_schema() { return config_layout; }

std::span<const record_schema* const> record_file_schemas() { return record_files; }

const record_schema* record_schema_for(int number) {
    if (number == -1) return &config_layout;
    for (const record_schema* s : record_files)
        if (s->number == number) return s;
    return nullptr;
}

const record_schema* record_schema_named(std::string_view name) {
    if (name == config_layout.name) return &config_layout;
    for (const record_schema* s : record_files)
        if (name == s->name) return s;
    return nullptr;
}

}  // namespace zeb
