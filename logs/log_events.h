// The log line recognisers: the next line of an open BBS, mailer or
// message-door log turned into an event (a logon, an upload, a download, a
// message read or posted, a door, a lost carrier, a new user, the end of a
// call), with what the line names (file, user, speed, message area) left in
// the reader. Each log type is a fixed list of plain substring tests, first
// match wins.
//
// Lines are taken as the BBS packages' own readers took them: in pieces of
// at most 98 characters (a CR LF counts as one), so a longer line is seen as
// several; a line ends at its first LF, CR or NUL. A last piece that the end
// of the log cuts short (no line end) is not examined. The reader never goes
// past `limit`, the length the log had when its resume point was taken, so
// lines written while it reads are left whole for the next run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace zeb {

enum log_event : int {
    event_none = 0,
    event_carrier_lost = 1,
    event_upload = 2,
    event_download = 3,
    event_area_read = 4,
    event_message_posted = 5,
    event_new_user = 6,
    event_logon = 7,
    event_door = 8,
    event_separator = 100,
};

enum class log_class { none, bbs, mailer, message_door };
log_class log_class_of(int log_type);

// A line that a reader passing over quiet lines stops at (below), found by
// looking through the buffer ahead.
struct line_stop {
    size_t start = 0, end = 0;   // its first byte and its LF, in the buffer
    size_t before = 0;           // the first byte of the line before it
    uint16_t mask = 0;           // the texts of the rules that it holds
    bool ready = false;          // one piece as it lies; false: read piece by piece
};
struct lines_ahead {
    std::vector<line_stop> stops;
    size_t next = 0, count = 0;
    size_t from = 0;                          // where the look started
    size_t quiet_to = 0, quiet_before = 0;    // lines after the last stop up to quiet_to are quiet
    int64_t offset = -1;                      // buffer_offset of the look (another: it is void)
    int64_t line_by_line_to = 0;              // log offset up to which lines are read one by one
};

// Where the bytes of a log come from: an open file read in large blocks, or
// (tests, fuzzing) a text in memory.
struct log_input {
    host::file* file = nullptr;   // nullptr: `buffer` is the whole log
    std::string buffer;
    size_t filled = 0;            // bytes of `buffer` that hold the log
    size_t pos = 0;               // next byte of `buffer`
    int64_t buffer_offset = 0;    // log offset of buffer[0]
    int64_t limit = 0;            // bytes at and after it are not read
    bool failed = false;          // a read error (taken as the end)
    // A line that must outlive the next refill of the buffer: copied to
    // `kept_copy` before the buffer's bytes move.
    std::string_view kept;
    std::string kept_copy;
    lines_ahead ahead;
};

// Input over a log held in memory, read from `start` up to its length.
log_input memory_input(std::string_view log, int64_t start = 0);
// Input over an open file from `start` up to `limit`.
log_input file_input(host::file& file, int64_t start, int64_t limit);

// The next piece as a C reader with a 99-byte buffer gets it: at most 98
// characters, up to and including a line end. False when nothing is left;
// `cut_short` when the end came before a line end or a full piece.
bool read_piece(log_input& in, std::string& piece, bool& cut_short);
// A piece without its line end: cut at the first LF, CR or NUL.
std::string_view line_of(std::string_view piece);

struct log_reader {
    log_input in;
    int log_type = 0;
    bool at_end = false;
    bool line_examined = false;   // the last call looked at a line of the log
    // For readers that want only the events: lines that hold no text of the
    // rules and are not empty give no event and change nothing, so they are
    // passed over without a call each; previous_line is then the last of
    // them, as it would have been.
    bool skip_quiet_lines = false;

    // The line of the latest event (98 characters at most; empty for a
    // separator and at the end); it lies in the reader's own buffers and
    // holds until the next call.
    std::string_view current_line;
    std::string file_name;        // of the latest upload or download
    std::string user_name;        // of the latest logon (50 characters at most)
    int32_t speed = 0;            // kept from line to line where no number is read
    int32_t area = 0;
    std::string piece;            // the piece being looked at
    std::string held_line;        // the current line, once the rules read on past it

    // The MSGAREA.ZEB search: the record number of the first message area
    // whose name, prepared as `prepare` says, contains `name`; 0 when none
    // does. Unset: no area is ever found.
    enum class area_names { underscores_to_blanks, blanks_to_underscores };
    std::function<int32_t(std::string_view name, area_names prepare)> find_msg_area;
};

// The event of the next line (or lines) of the log.
log_event next_log_event(log_reader& r);
// The current line of the call before the latest one; it holds until the
// next call.
inline std::string_view previous_line(const log_reader& r) { return line_of(r.in.kept); }

// ---- The extraction rules (exposed for their tests) -------------------------

// A formatted read of `pattern` at `text`: literal characters must match, a
// blank matches any run of white space, "%d" reads optional white space, a
// sign and digits. The number of the first "%d" goes to `target`, which keeps
// its value when the text does not match or no digit follows.
bool scan_number(std::string_view text, std::string_view pattern, int32_t& target);
// The name and extension of a path in upper case, 255 characters at most.
std::string file_from_path(std::string_view text);
// The caller's name before a marker: what lies between the last digit and
// the character before the marker. False when the marker is not in the line
// or starts it.
bool name_before(std::string_view line, std::string_view marker, std::string& user_name);
// False for mail bundles, packets, requests and other files that are not
// counted (and then the speed becomes 0).
bool is_counted_file(log_reader& r);

}  // namespace zeb
