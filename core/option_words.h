// The option words, once: every word of the command line in the order of the
// help pages, with the text it is tested by and its help text, and the
// sixteen words that a file area record switches on and off, in the order
// of the record's `options` table. The help pages, the option tests of the
// run and the area pass, zebconf's names for the record's option words and
// the tests all take their words from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/schema.h"

namespace zeb {

enum class command_word : uint8_t {
    // Page 1: the file area options.
    adopt, backup, bbsdls, comment, exportbbs, exportdiz, headers, importbbs, importdiz, mailerdls, old,
    orphan, pack, rearc, scan, sort,
    // Page 2: lists, users and bulletins.
    lists, bday_msg, carrier_msg, credit_msg, newuser_msg, subexp_msg, uploads_msg, enforce, dailydl, dailyul,
    doors, fileovr, msgovr, topfile, topusers,
    // Page 3: scheduled work and the words that need the command line.
    archives, clean, daily_maint, interval_maint, monthly_maint, weekly_maint, switch_menus, okfile, restore,
    count
};

struct command_word_text {
    const char* shown;    // as the help page shows it
    const char* tested;   // the text looked for in the arguments
    const char* help;
};

inline constexpr command_word_text command_words[] = {
    {"ADOPT", "ADOPT", "Adopt missing files into the file listings"},
    {"BACKUP", "BACKUP", "Create backups of the file listings"},
    {"BBSDLS", "BBSDL", "Update download counters - BBS logfiles"},
    {"COMMENT", "COMMENT", "Add comments to ARJ, ZIP, and RAR archives"},
    {"EXPORTBBS", "EXPORTBBS", "Export filebase to FILES.BBS"},
    {"EXPORTDIZ", "EXPORTDIZ", "Export descriptions to FILE_ID.DIZ"},
    {"HEADERS", "HEADERS", "Add headers to file listings"},
    {"IMPORTBBS", "IMPORTBBS", "Import FILES.BBS into filebase"},
    {"IMPORTDIZ", "IMPORTDIZ", "Import description files for all files"},
    {"MAILERDLS", "MAILERDL", "Update download counters - Mailer logfiles"},
    {"OLD", "OLD", "Remove/move old files"},
    {"ORPHAN", "ORPHAN", "Remove orphaned file entries"},
    {"PACK", "PACK", "Pack file database (RA 2.xx and Concord 0.01 only)"},
    {"REARC", "REARC", "Re-archive files"},
    {"SCAN", "SCAN", "Perform virus scan on files"},
    {"SORT", "SORT", "Sort file listings"},
    {"LISTS", "LISTS", "Create Allfiles/Newfiles listings"},
    {"BDAY_MSG", "BDAY_MSG", "Post message on a user's birthday"},
    {"CARRIER_MSG", "CARRIER_MSG", "Post message to users who drop carrier"},
    {"CREDIT_MSG", "CREDIT_MSG", "Post message when users' credit is low"},
    {"NEWUSER_MSG", "NEWUSER_MSG", "Post message to new users"},
    {"SUBEXP_MSG", "SUBEXP_MSG", "Post message when a subscription is about to expire"},
    {"UPLOADS_MSG", "UPLOADS_MSG", "Post message to users who upload"},
    {"ENFORCE", "ENFORCE", "Enforce ratios, etc"},
    {"DAILYDL", "DAILYDL", "Daily downloads bulletin"},
    {"DAILYUL", "DAILYUL", "Daily uploads bulletin"},
    {"DOORS", "DOORS", "Top doors bulletin"},
    {"FILEOVR", "FILEOVR", "Create overview of the file areas"},
    {"MSGOVR", "MSGOVR", "Create overview of the message base"},
    {"TOPFILE", "TOPFILE", "Create most popular files listing"},
    {"TOPUSERS", "TOPUSERS", "Create top user bulletins"},
    {"ARCHIVES", "ARCHIVES", "Create dated archives"},
    {"CLEAN", "CLEAN", "Clean user records"},
    {"DAILY_MAINT", "DAILY_MAINT", "Perform daily maintenance"},
    {"INTERVAL_MAINT", "INTERVAL_MAINT", "Perform interval maintenance"},
    {"MONTHLY_MAINT", "MONTHLY_MAINT", "Perform monthly maintenance"},
    {"WEEKLY_MAINT", "WEEKLY_MAINT", "Perform weekly maintenance"},
    {"SWITCH", "SWITCH", "Pick random menus/textfiles"},
    {"OKFILExxxxx", "OKFILE", "Create list of directories with security <= xxxxx"},
    {"RESTORE", "RESTORE", "Restore file listings from ZEB backups"},
};
static_assert(std::size(command_words) == size_t(command_word::count), "a command word without its texts");

constexpr const command_word_text& word_text(command_word w) { return command_words[size_t(w)]; }

// The first word of each help page.
inline constexpr command_word help_page_starts[] = {command_word::adopt, command_word::lists,
                                                    command_word::archives};

// The option words of a file area record, by their index in its `options`
// table.
enum class area_option : uint8_t {
    sort, headers, adopt, orphan, old, backup, pack, rearc, comment, scan, importdiz, exportdiz, importbbs,
    exportbbs, bbsdl, mailerdl, count
};
constexpr size_t area_option_count = size_t(area_option::count);

inline constexpr command_word area_option_words[area_option_count] = {
    command_word::sort,      command_word::headers,   command_word::adopt,     command_word::orphan,
    command_word::old,       command_word::backup,    command_word::pack,      command_word::rearc,
    command_word::comment,   command_word::scan,      command_word::importdiz, command_word::exportdiz,
    command_word::importbbs, command_word::exportbbs, command_word::bbsdls,    command_word::mailerdls,
};

constexpr command_word word_of(area_option o) { return area_option_words[size_t(o)]; }

namespace option_detail {
consteval std::array<value_name, area_option_count> area_option_value_names() {
    std::array<value_name, area_option_count> names{};
    for (size_t i = 0; i < area_option_count; ++i) names[i] = {word_text(area_option_words[i]).tested, uint32_t(i)};
    return names;
}
}  // namespace option_detail

// The record's option words as zebconf names them: the tested words.
inline constexpr std::array<value_name, area_option_count> area_option_names =
    option_detail::area_option_value_names();

}  // namespace zeb
