// The random switch: the sysop keeps several versions of a menu or text
// screen, and on every run one of them, picked at random, is copied over
// the file the BBS shows.
//
// SWITCH.CTL (in system_path), read in lines of at most 78 characters,
// each trimmed of blanks and tabs: a line beginning with "-" names a target
// (the rest of the line, at most 80 characters); the lines after it, up to
// the next such line, are its candidates (at most 84 characters each, the
// first 50 count). A line that is "-" alone ends the file; lines before the
// first target and empty lines are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/run_services.h"

namespace zeb {

struct switch_group {
    std::string header;                   // the line as written, for the status line
    std::string target;
    std::vector<std::string> candidates;  // at most 50
};

// The groups of SWITCH.CTL's text, in file order.
std::vector<switch_group> switch_groups(std::string_view text);

// Picks and copies one candidate of every group; a group without
// candidates is skipped. The copy carries the candidate's date and time.
void random_switch_step(run_services& run);

}  // namespace zeb
