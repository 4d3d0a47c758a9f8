// Transitional: the host services without a host object, for files/ until it
// is converted. Each forwards to transitional_system(). Remove this unit once
// nothing defines ZEB_TRANSITIONAL_HOST.
#define ZEB_TRANSITIONAL_HOST 1

#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text_file.h"

namespace zeb::host {

namespace {
// Adds the host as first argument to calls that were written without one and hands the result back
// unchanged. Apart from reset_path_state(), a function here calls the overload of its own name,
// and the leading system& argument is what selects that overload instead of the function itself.
// No state is kept here: what one call leaves behind for the next, such as the current directory
// or cached directory entries, belongs to the system that sys() returns.
system& sys() { return transitional_system(); }
}  // namespace

resolved_path resolve(std::string_view dos_name) { return resolve(sys(), dos_name); }
current_dir current_directory() { return current_directory(sys()); }
bool change_to_directory(std::string_view dos_path) { return change_to_directory(sys(), dos_path); }
// The reference passes through without a copy, so it lives only as long as what the system&
// overload refers to. Returning by value here would change that for callers.
const std::vector<cached_entry>& directory_entries(const std::string& host_dir, bool* readable) {
    return directory_entries(sys(), host_dir, readable);
}
std::optional<std::string> find_in_directory(const std::string& host_dir, std::string_view name) {
    return find_in_directory(sys(), host_dir, name);
}
void forget_directory_cache() { forget_directory_cache(sys()); }
// The one forwarder whose target has another name: resetting means running read_environment() on
// the system again.
void reset_path_state() { read_environment(sys()); }

local_time now() { return now(sys()); }

// Inside a member function the unqualified open finds the overloads of the class first, so the
// global open() of POSIX cannot be picked.
file file::open(std::string_view dos_name, open_mode mode, share_mode share, std::string* error) {
    return open(sys(), dos_name, mode, share, error);
}
replacement replacement::begin(std::string_view dos_name, std::string* error, file* own) {
    return begin(sys(), dos_name, error, own);
}
// This call and the two-part form below both pass two arguments. The type of the first, a system
// or a string_view, decides between them.
std::vector<found_file> find_files(std::string_view dos_dir_and_mask) { return find_files(sys(), dos_dir_and_mask); }
std::vector<found_file> find_files(std::string_view dos_dir, std::string_view mask) {
    return find_files(sys(), dos_dir, mask);
}
bool read_whole_file(std::string_view dos_name, std::string& bytes, std::string* error) {
    return read_whole_file(sys(), dos_name, bytes, error);
}
// The type of bytes selects the overload, so text and binary callers each fill their own container
// without a conversion.
bool read_whole_file(std::string_view dos_name, std::vector<uint8_t>& bytes, std::string* error) {
    return read_whole_file(sys(), dos_name, bytes, error);
}
bool file_exists(std::string_view dos_name) { return file_exists(sys(), dos_name); }
bool directory_exists(std::string_view dos_name) { return directory_exists(sys(), dos_name); }
bool file_size(std::string_view dos_name, uint64_t& size) { return file_size(sys(), dos_name, size); }
bool file_info(std::string_view dos_name, uint64_t& size, dos_stamp& stamp) {
    return file_info(sys(), dos_name, size, stamp);
}
bool remove_file(std::string_view dos_name, std::string* error) { return remove_file(sys(), dos_name, error); }
bool rename_file(std::string_view from, std::string_view to, std::string* error) {
    return rename_file(sys(), from, to, error);
}
bool make_directory(std::string_view dos_name, std::string* error) { return make_directory(sys(), dos_name, error); }
bool remove_directory(std::string_view dos_name, std::string* error) {
    return remove_directory(sys(), dos_name, error);
}
bool get_file_stamp(std::string_view dos_name, dos_stamp& stamp) { return get_file_stamp(sys(), dos_name, stamp); }
bool set_file_stamp(std::string_view dos_name, dos_stamp stamp) { return set_file_stamp(sys(), dos_name, stamp); }
bool is_read_only(std::string_view dos_name) { return is_read_only(sys(), dos_name); }
bool set_read_only(std::string_view dos_name, bool read_only) { return set_read_only(sys(), dos_name, read_only); }
bool free_space(std::string_view dos_name, uint64_t& bytes) { return free_space(sys(), dos_name, bytes); }

text_reader text_reader::open(std::string_view dos_name, share_mode share, std::string* error) {
    return open(sys(), dos_name, share, error);
}
text_writer text_writer::open(std::string_view dos_name, open_mode mode, share_mode share, std::string* error) {
    return open(sys(), dos_name, mode, share, error);
}

}  // namespace zeb::host
