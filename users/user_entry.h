// One user of the BBS's user file as the user options see it: read from the
// package's own layout, changed by enforcement and cleaning, written back
// into the same record. The list keeps the user file's order; an entry's
// index is its record number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_services.h"

namespace zeb {

struct user_entry {
    std::string name;      // up to 35 characters
    std::string alias;     // equal to name when the file gives none
    std::string location;  // up to 35 characters
    bool hidden = false;   // left out of TMPUSERS.ZEB
    int32_t calls = 0;
    int32_t posts = 0;
    int32_t uploads = 0;
    int32_t downloads = 0;
    int32_t upload_kb = 0;
    int32_t download_kb = 0;
    int16_t security = 0;
    int16_t credit = 0;
    // Days by which the write-back moves the subscription date forward;
    // 0 after reading, set by enforcement.
    uint16_t extend_days = 0;
    // Two-digit years; all three 0 when the file gives no date.
    int32_t birth_day = 0, birth_month = 0, birth_year = 0;
    int32_t subscription_day = 0, subscription_month = 0, subscription_year = 0;
};

using user_list = std::vector<user_entry>;

// The user messages (welcome, thanks, carrier, birthday, subscription,
// credit), run with the list read and before enforcement.
void user_msgs(run_services& run, user_list& users);
// Enforcement of ENFORCE.ZEB's rules; changes only security and
// extend_days, which the write-back takes into the user file.
void enforce(run_services& run, user_list& users);

}  // namespace zeb
