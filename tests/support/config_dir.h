// A configuration directory for unit tests: a host object with drive C:
// mapped to a temporary directory, ZEB C:\ZEB\ and the clock at 26 Oct 1996
// 14:05, CONFIG.ZEB with its defaults, a loaded run context, and the lines of
// the working activity log.
#pragma once

#include <gtest/gtest.h>

#include "core/config_store.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "tests/support/zeb_test.h"

namespace zeb {
namespace fs = std::filesystem;
}

namespace zeb::test {

class config_dir_test : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drive() / "ZEB");
        prepare(host);
        config = make_config("C:\\ZEB\\");
    }
    // Drive C:, ZEB and the clock of this test on a host object (a fresh one
    // of each run of a fault loop).
    void prepare(host::system& h) const {
        host::map_drive(h, 'C', drive().string());
        h.zeb_variable = "C:\\ZEB\\";
        host::set_clock(h, host::make_local_time(1996, 10, 26, 14, 5, 0));
    }
    // Writes the configuration fixture and loads it into ctx.
    void load() {
        config.write(zeb_dir());
        ASSERT_TRUE(open_record_file(ctx, CONFIG_FILE));
        ASSERT_EQ(load_configuration(ctx).status, load_status::loaded);
        close_record_file(ctx, CONFIG_FILE);
    }
    fs::path drive() const { return tmp.path() / "c"; }
    fs::path zeb_dir() const { return drive() / "ZEB"; }

    // The texts of the working log's lines so far, without date and time.
    std::vector<std::string> log_texts() const {
        std::vector<std::string> out;
        for (const std::string& l : read_lines(zeb_dir() / "ZEB.L$G"))
            if (l.size() > 16) out.push_back(l.substr(16));
        return out;
    }
    bool logged(const std::string& text) const {
        for (const std::string& l : log_texts())
            if (l == text) return true;
        return false;
    }

    temp_dir tmp;
    test_host host;
    config_fixture config;
    run_context ctx{host};
};

}  // namespace zeb::test
