// Listing storage: a FILES.BBS of 100,000 entries (every file present in the
// area directory, so each entry costs a directory look-up) and a file
// database of 100,000 records, each read and written back, beside a plain
// copy of the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "core/activity_log.h"
#include "core/bytes.h"
#include "core/config_store.h"
#include "files/listing.h"
#include "files/listing_layouts.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"
#include "tests/support/zeb_test.h"

namespace {

using namespace zeb;
namespace fs = std::filesystem;

// Both storage forms hold this many entries, and all the benchmarks report their items by it, so
// the rates of reading, writing and copying can be compared directly.
constexpr int entries = 100000;

// One BBS tree for all the benchmarks of this file.
struct listing_world {
    test::temp_dir tmp;
    host::system host;
    run_context ctx{host};
    std::unique_ptr<activity_log> log;

    // The configuration bytes are in place before the log is built from ctx. The directory cache
    // is dropped last, because the files are made here without going through the host.
    listing_world() {
        host::map_drive(host, 'C', tmp.str());
        test::config_fixture cfg = test::make_config("C:\\");
        cfg.ref().set_text(config_f::file_base_path, "C:\\FDB\\");
        std::copy(cfg.bytes.begin(), cfg.bytes.end(), ctx.config_bytes.begin());
        log = std::make_unique<activity_log>(ctx);
        make_files_bbs();
        make_database();
        host::forget_directory_cache(host);
    }

    // Builds the listing text with a section line every 1,000 entries and a continuation line
    // every five: 100,000 entries, 100 sections and 20,000 continuations, 120,100 lines in all.
    // Each name is exactly 12 characters, so the descriptions line up.
    void make_files_bbs() {
        fs::create_directories(tmp.path() / "FILES");
        std::string text;
        for (int i = 0; i < entries; ++i) {
            if (i % 1000 == 0) text += host::format(" ==== Section %d ====\r\n", i / 1000);
            std::string name = host::format("F%07d.ZIP", i);
            text += host::format("%-12s [%02d] Description of file number %d, a line of ordinary length\r\n",
                                 name.c_str(), i % 100, i);
            if (i % 5 == 0) text += " +and a continuation line of its description\r\n";
            // One byte is enough: the file has to exist, its content plays no part.
            std::ofstream(tmp.path() / "FILES" / name) << "x";
        }
        test::write_file(tmp.path() / "FILES" / "FILES.BBS", text);
    }

    // Builds the three parts of the database in step: fixed-size records in the header and index
    // files, and texts of varying length, each ended by a zero byte, in the text file. Record i of
    // the header and record i of the index describe the same file.
    void make_database() {
        std::string hdr, idx, txt;
        uint8_t h[fdb_header_size], x[fdb_index_size];
        for (int i = 0; i < entries; ++i) {
            // The two buffers are reused for each record, so they are cleared first; fields not
            // set below are then zero instead of holding bytes of the record before.
            std::fill(std::begin(h), std::end(h), 0);
            std::fill(std::begin(x), std::end(x), 0);
            std::string name = host::format("F%07d.ZIP", i);
            std::string desc = host::format("Description of file number %d\r\nwith a second line\r\n", i);
            namespace hf = fdb_header_f;
            namespace xf = fdb_index_f;
            put_pstring(h, sizeof h, hf::name.offset, hf::name.width, name);
            put_u32(h, sizeof h, hf::size.offset, uint32_t(1000 + i));
            put_pstring(h, sizeof h, hf::uploader.offset, hf::uploader.width, "Some Uploader");
            put_u16(h, sizeof h, hf::times_downloaded.offset, uint16_t(i % 500));
            // The offset is taken before the text is appended, so it points at the text's first
            // byte. The first description has 50 bytes and its terminator, so record 0 gets offset
            // 0 and record 1 gets 51. The index record below must carry the same value.
            put_u32(h, sizeof h, hf::description_offset.offset, uint32_t(txt.size()));
            put_pstring(x, sizeof x, xf::name.offset, xf::name.width, name);
            put_u32(x, sizeof x, xf::description_offset.offset, uint32_t(txt.size()));
            hdr.append(reinterpret_cast<char*>(h), sizeof h);
            idx.append(reinterpret_cast<char*>(x), sizeof x);
            txt += desc;
            txt += '\0';
        }
        test::write_file(tmp.path() / "FDB" / "HDR" / "FDB2.HDR", hdr);
        test::write_file(tmp.path() / "FDB" / "IDX" / "FDB2.IDX", idx);
        test::write_file(tmp.path() / "FDB" / "TXT" / "FDB2.TXT", txt);
    }

    // Type 2 becomes area 1, anything else area 2, the number in the FDB2 file names. Both areas
    // share one directory. The parameter hides the enumeration of the same name, hence the zeb::
    // in the cast.
    std::unique_ptr<file_area> area(int storage_type) {
        auto a = std::make_unique<file_area>(ctx, *log);
        a->area_number = storage_type == 2 ? 1 : 2;
        a->record().set_text(filearea_f::area_name, "Bench");
        a->record().set_text(filearea_f::area_path, "C:\\FILES\\");
        a->record().set(filearea_f::storage_type, zeb::storage_type(storage_type));
        return a;
    }
};

// Built on the first call, not at program start, and then kept, so the 100,000 files are made once
// however often the benchmarks call in.
listing_world& world() {
    static listing_world w;
    return w;
}

// Leaves the entries in the area after closing it; the caller frees them or writes them back. A
// failure aborts the run, since a read that stopped early would pass for a fast one.
void read_once(file_area& a) {
    if (!open_area(a, area_mode::read) || !read_area(a)) std::abort();
    close_area(a);
}

// Freeing is inside the timed loop, so the figure includes it, and each iteration starts from an
// emptied list.
void bench_read(benchmark::State& state, int storage_type) {
    auto a = world().area(storage_type);
    for (auto _ : state) {
        read_once(*a);
        free_entries(*a);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entries);
}

// The list is read once, outside the timing, and every iteration writes that same list. Closing is
// timed and checked along with the writing.
void bench_write(benchmark::State& state, int storage_type) {
    auto a = world().area(storage_type);
    read_once(*a);
    for (auto _ : state) {
        if (!open_area(*a, area_mode::write) || !write_area(*a) || !close_area(*a)) std::abort();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * entries);
}

// The names are relative to the root of the world, which is built here if no other benchmark has
// done so. From the second iteration on the .COPY files exist, and without overwrite_existing
// copy_file would throw.
void bench_copy(benchmark::State& state, std::vector<std::string> files) {
    world();
    const fs::path root = world().tmp.path();
    for (auto _ : state)
        for (const std::string& f : files)
            fs::copy_file(root / f, root / (f + ".COPY"), fs::copy_options::overwrite_existing);
    state.SetItemsProcessed(int64_t(state.iterations()) * entries);
}

void BM_files_bbs_read(benchmark::State& s) { bench_read(s, 2); }
void BM_files_bbs_write(benchmark::State& s) { bench_write(s, 2); }
void BM_files_bbs_plain_copy(benchmark::State& s) { bench_copy(s, {"FILES/FILES.BBS"}); }
// Any value but 2 selects area 2; here 0 is also the storage type put into the area record.
void BM_fdb_read(benchmark::State& s) { bench_read(s, 0); }
void BM_fdb_write(benchmark::State& s) { bench_write(s, 0); }
void BM_fdb_plain_copy(benchmark::State& s) {
    bench_copy(s, {"FDB/HDR/FDB2.HDR", "FDB/IDX/FDB2.IDX", "FDB/TXT/FDB2.TXT"});
}

// Benchmarks run in the order they are registered and share one world, so each copy works on the
// files as the write before it left them.
BENCHMARK(BM_files_bbs_read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_files_bbs_write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_files_bbs_plain_copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fdb_read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fdb_write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fdb_plain_copy)->Unit(benchmark::kMillisecond);

}  // namespace
