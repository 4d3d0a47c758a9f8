// Semaphore files: the flag files listed in SEMAPHOR.CTL (system_path) tell
// other programs on the machine that maintenance is under way. They are
// created empty at the start of a run and removed at its end. Nothing here
// is logged as a failure: a missing list or a flag that cannot be made or
// removed is passed over.
#pragma once

namespace zeb {

class run_context;
class activity_log;

void create_semaphores(const run_context& ctx, activity_log& log);
void remove_semaphores(const run_context& ctx, activity_log& log);

}  // namespace zeb
