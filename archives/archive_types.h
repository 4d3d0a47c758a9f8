// Archive types and the commands of the sysop's archivers and virus
// scanners. ZEB never reads or writes an archive's contents itself: it knows
// a type by the file name's extension, reads a few header bytes to tell a
// sealed (secure) archive, and builds argument vectors for the programs named
// in CONFIG.ZEB's archiver and scanner tables.
//
// DOS command lines on a Linux host: the program field and the switch texts
// are split on blanks into arguments; a switch word that holds a DOS path (a
// drive letter and colon, or a backslash) has that path translated to a host
// path. The archive and list files are always given as host paths. Names
// meant in the current directory ("*.*", "FILE_ID.DIZ") are expanded by DOS
// mask rules into the matching files, as "./NAME" (the child runs in that
// directory, and no archiver stores a directory for them), before the
// program starts; names meant inside an archive are passed as they are. A
// list argument ("@name") is rewritten with host paths; an archiver whose
// add switches hold "-@" reads the list on standard input instead.
//
// Before an unpacker runs, an archive of a type that libarchive reads (LZH,
// ZIP, RAR) has its members listed: a member whose name leaves the
// directory, a link that points out of it, or members larger in total than
// the free space refuse the archive. After every unpack the directory is
// searched for links that lead out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/runner.h"

namespace zeb {

constexpr int archive_type_count = 10;
const char* archive_extension(int type);   // ".ZIP"; nullptr outside 0..9

int archive_type_of(const std::string& path);

// The seal test on an archive's bytes, through a reader of `size` bytes at
// an offset (returns the bytes read). Secure ARJ: main header flags 0x02 or
// 0x40; ZIP: the first central directory entry's extra field starts with
// header id 7; RAR: archive header flags 0x20.
using read_at_fn = std::function<size_t(uint64_t offset, uint8_t* buffer, size_t bytes)>;
bool sealed_archive(const read_at_fn& read_at, uint64_t size);
bool is_secure_archive(run_services& run, const std::string& path);

// Split of a table text into arguments, DOS paths translated.
std::vector<std::string> switch_arguments(run_services& run, const std::string& text);

int pack_files(run_services& run, const std::string& archive, const std::string& files, int type);
int pack_from_list(run_services& run, const std::string& archive, const std::string& list_argument, int type);
int unpack_archive(run_services& run, const std::string& archive, int type);
int extract_files(run_services& run, const std::string& archive, const std::string& names, int type);
// A find raises run.virus_alert when it is set.
bool scan_with_scanner(run_services& run, int scanner, const std::string& archive);
int comment_archive(run_services& run, const std::string& archive, int type, const std::string& comment_file);
bool has_free_space(run_services& run, uint64_t needed, const std::string& path);

void with_type_extension(std::string& path, int type);
std::string name_for_type(const std::string& name, int type);

// The masks of a control list's text: lines cut at their line end, trimmed
// of blanks and tabs, empty lines and ";" lines left out.
std::vector<std::string> control_list_masks(std::string_view text);
// Mode 0 copies each mask's files into the current directory, mode 1
// deletes the files of those names from it.
void apply_control_list(run_services& run, const std::string& list_file, int mode);
void delete_matching(run_services& run, const std::string& mask);
// Empties the current directory tree; a link is removed as a link.
void empty_current_directory(run_services& run);

// Member check before unpacking (libarchive). ok: nothing wrong or a format
// it cannot list; otherwise `reason` says why.
enum class member_check { ok, refused };
member_check check_members(run_services& run, const std::string& host_path, uint64_t free_bytes,
                           std::string& reason);

// ---- TRACKING.ZEB ---------------------------------------------------------

constexpr uint16_t track_scanned = 0x01, track_diz_imported = 0x02, track_diz_exported = 0x04,
                   track_commented = 0x08, track_rearc_done = 0x10;

struct tracking_record {
    uint32_t path_crc = 0;
    uint32_t record_number = 0;
    uint16_t done_flags = 0;
};
tracking_record tracking_lookup(run_services& run, const std::string& archive);
// The record of a path that is known, without adding one.
bool tracking_find(run_services& run, const std::string& archive, tracking_record& rec);
void tracking_update(run_services& run, const tracking_record& rec);

}  // namespace zeb
