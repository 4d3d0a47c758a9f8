// What the storage units share inside files/: the per-format readers and
// writers, log lines that are kept as the area's message, and the cached
// look-up of a listed file in the area's directories.
#pragma once

#include <string_view>

#include "files/listing.h"

namespace zeb::listing_detail {

void area_log(file_area& area, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Appends an entry made while reading (the list is being built at its end).
void append_read(file_area& area, file_entry* entry);

// The area directory that holds the named file (see file_directory), or
// null; the name must be a plain file name.
const file_area::area_dir* locate(file_area& area, std::string_view name);

// Whether a normal file of the name is in the directory, through the
// directory cache; its size and DOS stamp when asked for.
bool file_in(const file_area::area_dir& dir, std::string_view name, uint64_t* size = nullptr,
             host::dos_stamp* stamp = nullptr);

bool read_file_database(file_area& area);
bool write_file_database(file_area& area);
bool read_concord(file_area& area);
bool write_concord(file_area& area);
bool read_files_bbs(file_area& area);
bool write_files_bbs(file_area& area);

}  // namespace zeb::listing_detail
