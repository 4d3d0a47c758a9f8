// Opening, loading, reading, writing, appending and compacting the
// configuration files.
#include "core/config_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/activity_log.h"
#include "core/text_util.h"
#include "platform/dos_path.h"

namespace zeb {

namespace {

constexpr uint32_t area_set_bytes = 1024;

bool valid_number(int number) { return number >= 0 && number <= 9 && number != 6; }

// The configuration directory from ZEB: one trailing backslash removed, made
// current when it names a drive, one trailing backslash added.
std::string find_config_directory(host::system& host) {
    std::string dir = zeb_variable(host);
    if (dir.empty()) return {};
    remove_backslash(dir);
    host::change_to_directory(host, dir);
    dir += '\\';
    return dir;
}

uint32_t split_size(const record_file_state& f) {
    for (const field& fl : f.schema->fields)
        if (fl.type == field_type::area_set) return fl.offset;
    return f.schema->size;
}

}  // namespace

std::string zeb_variable(const host::system& host) { return host.zeb_variable; }

const char* record_file_name(int number) {
    if (number == CONFIG_FILE) return "CONFIG.ZEB";
    if (!valid_number(number)) return nullptr;
    const record_schema* s = record_schema_for(number);
    return s ? s->file_name : nullptr;
}

run_context::run_context(host::system& h) : host(h) {
    for (int n = 0; n <= 9; ++n) {
        if (!valid_number(n)) continue;
        files[n].schema = record_schema_for(n);
        if (files[n].schema) files[n].buffer.assign(files[n].schema->size, 0);
    }
}

std::string run_context::text(std::string_view name) const {
    record_ref r(config_schema(), const_cast<uint8_t*>(config_bytes.data()), config_bytes.size());
    return r.text(name);
}

int64_t run_context::number(std::string_view name) const {
    record_ref r(config_schema(), const_cast<uint8_t*>(config_bytes.data()), config_bytes.size());
    return r.get(name);
}

void run_context::set_text(std::string_view name, std::string_view value) { config().set_text(name, value); }
void run_context::set_number(std::string_view name, int64_t value) { config().set(name, value); }

record_ref run_context::record(int number) {
    static const record_schema none{"", nullptr, -2, 0, -1, {}};
    static uint8_t nothing[1];
    if (!valid_number(number) || !files[number].schema) return record_ref(none, nothing, 0);
    return record_ref(*files[number].schema, files[number].buffer.data(), files[number].buffer.size());
}

int32_t run_context::record_count(int number) const { return valid_number(number) ? files[number].count : 0; }

bool run_context::area_in_set(int n) const {
    if (last_area_set_file < 0 || n < 0 || n >= int(area_set_bytes * 8)) return false;
    const record_file_state& f = files[last_area_set_file];
    uint32_t off = split_size(f);
    uint16_t word = uint16_t(f.buffer[off + size_t(n / 16) * 2] | f.buffer[off + size_t(n / 16) * 2 + 1] << 8);
    return (word & (1u << (n % 16))) != 0;
}

bool open_record_file(run_context& ctx, int number, std::string* error) {
    ctx.last_path.clear();
    const char* name = record_file_name(number);
    if (!name) return false;
    ctx.config_directory = find_config_directory(ctx.host);
    ctx.last_path = ctx.config_directory + name;

    host::file& stream = number == CONFIG_FILE ? ctx.config_stream : ctx.files[number].stream;
    stream.close();
    std::string why;
    bool made = false;
    stream = host::file::open(ctx.host, ctx.last_path, host::open_mode::update, host::share_mode::deny_write, &why);
    if (!stream && number != CONFIG_FILE && !host::file_exists(ctx.host, ctx.last_path) &&
        !host::directory_exists(ctx.host, ctx.last_path)) {
        // Only a file that is not there is made; one that exists but is held
        // or unreadable is the sysop's configuration and stays untouched.
        stream = host::file::open(ctx.host, ctx.last_path, host::open_mode::create, host::share_mode::deny_write, &why);
        made = stream.is_open();
    }
    if (!stream) {
        if (error) *error = why;
        return false;
    }
    if (number == CONFIG_FILE) return true;

    record_file_state& f = ctx.files[number];
    int64_t length = stream.size();
    f.count = length < 0 ? 0 : int32_t(length / f.schema->size);
    if (f.count == 0 && !append_record(ctx, number, false)) {
        // A record file without its default record is no record file: one
        // made here goes again.
        if (error) *error = host::error_text(errno ? errno : EIO);
        stream.close();
        if (made) host::remove_file(ctx.host, ctx.last_path);
        return false;
    }
    return true;
}

void close_record_file(run_context& ctx, int number) {
    if (number == CONFIG_FILE) ctx.config_stream.close();
    else if (valid_number(number)) ctx.files[number].stream.close();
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

load_status load_configuration(run_context& ctx, host::console* screen, std::string* error) {
    host::file& in = ctx.config_stream;
    std::array<uint8_t, config_size> bytes{};
    size_t got = 0;
    if (in.seek(0)) got = in.read(bytes.data(), bytes.size());
    if (in.error()) {
        if (error) *error = host::error_text(errno ? errno : EIO);
        in.close();
        return load_status::unreadable;
    }
    uint16_t version = got >= 2 ? uint16_t(bytes[0] | bytes[1] << 8) : 0;
    if (got < config_header_size || version != config_version) {
        if (screen) {
            screen->clear();
            screen->release();
        }
        std::printf("\n\n! '%s' is for an older version.  Aborting.\n", ctx.last_path.c_str());
        std::printf("Run 'ZEBCFG -UPGRADE' to upgrade the configuration.\n");
        std::fflush(stdout);
        in.close();
        return load_status::wrong_version;
    }
    // A body cut short keeps zeros where the file ends.
    ctx.config_bytes = bytes;

    std::string cont = ctx.text("continuation_chars");
    size_t semi = cont.find(';');
    if (semi != std::string::npos) ctx.set_text("continuation_chars", cont.substr(0, semi));

    ctx.bbs_software = bbs_software_name_for(int(ctx.number("bbs_type")));
    return load_status::loaded;
}

bool read_record(run_context& ctx, int number, int32_t n) {
    if (!valid_number(number) || n <= 0) return false;
    record_file_state& f = ctx.files[number];
    if (!f.stream || !f.schema) return false;
    if (!f.stream.seek(int64_t(n - 1) * f.schema->size)) return false;
    // A record beyond the end leaves the buffer as it was; a partial one is
    // not taken either.
    std::vector<uint8_t> tmp(f.schema->size);
    size_t got = f.stream.read(tmp.data(), tmp.size());
    if (got == tmp.size()) f.buffer = std::move(tmp);
    if (split_size(f) != f.schema->size) ctx.last_area_set_file = number;
    return !f.stream.error();
}

bool write_record(run_context& ctx, int number, int32_t n) {
    if (!valid_number(number) || n <= 0) return false;
    record_file_state& f = ctx.files[number];
    if (!f.stream || !f.schema) return false;
    if (!f.stream.seek(int64_t(n - 1) * f.schema->size)) return false;
    return f.stream.write(f.buffer.data(), f.buffer.size()) && f.stream.flush();
}

bool append_record(run_context& ctx, int number, bool keep_buffer) {
    if (!valid_number(number)) return false;
    record_file_state& f = ctx.files[number];
    if (!f.schema) return false;
    if (!keep_buffer) apply_defaults(*f.schema, f.buffer.data());
    if (split_size(f) != f.schema->size) ctx.last_area_set_file = number;
    // Append at the record boundary after the last whole record, so that a
    // partial tail is overwritten rather than misaligning the new record.
    if (!f.stream || !f.stream.seek(int64_t(f.count) * f.schema->size)) return false;
    bool ok = f.stream.write(f.buffer.data(), f.buffer.size()) && f.stream.flush();
    if (ok) ++f.count;
    return ok;
}

namespace {

void log_write_failure(activity_log* log, const std::string& path, const std::string& why) {
    if (log) log->printf(-1, "! Unable to write '%s' - (%s)", path.c_str(), why.c_str());
}

}  // namespace

bool write_settings(run_context& ctx, activity_log* log) {
    if (!ctx.config_stream) return false;
    if (ctx.config_stream.seek(0) && ctx.config_stream.write(ctx.config_bytes.data(), ctx.config_bytes.size()) &&
        ctx.config_stream.flush())
        return true;
    log_write_failure(log, ctx.config_directory + "CONFIG.ZEB", host::error_text(errno ? errno : EIO));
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
            why = host::error_text(errno ? errno : EIO);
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
