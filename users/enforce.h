// Enforcement: the rules of ENFORCE.ZEB move users between security levels
// by their counts, their ratios or an expired subscription, each change
// logged and, as the rule asks, told to the user and to the sysop. The
// entry point, enforce(), is declared with the user entry
// (users/user_entry.h); the rule test is here for its tests.
#pragma once

#include <cstdint>

#include "core/config_store.h"
#include "users/user_entry.h"

namespace zeb {

// A date as the number that "%d%02d%02d" makes of the year since 1900, the
// month and the day: 961015 for 15 October 1996, 1261221 for 21 December
// 2026. A negative part makes no date: the highest number.
uint64_t ymd_number(int year_since_1900, int month, int day);
// Today as that number.
uint64_t today_ymd_number(const host::system& sys);

// Whether the ENFORCE.ZEB rule matches the user today.
bool rule_matches(const record& rule, const user_entry& user, uint64_t today);

// The tag that starts the log line of a rule kind ("[ULS]"); nullptr for a
// kind that never matches.
const char* rule_tag(rule_kind kind);

}  // namespace zeb
