// The independent message base readers (jamnntpd, fidonet-jam, crashmail)
// through the scripts of ZEB_MSGBASE_READERS (default
// ../shared/tools/msgbase-readers beside the source tree), which install their readers
// themselves. Tests skip the reading when the scripts are not there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zeb::test {

// The script's text output for the base (a JAM base name or a *.MSG
// directory); "" when the script is not there. A script that fails fails
// the test.
std::string read_with_msgbase_reader(const std::string& script, const std::filesystem::path& base,
                                     const std::vector<std::string>& extra = {});

std::string msgbase_readers_dir();

}  // namespace zeb::test
