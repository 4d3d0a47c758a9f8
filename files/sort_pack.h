// SORT and PACK: reordering and thinning the in-memory list of an area
// before it is written back.
//
// SORT orders the file entries of each run, a stretch of entries between
// comment or header lines, by itself; comment and header lines keep their
// places, so a listing divided into sections is sorted section by section.
// The orders (`sort_order` of the area record):
//   0 name ascending          3 oldest first, same date by name ascending
//   1 name descending         4 newest first, same date by name descending
//   2 newest first            5 oldest first
// Names compare without regard to case; dates by the date half of
// `file_date`. Any other value leaves the run as it is. Entries whose keys
// are equal keep their order.
#pragma once

#include "files/listing.h"

namespace zeb {

// Sorts every run of the list by the order of the area record.
void sort_entries(file_area& area);
// The same with the order given.
void sort_entries(file_area& area, int sort_order);

// File database areas: marks `removed` every entry that the database marks
// deleted (attribute bit 0). Other storage types are left as they are.
// Returns the number of entries marked.
int pack_entries(file_area& area);

}  // namespace zeb
