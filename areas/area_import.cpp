// The area-definition check and the import into FILEAREA.ZEB and
// MSGAREA.ZEB, the run driver's side of the BBS area import.
#include "areas/area_import.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/bytes.h"

namespace zeb {

namespace {

struct import_kind {
    area_kind kind;
    int number;                    // record file
    number_field time_field;       // CONFIG.ZEB header stamps
    number_field date_field;
    number_field deleted;
    bool (*read)(run_services&, area_source&, uint8_t*);
    // The fields the BBS gives; the others are the sysop's.
    std::span<const field* const> refreshed;
};

constexpr const field* file_refreshed[] = {
    field_named(layouts::filearea_fields, "area_name"),    field_named(layouts::filearea_fields, "area_path"),
    field_named(layouts::filearea_fields, "listing_path"), field_named(layouts::filearea_fields, "download_security"),
    field_named(layouts::filearea_fields, "storage_type"), field_named(layouts::filearea_fields, "fdb_number"),
};
constexpr const field* msg_refreshed[] = {
    field_named(layouts::msgarea_fields, "msg_area_name"), field_named(layouts::msgarea_fields, "msg_base_path"),
    field_named(layouts::msgarea_fields, "msg_security"),  field_named(layouts::msgarea_fields, "base_type"),
    field_named(layouts::msgarea_fields, "board"),
};

const import_kind file_import{area_kind::file,      FILEAREA_FILE,       config_f::file_areas_time,
                              config_f::file_areas_date, filearea_f::deleted, read_file_area,
                              file_refreshed};
const import_kind msg_import{area_kind::msg,         MSGAREA_FILE,       config_f::msg_areas_time,
                             config_f::msg_areas_date, msgarea_f::deleted, read_msg_area,
                             msg_refreshed};

bool areas_changed(run_services& run, const import_kind& k) {
    area_source src;
    if (!open_area_source(run, k.kind, src)) return false;
    record_ref cfg = run.ctx.config();
    bool changed = src.stamp.time != cfg.get(k.time_field) || src.stamp.date != cfg.get(k.date_field);
    close_area_source(run.ctx, src);
    return changed;
}

void copy_field(const record_ref& from, record_ref& to, const field& f) {
    if (f.offset + f.width <= to.size() && f.offset + f.width <= from.size())
        std::memcpy(to.data() + f.offset, from.data() + f.offset, f.width);
}

// Puts the BBS-given fields of the area read into the stored record.
void refresh(const import_kind& k, const record_ref& area, record_ref rec) {
    for (const field* f : k.refreshed) copy_field(area, rec, *f);
    if (k.kind == area_kind::file) {
        // The CD-ROM and BBS flags come from the BBS, the others are the sysop's.
        constexpr uint32_t from_bbs = uint32_t(area_flag::cdrom) | uint32_t(area_flag::bbs_flag);
        rec.set(filearea_f::area_flags,
                (rec.get(filearea_f::area_flags) & ~from_bbs) | (area.get(filearea_f::area_flags) & from_bbs));
    }
    // An area the BBS has is not one that disappeared.
    rec.set(k.deleted, 0);
}

bool import_areas(run_services& run, const import_kind& k) {
    run_context& ctx = run.ctx;
    area_source src;
    if (!open_area_source(run, k.kind, src)) return false;
    std::string why;
    record_file_lease file(ctx, k.number, &why);
    if (!file) {
        run.log.printf(-1, "! Unable to open '%s' - (%s)", file->path().c_str(), why.c_str());
        close_area_source(ctx, src);
        return false;
    }
    const std::string record_path = file->path();

    // The records are read whole first and the file is replaced in one
    // piece: a failure part way leaves every record as it was.
    std::vector<record> records;
    bool ok = true;
    for (int32_t m = 1; ok && m <= file->count(); ++m) {
        record r;
        ok = file->read(m, r);
        if (ok) records.push_back(std::move(r));
        else run.log.printf(-1, "! Unable to read '%s' - (%s)", record_path.c_str(), file->reason().c_str());
    }

    record area = file->blank();
    size_t n = 0;
    while (ok && k.read(run, src, area.data())) {
        ++n;
        if (n > records.size()) records.push_back(area);
        else refresh(k, area.ref(), records[n - 1].ref());
    }
    if (ok && src.failed) {
        // A read error is not the end of the areas: marking the rest
        // deleted would drop areas the BBS still has.
        run.log.printf(-1, "! Unable to read '%s' - (%s)", src.path.c_str(), (src.stream.error_number() ? src.stream.reason() : src.text.reason()).c_str());
        ok = false;
    }
    if (ok && n == 0) {
        // An empty definition file is more likely one being rewritten than a
        // BBS without areas; dropping every record would lose the sysop's
        // settings of all areas.
        run.log.printf(-1, "? No areas in '%s' - area records kept", src.path.c_str());
        ok = false;
    }
    if (ok) {
        for (size_t m = n; m < records.size(); ++m) records[m].set(k.deleted, 1);
        std::string why;
        host::replacement out = host::replacement::begin(ctx.host, record_path, &why, &file->stream);
        ok = out.is_open();
        for (size_t m = 0; ok && m < records.size(); ++m) ok = out.out().write(records[m].data(), records[m].size());
        if (!ok && out.is_open()) why = out.out().reason();
        ok = ok && out.commit(&why);
        if (!ok) {
            run.log.printf(-1, "! Unable to write '%s' - (%s)", record_path.c_str(), why.c_str());
        }
    }
    close_area_source(ctx, src);
    // The stamps say "imported"; after a failure the next run tries again.
    if (ok) {
        record_ref cfg = ctx.config();
        cfg.set(k.time_field, src.stamp.time);
        cfg.set(k.date_field, src.stamp.date);
    }
    return ok;
}

}  // namespace

bool file_areas_changed(run_services& run) { return areas_changed(run, file_import); }
bool msg_areas_changed(run_services& run) { return areas_changed(run, msg_import); }
bool import_file_areas(run_services& run) { return import_areas(run, file_import); }
bool import_msg_areas(run_services& run) { return import_areas(run, msg_import); }

}  // namespace zeb
