// SORT and PACK. Each run is sorted with one array and one library sort;
// the items carry an upper-cased copy of the name and the date key, so the
// compare function never reaches into the entries.
#include "files/sort_pack.h"

#include <algorithm>
#include <vector>

#include "core/record_schemas.h"
#include "core/text_util.h"
#include "files/listing_storage.h"

namespace zeb {

namespace {

struct sort_item {
    std::string name;      // upper case
    uint16_t date = 0;     // DOS date: grows with the date
    // Points at the live list node while the keys beside it are copies, so sorting only shuffles
    // items and leaves the list links alone until relink_run.
    file_entry* entry = nullptr;
};

bool name_before(const sort_item& a, const sort_item& b) { return a.name < b.name; }

// Each compare here is strict, giving false for equal keys, as std::stable_sort requires; a >= or
// <= in its place would break that contract.
void sort_run(std::vector<sort_item>& items, int order) {
    switch (order) {
        case 0:
            std::stable_sort(items.begin(), items.end(), name_before);
            break;
        case 1:
            std::stable_sort(items.begin(), items.end(), [](const sort_item& a, const sort_item& b) { return b.name < a.name; });
            break;
        case 2:
            std::stable_sort(items.begin(), items.end(), [](const sort_item& a, const sort_item& b) { return a.date > b.date; });
            break;
        case 3:
            std::stable_sort(items.begin(), items.end(), [](const sort_item& a, const sort_item& b) {
                // The name decides only between equal dates: C.ZIP and A.ZIP of one day become
                // A.ZIP, C.ZIP, and B.ZIP of the next day follows both.
                return a.date != b.date ? a.date < b.date : a.name < b.name;
            });
            break;
        case 4:
            std::stable_sort(items.begin(), items.end(), [](const sort_item& a, const sort_item& b) {
                return a.date != b.date ? a.date > b.date : a.name > b.name;
            });
            break;
        case 5:
            std::stable_sort(items.begin(), items.end(), [](const sort_item& a, const sort_item& b) { return a.date < b.date; });
            break;
        default:
            break;   // every entry compares equal
    }
}

}  // namespace

void sort_entries(file_area& area) { sort_entries(area, int(area.record().get(filearea_f::sort_order))); }

void sort_entries(file_area& area, int sort_order) {
    std::vector<sort_item> items;
    std::vector<file_entry*> run;
    file_entry* e = area.list.head;
    while (e) {
        if (!e->is_file()) {
            e = e->next;
            continue;
        }
        // Null when the run starts the list, just as after ends up null when the run reaches its
        // end. Neither neighbour belongs to the run, so both still mark its place once the entries
        // between them are reordered.
        file_entry* before = e->prev;
        file_entry* after = e;
        size_t count = 0;
        while (after && after->is_file()) {
            ++count;
            after = after->next;
        }
        items.clear();
        items.reserve(count);
        // Follows the old next links, so it has to finish before relink_run is called.
        for (file_entry* r = e; r != after; r = r->next) items.push_back({upper_copy(r->name), date_half(r->file_date), r});
        sort_run(items, sort_order);
        run.clear();
        run.reserve(count);
        for (const sort_item& item : items) run.push_back(item.entry);
        relink_run(area.list, before, after, run);
        // The entry e may now stand anywhere in its run, so the walk goes on from the first entry
        // past the run.
        e = after;
    }
}

int pack_entries(file_area& area) {
    const storage_module* module = storage_module_for(area.record().get(filearea_f::storage_type));
    if (!module || !module->deleted_attribute) return 0;
    int packed = 0;
    for (file_entry* e = area.list.head; e; e = e->next) {
        // Skipping entries already marked means a second call on the same list returns 0. Marked
        // entries stay linked, so e->next remains good.
        if (!(e->attributes & module->deleted_attribute) || e->has(file_entry::removed)) continue;
        e->flags |= file_entry::removed;
        ++packed;
    }
    return packed;
}

}  // namespace zeb
