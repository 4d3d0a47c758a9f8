// The listings of every storage type: any bytes in their files are read,
// written back, read and written again. The reader must not crash, and the
// second rewrite must give the bytes of the first (a rewrite may normalise
// a listing once, never again).
//
// The first byte picks the storage type (its value modulo 3: file database,
// Concord, FILES.BBS) and, in its upper bits, the download counter digits;
// the rest is cut at zero bytes into the listing's files (header, index and
// text of a database; header and text of Concord; FILES.BBS whole).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/record_schemas.h"
#include "core/schema.h"
#include "files/listing.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos_path.h"
#include "platform/host.h"

namespace {

using namespace zeb;

std::string root;

void put(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

std::string get(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "(none)";
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, got);
    std::fclose(f);
    return out;
}

void make_root() {
    root = fuzz::scratch_file("");
    if (!root.empty() && root.back() == '/') root.pop_back();
    for (const char* d : {"/ZEB", "/FDB", "/FDB/HDR", "/FDB/IDX", "/FDB/TXT", "/FILES"})
        if (std::system(("mkdir -p '" + root + d + "'").c_str()) != 0) std::abort();
}

// One read and rewrite of area 1; false when the area did not open.
bool rewrite_once(host::system& sys, const std::vector<uint8_t>& area_record) {
    run_context ctx(sys);
    if (!open_record_file(ctx, CONFIG_FILE)) std::abort();
    if (load_configuration(ctx).status != load_status::loaded) std::abort();
    close_record_file(ctx, CONFIG_FILE);
    activity_log log(ctx);
    file_area area(ctx, log);
    std::copy(area_record.begin(), area_record.end(), area.area_record.begin());
    area.area_number = 1;
    if (!open_area(area, area_mode::read)) return false;
    bool read = read_area(area);
    close_area(area);
    if (!read) return false;
    area.modified = true;
    if (!open_area(area, area_mode::write)) return false;
    bool written = write_area(area);
    return close_area(area) && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (root.empty()) make_root();
    const int type = data[0] % 3;
    const int digits = (data[0] >> 2) % 4;

    std::vector<uint8_t> config(config_schema().size);
    apply_defaults(config_schema(), config.data());
    record_ref c(config_schema(), config.data(), config.size());
    c.set_text(config_f::system_path, "C:\\ZEB\\");
    c.set_text(config_f::activity_log_path, "C:\\ZEB\\ZEB.LOG");
    c.set_text(config_f::file_base_path, "C:\\FDB\\");
    c.set(config_f::dl_counter_digits, digits);
    put(root + "/ZEB/CONFIG.ZEB", std::string_view(reinterpret_cast<const char*>(config.data()), config.size()));

    std::vector<uint8_t> area(record_schema_for(FILEAREA_FILE)->size);
    apply_defaults(*record_schema_for(FILEAREA_FILE), area.data());
    record_ref a(*record_schema_for(FILEAREA_FILE), area.data(), area.size());
    a.set_text(filearea_f::area_name, "Fuzz");
    a.set_text(filearea_f::area_path, "C:\\FILES\\");
    a.set(filearea_f::storage_type, storage_type(type));
    if (type == 1) a.set_text(filearea_f::listing_path, "CBASE");

    std::vector<std::string> files;
    if (type == 0) files = {root + "/FDB/HDR/FDB1.HDR", root + "/FDB/IDX/FDB1.IDX", root + "/FDB/TXT/FDB1.TXT"};
    else if (type == 1) files = {root + "/FDB/CBASE.HDR", root + "/FDB/CBASE.TXT"};
    else files = {root + "/FILES/FILES.BBS"};
    auto parts = zeb::fuzz::split(data + 1, size - 1, files.size());
    for (size_t i = 0; i < files.size(); ++i) put(files[i], parts[i]);

    host::system sys;
    sys.zeb_variable = "C:\\ZEB\\";
    host::map_drive(sys, 'C', root);
    if (!rewrite_once(sys, area)) return 0;
    std::vector<std::string> once;
    for (const std::string& f : files) once.push_back(get(f));
    host::map_drive(sys, 'C', root);
    if (!rewrite_once(sys, area)) std::abort();   // what it wrote it reads again
    for (size_t i = 0; i < files.size(); ++i)
        if (get(files[i]) != once[i]) {
            std::fprintf(stderr, "second rewrite of %s changed it\n", files[i].c_str());
            std::abort();
        }
    return 0;
}
