// The file area pass: the selected options on one file area, in a fixed
// order, between one reading and at most one rewrite of its listing.
//
// Option words. The sixteen words of the area record (SORT, HEADERS, ADOPT,
// ORPHAN, OLD, BACKUP, PACK, REARC, COMMENT, SCAN, IMPORTDIZ, EXPORTDIZ,
// IMPORTBBS, EXPORTBBS, BBSDL, MAILERDL) stand as they are on a run without
// arguments. With arguments each word is tested for the area: a word given
// without an area list follows the area's own setting, a word with a list is
// on for the listed areas and off for the others, a word not given is off.
// RESTORE (command line only) copies the backups over the listing first.
//
// The order: restore; IMPORTBBS; read (BACKUP copies the listing files to
// their backups as they are opened); ADOPT; ORPHAN; OLD; PACK; the archive
// pass; SORT; download counters; area totals; HEADERS; lists; rewrite when
// anything changed; EXPORTBBS. Adopting comes before orphan removal so an
// adopted file is never an orphan; sorting after everything that adds or
// removes entries.
#pragma once

#include <cstdint>
#include <span>

#include "core/run_services.h"
#include "files/listing.h"

namespace zeb {

// The pass over area `area_number` with its FILEAREA.ZEB record (197
// bytes). `area` is a file area object made for this run's context and log,
// with no list. Returns 1 when the record was passed over because its name
// or path is empty (nothing shown or logged), else 0.
int file_area_pass(file_area& area, run_services& run, uint32_t area_number, std::span<const uint8_t> record);

// The step of the run's area loop: the pass over area `area_number`, whose
// record the loop has just read.
void run_file_area_pass(run_services& run, int area_number, const record& rec);

// The OKFILE step of the run.
void run_write_okfile(run_services& run);

}  // namespace zeb
