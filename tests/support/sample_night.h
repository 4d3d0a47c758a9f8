// The night of the sample BBS (demo/) as the crash tests run it: its option
// words, and the states between the old and the new version of a file that
// the design allows a stopped or failed run to leave. The test that kills zeb
// and the fault loop that fails its calls judge the tree by the same rules.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "tools/lib/demo.h"

namespace zeb::test {

// The sample BBS built from demo/ into `drive` (a directory that stands for
// drive C:); false with the reason. The tests that use it link zebtools.
inline bool build_sample_bbs(const std::filesystem::path& drive, std::string& error) {
    host::system h;
    std::vector<std::string> lines;
    return build_demo(h, ZEB_SOURCE_DIR "/demo", drive.string(), lines, error);
}

// Every step of a night: file areas, counters, headers, lists, users,
// enforcement, the bulletins (and the run reports posted to the sysop).
const std::vector<std::string>& sample_night_words();

// Files of the run itself, not of the BBS: the logs, the statistics files
// of the day (records appended whole; a short last one is never read) and
// the temporary files of replacements under way, which the next run that
// opens their directory finishes or removes.
bool night_scratch(const std::string& relative);

// A whole state between `old_bytes` and `new_bytes` (empty for a file that
// version does not have) that the design allows:
// - a message base may hold the bytes of a post whose base header was not
//   yet written: the old base with bytes after it that its header leaves out;
// - a record file written record by record in place (the record files of
//   the configuration, the sample's user file) has each record old or new;
//   the list totals of LISTS.ZEB, which grow while a list is written, are
//   left out;
// - the listing of an area that old files were moved into gets their
//   entries, whole lines, before its own pass.
bool night_between(const std::string& relative, const std::string& now, const std::string& old_bytes,
                   const std::string& new_bytes);

}  // namespace zeb::test
