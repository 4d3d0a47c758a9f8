// ADOPT and ORPHAN: bringing an area's listing in line with the files on
// disk. ADOPT gives every unlisted file of the area's directories an entry
// with the default description; ORPHAN marks the entries whose files are
// gone so that they are not written back. Neither touches a file.
#pragma once

#include <optional>
#include <string>

#include "files/listing.h"

namespace zeb {

// Appends an entry for each file of the area's directory (or of every
// directory its FA_<n>.CTL lists, read as file_directory reads them) that no
// entry names, in directory order.
// Excluded are the names that occur anywhere in the text made of
// "FILESBAK.<n>" and the content of NOADOPT.CTL in system_path, and names
// that no listing can hold (not an 8.3 name). Logs "[ADOPT] Adopting '%s'".
// Returns the number of files adopted.
int adopt_files(file_area& area);

// Marks `removed` every file entry whose file is in none of the area's
// directories; comment and header lines stay. Logs "[ORPHAN] Removing '%s'".
// A directory that cannot be read at all (a drive not mounted) proves
// nothing, so its entries stay, with one line for it; in an area of several
// directories that is every entry no readable directory holds, while any of
// them cannot be read:
//   "? [ORPHAN] Directory '%s' cannot be read, its entries are kept"
// Returns the number of entries marked.
int remove_orphans(file_area& area);

// The whole content of a control file of system_path (NOADOPT.CTL,
// LOCKED.CTL), upper-cased; nullopt when there is none.
std::optional<std::string> control_file_text(run_context& ctx, const char* name);

}  // namespace zeb
