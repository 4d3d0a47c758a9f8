// Temporary trees, fixtures and running the program under test.
#include "tests/support/zeb_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace zeb::test {

temp_dir::temp_dir() : temp_dir(fs::temp_directory_path()) {}

temp_dir::temp_dir(const fs::path& under) {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = under / ("zebtest-" + std::to_string(gen()));
        std::error_code ec;
        // create_directory returns false for a name that already exists, and then another is
        // tried. So path_ is only ever a directory made here, which matters because the destructor
        // deletes everything under it.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // Give back write permission that a test took away, so removal works.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path memory_directory() {
    std::error_code ec;
    // Making files in a directory takes both write and search permission, hence the two flags.
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

std::map<std::string, std::string> tree_state(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st;
        // lstat describes a symbolic link itself, so replacing a link shows even when its target
        // stays the same.
        lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec);
        if (e.is_regular_file()) what += " " + read_file(e.path());
        out[fs::relative(e.path(), root).string()] = what;
    }
    return out;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one; read_records() then returns no records.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::string s = read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_file(const fs::path& path, const std::string& content) {
    // A bare file name has no parent, and create_directories would throw on an empty path.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::string all = read_file(path);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        // A last line without a newline still counts, while a final newline adds no empty line:
        // "a\r\nb" gives a and b, and "a\n\n" gives a and one empty line.
        std::string line = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

void set_area_option(record_ref area, std::string_view word, int on) {
    for (const value_name& v : area_option_names) {
        if (word != v.name) continue;
        // The table turns the word into the index of its entry in the record's options array; only
        // the on field of that entry changes.
        area.entry(filearea_f::options, v.value).set(option_word_f::on, on);
        return;
    }
    ADD_FAILURE() << "no area option word " << word;
}

std::vector<uint8_t> default_record(const record_schema& schema) {
    // The vector starts as zeros, so bytes that apply_defaults leaves alone are zero and not
    // random.
    std::vector<uint8_t> rec(schema.size);
    apply_defaults(schema, rec.data());
    return rec;
}

config_fixture make_config(const std::string& system_path_dos) {
    config_fixture c{default_record(config_schema())};
    c.ref().set_text(config_f::system_path, system_path_dos);
    c.ref().set_text(config_f::activity_log_path, system_path_dos + "ZEB.LOG");
    return c;
}

void config_fixture::write(const fs::path& dir) const {
    write_bytes(dir / "CONFIG.ZEB", bytes);
    // CONFIG.ZEB is rewritten on each call, but a LOGS.ZEB already in place is kept. A test with
    // its own log records must therefore write them before this call, or turn with_quiet_log off.
    if (!with_quiet_log || fs::exists(dir / "LOGS.ZEB")) return;
    std::vector<uint8_t> log = default_record(layouts::logs_layout);
    record_ref r(layouts::logs_layout, log.data(), log.size());
    // record_ref is built on writable bytes, which this const method cannot give from its own
    // member, so the path is read through a copy.
    std::vector<uint8_t> config = bytes;
    r.set_text(logs_f::log_path, record_ref(config_schema(), config.data(), config.size()).text(config_f::system_path) +
                                     "QUIET.LOG");
    r.set(logs_f::log_type, 4);
    r.set(logs_f::enabled, 1);
    write_records(dir, layouts::logs_layout, {log});
    // An existing QUIET.LOG keeps its contents when the configuration is written again.
    if (!fs::exists(dir / "QUIET.LOG")) write_file(dir / "QUIET.LOG", "");
}

void write_records(const fs::path& dir, const record_schema& schema, const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> all;
    // Records are laid end to end with no header or padding, so each must be exactly schema.size
    // bytes long or all those after it shift.
    for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
    write_bytes(dir / schema.file_name, all);
}

std::vector<std::vector<uint8_t>> read_records(const fs::path& dir, const record_schema& schema) {
    std::vector<uint8_t> bytes = read_bytes(dir / schema.file_name);
    std::vector<std::vector<uint8_t>> out;
    // The bound lets only whole records through: with 100-byte records, a file of 250 bytes gives
    // two and the last 50 bytes are dropped.
    for (size_t off = 0; off + schema.size <= bytes.size(); off += schema.size)
        out.emplace_back(bytes.begin() + off, bytes.begin() + off + schema.size);
    return out;
}

host::process_result run_program(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                                 const std::string& cwd, const std::string& faketime, const std::string& input) {
    if (!faketime.empty()) {
        // An absolute time stands still.
        argv.insert(argv.begin(), {"faketime", "-f", faketime});
    }
    host::process_options opt;
    opt.directory = cwd;
    opt.set_env = env;
    opt.input = input;
    // A run must see only the drives and configuration the test gives it.
    for (char d = 'A'; d <= 'Z'; ++d) {
        std::string var = std::string("ZEB_DRIVE_") + d;
        // Each drive letter missing from env is removed from the child's environment, so a mapping
        // in the developer's shell cannot lead a test to real files.
        if (!env.count(var)) opt.unset_env.push_back(var);
    }
    if (!env.count("ZEB")) opt.unset_env.push_back("ZEB");
    // faketime preloads itself before the sanitizer runtime of a sanitized
    // build; the order does not matter for these runs.
    // File stamps stay the real ones; only the clock is faked.
    if (!faketime.empty()) {
        // Set after env was copied in, so these two values replace any that the caller gave.
        opt.set_env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
        opt.set_env["NO_FAKE_STAT"] = "1";
    }
    return host::run_process(argv, opt);
}

host::process_result run_zeb(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& cwd, const std::string& faketime) {
    // The binary goes first because run_program() takes argv[0] as the program; its rules for the
    // environment and the clock apply here too.
    std::vector<std::string> argv{ZEB_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(std::move(argv), env, cwd, faketime);
}

}  // namespace zeb::test
