// Test fixture for the area import: a configuration on drive C: whose BBS
// directory is C:\<name>\ and whose temporary directory is C:\TEMP\, the run
// services an import is handed, and the records and log lines it left.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/area_import.h"
#include "tests/support/config_dir.h"

namespace zeb::test {

class area_import_test : public config_dir_test {
protected:
    explicit area_import_test(std::string bbs_name) : bbs_name_(std::move(bbs_name)) {}
    void SetUp() override {
        config_dir_test::SetUp();
        fs::create_directories(bbs_dir());
        fs::create_directories(drive() / "TEMP");
        config.ref().set_text(config_f::bbs_path, "C:\\" + bbs_name_ + "\\");
        config.ref().set_text(config_f::temp_path, "C:\\TEMP\\");
        config.ref().set(config_f::log_level, 1);
    }
    fs::path bbs_dir() const { return drive() / bbs_name_; }

    // The records of a record file as they are now.
    std::vector<std::vector<uint8_t>> records(int number) const {
        return read_records(zeb_dir(), *record_schema_for(number));
    }
    static record_ref ref(int number, std::vector<uint8_t>& rec) {
        return record_ref(*record_schema_for(number), rec.data(), rec.size());
    }

    // The log lines of the run so far, without date and time.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        fs::path p = zeb_dir() / "ZEB.L$G";
        if (!fs::exists(p)) return out;
        for (const auto& l : read_lines(p)) out.push_back(l.size() > 16 ? l.substr(16) : l);
        return out;
    }

    host::console screen{false};
    status_console console{screen};
    command_line line;
    activity_log log{ctx};
    run_services run{ctx, log, console, line};

private:
    std::string bbs_name_;
};

}  // namespace zeb::test
