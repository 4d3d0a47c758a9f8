// Copying one file over another, keeping the source's DOS date and time: the
// backups and restores of the listings, the moves of old files, the
// compaction of the record files and the copy-in of control lists.
#pragma once

#include <string_view>

#include "platform/files.h"

namespace zeb {

class activity_log;

// Copies source to target. The target is written to a temporary file beside
// it and renamed over the old one only when every byte arrived, so a failed
// copy (a full disk, say) leaves the old target as it was; the finished
// target carries the source's modification date and time. Failures are
// logged:
//   "! [COPYFILE] Could not open source file '%s' - (%s)"   (target untouched)
//   "! [COPYFILE] Could not open target file '%s' - (%s)"
//   "! [COPYFILE] Could not write target file '%s' - (%s)"  (old target kept)
bool copyfile(activity_log& log, std::string_view source, std::string_view target);

// The same for the bytes of a source already read (which carried `stamp`
// then, when one is given), in steps, so that the caller chooses how the
// copy is made and when it goes in place. begin_copy takes the target (`out`
// stays closed when the target already is such a copy: nothing to do);
// then either write_copy writes the bytes out and leaves them prepared, or
// link_copy takes the file they were read from, unchanged since, as the
// copy itself (replacement::link_from: the caller replaces that file before
// it commits the copy); commit_copy puts the copy in place. Failures are
// logged as copyfile logs them.
bool begin_copy(activity_log& log, std::string_view bytes, const host::dos_stamp* stamp, std::string_view target,
                host::replacement& out);
bool write_copy(activity_log& log, std::string_view bytes, const host::dos_stamp* stamp, std::string_view target,
                host::replacement& out);
bool link_copy(std::string_view source, uint64_t size, host::dos_stamp stamp, host::replacement& out);
// Puts a prepared copy in place; a failure is logged as copyfile logs it.
bool commit_copy(activity_log& log, std::string_view target, host::replacement& out);

}  // namespace zeb
