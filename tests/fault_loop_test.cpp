// Whole operations under the fault loop: every host call they make is made
// to fail in turn, and no failure may leave a half-written file, go
// unreported, or stop the next run from doing the work.
#include "tests/support/fault_loop.h"

#include <gtest/gtest.h>

#include "areas/area_import.h"
#include "files/area_pass.h"
#include "core/dates.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/sample_night.h"
#include "tests/support/zeb_test.h"
#include "tools/lib/conf_files.h"

namespace zeb {
namespace {

using test::fs::path;

// A drive C: with the configuration in C:\ZEB\; each fresh host maps it and
// sets ZEB and the clock.
class FaultLoop : public ::testing::Test {
public:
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

    // Hundreds of runs, each flushing its files: in memory they cost
    // nothing of the disk.
    test::temp_dir tmp{test::memory_directory()};
};

// A run's import as the run driver makes it, under the loop.
void import_under_faults(FaultLoop& t, const path& zeb_dir, bool merges = false);

TEST_F(FaultLoop, AreaImportOfARunLeavesOldOrNewRecords) {
    bbs_with_changed_areas();
    import_under_faults(*this, zeb_dir());
}

// Maximus: the control files are merged with their include files into a
// temporary file first.
TEST_F(FaultLoop, MaximusAreaImportLeavesOldOrNewRecords) {
    bbs_with_changed_areas();
    auto config = test::make_config("C:\\ZEB\\");
    config.ref().set_text("bbs_path", "C:\\MAX\\");
    config.ref().set_text("temp_path", "C:\\TEMP\\");
    config.ref().set("bbs_type", 12);
    config.ref().set("area_import_mode", 2);
    config.write(zeb_dir());
    test::write_file(drive() / "MAX" / "FILEAREA.CTL",
                     "FileArea 1\r\n\tDesc\tUploads\r\n\tDownload\tC:\\FILES\\ONE\\\r\nEnd FileArea\r\n"
                     "Include MORE.INC\r\n");
    test::write_file(drive() / "MAX" / "MORE.INC",
                     "FileArea 2\r\n\tDesc\tUtilities\r\n\tDownload\tC:\\FILES\\TWO\\\r\nEnd FileArea\r\n");
    test::write_file(drive() / "MAX" / "MSGAREA.CTL",
                     "MsgArea 1\r\n\tDesc\tLocal mail\r\n\tStyle\tSquish\r\n\tPath\tC:\\MSG\\LOCAL\r\n"
                     "End MsgArea\r\n");
    import_under_faults(*this, zeb_dir(), true);
}

void import_under_faults(FaultLoop& t, const path& zeb_dir, bool merges) {
    run_steps steps;
    steps.file_areas_changed = file_areas_changed;
    steps.msg_areas_changed = msg_areas_changed;
    steps.import_file_areas = import_file_areas;
    steps.import_msg_areas = import_msg_areas;
    test::fault_loop l = t.loop();
    l.run = [&](host::system& h) { return test::run_zeb_in_process(h, steps, {"SORT[]"}, zeb_dir / "ZEB.LOG"); };
    // An import whose compaction failed leaves the new records with the old
    // ones behind them marked deleted; the next run imports again.
    l.between = [merges](const std::string& rel, const std::string& bytes, const std::string& new_bytes) {
        // A merged Maximus file whose removal failed (logged; the next
        // merge writes it anew).
        if (merges && rel == "TEMP/MAXTMP.ZEB") return true;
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
    EXPECT_EQ(test::read_records(zeb_dir, *record_schema_for(FILEAREA_FILE)).size(), 2u);
}

// zebconf load of the sample BBS's configuration over a new one.
TEST_F(FaultLoop, ZebconfLoadLeavesOldOrNewFiles) {
    test::fs::create_directories(zeb_dir());
    {
        test::test_host h(drive());
        conf::configuration c;
        std::string error;
        ASSERT_TRUE(conf::default_configuration("C:\\ZEB", c, error)) << error;
        ASSERT_TRUE(conf::write_configuration(h, "C:\\ZEB", c, true, error)) << error;
    }
    test::fs::copy_file(ZEB_SOURCE_DIR "/demo/zeb.toml", drive() / "ZEB.TOM");
    test::fault_loop l = loop();
    l.run = [](host::system& h) {
        test::fault_run r;
        r.completed = conf::load_file(h, "C:\\ZEB", "C:\\ZEB.TOM", r.reports);
        r.failures = r.completed ? 0 : int(r.reports.size());
        return r;
    };
    EXPECT_GT(test::run_fault_loop(l), 10);
}

// The night's run of the sample BBS: every file area pass with its options,
// in one whole run of zeb in-process.
class SampleRunFaultLoop : public FaultLoop {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(test::build_sample_bbs(drive(), error)) << error;
        steps.file_areas_changed = file_areas_changed;
        steps.msg_areas_changed = msg_areas_changed;
        steps.import_file_areas = import_file_areas;
        steps.import_msg_areas = import_msg_areas;
        steps.write_okfile = run_write_okfile;
        steps.file_area_pass = run_file_area_pass;
    }
    test::fault_loop night(unsigned kinds) {
        test::fault_loop l = loop();
        l.kinds = kinds;
        l.repeatable = false;   // OLD moves files on, BACKUP keeps what the run before wrote
        l.goes_on = true;
        l.run = [this](host::system& h) {
            return test::run_zeb_in_process(h, steps, {"ADOPT", "ORPHAN", "SORT", "OLD", "BACKUP", "PACK", "OKFILE100"},
                                            zeb_dir() / "ZEB.LOG");
        };
        return l;
    }
    run_steps steps;
};

// What the run writes: listings, backups, moved files, the directory list.
constexpr unsigned changes = host::kind_bit(host::call_kind::write) | host::kind_bit(host::call_kind::rename) |
                             host::kind_bit(host::call_kind::remove) | host::kind_bit(host::call_kind::attribute) |
                             host::kind_bit(host::call_kind::lock);

TEST_F(SampleRunFaultLoop, FailedWritesRenamesAndRemovalsAreReportedAndRepaired) {
    EXPECT_GT(test::run_fault_loop(night(changes)), 10);
}

// The disk fills up at the Nth write: the log can no longer be written
// either, and the run says so on standard error.
TEST_F(SampleRunFaultLoop, FullDiskIsReportedAndRepaired) {
    test::fault_loop full = night(host::kind_bit(host::call_kind::write));
    full.disk_full = true;
    EXPECT_GT(test::run_fault_loop(full), 10);
}

// One write at a time fails as on a full disk, the log still taking its
// lines: the run's "!" line for it gives the system's reason, not a
// paraphrase of its own.
TEST_F(SampleRunFaultLoop, AFailedWriteIsLoggedWithTheSystemsReason) {
    test::fault_loop l = night(host::kind_bit(host::call_kind::write));
    l.error_number = ENOSPC;
    int64_t told = 0;
    l.run = [&](host::system& h) {
        test::fault_run r = test::run_zeb_in_process(h, steps, {"ADOPT", "ORPHAN", "SORT", "OLD", "BACKUP", "PACK", "OKFILE100"},
                                                     zeb_dir() / "ZEB.LOG");
        if (h.faults.failed == 0) return r;
        bool reasoned = false;
        for (const std::string& line : r.reports) {
            EXPECT_EQ(line.find("a write to the temporary file failed"), std::string::npos) << line;
            if (line.find("(No space left on device)") != std::string::npos ||
                line.find("(" + host::error_text(ENOSPC) + ")") != std::string::npos)
                reasoned = true;
        }
        // A write of the log itself fails without a line to carry it; the
        // run says so on standard error (a report of its own).
        EXPECT_TRUE(reasoned || r.reports.empty()) << h.faults.first_failed_target;
        if (reasoned) ++told;
        return r;
    };
    EXPECT_GT(test::run_fault_loop(l), 10);
    EXPECT_GT(told, 10);
}

// The disk is full before the run writes its first byte: nothing of the
// BBS changes, the run says on standard error (once for each log, with the
// system's reason) that its lines are lost and that the activity log keeps
// what it had, and the next run, with room again, logs normally.
TEST_F(SampleRunFaultLoop, RunOnAFullDiskSaysSoOnStandardError) {
    const path real_log = zeb_dir() / "ZEB.LOG";
    test::write_file(real_log, "an earlier run\r\n");
    const test::tree_snapshot before = test::snapshot_tree(drive());
    std::string told;
    {
        test::test_host h;
        prepare(h);
        host::plan_fault(h, 1, host::kind_bit(host::call_kind::write), EIO, true);
        command_line line{{"ADOPT", "ORPHAN", "SORT", "BACKUP", "PACK"}};
        host::console screen(false);
        host::stderr_capture errors;
        EXPECT_EQ(run_zeb(h, line, steps, screen), 0);
        told = errors.text();
        EXPECT_GT(h.sys.faults.failed, 0);
    }
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = told.find(what); at != std::string::npos; at = told.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("(No space left on device)"), 2u) << told;
    EXPECT_EQ(count("the working log"), 1u) << told;
    EXPECT_EQ(count("writing the activity log"), 1u) << told;
    EXPECT_EQ(test::read_file(real_log), "an earlier run\r\n");
    const test::tree_snapshot after = test::snapshot_tree(drive());
    for (const auto& [name, entry] : before)
        if (!entry.is_dir && !test::is_run_log(name)) {
            ASSERT_TRUE(after.count(name)) << name;
            EXPECT_EQ(after.at(name).bytes, entry.bytes) << name;
        }

    test::test_host h;
    prepare(h);
    test::fault_run next = test::run_zeb_in_process(h, steps, {"SORT[]"}, real_log);
    EXPECT_TRUE(next.completed);
    std::string log = test::read_file(real_log);
    EXPECT_EQ(log.rfind("an earlier run\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("Failed operations: 0"), std::string::npos) << log;
}

// What the run reads: a FILES.BBS listing, NOADOPT.CTL, an area record or an
// area directory that does not read leaves its area as it was, with a line
// that says so.
TEST_F(SampleRunFaultLoop, FailedOpensReadsAndDirectoryReadsAreReportedAndRepaired) {
    using host::call_kind;
    EXPECT_GT(test::run_fault_loop(night(host::kind_bit(call_kind::open) | host::kind_bit(call_kind::read) |
                                         host::kind_bit(call_kind::directory_read))),
              10);
}

}  // namespace
}  // namespace zeb
