// Reading and atomically writing the files of one configuration directory.
#include "tools/lib/conf_files.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/bytes.h"
#include "core/config_store.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tools/lib/conf_text.h"

namespace zeb::conf {

namespace {

// Moves a configuration between its directory and memory, where it is the bytes of CONFIG.ZEB and
// one record_file for each record schema. read_configuration fills it from disk and
// default_configuration from the schemas. load_file lays a document over either, then hands the
// result to write_configuration, which writes only the files marked as changed unless told to
// write all. Those marks link the steps: mark_changes sets them by comparing with the old state,
// and a complete write clears them. Failures come back as false with a text for the user.
constexpr const char* config_name = "CONFIG.ZEB";

// A text may take at most width - 1 bytes; one as long as the width is refused.
bool text_fits(text_field f, const std::string& value) { return value.size() < f.width; }

}  // namespace

// Sets the length to a whole number of records first, so the new one starts on a record boundary.
// With records of 197 bytes and one present, it is written at 197 and the file grows to 394. The
// result is the new count, which is also the new record's number counted from 1.
uint32_t record_file::append_default() {
    bytes.resize(size_t(count()) * schema->size);
    size_t at = bytes.size();
    bytes.resize(at + schema->size);
    // The address is taken after the resize, which may move the bytes.
    apply_defaults(*schema, bytes.data() + at);
    changed = true;
    return count();
}

configuration::configuration() {
    for (const record_schema* s : record_file_schemas()) {
        record_file f;
        f.schema = s;
        files.push_back(std::move(f));
    }
}

// Schemas are compared by address, so a copy of a schema finds nothing and gives nullptr. The
// pointer returned leads into files and lasts only as long as that vector is not changed.
record_file* configuration::file(const record_schema& schema) {
    for (record_file& f : files)
        if (f.schema == &schema) return &f;
    return nullptr;
}

const record_file* configuration::file(const record_schema& schema) const {
    // Casting const away is harmless here, since the other overload only searches.
    return const_cast<configuration*>(this)->file(schema);
}

// A directory given as an option wins over the ZEB variable.
std::string configuration_directory(const host::system& host, std::string_view option_dir) {
    if (!option_dir.empty()) return std::string(option_dir);
    return zeb_variable(host);
}

namespace {

// Host paths (a leading "/" and no backslash) are joined with "/", DOS
// names with "\".
char separator_of(std::string_view dir) {
    return !dir.empty() && dir[0] == '/' && dir.find('\\') == std::string_view::npos ? '/' : '\\';
}

}  // namespace

std::string with_separator(std::string_view dir) {
    std::string d(dir);
    if (d.empty()) return d;
    while (d.size() > 1 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    if (d.size() == 2 && d[1] == ':') return d + '\\';   // "C:" is the drive's current directory
    // The loop keeps a lone separator, and adding another would turn "/" into "//".
    if (d != "/" && d != "\\") d += separator_of(dir);
    return d;
}

std::string join_name(std::string_view dir, std::string_view name) {
    return with_separator(dir) + std::string(name);
}

// Simply appends, so system_path must already end in its separator.
std::string default_activity_log(std::string_view system_path) { return std::string(system_path) + "ZEB.LOG"; }

// When a path is too long the result is false, but out still holds all the defaults without that
// path. load_file relies on this when it ignores the error.
bool default_configuration(std::string_view dir, configuration& out, std::string& error) {
    out = configuration();
    const record_schema& cs = config_schema();
    out.config.assign(cs.size, 0);
    apply_defaults(cs, out.config.data());
    record_ref ref(cs, out.config.data(), out.config.size());
    out.config_changed = true;
    for (record_file& f : out.files) {
        f.append_default();
        f.changed = true;
    }
    std::string system_path = with_separator(dir);
    std::string log_path = default_activity_log(system_path);
    bool path_fits = text_fits(config_f::system_path, system_path);
    bool log_fits = text_fits(config_f::activity_log_path, log_path);
    if (path_fits) ref.set_text(config_f::system_path, system_path);
    if (log_fits) ref.set_text(config_f::activity_log_path, log_path);
    if (path_fits && log_fits) return true;
    error = "the configuration directory '" + std::string(dir) + "' is too long for " +
            (path_fits ? "activity_log_path (40 characters, " + log_path + ")" : std::string("system_path (40 characters)")) +
            "; name it as a DOS name such as C:\\ZEB with ZEB_DRIVE_C set to the host directory of drive C:";
    return false;
}

bool read_configuration(host::system& host, std::string_view dir, configuration& out, std::string& error) {
    out = configuration();
    std::string name = join_name(dir, config_name);
    // Resolved before the search for the file, so a drive without a mapping is reported as such
    // and not as a missing configuration.
    host::resolved_path where = host::resolve(host, name);
    if (!where.ok) {
        error = name + ": " + where.error;
        return false;
    }
    if (!host::file_exists(host, name)) {
        error = "no configuration in '" + (dir.empty() ? std::string(".") : std::string(dir)) +
                "' (CONFIG.ZEB not found; zebconf init makes one)";
        return false;
    }
    std::string why;
    if (!host::read_whole_file(host, name, out.config, &why)) {
        error = name + ": " + why;
        return false;
    }
    // Cut short, or with bytes of something else after the settings: zeb
    // refuses it, and an editor that wrote it back would hide the damage.
    if (out.config.size() != config_size) {
        error = config_damage_text(name, int64_t(out.config.size())) +
                "; restore it from a backup or make a new one with zebconf init --force";
        return false;
    }
    for (record_file& f : out.files) {
        std::string fname = join_name(dir, f.schema->file_name);
        // A missing record file is no error: its bytes stay empty and exists stays false, which
        // later makes mark_changes count it as changed.
        if (!host::file_exists(host, fname)) continue;
        if (!host::read_whole_file(host, fname, f.bytes, &why)) {
            error = fname + ": " + why;
            return false;
        }
        f.exists = true;
    }
    return true;
}

// Works in four rounds over all files: lock the old ones, write the new ones beside them, bring
// those to disk, then rename. A failure in the first three leaves every old file in place. The
// entries point at the bytes inside c, so c must not change meanwhile.
bool write_configuration(host::system& host, std::string_view dir, configuration& c, bool all,
                         std::string& error) {
    struct pending {
        std::string name;
        const std::vector<uint8_t>* bytes;
        host::file guard;       // held over the old file while it is replaced
        host::replacement out;
    };
    // Each entry is allocated on its own so that its address stays fixed, because its replacement
    // is given a pointer to its guard.
    std::vector<std::unique_ptr<pending>> work;
    if (all || c.config_changed) work.push_back(std::make_unique<pending>(pending{join_name(dir, config_name), &c.config, {}, {}}));
    for (record_file& f : c.files)
        if (all || f.changed)
            work.push_back(std::make_unique<pending>(pending{join_name(dir, f.schema->file_name), &f.bytes, {}, {}}));

    std::string why;
    // A running zeb holds the files it uses against writers; replacing
    // them under it would mix two configurations in one run.
    for (auto& p : work) {
        if (!host::file_exists(host, p->name)) continue;
        p->guard = host::file::open(host, p->name, host::open_mode::update, host::share_mode::exclusive, &why);
        if (!p->guard) {
            error = p->name + ": cannot be replaced (" + why + "); nothing was written";
            return false;
        }
    }
    for (auto& p : work) {
        p->out = host::replacement::begin(host, p->name, &why, &p->guard);
        if (!p->out.is_open() || !p->out.out().write(p->bytes->data(), p->bytes->size())) {
            // If the replacement never opened, why already tells the reason. If the write failed,
            // the reason has to be fetched from the file.
            if (p->out.is_open()) why = p->out.out().reason();
            error = p->name + ": cannot be written (" + why + "); nothing was written";
            return false;
        }
    }
    // Every new file is on the disk before the first rename, so a full disk
    // is found while all the old files are still in place.
    for (auto& p : work) {
        if (!p->out.prepare(&why)) {
            error = p->name + ": cannot be written (" + why + "); nothing was written";
            return false;
        }
    }
    // Renames are not undone, so if the third of three fails, the message says that 2 file(s)
    // before it were replaced.
    size_t done = 0;
    for (auto& p : work) {
        if (!p->out.commit(&why)) {
            error = p->name + ": cannot be replaced (" + why + ")";
            if (done) error += "; " + std::to_string(done) + " file(s) before it were replaced";
            return false;
        }
        ++done;
    }
    // Reached only when every rename has worked; after a failure the marks stay, and the files
    // still count as changed.
    c.config_changed = false;
    for (record_file& f : c.files) {
        if (all || f.changed) f.exists = true;
        f.changed = false;
    }
    return true;
}

void mark_changes(const configuration& before, configuration& after) {
    after.config_changed = before.config != after.config;
    for (record_file& f : after.files) {
        const record_file* old = before.file(*f.schema);
        // A file that was not on disk counts as changed even when its bytes are equal, so that it
        // gets created.
        f.changed = !old || !old->exists || old->bytes != f.bytes;
    }
}

// Reads the document, checks all of it, and only then writes. Mistakes go to reports, and changes,
// which may be null, is filled only on success.
bool load_file(host::system& host, std::string_view dir, const std::string& name, std::vector<std::string>& reports,
               std::vector<std::string>* changes, bool replace) {
    std::string text, error;
    if (name == "-") {
        char buf[65536];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, got);
    } else if (!host::read_whole_file(host, name, text, &error)) {
        reports.push_back(name + ": cannot be read (" + error + ")");
        return false;
    }
    // The configuration on the disk: what a load keeps, and what its report
    // of changes starts from.
    configuration before;
    bool have_before = false;
    if (host::file_exists(host, join_name(dir, config_name))) {
        have_before = read_configuration(host, dir, before, error);
        // An old configuration that cannot be read stops a plain load, which would have nothing to
        // keep. With replace the load goes on as if there were none.
        if (!have_before && !replace) {
            reports.push_back(error + "; zebconf load --replace writes the whole configuration from the document");
            reports.push_back("nothing was written");
            return false;
        }
    }
    std::string label = name == "-" ? "(standard input)" : name;
    configuration c;
    std::vector<problem> problems;
    // The old configuration is passed as the base only for a plain load; without it, fields that
    // the document does not name take their defaults.
    if (!load_text(text, label, dir, c, problems, have_before && !replace ? &before : nullptr)) {
        for (const problem& p : problems) reports.push_back(p.text());
        reports.push_back("nothing was written");
        return false;
    }
    if (!dir.empty() && !host::directory_exists(host, dir)) {
        reports.push_back("no directory " + std::string(dir));
        return false;
    }
    if (!have_before) {
        // A new configuration: every file is written, and the report says
        // what the document set beside the defaults.
        std::string ignored;
        (void)default_configuration(dir, before, ignored);
        // Nothing was read from disk, so the defaults are marked as present by hand before they
        // serve as the old side of the comparison.
        for (record_file& f : before.files) f.exists = true;
        if (!write_configuration(host, dir, c, true, error)) {
            reports.push_back(error);
            return false;
        }
    } else {
        // Only files that differ are written, so loading the same document twice leaves the files
        // alone the second time.
        mark_changes(before, c);
        if (!write_configuration(host, dir, c, false, error)) {
            reports.push_back(error);
            return false;
        }
    }
    // Described after the write, so the report never lists changes that failed to reach the disk.
    if (changes) *changes = describe_changes(before, c);
    return true;
}

}  // namespace zeb::conf
