// Every subsystem joins the run order of the driver here.
#include "program_steps.h"

#include "areas/area_import.h"
#include "bulletins/bulletins.h"
#include "files/area_pass.h"
#include "files/lists.h"
#include "logs/read_logs.h"
#include "maint/dated_archives.h"
#include "maint/maintenance.h"
#include "maint/random_switch.h"
#include "msgbase/post.h"
#include "users/process_users.h"

namespace zeb {

// Fills the driver's table with the entry functions of the subsystems and returns it by value, so
// a caller can change its copy without touching another's. Nothing runs here, and the order of the
// assignments does not matter.
run_steps program_run_steps() {
    run_steps steps;
    steps.read_logs = read_logs;
    steps.process_users = process_users;
    steps.file_areas_changed = file_areas_changed;
    steps.msg_areas_changed = msg_areas_changed;
    steps.import_file_areas = import_file_areas;
    steps.import_msg_areas = import_msg_areas;
    // The member and function names differ from here on in places, so search for the function when
    // tracing a step.
    steps.write_okfile = run_write_okfile;
    steps.file_area_pass = run_file_area_pass;
    steps.lists = run_lists;
    steps.start_posting = start_posting;
    steps.bulletins = bulletin_pass;
    steps.maintenance = maintenance_step;
    steps.dated_archives = dated_archives_step;
    steps.random_switch = random_switch_step;
    return steps;
}

}  // namespace zeb
