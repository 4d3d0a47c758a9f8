// OLD: clearing an area of files that have not changed for longer than the
// area's `old_days`. Each old file is deleted, or, when bit 2 of
// `area_flags` is set, moved to the directory of `old_target_area`, whose
// listing (of any storage type) receives the file's entry with its
// description, counters, dates and uploader, behind its own entries.
//
// Not old: comment and header lines, entries marked locked (the file
// database's lock bit, or a name that occurs in LOCKED.CTL of system_path),
// entries already removed, entries dated today or later, and the area's own
// listing files. A name that is not a plain file name is never joined to a
// directory. A file leaves the listing only when it has left the directory:
// a copy or delete that fails keeps the entry where it was.
#pragma once

#include "files/listing.h"

namespace zeb {

// The OLD option on the area's list. Refuses, with its "!" line, a target
// area below 1, old_days below 1, the area itself as target, a CD-ROM area
// and a target whose path names a directory list. Returns the number of
// entries that left the list.
int old_files(file_area& area);

}  // namespace zeb
