// Running the reader scripts with only the environment they need.
#include "tests/support/msgbase_readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/support/zeb_test.h"

namespace zeb::test {

std::string msgbase_readers_dir() {
    const char* d = std::getenv("ZEB_MSGBASE_READERS");
    // An unset and an empty variable both fall back to the path beside the source tree.
    return d && *d ? d : ZEB_SOURCE_DIR "/../shared/tools/msgbase-readers";
}

std::string read_with_msgbase_reader(const std::string& script, const std::filesystem::path& base,
                                     const std::vector<std::string>& extra) {
    std::filesystem::path program = std::filesystem::path(msgbase_readers_dir()) / script;
    if (!std::filesystem::exists(program)) return "";
    std::vector<std::string> argv = {"/bin/bash", program.string(), base.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> env;
    // A variable that is not set here is left out of the map, so the script does not get it as an
    // empty string.
    for (const char* name : {"PATH", "HOME", "XDG_CACHE_HOME", "MSGBASE_READERS_CACHE", "TMPDIR"})
        if (const char* v = std::getenv(name)) env[name] = v;
    host::process_result r = run_program(argv, env);
    // EXPECT_EQ records the failure and goes on, so the caller still gets whatever the script
    // printed; the fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_EQ(r.exit_code, 0) << script << ": " << r.errors;
    return r.output;
}

}  // namespace zeb::test
