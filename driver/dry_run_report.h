// What a dry run would have done, told to the sysop: per file by its DOS
// name a unified diff for text, the changed fields of the configuration's
// record files, the changed byte ranges of other binary files, and the
// command lines of the programs it would have started.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zeb {

// Prints the report of the host object's dry run.
void print_dry_run_report(host::system& sys, std::FILE* out);

// A unified diff of two texts (lines ending in LF, CR LF or nothing), with
// three lines of context, under "--- <name>" and "+++ <name>" headers; empty
// when the texts are equal. A pair too different to compare line by line
// within `max_edits` changed lines gets a one-line summary instead.
std::string unified_diff(std::string_view name, std::string_view before, std::string_view after,
                         size_t max_edits = 20000);

// Whether the bytes read as text: no NUL and hardly any other control
// character than tab, CR, LF, form feed, ESC (ANSI colour) and the DOS end
// of file.
bool looks_like_text(std::string_view bytes);

// The fields of a record file that differ, a line each ("record 2 options:
// 3 -> 7"): the configuration's record files (CONFIG.ZEB, FILEAREA.ZEB,
// ...), zeb's own record files (BIRTHDAY.ZEB, USERINFO.ZEB, ...) and, when
// `bbs_type` names a package, that package's user files (USERS.BBS, ...).
// False when the file name is none of them.
bool record_changes(std::string_view file_name, std::string_view before, std::string_view after,
                    std::vector<std::string>& lines, int bbs_type = -1);

}  // namespace zeb
