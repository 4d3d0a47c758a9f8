// Header and list text lines of any bytes against an area name of any
// bytes: the expansion never gives more than 200 characters, a header line
// always begins with its mark, and a line without "@" comes out as it is.
#include <cstdlib>
#include <string>

#include "core/record_schemas.h"
#include "files/headers.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/list_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = zeb::fuzz::list_state();
    auto parts = zeb::fuzz::split(data, size, 2);
    s.area->record().set_text(zeb::filearea_f::area_name, parts[0]);
    const std::string_view line = parts[1];
    for (bool header : {false, true}) {
        std::string out = zeb::expand_macros(*s.area, line, header);
        if (out.size() > 200) std::abort();
        if (header && out.compare(0, 3, "  \b") != 0) std::abort();
        if (line.find('@') == std::string_view::npos && out.substr(header ? 3 : 0) != line.substr(0, header ? 197 : 200))
            std::abort();
    }
    return 0;
}
