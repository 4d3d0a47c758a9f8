// The area-definition check and the import into FILEAREA.ZEB and
// MSGAREA.ZEB, the run driver's side of the BBS area import.
#include "areas/area_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "core/bytes.h"

namespace zeb {

namespace {

struct import_kind {
    area_kind kind;
    int number;               // record file
    const char* time_field;   // CONFIG.ZEB header stamps
    const char* date_field;
    bool (*read)(run_services&, area_source&, uint8_t*);
    // The fields the BBS gives; the others are the sysop's.
    std::span<const char* const> refreshed;
};

constexpr const char* file_refreshed[] = {"area_name",    "area_path",  "listing_path", "download_security",
                                          "storage_type", "fdb_number"};
constexpr const char* msg_refreshed[] = {"msg_area_name", "msg_base_path", "msg_security", "base_type", "board"};

const import_kind file_import{area_kind::file, FILEAREA_FILE, "file_areas_time", "file_areas_date", read_file_area,
                              file_refreshed};
const import_kind msg_import{area_kind::msg, MSGAREA_FILE, "msg_areas_time", "msg_areas_date", read_msg_area,
                             msg_refreshed};

bool areas_changed(run_services& run, const import_kind& k) {
    area_source src;
    if (!open_area_source(run, k.kind, src)) return false;
    record_ref cfg = run.ctx.config();
    bool changed = src.stamp.time != cfg.get(k.time_field) || src.stamp.date != cfg.get(k.date_field);
    close_area_source(run.ctx, src);
    return changed;
}

void copy_field(const record_ref& from, record_ref& to, const char* name) {
    const field* f = to.schema().find(name);
    if (f && f->offset + f->width <= to.size() && f->offset + f->width <= from.size())
        std::memcpy(to.data() + f->offset, from.data() + f->offset, f->width);
}

// Puts the BBS-given fields of the area read into the current record.
void refresh(const import_kind& k, const record_ref& area, record_ref rec) {
    for (const char* name : k.refreshed) copy_field(area, rec, name);
    if (k.kind == area_kind::file) {
        // Bits 0 and 1 come from the BBS, the others are the sysop's.
        rec.set("area_flags", (rec.get("area_flags") & ~int64_t(3)) | (area.get("area_flags") & 3));
    }
    // An area the BBS has is not one that disappeared.
    rec.set("deleted", 0);
}

bool import_areas(run_services& run, const import_kind& k) {
    run_context& ctx = run.ctx;
    area_source src;
    if (!open_area_source(run, k.kind, src)) return false;
    std::string why;
    if (!open_record_file(ctx, k.number, &why)) {
        run.log.printf(-1, "! Unable to open '%s' - (%s)", ctx.last_path.c_str(), why.c_str());
        close_area_source(ctx, src);
        return false;
    }
    const std::string record_path = ctx.last_path;
    const record_schema& schema = *record_schema_for(k.number);

    // The records are read whole first and the file is replaced in one
    // piece: a failure part way leaves every record as it was.
    std::vector<std::vector<uint8_t>> records;
    bool ok = true;
    for (int32_t m = 1; ok && m <= ctx.record_count(k.number); ++m) {
        ok = read_record(ctx, k.number, m);
        record_ref r = ctx.record(k.number);
        if (ok) records.emplace_back(r.data(), r.data() + r.size());
        else run.log.printf(-1, "! Unable to read '%s'", record_path.c_str());
    }

    std::vector<uint8_t> buffer(schema.size);
    record_ref area(schema, buffer.data(), buffer.size());
    size_t n = 0;
    while (ok && k.read(run, src, buffer.data())) {
        ++n;
        if (n > records.size()) records.push_back(buffer);
        else refresh(k, area, record_ref(schema, records[n - 1].data(), schema.size));
    }
    if (ok && src.failed) {
        // A read error is not the end of the areas: marking the rest
        // deleted would drop areas the BBS still has.
        run.log.printf(-1, "! Unable to read '%s'", src.path.c_str());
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
        for (size_t m = n; m < records.size(); ++m)
            record_ref(schema, records[m].data(), schema.size).set("deleted", 1);
        std::string why;
        host::replacement out = host::replacement::begin(ctx.host, record_path, &why, &ctx.files[k.number].stream);
        ok = out.is_open();
        for (size_t m = 0; ok && m < records.size(); ++m) ok = out.out().write(records[m].data(), schema.size);
        ok = ok && out.commit(&why);
        if (!ok) {
            if (why.empty()) why = host::error_text(errno ? errno : EIO);
            run.log.printf(-1, "! Unable to write '%s' - (%s)", record_path.c_str(), why.c_str());
        }
    }
    close_record_file(ctx, k.number);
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
