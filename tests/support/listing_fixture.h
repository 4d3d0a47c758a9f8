// Test fixture for the listing storage: a configuration on drive C:, one
// file area record held in a file_area, the activity log's lines, and
// builders for database and Concord files.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/activity_log.h"
#include "files/listing.h"
#include "files/listing_layouts.h"
#include "tests/support/config_dir.h"
#include "tests/support/entry_text.h"

namespace zeb::test {

// Runs the listing storage on one file area and builds the binary files it reads. A test may
// change `rec` and `config` after SetUp; start() then writes and loads the configuration and
// copies `rec` into a new file_area, which read(), rewrite() and entries() work on, so start()
// must come before them. The builders below turn plain descriptions of records into the bytes of
// database and Concord files, which a test can put on the drive before reading.
class listing_test : public config_dir_test {
protected:
    // The base goes first, because it prepares the drive and creates the configuration that is
    // changed here.
    void SetUp() override {
        config_dir_test::SetUp();
        rec = default_record(*record_schema_for(FILEAREA_FILE));
        area_ref().set_text(filearea_f::area_name, "Test area");
        area_ref().set_text(filearea_f::area_path, "C:\\FILES\\");
        fs::create_directories(drive() / "FILES");
        config.ref().set_text(config_f::file_base_path, "C:\\FDB\\");
        config.ref().set_text(config_f::sysop_name, "Sysop Name");
    }
    // The area was built on the log, so it is released before it, and both go before the base is
    // torn down.
    void TearDown() override {
        area.reset();
        log.reset();
        config_dir_test::TearDown();
    }

    // A view on `rec`, not on the area: changes made through it after start() do not reach the
    // area's own copy.
    record_ref area_ref() { return record_ref(*record_schema_for(FILEAREA_FILE), rec.data(), rec.size()); }

    // Loads the configuration and makes the area object for area `number`.
    void start(uint32_t number = 1) {
        // Loading comes first, as the log and the area are both built on ctx.
        load();
        log = std::make_unique<activity_log>(ctx);
        area = std::make_unique<file_area>(ctx, *log);
        std::copy(rec.begin(), rec.end(), area->area_record.begin());
        area->area_number = number;
    }

    // The backups, which a pass puts in place with its rewrite, go in place
    // at once.
    bool read(bool backup = false, bool restore = false) {
        // Backups are committed on each path out, even when opening or reading fails.
        if (!open_area(*area, area_mode::read, backup, restore)) {
            commit_backups(*area);
            return false;
        }
        bool ok = read_area(*area);
        close_area(*area);
        commit_backups(*area);
        return ok;
    }
    bool rewrite() {
        if (!open_area(*area, area_mode::write)) return false;
        bool ok = write_area(*area);
        // close_area stands first so that it runs even after a failed write; the result is true
        // only if both succeed.
        return close_area(*area) && ok;
    }

    // Gives the entries in list order as pointers to the area's own nodes, so changes through them
    // reach what rewrite() writes.
    std::vector<file_entry*> entries() {
        std::vector<file_entry*> out;
        for (file_entry* e = area->list.head; e; e = e->next) out.push_back(e);
        return out;
    }

    fs::path files_dir() { return drive() / "FILES"; }

    std::vector<uint8_t> rec;
    std::unique_ptr<activity_log> log;
    std::unique_ptr<file_area> area;
};

// A database record as a fixture describes it.
struct fdb_fixture_record {
    std::string name;
    std::string description;       // stored with a NUL after it
    bool no_description = false;   // offset -1
    std::string uploader;
    std::string password;
    std::array<std::string, 5> keywords{};
    // Stored in the index as given and not computed from the keywords, so a test sets both to
    // match or to differ.
    std::array<uint32_t, 5> crcs{};
    int32_t size = 0;
    uint32_t upload_date = 0, file_date = 0, last_download = 0;
    uint16_t times_downloaded = 0;
    uint8_t attributes = 0;
    uint16_t cost = 0;
};

// Record i starts at i * fdb_header_size in `hdr` and at i * fdb_index_size in `idx`; `txt` holds
// the descriptions one after another.
struct fdb_fixture {
    std::vector<uint8_t> hdr, idx, txt;
};

inline fdb_fixture make_fdb(const std::vector<fdb_fixture_record>& records) {
    fdb_fixture f;
    for (const auto& r : records) {
        std::vector<uint8_t> h(fdb_header_size), x(fdb_index_size);
        record_ref hr(fdb_header_schema(), h.data(), h.size()), xr(fdb_index_schema(), x.data(), x.size());
        // The offset is taken before the text is appended: descriptions "abc" and "de" get 0 and
        // 4, and `txt` ends with 7 bytes. An empty description still stores its NUL, unlike
        // no_description, which stores nothing.
        int32_t offset = r.no_description ? -1 : int32_t(f.txt.size());
        namespace hf = fdb_header_f;
        namespace xf = fdb_index_f;
        hr.set_text(hf::name, r.name);
        hr.set(hf::size, r.size);
        hr.set_text(hf::uploader, r.uploader);
        hr.set(hf::upload_date, r.upload_date);
        hr.set(hf::file_date, r.file_date);
        hr.set(hf::last_download, r.last_download);
        hr.set(hf::times_downloaded, r.times_downloaded);
        hr.set(hf::attributes, r.attributes);
        hr.set_text(hf::password, r.password);
        for (uint32_t k = 0; k < 5; ++k) {
            hr.set_text(fdb_keyword_f[k], r.keywords[k]);
            xr.set(fdb_keyword_crc_f[k], r.crcs[k]);
        }
        hr.set(hf::cost, r.cost);
        hr.set(hf::description_offset, offset);
        // Name, upload date and description offset stand in both header and index, and are written
        // with the same values.
        xr.set_text(xf::name, r.name);
        xr.set(xf::upload_date, r.upload_date);
        xr.set(xf::description_offset, offset);
        if (!r.no_description) {
            f.txt.insert(f.txt.end(), r.description.begin(), r.description.end());
            f.txt.push_back(0);
        }
        f.hdr.insert(f.hdr.end(), h.begin(), h.end());
        f.idx.insert(f.idx.end(), x.begin(), x.end());
    }
    return f;
}

struct concord_fixture_record {
    std::string field;   // the 11-character name field
    std::string description;
    std::string uploader;
    int32_t size = 0;
    uint32_t date = 0;
    uint16_t times_downloaded = 0, attributes = 0, extra_word = 0, cost = 0;
};

// Returns the record file first and the text file second. Each text block is the description, the
// uploader, extra_word and cost: for "abc" and "me" the lengths are 4 and 3, the block takes 4 + 3
// + 4 = 11 bytes, and the next text_offset is 11.
inline std::pair<std::vector<uint8_t>, std::vector<uint8_t>> make_concord(
    const std::vector<concord_fixture_record>& records) {
    std::vector<uint8_t> hdr, txt;
    for (const auto& r : records) {
        std::vector<uint8_t> h(concord_record_size);
        record_ref hr(concord_record_schema(), h.data(), h.size());
        // The name is copied raw to the start of the record, without padding or a length check, so
        // the fixture must give it in its stored form.
        std::copy(r.field.begin(), r.field.end(), h.begin());
        hr.set(concord_f::size, r.size);
        hr.set(concord_f::date, r.date);
        hr.set(concord_f::times_downloaded, r.times_downloaded);
        hr.set(concord_f::attributes, r.attributes);
        hr.set(concord_f::text_offset, int32_t(txt.size()));
        // Both lengths include the terminating NUL.
        hr.set(concord_f::description_length, r.description.size() + 1);
        hr.set(concord_f::uploader_length, r.uploader.size() + 1);
        txt.insert(txt.end(), r.description.begin(), r.description.end());
        txt.push_back(0);
        txt.insert(txt.end(), r.uploader.begin(), r.uploader.end());
        txt.push_back(0);
        for (uint16_t w : {r.extra_word, r.cost}) {
            // The low byte goes first: 0x0102 is stored as 02 01.
            txt.push_back(uint8_t(w));
            txt.push_back(uint8_t(w >> 8));
        }
        hdr.insert(hdr.end(), h.begin(), h.end());
    }
    return {hdr, txt};
}

}  // namespace zeb::test
