// The BBS area definition files of every package: the first byte picks the
// package (its value modulo 13 is the bbs_type), file or message areas
// (0x80) and whether the whole import runs into the record files (0x40);
// the rest is the definition file. For Maximus the rest is the control file
// and up to three include files A.CTL, B.CTL and C.CTL beside it, cut at
// zero bytes. Every read must stay inside its record, never give more
// areas than the file holds records (a short last one included), and leave no merged file behind.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "areas/area_import.h"
#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/status_console.h"
#include "fuzz/fuzz_support.h"
#include "platform/console.h"

using namespace zeb;

namespace {

// CONFIG.ZEB of the package, with no log (nothing of the run piles up
// from input to input).
std::string configuration(int type) {
    record cfg = record::with_defaults(config_schema());
    cfg.set_text(config_f::system_path, "");
    cfg.set_text(config_f::activity_log_path, "");
    cfg.set_text(config_f::bbs_path, "C:\\BBS\\");
    cfg.set_text(config_f::temp_path, "C:\\TEMP\\");
    cfg.set(config_f::bbs_type, zeb::bbs_type(type));
    return std::string(reinterpret_cast<const char*>(cfg.bytes().data()), cfg.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int type = (data[0] & 0x3f) % 13;
    const area_kind kind = data[0] & 0x80 ? area_kind::msg : area_kind::file;
    const bool import = data[0] & 0x40;
    fuzz::scratch_drive& d = fuzz::drive();
    d.empty_dir("BBS");
    d.empty_dir("TEMP");
    d.empty_dir("ZEB");
    d.host.zeb_variable = "C:\\ZEB";
    d.write("ZEB/CONFIG.ZEB", configuration(type));

    bbs_definition def = kind == area_kind::file ? file_area_definition(type) : msg_area_definition(type);
    if (def.file_name) {
        std::string name = std::string("BBS/") + def.file_name;
        if (is_maximus(type)) {
            auto parts = fuzz::split(data + 1, size - 1, 4);
            d.write(name, parts[0]);
            const char* includes[] = {"BBS/A.CTL", "BBS/B.CTL", "BBS/C.CTL"};
            for (int i = 0; i < 3; ++i)
                if (!parts[size_t(i) + 1].empty()) d.write(includes[i], parts[size_t(i) + 1]);
        } else {
            d.write(name, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        }
    }

    run_context ctx(d.host);
    std::string why;
    if (!open_record_file(ctx, CONFIG_FILE, &why)) {
        fprintf(stderr, "CONFIG.ZEB: %s\n", why.c_str());
        std::abort();
    }
    if (load_configuration(ctx).status != load_status::loaded) std::abort();
    activity_log log(ctx);
    host::console screen(false);
    status_console console(screen);
    command_line line;
    run_services run{ctx, log, console, line};

    if (import) {
        (void)(kind == area_kind::file ? file_areas_changed(run) : msg_areas_changed(run));
        (void)(kind == area_kind::file ? import_file_areas(run) : import_msg_areas(run));
        (void)compact_record_files(ctx, true, &log);
    } else {
        area_source src;
        if (open_area_source(run, kind, src)) {
            const record_schema& out = *record_schema_for(kind == area_kind::file ? FILEAREA_FILE : MSGAREA_FILE);
            std::vector<uint8_t> buffer(out.size);
            size_t areas = 0;
            while (kind == area_kind::file ? read_file_area(run, src, buffer.data()) : read_msg_area(run, src, buffer.data()))
                ++areas;
            // A short last record is an area too, read as far as it goes.
            if (def.layout && areas > (size - 1 + def.layout->size - 1) / def.layout->size) std::abort();
            close_area_source(ctx, src);
        }
    }
    close_record_file(ctx, CONFIG_FILE);
    if (std::filesystem::exists(d.at("TEMP/MAXTMP.ZEB"))) std::abort();
    return 0;
}
