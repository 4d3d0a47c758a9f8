// The users step of the run: the user file read into the user list and the
// user index TMPUSERS.ZEB, then the user messages, enforcement and cleaning
// as the option words select them, and the changes written back.
#pragma once

#include "core/run_services.h"

namespace zeb {

void process_users(run_services& run);

}  // namespace zeb
