// Whole-file copies that keep the source's stamp and never leave half a
// target behind.
#include "files/copyfile.h"

#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "platform/files.h"

namespace zeb {

namespace {

// The end of a copy written to `out` (`ok` and `why` say how the writing
// went): its stamp, its way to the disk and, unless `held`, its rename.
bool finish_copy(activity_log& log, host::replacement& out, const std::string& dst, const host::dos_stamp* stamp,
                 bool ok, std::string why, bool held) {
    // The stamp goes on before the rename, so the target never shows up with
    // the time of the copy.
    if (ok && stamp && !host::set_file_stamp(out.out(), *stamp)) {
        ok = false;
        // The stamp flushes what is buffered first: a write that fails there
        // is the reason.
        why = out.out().error() ? out.out().reason() : std::string("cannot set its date and time");
    }
    if (ok && !out.prepare(&why)) ok = false;
    // Bytes that are the old target's own leave the old file in place, and
    // with it its stamp: it takes the source's here.
    const bool same_bytes = ok && out.unchanged();
    if (ok && (same_bytes || !held) && !out.commit(&why)) ok = false;
    if (ok && same_bytes && stamp && !host::set_file_stamp(log.context().host, dst, *stamp)) {
        ok = false;
        why = "cannot set its date and time";
    }
    if (!ok) {
        out.abandon();
        log.printf(-1, "! [COPYFILE] Could not write target file '%s' - (%s)", dst.c_str(), why.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool copyfile(activity_log& log, std::string_view source, std::string_view target) {
    const std::string src(source), dst(target);
    std::string why;
    host::file in = host::file::open(log.context().host, src, host::open_mode::read, host::share_mode::shared, &why);
    if (!in) {
        log.printf(-1, "! [COPYFILE] Could not open source file '%s' - (%s)", src.c_str(), why.c_str());
        return false;
    }
    host::dos_stamp stamp;
    const bool stamped = host::get_file_stamp(in, stamp);
    // A target that is already such a copy (last night's backup of a
    // listing that did not change since) is left alone: no rewrite, no
    // flush, and its stamp stays.
    if (stamped && host::holds_copy(log.context().host, in, dst, stamp)) return true;
    host::replacement out = host::replacement::begin(log.context().host, dst, &why);
    if (!out.is_open()) {
        log.printf(-1, "! [COPYFILE] Could not open target file '%s' - (%s)", dst.c_str(), why.c_str());
        return false;
    }

    std::vector<char> block(64 * 1024);
    bool ok = true;
    for (;;) {
        size_t got = in.read(block.data(), block.size());
        if (got == 0) break;
        if (!out.out().write(block.data(), got)) {
            ok = false;
            break;
        }
    }
    if (in.error()) {
        ok = false;
        why = "reading the source failed: " + in.reason();
    } else if (!ok) {
        why = out.out().reason();
    }

    in.close();
    return finish_copy(log, out, dst, stamped ? &stamp : nullptr, ok, why, false);
}

bool begin_copy(activity_log& log, std::string_view bytes, const host::dos_stamp* stamp, std::string_view target,
                host::replacement& out) {
    const std::string dst(target);
    std::string why;
    out.abandon();
    if (stamp && host::holds_copy(log.context().host, bytes, dst, *stamp)) return true;
    out = host::replacement::begin_later(log.context().host, dst, &why);
    if (!out.is_open()) {
        log.printf(-1, "! [COPYFILE] Could not open target file '%s' - (%s)", dst.c_str(), why.c_str());
        return false;
    }
    return true;
}

bool write_copy(activity_log& log, std::string_view bytes, const host::dos_stamp* stamp, std::string_view target,
                host::replacement& out) {
    std::string why;
    // No bytes still make a file: the target is not an empty one.
    const bool ok = bytes.empty() ? !out.out().error() : out.write(bytes);
    if (!ok) why = out.out().reason();
    return finish_copy(log, out, std::string(target), stamp, ok, why, true);
}

bool link_copy(std::string_view source, uint64_t size, host::dos_stamp stamp, host::replacement& out) {
    return out.is_open() && out.link_from(source, size, stamp);
}

bool commit_copy(activity_log& log, std::string_view target, host::replacement& out) {
    std::string why;
    if (!out.is_open() || out.commit(&why)) return true;
    out.abandon();
    log.printf(-1, "! [COPYFILE] Could not write target file '%s' - (%s)", std::string(target).c_str(), why.c_str());
    return false;
}

}  // namespace zeb
