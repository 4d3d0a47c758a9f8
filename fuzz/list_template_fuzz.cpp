// File lines of the lists from a line template and a description of any
// bytes, at any column: every line written ends, and none runs wider than
// its indent and the 80 characters a kept line may have (a hyphen more).
#include <cstdlib>
#include <string>

#include "files/lists.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/list_fuzz_support.h"

namespace {

void check_lines(const std::string& out, size_t widest) {
    if (!out.empty() && out.back() != '\n') std::abort();
    size_t start = 0;
    for (size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1)
        if (lf - start > widest) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = zeb::fuzz::list_state();
    auto parts = zeb::fuzz::split(data, size, 3);
    zeb::entry_ptr e = zeb::new_entry();
    e->name = "ZEBRA.ZIP";
    e->description = zeb::description_text::from_lines(parts[1]);
    const std::string_view numbers = parts[2];
    const int column = numbers.empty() ? 0 : static_cast<unsigned char>(numbers[0]);
    e->size = numbers.size() > 1 ? int32_t(static_cast<unsigned char>(numbers[1]) << 23) : 0;
    e->times_downloaded = numbers.size() > 2 ? uint16_t(static_cast<unsigned char>(numbers[2]) * 300) : 0;

    std::string described;
    zeb::print_description(*e, described, column, numbers.size() > 3);
    const size_t indent = column > 70 ? 40 : size_t(column);
    check_lines(described, indent + 81);

    const std::string line = zeb::template_line(*s.area, *e, parts[0]);
    if (!line.empty() && line.back() != '\n') std::abort();
    return 0;
}
