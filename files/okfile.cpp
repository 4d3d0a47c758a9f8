// The requestable directory list, from the FILEAREA.ZEB records.
#include "files/okfile.h"

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/text_util.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// The BBS types whose mailers want a file mask behind each directory.
bool wants_mask(int bbs_type) {
    switch (bbs_type) {
        case 3:    // RemoteAccess 2.50
        case 5:    // QuickBBS 2.81 with Hudson
        case 8:    // Concord
        case 9:    // ProBoard
            return true;
        default:
            return false;
    }
}

}  // namespace

bool write_okfile(run_context& ctx, activity_log& log, command_line& line) {
    log.printf(0, "[OKFILE] %s", "Generating list of requestable directories");
    const std::string* word = nullptr;
    for (std::string& arg : line.args) {
        make_upper(arg);
        if (arg.find("OKFILE") != std::string::npos) {
            word = &arg;
            break;
        }
    }
    if (!word) {
        log.write("! [OKFILE] No parameter passed on command line", -1);
        return false;
    }
    const int64_t level = digits_value(*word);
    const bool mask = wants_mask(int(ctx.number(config_f::bbs_type)));

    const std::string path = ctx.text(config_f::okfile_path);
    std::string why;
    host::replacement out = host::replacement::begin(ctx.host, path, &why);
    if (!out.is_open()) {
        log.printf(-1, "! [OKFILE] Unable to create '%s' - (%s)", path.c_str(), why.c_str());
        return false;
    }
    record_file_lease areas(ctx, FILEAREA_FILE);
    if (!areas) {
        out.abandon();
        return false;
    }
    host::text_writer text(&out.out());
    record rec;
    for (int32_t n = 1; n <= areas->count(); ++n) {
        if (!areas->read(n, rec)) {
            // A list without the area would hide a directory callers may
            // ask for; the list of the last run stays.
            log.printf(-1, "! [OKFILE] Unable to read record %d of '%s'", int(n), areas->path().c_str());
            out.abandon();
            return false;
        }
        if (rec.text(filearea_f::area_name).empty() || rec.get(filearea_f::download_security) > level) continue;
        text.printf(mask ? "%s*.*\n" : "%s\n", rec.text(filearea_f::area_path).c_str());
    }
    if (!out.commit(&why)) {
        log.printf(-1, "! [OKFILE] Unable to create '%s' - (%s)", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

}  // namespace zeb
