// The Debian archiver and scanner commands.
#include "archives/linux_tables.h"

#include "core/record_schemas.h"

namespace zeb {

namespace {

// One row of command strings for an archive type. Rows carry no type number: put_linux_tables
// copies row t into archiver entry t, so the row order must follow the type order, and an empty
// string marks a command that is not there.
struct linux_set {
    const char* packer;
    const char* unpacker;
    const char* add;
    const char* extract;
};

// By archive type: ARC, ARJ, HAP, LZH, PAK, SQZ, ZIP, ZOO, UC2, RAR.
constexpr linux_set linux_archivers[10] = {
    {"arc", "arc", "a", "x"},
    {"arj", "arj", "a -e -y", "e -y"},
    {"", "", "", ""},
    {"jlha", "lhasa", "a", "e"},
    {"", "", "", ""},
    {"", "", "", ""},
    {"zip", "unzip", "-q -j -X", "-o -qq -C -j"},
    {"", "", "", ""},
    {"", "", "", ""},
    {"", "unrar-free", "", "-x -f --extract-no-paths"},
};

}  // namespace

void put_linux_tables(record_ref config) {
    // The bound of 10 has to match the table's row count, since a larger one would read past its
    // end.
    for (uint32_t t = 0; t < 10; ++t) {
        record_ref set = config.entry(config_f::archiver_table, t).entry(archiver_entry_f::set1, 0);
        set.set_text(archiver_set_f::packer, linux_archivers[t].packer);
        set.set_text(archiver_set_f::unpacker, linux_archivers[t].unpacker);
        set.set_text(archiver_set_f::add_switches, linux_archivers[t].add);
        set.set_text(archiver_set_f::extract_switches, linux_archivers[t].extract);
    }
    for (uint32_t n = 0; n < 5; ++n) {
        record_ref set = config.entry(config_f::scanner_table, n).entry(scanner_entry_f::set1, 0);
        set.set_text(scanner_set_f::program, n == 0 ? "clamscan" : "");
        set.set_text(scanner_set_f::switches, n == 0 ? "--no-summary --infected" : "");
        set.set_text(scanner_set_f::directory, "");
        // The errorlevel is stored as text; clamscan exits with 1 when it finds a virus.
        set.set_text(scanner_set_f::virus_errorlevel, n == 0 ? "1" : "");
    }
}

}  // namespace zeb
