// Maximus area control files (FILEAREA.CTL, MSGAREA.CTL): Include merging,
// the area blocks and their keyword lines, and the ACS level names.
//
// A block runs from a line holding "FileArea " (or "MsgArea ") to one
// holding "End FileArea" (or "End MsgArea"), any case. Inside it each line
// is a keyword and a value: the keyword is the text up to the first tab (or,
// without a tab, the first blank), the value what follows, without leading
// blanks, at most 40 characters. Lines are read in pieces of at most 98
// characters, as the package's own tools did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

class activity_log;

// Copies a Maximus control file to the output with the files its Include
// lines name merged in place. A name is taken as a DOS name relative to the
// current directory and, when no such file opens and the name is relative,
// in `include_dir` (the BBS directory: the run's current directory is the
// configuration directory by then). An include that is not there is
// passed over silently; one that is there but does not open is logged
// ("! Unable to open '%s' - (%s)") and fails the merge; nesting deeper than max_include_depth is not merged and logged
// with a "?" line. `newest` is raised to the stamp of every file merged.
// False when the control file itself does not open (`error` says why), a
// read of a file merged failed or a write to the output failed.
// An Include line that names the output itself, or a file that is already
// being merged further up the include chain, is not merged (it would grow
// without end) and logged with a "?" line; so is everything after the
// merged file reaches 16 MB (includes that fan out).
constexpr int max_include_depth = 8;
bool merge_includes(host::system& host, std::string_view path, host::text_writer& out, activity_log* log,
                    host::dos_stamp* newest, std::string* error = nullptr, std::string_view include_dir = {});

// Whether the control file holds any Include line (false when it does not
// open).
bool has_include_lines(host::system& host, std::string_view path);

// A Maximus ACS value as a security level: the twelve level names (any case,
// whole text) or a plain decimal number, optionally signed. `known` is false
// for anything else, which gives level 0.
int32_t security_level(std::string_view name, bool* known = nullptr);

// Splits one line (piece) of a block into keyword (upper case) and value;
// false for a line without a tab or blank.
bool split_control_line(std::string line, std::string& keyword, std::string& value);

// Skips to the next line holding `start`, then hands each keyword line of
// the block to `take` up to a line holding `end` or the end of the file.
// False when no further block starts.
bool read_control_block(host::text_reader& in, std::string_view start, std::string_view end,
                        const std::function<void(const std::string& keyword, const std::string& value)>& take);

// True when a is later than b.
inline bool stamp_newer(host::dos_stamp a, host::dos_stamp b) {
    return (uint32_t(a.date) << 16 | a.time) > (uint32_t(b.date) << 16 | b.time);
}

}  // namespace zeb
