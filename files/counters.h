// Download counters and area totals. The log reading leaves one transfer
// record per upload and download in XUPDINFO.ZEB (logs/stats_files.h); the
// BBSDL and MAILERDL options of the file area pass raise the counters of an
// area's entries from it, and the run driver removes the file after the
// area loop once any area has read it, so that each download is counted in
// one run. The totals (files, bytes, downloads, most downloaded file) are
// worked out for every area the pass processes; the header macros, the
// Allfiles/Newfiles lists and the file area overview bulletin show them.
//
// Only download records raise a counter (an upload is not a download), and
// a counter that has reached 65535, the most its 16 bits hold, stays there.
#pragma once

#include <cstdint>
#include <functional>

#include "files/listing.h"

namespace zeb {

// Raises the counters of the area's entries from XUPDINFO.ZEB in
// system_path, for the records of the BBS logs when the area's BBSDL is on
// and those of the mailer logs when its MAILERDL is on: each download
// raises the first entry of its name that is still to be written, logged
// "[UPDATE] Updating counter for '%s'". A missing XUPDINFO.ZEB is nothing to
// do; once it opens, the run is told that it was consumed. A read error ends
// the update with the records read before it. Returns the counters raised.
int update_counters(file_area& area);

// area.totals of the entries with a name that are not removed. Among files
// with the same highest count the last one wins; when nothing was ever
// downloaded the top file is "[None]" with size 0.
void area_totals(file_area& area);
// The same over the entries that `counts` takes (all when it is empty).
file_totals totals_of(const entry_list& list, const std::function<bool(const file_entry&)>& counts = {});

// The totals of area n read on their own, for the bulletins: zero when the
// listing does not open ("! [AREA_INFO] Unable to open area #%d") or does
// not read ("! [AREA_INFO] Unable to read area #%d").
struct area_figures {
    int64_t files = 0;
    int64_t bytes = 0;
    int64_t downloads = 0;
};
area_figures area_info(run_context& ctx, activity_log& log, uint32_t area_number);

}  // namespace zeb
