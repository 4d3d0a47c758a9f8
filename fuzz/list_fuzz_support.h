// What the list targets share: a configuration in memory (no files), its
// log, and the object of area 1 whose macros and lines they expand.
#pragma once

#include <memory>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "files/listing.h"
#include "platform/host.h"

namespace zeb::fuzz {

struct list_scratch {
    host::system sys;
    std::unique_ptr<run_context> ctx;
    std::unique_ptr<activity_log> log;
    std::unique_ptr<file_area> area;

    list_scratch() {
        host::set_clock(sys, host::make_local_time(1996, 10, 26, 14, 5, 0));
        ctx = std::make_unique<run_context>(sys);
        apply_defaults(config_schema(), ctx->config_bytes.data());
        ctx->set_text(config_f::sysop_name, "Sam Sysop");
        ctx->set_text(config_f::bbs_name, "The Zebra Crossing BBS");
        log = std::make_unique<activity_log>(*ctx);
        area = std::make_unique<file_area>(*ctx, *log);
        area->area_number = 1;
        area->totals.files = 1234;
        area->totals.bytes = 5000000;
        area->totals.top_file = "ZEBRA.ZIP";
        ctx->list_totals = {2147483647, -1, 7};
    }
};

inline list_scratch& list_state() {
    static list_scratch s;
    return s;
}

}  // namespace zeb::fuzz
