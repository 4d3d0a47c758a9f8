// Log reading, once in every run: each enabled log of LOGS.ZEB is read on
// from where the previous run stopped (its first line's checksum and its
// length are kept in its record), its lines become events (logs/
// log_events.h), and the events become the statistics files of
// logs/stats_files.h: calls of BBS logs in USERINFO.ZEB, transfers in
// XUPDINFO.ZEB (copied to XBULINFO.ZEB at the end), message areas in
// MSGBINFO.ZEB, door starts in DOORINFO.ZEB.
//
// A log, or a statistics file, that cannot be opened is logged and the rest
// goes on; a log's resume point is saved before it is read, and a log whose
// resume point cannot be saved is not read, so that no line is counted twice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_store.h"
#include "core/run_services.h"
#include "platform/files.h"

namespace zeb {

// Where to read an opened log: from `start` up to `limit` (bytes).
struct log_position {
    int64_t start = 0;
    int64_t limit = 0;
    bool over_2gb = false;   // the resume point cannot go past 2 GB
    bool failed = false;     // the first line could not be read: the record is left as it was
};

// Takes the checksum of the log's first non-empty line and its length, and
// compares them with the LOGS.ZEB record: a log that only grew goes on at
// the old length, any other from its start. The record gets the new
// checksum and length.
log_position position_log(host::file& log, record& logs_record);

// The name of a logon (trimmed in place) is a caller's, not a modem's.
bool is_caller_name(std::string& user_name);

// The texts of CARRIER.CTL (upper case, line ends removed, in pieces of 98
// characters at most); none when it does not exist. One that is there but
// does not read to its end gives what it read and the reason in `error`.
std::vector<std::string> read_carrier_texts(host::system& sys, std::string_view dos_name,
                                            std::string* error = nullptr);
// A lost carrier after this line is no fault of the caller's.
bool carrier_excused(const std::vector<std::string>& carrier_texts, std::string_view previous_line);

// The step of the run.
void read_logs(run_services& run);

}  // namespace zeb
