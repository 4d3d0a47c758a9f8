// Opening, loading, reading, writing, appending and compacting the
// configuration files.
#include "core/config_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/activity_log.h"
#include "core/text_util.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

bool valid_number(int number) { return number >= 0 && number <= 9 && number != 6; }

// The configuration directory from ZEB: one trailing separator removed, made
// current when it names a drive, one trailing separator added ("/" after a
// host path, "\" after a DOS name).
std::string config_directory_of(host::system& host, bool make_current) {
    std::string dir = zeb_variable(host);
    if (dir.empty()) return {};
    // A host path is joined as the host writes paths.
    bool host_path = dir[0] == '/' && dir.find('\\') == std::string::npos;
    remove_backslash(dir);
    while (host_path && dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The files are named by the full path; a directory that cannot be made
    // current fails the open that follows, which reports it.
    if (make_current) (void)host::change_to_directory(host, dir);
    if (!host_path) dir += '\\';
    else if (dir.back() != '/') dir += '/';
    return dir;
}

std::string find_config_directory(host::system& host) { return config_directory_of(host, true); }

// Where the area set of a layout starts, or -1 when it has none.
int64_t area_set_offset(const record_schema& s) {
    for (const field& f : s.fields)
        if (f.type == field_type::area_set) return f.offset;
    return -1;
}

const record_schema no_layout{"", nullptr, -2, 0, -1, {}};

}  // namespace

std::string config_directory_name(host::system& host) { return config_directory_of(host, false); }

std::string zeb_variable(const host::system& host) { return host.zeb_variable; }

const char* record_file_name(int number) {
    if (number == CONFIG_FILE) return "CONFIG.ZEB";
    if (!valid_number(number)) return nullptr;
    const record_schema* s = record_schema_for(number);
    return s ? s->file_name : nullptr;
}

bool record_file_present(run_context& ctx, int number) {
    const char* name = record_file_name(number);
    if (!name || number < 0) return false;
    return ctx.file(number).is_open() || host::file_exists(ctx.host, find_config_directory(ctx.host) + name);
}

// ---- record -------------------------------------------------------------------

record record::with_defaults(const record_schema& schema) {
    record r(schema);
    apply_defaults(schema, r.bytes_.data());
    return r;
}

const record_schema* record::layout() const { return schema_ ? schema_ : &no_layout; }

bool record::area_in_set(int n) const {
    if (!schema_) return false;
    int64_t at = area_set_offset(*schema_);
    return at >= 0 && view().area_in(area_set_field{uint32_t(at)}, n);
}

// ---- record_file ----------------------------------------------------------------

record_file::record_file(int number, host::system* host, value_notice* notice)
    : number_(number), host_(host), notice_(notice) {
    if (valid_number(number)) schema_ = record_schema_for(number);
    if (schema_) checked_ = checked_fields(*schema_);
}

void record_file::check_values(int32_t n, record& r) {
    if (checked_.empty()) return;
    std::vector<range_fix> fixes;
    bring_into_range(checked_, *schema_, r.data(), r.size(), fixes);
    std::vector<range_fix> moved;
    for (const range_fix& fix : fixes)
        if (fix.now != fix.was) moved.push_back(fix);
    if (moved.empty()) moved_.erase(n);
    else moved_[n] = std::move(moved);
    if (fixes.empty() || !notice_ || !notice_->log) return;
    for (const range_fix& fix : fixes)
        if (!fix.f->quiet_in_run && notice_->told.emplace(number_, n, fix.f->offset).second)
            notice_->log->write("? " + range_fix_text(host::format("%s record %d", schema_->file_name, int(n)), fix), -1);
}

bool record_file::open(std::string* error) {
    path_.clear();
    stream.close();
    moved_.clear();
    if (!schema_ || !host_) return false;
    host::system& host = *host_;
    path_ = find_config_directory(host) + schema_->file_name;
    std::string why;
    bool made = false;
    stream = host::file::open(host, path_, host::open_mode::update, host::share_mode::deny_write, &why);
    if (!stream && !host::file_exists(host, path_) && !host::directory_exists(host, path_)) {
        // Only a file that is not there is made; one that exists but is held
        // or unreadable is the sysop's configuration and stays untouched.
        stream = host::file::open(host, path_, host::open_mode::create, host::share_mode::deny_write, &why);
        made = stream.is_open();
    }
    if (!stream) {
        if (error) *error = why;
        return false;
    }
    int64_t length = stream.size();
    count_ = length < 0 ? 0 : int32_t(length / schema_->size);
    if (count_ == 0 && !append(blank())) {
        // A record file without its default record is no record file: one
        // made here goes again.
        if (error) *error = "the default record could not be written (" + stream.reason() + ")";
        stream.close();
        if (made) (void)host::remove_file(host, path_);
        return false;
    }
    return true;
}

bool record_file::read(int32_t n, record& out) {
    if (!stream || !schema_ || n < 1 || n > count_) return false;
    if (!stream.seek(int64_t(n - 1) * schema_->size)) return false;
    record got(*schema_);
    // A record cut short (the file shrank since it was counted) is not one.
    if (stream.read(got.data(), got.size()) != got.size()) return false;
    check_values(n, got);
    out = std::move(got);
    return true;
}

bool record_file::write(int32_t n, const record& r) {
    if (!stream || !schema_ || n < 1 || r.schema() != schema_) return false;
    if (!stream.seek(int64_t(n - 1) * schema_->size)) return false;
    auto moved = moved_.find(n);
    if (moved == moved_.end()) return stream.write(r.bytes().data(), r.size()) && stream.flush();
    // A value the read brought into range goes back as the sysop wrote it,
    // unless the step changed the field itself: the file stays the sysop's
    // to mend.
    record out = r;
    record_ref ref = out.ref();
    for (const range_fix& fix : moved->second)
        if (ref.get(*fix.f) == fix.now) ref.set(*fix.f, fix.was);
    return stream.write(out.bytes().data(), out.size()) && stream.flush();
}

bool record_file::append(const record& r) {
    if (!stream || !schema_ || r.schema() != schema_) return false;
    // Append at the record boundary after the last whole record, so that a
    // partial tail is overwritten rather than misaligning the new record.
    if (!stream.seek(int64_t(count_) * schema_->size)) return false;
    bool ok = stream.write(r.bytes().data(), r.size()) && stream.flush();
    if (ok) ++count_;
    return ok;
}

record_file_lease::record_file_lease(run_context& ctx, int number, std::string* error)
    : file_(ctx.file(number)) {
    if (file_.is_open()) return;
    opened_here_ = file_.open(error);
}

record_file_lease::~record_file_lease() {
    // Every write was flushed as it was made; closing loses nothing.
    if (opened_here_) (void)file_.close();
}

// ---- run_context ------------------------------------------------------------------

run_context::run_context(host::system& h) : host(h) {
    for (int n = 0; n <= 9; ++n) files[n] = record_file(n, &h, &values_told);
}

record_file& run_context::file(int number) {
    static record_file none;
    if (!valid_number(number)) {
        none.close();
        return none;
    }
    return files[number];
}

// ---- the configuration ------------------------------------------------------------

bool open_record_file(run_context& ctx, int number, std::string* error) {
    if (number != CONFIG_FILE) return ctx.file(number).open(error);
    ctx.config_directory = find_config_directory(ctx.host);
    ctx.config_path = ctx.config_directory + "CONFIG.ZEB";
    ctx.config_stream.close();
    std::string why;
    ctx.config_stream = host::file::open(ctx.host, ctx.config_path, host::open_mode::update, host::share_mode::deny_write, &why);
    if (!ctx.config_stream && error) *error = why;
    return ctx.config_stream.is_open();
}

void close_record_file(run_context& ctx, int number) {
    if (number == CONFIG_FILE) ctx.config_stream.close();
    else ctx.file(number).close();
}

const char* bbs_software_name_for(int bbs_type) {
    static const char* const names[] = {
        "RemoteAccess 2.02", "SuperBBS 1.17", "QuickBBS 2.76", "RemoteAccess 2.50", "RemoteAccess 1.11",
        "QuickBBS 2.81/Hudson", "QuickBBS 2.81/GoldBase", "", "Concord O.O1", "ProBoard 2.15",
        "Lora 2.40", "Maximus 2.02", "Maximus 3.01",
    };
    if (bbs_type < 0 || bbs_type >= int(std::size(names))) return "";
    return names[bbs_type];
}

std::string config_damage_text(const std::string& path, int64_t length) {
    return host::format("'%s' is damaged: it holds %lld bytes where a configuration holds %u", path.c_str(),
                        static_cast<long long>(length), unsigned(config_size));
}

load_report load_configuration(run_context& ctx) {
    host::file& in = ctx.config_stream;
    std::array<uint8_t, config_size> bytes{};
    size_t got = 0;
    int64_t length = in.size();
    if (length >= 0 && in.seek(0)) got = in.read(bytes.data(), bytes.size());
    if (length < 0 || in.error()) {
        load_report failed{load_status::unreadable, {}, in.error() ? in.reason() : host::error_text(errno ? errno : EIO)};
        in.close();
        return failed;
    }
    // The version decides first, so that a file of another layout (another
    // size, too) is sent to the upgrade. A file of this version that is not
    // of its size, or one too short to tell, lost its settings or has
    // another's bytes after them: running on would work the BBS by zeros.
    bool has_version = length >= 2 && got >= 2;
    uint16_t version = has_version ? uint16_t(bytes[0] | bytes[1] << 8) : 0;
    if (has_version && version != config_version) {
        in.close();
        return {load_status::wrong_version,
                host::format("\n\n! '%s' is for an older version.  Aborting.\n", ctx.config_path.c_str()) +
                    "Run 'ZEBCFG -UPGRADE' to upgrade the configuration.\n",
                {}};
    }
    if (length != int64_t(config_size) || got != config_size) {
        in.close();
        return {load_status::damaged,
                "\n\n! " + config_damage_text(ctx.config_path, length) + ".  Aborting.\n" +
                    "Restore it from a backup or write it again with ZEBCFG.\n",
                {}};
    }
    ctx.config_bytes = bytes;

    std::string cont = ctx.text(config_f::continuation_chars);
    ctx.continuation_as_read.assign(reinterpret_cast<const char*>(ctx.config_bytes.data()) +
                                        config_f::continuation_chars.offset,
                                    config_f::continuation_chars.width);
    size_t semi = cont.find(';');
    if (semi != std::string::npos) ctx.set_text(config_f::continuation_chars, cont.substr(0, semi));

    ctx.bbs_software = bbs_software_name_for(int(ctx.number(config_f::bbs_type)));
    return {};
}

namespace {

void log_write_failure(activity_log* log, const std::string& path, const std::string& why) {
    if (log) log->printf(-1, "! Unable to write '%s' - (%s)", path.c_str(), why.c_str());
}

}  // namespace

bool write_settings(run_context& ctx, activity_log* log) {
    if (!ctx.config_stream) return false;
    // The ";" cut off continuation_chars at load is for this run only; the
    // file keeps the sysop's characters.
    std::array<uint8_t, config_size> out = ctx.config_bytes;
    if (ctx.continuation_as_read.size() == config_f::continuation_chars.width)
        std::copy(ctx.continuation_as_read.begin(), ctx.continuation_as_read.end(),
                  out.begin() + config_f::continuation_chars.offset);
    if (ctx.config_stream.seek(0) && ctx.config_stream.write(out.data(), out.size()) && ctx.config_stream.flush())
        return true;
    log_write_failure(log, ctx.config_directory + "CONFIG.ZEB", ctx.config_stream.reason());
    return false;
}

bool compact_record_files(run_context& ctx, bool keep_settings, activity_log* log) {
    bool all_ok = true;
    auto failed = [&](const std::string& path, const std::string& why) {
        log_write_failure(log, path, why);
        all_ok = false;
    };
    std::string dir = find_config_directory(ctx.host);
    for (const record_schema* s : record_file_schemas()) {
        std::string path = dir + s->file_name;
        std::string why;
        host::file in = host::file::open(ctx.host, path, host::open_mode::update, host::share_mode::deny_write, &why);
        if (!in) {
            // A record file that is not there has nothing to compact.
            if (host::file_exists(ctx.host, path)) failed(path, why);
            continue;
        }
        host::replacement out = host::replacement::begin(ctx.host, path, &why, &in);
        if (!out.is_open()) {
            failed(path, why);
            continue;
        }
        std::vector<uint8_t> rec(s->size);
        bool ok = true;
        while (in.read(rec.data(), rec.size()) == rec.size()) {
            uint16_t deleted = s->deleted_offset >= 0
                                   ? uint16_t(rec[s->deleted_offset] | rec[s->deleted_offset + 1] << 8)
                                   : 0;
            if (deleted == 0 && !out.out().write(rec.data(), rec.size())) {
                ok = false;
                break;
            }
        }
        if (in.error()) ok = false;
        in.close();
        if (!ok) {
            why = in.error() ? in.reason() : out.out().reason();
            out.abandon();
            failed(path, why);
        } else if (!out.commit(&why)) {
            failed(path, why);
        }
    }
    if (!keep_settings && ctx.config_stream && !write_settings(ctx, log)) all_ok = false;
    return all_ok;
}

}  // namespace zeb
