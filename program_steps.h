// The program's run order filled with every subsystem: main runs it, and the
// tests that run a whole night in-process run the same table, so that they
// cannot leave out a step the program has.
#pragma once

#include "driver/run.h"

namespace zeb {

run_steps program_run_steps();

}  // namespace zeb
