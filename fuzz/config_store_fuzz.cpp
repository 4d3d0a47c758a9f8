// CONFIG.ZEB and the nine record files through the configuration store. The
// first byte picks the file (its value modulo 10: 0 to 9 a record file by
// number, 6 CONFIG.ZEB); the rest is the file. Whatever the bytes: every
// field of everything loaded reads inside its record, a number written back
// as read changes no byte, and writing back what was read gives the same
// file (CONFIG.ZEB, when it loads at all, and every record file holding a
// whole record).
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config_store.h"
#include "fuzz/fuzz_support.h"

using namespace zeb;

namespace {

void walk(record_ref r) {
    for (const field& f : r.schema().fields) {
        if (f.offset + (f.type == field_type::table ? f.width * f.count : f.width) > r.size()) std::abort();
        switch (f.type) {
        case field_type::table:
            for (uint32_t i = 0; i < f.count; ++i)
                if (f.sub) walk(record_ref(*f.sub, r.data() + f.offset + i * f.width, f.width));
            break;
        case field_type::text:
        case field_type::pstring:
            // A length byte or a missing NUL never reaches past the field.
            if (r.text(f).size() > (f.type == field_type::pstring ? f.width - 1 : f.width)) std::abort();
            break;
        case field_type::area_set:
            for (int area : {0, 1, 4095, 8191}) (void)r.area_in(area_set_field{f.offset}, area);
            break;
        case field_type::bytes: break;
        default: {
            std::vector<uint8_t> before(r.data(), r.data() + r.size());
            r.set(f, r.get(f));
            if (std::memcmp(before.data(), r.data(), r.size()) != 0) std::abort();
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int number = data[0] % 10 == 6 ? CONFIG_FILE : data[0] % 10;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::scratch_drive& d = fuzz::drive();
    d.empty_dir("ZEB");
    d.host.zeb_variable = "C:\\ZEB";
    run_context ctx(d.host);

    if (number == CONFIG_FILE) {
        d.write("ZEB/CONFIG.ZEB", bytes);
        if (!open_record_file(ctx, CONFIG_FILE)) std::abort();
        load_report got = load_configuration(ctx);
        if (got.status != load_status::loaded) {
            if (got.status == load_status::unreadable || ctx.config_stream.is_open()) std::abort();
            if (d.read("ZEB/CONFIG.ZEB") != bytes) std::abort();   // refused, untouched
            return 0;
        }
        if (bytes.size() != config_size) std::abort();
        walk(ctx.config());
        if (!write_settings(ctx)) std::abort();
        close_record_file(ctx, CONFIG_FILE);
        if (d.read("ZEB/CONFIG.ZEB") != bytes) std::abort();
        return 0;
    }

    const record_schema& s = *record_schema_for(number);
    d.write(std::string("ZEB/") + s.file_name, bytes);
    record_file& f = ctx.file(number);
    if (!f.open()) std::abort();
    if (f.count() != std::max<int32_t>(1, int32_t(bytes.size() / s.size))) std::abort();
    for (int32_t n = 1; n <= f.count(); ++n) {
        record r;
        if (!f.read(n, r)) std::abort();
        walk(r.ref());
        if (!f.write(n, r)) std::abort();
    }
    f.close();
    std::string after = d.read(std::string("ZEB/") + s.file_name);
    if (bytes.size() >= s.size) {
        if (after != bytes) std::abort();
    } else {
        // A file without a whole record gets its default one in place of the tail.
        record blank = record::with_defaults(s);
        if (after != std::string(reinterpret_cast<const char*>(blank.bytes().data()), blank.size())) std::abort();
    }
    return 0;
}
