// The defaults of CONFIG.ZEB that one default per field cannot say, and the
// catalogue of record files. The tables themselves are in
// core/record_schemas.h.
#include "core/record_schemas.h"

#include <string_view>

#include "core/bytes.h"

namespace zeb {

namespace layouts {

namespace {

// One command set as plain text, its members in the order of the columns of the tables below.
struct archiver_defaults {
    const char* packer;
    const char* unpacker;
    const char* add_switches;
    const char* extract_switches;
};

// The row number is the archive_type value, so row 6 must be ZIP. A row left out at the end would
// compile and leave null pointers.
constexpr archiver_defaults default_archivers[archiver_table_count] = {
    {"PKPAK.EXE", "PKUNPAK.EXE", "-au", "-xr"},
    {"ARJ.EXE", "ARJ.EXE", "a -e -m1 -s -t0 -y", "e -c -y"},
    {"HAP.EXE", "PAH.EXE", "a", "e"},
    {"LHA.EXE", "LHA.EXE", "a /mt", "e /cm"},
    {"PAK.EXE", "PAK.EXE", "A /L /ST", "E /WA"},
    {"SQZ.EXE", "SQZ.EXE", "a /p3q0z3", "e /o1"},
    {"PKZIP.EXE", "PKUNZIP.EXE", "-ao -~", "-o -ed"},
    {"ZOO.EXE", "ZOO.EXE", "a:", "eO"},
    {"UC2.EXE", "UC2.EXE", "A -BFTT", "E -F"},
    {"RAR.EXE", "RAR.EXE", "A -Y -STD", "E -Y -STD -EP -C-"},
};
// ZIP's second set names the free zip tools instead.
constexpr archiver_defaults default_zip_set2 = {"ZIP.EXE", "UNZIP.EXE", "-k -j", "-C -j -o"};

// Writes the four texts of one set through the handles; the record_ref is a view, so the bytes
// land in the configuration buffer itself.
void put_archiver_set(record_ref set, const archiver_defaults& d) {
    set.set_text(archiver_set_f::packer, d.packer);
    set.set_text(archiver_set_f::unpacker, d.unpacker);
    set.set_text(archiver_set_f::add_switches, d.add_switches);
    set.set_text(archiver_set_f::extract_switches, d.extract_switches);
}

}  // namespace

// The archiver and scanner tables differ per entry, which one default per
// field cannot say.
void config_extra_defaults(uint8_t* config) {
    // The buffer must hold config_size bytes.
    record_ref cfg(config_layout, config, config_size);
    for (uint32_t t = 0; t < archiver_table_count; ++t) {
        record_ref entry = cfg.entry(config_f::archiver_table, t);
        put_archiver_set(entry.entry(archiver_entry_f::set1, 0), default_archivers[t]);
        // At t = 6 set 2 gets ZIP.EXE and UNZIP.EXE; the other nine types get the same commands in
        // both sets.
        bool zip = t == uint32_t(archive_type::zip);
        put_archiver_set(entry.entry(archiver_entry_f::set2, 0), zip ? default_zip_set2 : default_archivers[t]);
    }
    // Scanner entry 0 gets the same texts in sets 1 and 2; its set 3 and entries 1 to 4 are not
    // touched here.
    for (uint32_t s = 0; s < 2; ++s) {
        record_ref set = cfg.entry(config_f::scanner_table, 0).entry(s == 0 ? scanner_entry_f::set1 : scanner_entry_f::set2, 0);
        set.set_text(scanner_set_f::program, "SCAN.EXE");
        set.set_text(scanner_set_f::switches, "/nomem /sub /all");
        set.set_text(scanner_set_f::directory, "C:\\UTILITY\\");
        set.set_text(scanner_set_f::virus_errorlevel, "1");
    }
}

}  // namespace layouts

const record_schema& config_schema() { return layouts::config_layout; }

std::span<const record_schema* const> record_file_schemas() { return layouts::record_files; }

// Searches by number, not by position: the catalogue has no 6, so 6 gives nullptr, as does the -2
// of the entry layouts.
const record_schema* record_schema_for(int number) {
    if (number == -1) return &layouts::config_layout;
    for (const record_schema* s : layouts::record_files)
        if (s->number == number) return s;
    return nullptr;
}

// The comparison is exact, case included: "lists" is found, "LISTS" and "LISTS.ZEB" give nullptr.
const record_schema* record_schema_named(std::string_view name) {
    if (name == layouts::config_layout.name) return &layouts::config_layout;
    for (const record_schema* s : layouts::record_files)
        if (name == s->name) return s;
    return nullptr;
}

}  // namespace zeb
