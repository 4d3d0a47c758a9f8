// The sample BBS: a RemoteAccess 2.02 installation kept as text in the
// source tree (demo/) and built into a fresh directory that stands for
// drive C:.
//
// The source folder holds
//   zeb.toml        the ZEB configuration, loaded into C:\ZEB\ as zebconf
//                   load would (system_path defaults to C:\ZEB\)
//   drive_c/        the files of drive C:, copied by kind of file:
//                     NAME.toml   a binary record file NAME built from its
//                                 records ([[ra2_files_ra]] and the other BBS
//                                 layouts of areas/bbs_layouts.h)
//                     NAME.hex    a binary file NAME from hex bytes ("#" starts
//                                 a comment)
//                     other       text in UTF-8, written in code page 437
//                                 with CR LF line ends
//                   directories are made as they are; hidden files (".keep")
//                   are not copied, so an empty directory can be kept
//   stamps.txt      the DOS date and time of the files: lines of
//                   "PATH DATE TIME", PATH relative to drive C: or "*" for
//                   every file not named, DATE "1996-10-20" or "today-N"
//                   (N days before the day of the build), TIME "12:00:00"
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace zeb {

// Builds the sample BBS of `source` in `outdir`, which must not exist or be
// empty. `lines` tells what was made and, last, how to run zeb on it;
// false with the reason on failure.
bool build_demo(host::system& host, const std::string& source, const std::string& outdir, std::vector<std::string>& lines,
                std::string& error);

}  // namespace zeb
