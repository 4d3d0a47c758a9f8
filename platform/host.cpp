// The host object's fault plan, and how the process keeps its memory.
#include "platform/host.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/dos_path.h"

namespace zeb::host {

void keep_freed_memory() {
#if defined(__GLIBC__)
    // Freed memory is handed back only beyond this much at the top of the
    // heap, and blocks below the second size come from the heap, where the
    // next area finds them again; peaks stay those of the largest area.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

const char* call_kind_name(call_kind k) {
    switch (k) {
    case call_kind::open: return "open";
    case call_kind::read: return "read";
    case call_kind::write: return "write";
    case call_kind::rename: return "rename";
    case call_kind::remove: return "remove";
    case call_kind::lock: return "lock";
    case call_kind::directory_read: return "directory read";
    case call_kind::attribute: return "attribute change";
    }
    return "call";
}

bool fault_due(system& sys, call_kind kind, int& error_number, std::string_view target) {
    fault_plan& p = sys.faults;
    if (p.fail_at <= 0 || !(p.kinds & kind_bit(kind))) return false;
    int64_t n = ++p.calls;
    if (p.trace) p.trace->emplace_back(target);
    bool due = n == p.fail_at || (n > p.fail_at && p.persistent);
    // A full disk stays full: every later write fails as well.
    if (!due && p.disk_full && kind == call_kind::write && n > p.fail_at) due = true;
    if (!due) return false;
    if (p.failed++ == 0) {
        p.first_failed = kind;
        p.first_failed_target = std::string(target);
    }
    error_number = p.disk_full && kind == call_kind::write ? ENOSPC : p.error_number;
    errno = error_number;
    return true;
}

void plan_fault(system& sys, int64_t nth, unsigned kinds, int error_number, bool disk_full) {
    sys.faults = fault_plan{};
    sys.faults.fail_at = nth;
    sys.faults.kinds = kinds;
    sys.faults.error_number = error_number;
    sys.faults.disk_full = disk_full;
}

void clear_faults(system& sys) { sys.faults = fault_plan{}; }

}  // namespace zeb::host
