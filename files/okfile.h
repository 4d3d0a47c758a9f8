// OKFILE: the list of directories that a front-end mailer lets other
// systems request files from. The argument that holds "OKFILE" carries the
// security level in its digits (OKFILE100: level 100); every named area
// whose download_security is at most that level contributes one line, in
// record order, to the file okfile_path:
//   "%s*.*"  area_path, for RemoteAccess 2.50, QuickBBS 2.81 (Hudson),
//            Concord and ProBoard
//   "%s"     area_path, for every other BBS type
// The list is replaced whole.
#pragma once

#include "core/options.h"

namespace zeb {

class run_context;
class activity_log;

// Writes the list; false when no argument holds "OKFILE" or the list could
// not be written (both logged).
bool write_okfile(run_context& ctx, activity_log& log, command_line& line);

}  // namespace zeb
