// Whole operations under the fault loop: every host call they make is made
// to fail in turn, and no failure may leave a half-written file, go
// unreported, or stop the next run from doing the work.
#include "tests/support/fault_loop.h"

#include <gtest/gtest.h>

#include "areas/area_import.h"
#include "core/dates.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/zeb_test.h"
#include "tools/lib/conf_files.h"

namespace zeb {
namespace {

using test::fs::path;

// A drive C: with the configuration in C:\ZEB\; each fresh host maps it and
// sets ZEB and the clock.
class FaultLoop : public ::testing::Test {
protected:
    path drive() const { return tmp.path() / "c"; }
    path zeb_dir() const { return drive() / "ZEB"; }
    void prepare(host::system& h) const {
        host::map_drive(h, 'C', drive().string());
        h.zeb_variable = "C:\\ZEB\\";
        host::set_clock(h, host::make_local_time(2026, 12, 20, 10, 0, 0));
    }
    test::fault_loop loop() const {
        test::fault_loop l;
        l.tree = drive();
        l.prepare = [this](host::system& h) { prepare(h); };
        l.ignore = test::is_run_log;
        return l;
    }
    // A RemoteAccess 2.02 system whose two file and two message areas
    // replace three old records of each kind.
    void bbs_with_changed_areas() {
        test::fs::create_directories(zeb_dir());
        test::fs::create_directories(drive() / "TEMP");
        auto config = test::make_config("C:\\ZEB\\");
        config.ref().set_text("bbs_path", "C:\\BBS\\");
        config.ref().set_text("temp_path", "C:\\TEMP\\");
        config.ref().set("bbs_type", 0);
        config.ref().set("area_import_mode", 2);
        config.write(zeb_dir());
        write_bbs("ra2_files_ra", {{"Uploads", "C:\\FILES\\ONE\\"}, {"Utilities", "FILES\\TWO"}});
        write_bbs("ra2_messages_ra", {{"Local mail", ""}, {"Netmail", "C:\\MSG\\NET"}});
        for (int number : {FILEAREA_FILE, MSGAREA_FILE}) {
            const record_schema& s = *record_schema_for(number);
            std::vector<std::vector<uint8_t>> recs;
            for (int i = 1; i <= 3; ++i) {
                recs.push_back(test::default_record(s));
                record_ref r(s, recs.back().data(), recs.back().size());
                r.set_text(number == FILEAREA_FILE ? "area_name" : "msg_area_name", "Old " + std::to_string(i));
            }
            test::write_records(zeb_dir(), s, recs);
        }
    }
    void write_bbs(const char* layout_name, const std::vector<std::pair<std::string, std::string>>& areas) {
        const record_schema& layout = *bbs_layout(layout_name);
        bool msg = layout.find("msg_area_name") != nullptr;
        std::vector<uint8_t> all;
        for (const auto& [name, where] : areas) {
            std::vector<uint8_t> rec = test::default_record(layout);
            record_ref r(layout, rec.data(), rec.size());
            r.set_text(msg ? "msg_area_name" : "area_name", name);
            r.set_text(msg ? "msg_base_path" : "area_path", where);
            all.insert(all.end(), rec.begin(), rec.end());
        }
        test::write_bytes(drive() / "BBS" / layout.file_name, all);
    }

    test::temp_dir tmp;
};

TEST_F(FaultLoop, AreaImportOfARunLeavesOldOrNewRecords) {
    bbs_with_changed_areas();
    run_steps steps;
    steps.file_areas_changed = file_areas_changed;
    steps.msg_areas_changed = msg_areas_changed;
    steps.import_file_areas = import_file_areas;
    steps.import_msg_areas = import_msg_areas;
    test::fault_loop l = loop();
    l.run = [&](host::system& h) { return test::run_zeb_in_process(h, steps, {"NOTHING"}, zeb_dir() / "ZEB.LOG"); };
    // An import whose compaction failed leaves the new records with the old
    // ones behind them marked deleted; the next run imports again.
    l.between = [](const std::string& rel, const std::string& bytes, const std::string& new_bytes) {
        for (int number : {FILEAREA_FILE, MSGAREA_FILE}) {
            const record_schema& s = *record_schema_for(number);
            if (rel != std::string("ZEB/") + s.file_name) continue;
            std::string kept;
            for (size_t at = 0; at + s.size <= bytes.size(); at += s.size) {
                std::string rec = bytes.substr(at, s.size);
                if (record_ref(s, reinterpret_cast<uint8_t*>(rec.data()), s.size).get("deleted") == 0) kept += rec;
            }
            return kept == new_bytes;
        }
        return false;
    };
    EXPECT_GT(test::run_fault_loop(l), 10);
    EXPECT_EQ(test::read_records(zeb_dir(), *record_schema_for(FILEAREA_FILE)).size(), 2u);
}

}  // namespace
}  // namespace zeb
