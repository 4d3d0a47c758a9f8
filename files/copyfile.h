// Copying one file over another, keeping the source's DOS date and time: the
// backups and restores of the listings, the moves of old files, the
// compaction of the record files and the copy-in of control lists.
#pragma once

#include <string_view>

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

}  // namespace zeb
