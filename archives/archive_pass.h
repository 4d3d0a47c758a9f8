// The archive step of the file area pass: re-archiving into the area's type
// (REARC), virus scanning (SCAN), description import (IMPORTDIZ) and export
// (EXPORTDIZ), and archive comments (COMMENT), each done once per archive
// as TRACKING.ZEB remembers. All work happens in TMPDIR.ZEB under
// temp_path, one level deeper for each archive inside an archive.
//
// Control files in system_path: NOREARC.CTL (names never re-archived),
// ADD.CTL (masks copied into every re-archived archive), TRASH.CTL (masks
// deleted from it), COMMENT.<area> or COMMENT.TXT (the comment template,
// expanded into ZEBTMP.CMT). An archive re-archived under its own name is
// kept as TMPARC.ZEB (TMPNEST.<n> for a nested one) until the new one is
// made, and put back when the packer fails; TMPARC.PTH names it meanwhile,
// so that the pass after a run that stopped puts it back too.
#pragma once

#include "core/run_services.h"
#include "files/listing.h"

namespace zeb {

// The pass over the area's list; sets area.modified when it changed it.
void archive_pass(file_area& area, run_services& run);

// The archives among the files of the parent of the current directory (the
// unpacked contents of an archive), scanned and re-archived as asked.
void nested_pass(file_area& area, run_services& run, bool scan, bool rearc);

}  // namespace zeb
