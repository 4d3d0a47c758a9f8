// Ctrl-C and a shutdown's SIGTERM: the run is asked to end, and ends at the
// next point where no file is half written instead of where the signal
// found it. The handler only notes the signal; the run driver looks at it
// between its steps and between areas.
#pragma once

namespace zeb::host {

// Installs the handlers for SIGINT and SIGTERM (once, in main), except for
// a signal that the starter left ignored. Interrupted system calls are
// restarted, so a signal never fails a read or write.
void catch_stop_signals();

// The signal that asked the run to end, or 0.
int stop_signal();

// Forgets a signal noted (tests that run several runs in one process).
void clear_stop_signal();

}  // namespace zeb::host
