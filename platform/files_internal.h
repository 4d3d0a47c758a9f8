// What the units of the file services share and nobody else needs: error
// texts, name resolution with a reason, whole-file lock probes and the
// fault check of the host object's plan.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/files.h"

namespace zeb::host::detail {

inline const char* const sharing_violation = "sharing violation: the file is in use by another program";

inline void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

inline void fail_errno(std::string* error, int e) { fail(error, error_text(e)); }

inline bool resolve_to(system& sys, std::string_view dos_name, std::string& host, std::string* error) {
    resolved_path r = resolve(sys, dos_name);
    if (!r.ok) {
        fail(error, r.error);
        return false;
    }
    host = std::move(r.path);
    return true;
}

// True (with the reason in `error`) when the plan fails this call.
inline bool faulted(system& sys, call_kind kind, std::string* error, std::string_view target = {}) {
    int e = 0;
    if (!fault_due(sys, kind, e, target)) return false;
    fail_errno(error, e);
    return true;
}

std::string without_trailing_slash(std::string path);
std::string parent_of(const std::string& path);

bool set_ofd_lock(int fd, short type, int64_t start, int64_t length);
bool lock_refused(int e);

// Whether another opener holds a lock over the whole file (deny-write or
// exclusive).
bool whole_file_lock_held(int fd, short probe);

}  // namespace zeb::host::detail
