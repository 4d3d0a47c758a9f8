// Test fixture for the file area pass and its options: a configuration on
// drive C: (clock at 26 Oct 1996), any number of FILEAREA.ZEB records, files
// with chosen DOS dates, listings read and written through the listing
// storage, and the activity log's lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/activity_log.h"
#include "core/dates.h"
#include "core/options.h"
#include "core/status_console.h"
#include "files/listing.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tests/support/config_dir.h"
#include "tests/support/entry_text.h"

namespace zeb::test {

class area_pass_test : public config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        config.ref().set_text(config_f::file_base_path, "C:\\FDB\\");
        config.ref().set(config_f::bbs_type, bbs_type::none);
        for (const char* d : {"FDB/HDR", "FDB/IDX", "FDB/TXT"}) fs::create_directories(drive() / d);
    }
    void TearDown() override {
        log.reset();
        config_dir_test::TearDown();
    }

    // Adds a FILEAREA.ZEB record (numbered from 1 in the order added) for a
    // directory under C:\ ("FILES\A"), which is made.
    record_ref add_area(const std::string& name, const std::string& dir, int storage_type = 2) {
        records.push_back(default_record(*record_schema_for(FILEAREA_FILE)));
        record_ref r = area_rec(int(records.size()));
        r.set_text(filearea_f::area_name, name);
        r.set_text(filearea_f::area_path, dos(dir) + "\\");
        r.set(filearea_f::storage_type, zeb::storage_type(storage_type));
        if (storage_type == 1) r.set_text(filearea_f::listing_path, "CBASE" + std::to_string(records.size()));
        fs::create_directories(drive() / dir);
        return r;
    }
    record_ref area_rec(int n) {
        auto& r = records.at(size_t(n - 1));
        return record_ref(*record_schema_for(FILEAREA_FILE), r.data(), r.size());
    }
    static void set_option(record_ref r, const char* word, int on) { set_area_option(r, word, on); }

    // Writes the records and the configuration, loads it, makes the log.
    void start() {
        write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), records);
        host::forget_directory_cache(host);
        load();
        log = std::make_unique<activity_log>(ctx);
    }

    // The area object of record n as the pass would hold it.
    std::unique_ptr<file_area> area_for(int n) {
        auto a = std::make_unique<file_area>(ctx, *log);
        auto& r = records.at(size_t(n - 1));
        std::copy(r.begin(), r.end(), a->area_record.begin());
        a->area_number = uint32_t(n);
        return a;
    }
    // The listing of area n as stored now.
    std::unique_ptr<file_area> read_listing(int n) {
        auto a = area_for(n);
        if (open_area(*a, area_mode::read)) {
            EXPECT_TRUE(read_area(*a));
            close_area(*a);
        }
        return a;
    }
    // Stores the list of an area object as its listing.
    void write_listing(file_area& a) {
        ASSERT_TRUE(open_area(a, area_mode::write));
        ASSERT_TRUE(write_area(a));
        ASSERT_TRUE(close_area(a));
    }

    static entry_ptr entry(const std::string& name, uint16_t date = 0, const std::string& description = "") {
        entry_ptr e = new_entry();
        e->name = name;
        e->file_date = pack_date_time(date, 0);
        e->description = lines(description);
        return e;
    }
    static entry_ptr comment(const std::string& text, bool header = false) {
        entry_ptr e = new_entry();
        e->description.add_line(text);
        e->flags = header ? file_entry::header_line : file_entry::comment_line;
        return e;
    }
    // Names of the entries not removed, "-" for comment and header lines.
    static std::string names(const file_area& a) {
        std::string out;
        for (const file_entry* e = a.list.head; e; e = e->next) {
            EXPECT_EQ(e->next ? e->next->prev : a.list.tail, e);
            if (e->has(file_entry::removed)) continue;
            if (!out.empty()) out += ',';
            out += e->name.empty() ? "-" : e->name;
        }
        return out;
    }
    static const file_entry* find(const file_area& a, const std::string& name) {
        for (const file_entry* e = a.list.head; e; e = e->next)
            if (e->name == name) return e;
        return nullptr;
    }

    // A file under C:\ with a DOS date (noon).
    void put(const std::string& path, const std::string& content, uint16_t date) {
        write_file(drive() / path, content);
        host::forget_directory_cache(host);   // a change made outside the program
        ASSERT_TRUE(host::set_file_stamp(host, (drive() / path).string(), {date, dos_time(12, 0, 0)}));
    }
    bool exists(const std::string& path) { return fs::exists(drive() / path); }
    // "FILES/A" as the DOS name "C:\FILES\A".
    static std::string dos(const std::string& path) {
        std::string d = "C:\\" + path;
        for (char& c : d)
            if (c == '/') c = '\\';
        return d;
    }
    // The date `days` days before the test clock's 26 Oct 1996 (days out of
    // the month carry over).
    static uint16_t days_ago(int days) {
        host::local_time t = host::make_local_time(1996, 10, 26 - days);
        return dos_date(t.year, t.month, t.day);
    }

    std::vector<std::vector<uint8_t>> records;
    std::unique_ptr<activity_log> log;
};

}  // namespace zeb::test
