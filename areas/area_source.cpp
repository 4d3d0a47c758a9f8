// Reading the BBS's area definition files, one area at a time, into the
// FILEAREA.ZEB and MSGAREA.ZEB record layouts.
#include <algorithm>

#include "areas/area_import.h"
#include "core/text_util.h"
#include "platform/dos_path.h"

namespace zeb {

namespace {

// The limit holds for paths as well as names, whatever the width of the field: a 96-byte base path
// still gives at most 40 characters. Texts from a Maximus control file do not pass through it.
constexpr size_t max_bbs_text = 40;   // characters taken from any BBS text
// Applied in read_msg_area to both kinds of source, so a binary message area name is cut to 40
// characters first and to 35 after that.
constexpr size_t max_msg_area_name = 35;

void log_open_failure(activity_log& log, const std::string& path, const std::string& why) {
    log.printf(-1, "! Unable to open '%s' - (%s)", path.c_str(), why.c_str());
}

// Directories count too, because file areas and *.MSG bases are directories while JAM and Squish
// bases are tested by a file.
bool name_exists(host::system& host, const std::string& dos_name) {
    return host::file_exists(host, dos_name) || host::directory_exists(host, dos_name);
}

// A path that does not exist as given is taken relative to bbs_path. An
// empty path stays empty (the area pass passes such an area over), and one
// with a drive letter is not relative to anything.
std::string resolve_against_bbs(const run_context& ctx, std::string path) {
    // The drive test matters for a path that is missing: C:\FILES is returned unchanged even when
    // nothing by that name exists, instead of being joined to bbs_path.
    if (path.empty() || name_exists(ctx.host, path) || host::drive_of(path) != '\0') return path;
    if (path[0] == '\\') path.erase(0, 1);
    // The two parts are joined without a separator, so bbs_path has to end in a backslash.
    return ctx.text(config_f::bbs_path) + path;
}

std::string bbs_text(const record_ref& in, text_field f) {
    // A length byte may count zero fill after the text: the text ends at
    // its first NUL, as a C string would.
    std::string text = in.text(f);
    // Without a NUL, find gives npos, which is larger than any size, and the minimum keeps the
    // whole text.
    text.resize(std::min(text.find('\0'), text.size()));
    return copy_count(text, max_bbs_text);
}

// The next record of a binary definition file; a short last record is read
// as far as it goes.
bool next_record(area_source& src) {
    // Cleared before each read, so a short last record ends in zeros and not in bytes of the
    // record before it. With 168-byte records and a file of 200 bytes, the second read fills 32
    // bytes and 136 stay zero.
    std::fill(src.record.begin(), src.record.end(), 0);
    size_t got = src.stream.read(src.record.data(), src.record.size());
    // The error is only noted here; bytes that did arrive are still handed on as a record, so the
    // caller has to look at src.failed as well as at the return value.
    if (src.stream.error()) src.failed = true;
    // One byte is enough for a record; only a read of nothing ends the areas.
    return got > 0;
}

// A Maximus Acs value: a security level by name or number; any other value
// gives level 0 and is kept for the log line. `a` holds the fields of a file
// or a message area.
template <class Fields>
void take_acs(Fields& a, const std::string& value) {
    // The lookup uses the upper-case form, so the spelling in the control file does not matter,
    // while a.acs keeps the value as written. A second ACS line in the same block replaces all
    // three fields.
    bool known = true;
    a.security = security_level(upper_copy(value), &known);
    a.acs_unknown = !known;
    a.acs = value;
}

// Converted once to the 16-bit type of file_area_fields::flags, so that the readers can OR the
// bits in directly.
constexpr uint16_t cdrom_flag = uint16_t(area_flag::cdrom);
constexpr uint16_t bbs_flag = uint16_t(area_flag::bbs_flag);

// The common form between the two file area readers and read_file_area, which turns it into a
// FILEAREA.ZEB record. A reader sets what its source has; the defaults stand for the rest.
struct file_area_fields {
    std::string name, path, listing;
    int32_t security = 0;
    uint16_t flags = 0;     // the CD-ROM and BBS bits of area_flags
    storage_type storage = storage_type::filesbbs;
    // Zero means that the source gave no number; read_file_area then puts the running number of
    // the area here.
    uint16_t fdb = 0;
    std::string acs;        // Maximus: the ACS value when it is no level
    bool acs_unknown = false;
};

// Name, path, listing and level are taken the same way for every package, then the switch adds or
// replaces what is special to one. The handles used inside the switch are set only in the tables
// of the packages concerned.
bool read_binary_file_area(area_source& src, const run_context& ctx, file_area_fields& a) {
    if (!next_record(src)) return false;
    record_ref in(*src.def.layout, src.record.data(), src.record.size());
    const file_area_handles& at = *src.def.file;
    a.name = bbs_text(in, at.area_name);
    a.path = bbs_text(in, at.area_path);
    a.listing = bbs_text(in, at.listing_path);
    // Wide enough for the unsigned levels and for the signed 16-bit level of FLSEARCH.BBS.
    a.security = int32_t(in.get(at.download_security));
    switch (src.bbs_type) {
        case bbs_type::ra_202:
        case bbs_type::ra_250:
            a.storage = storage_type::filedb;
            if (in.get(at.attributes) & 0x08) a.flags |= cdrom_flag;
            if (in.get(at.bbs_flag) != 0) a.flags |= bbs_flag;
            // RA 2.02 leaves fdb at zero and so gets the running number, though its record has the
            // same field.
            if (src.bbs_type == bbs_type::ra_250) a.fdb = uint16_t(in.get(at.area_number));
            break;
        case bbs_type::ra_111:
            a.listing = host::format("%sFILES.%d", ctx.text(config_f::listing_directory).c_str(), int(src.count));
            break;
        case bbs_type::concord: {
            // The bits are independent: 576 is 512 + 64, a CD-ROM area with a FILES.BBS listing.
            uint32_t options = uint32_t(in.get(at.area_options));
            if (options & 64) a.flags |= cdrom_flag;
            if (in.get(at.bbs_flag) != 0) a.flags |= bbs_flag;
            if (options & 512) {
                a.listing = a.path + "FILES.BBS";
            } else {
                // For a file base, the listing field carries the base name, and the storage type
                // tells later readers of the record how to take it.
                a.listing = bbs_text(in, at.base_name);
                a.storage = storage_type::concord;
            }
            break;
        }
        case bbs_type::proboard:
            // The whole byte is compared, so a value such as 2 does not count as CD-ROM; the Lora
            // case below tests one bit, where 3 does count.
            if (in.get(at.cdrom) == 1) a.flags |= cdrom_flag;
            break;
        case bbs_type::lora:
            if (in.get(at.cdrom_flags) & 1) a.flags |= cdrom_flag;
            break;
        // The remaining packages need nothing beyond the common fields: their listing comes from
        // the record and the storage type stays filesbbs.
        default:
            break;
    }
    return true;
}

// Keywords may come in any order within the block, and a repeated one overwrites the earlier
// value, except TYPE, which can only add the CD-ROM bit. A block without a keyword leaves that
// field at its default.
bool read_maximus_file_area(area_source& src, file_area_fields& a) {
    return read_control_block(src.text, "FILEAREA ", "END FILEAREA",
                              [&](const std::string& keyword, const std::string& value) {
                                  // A match anywhere in the keyword is enough, so the order of the
                                  // tests decides: a keyword holding both ACS and DOWNLOAD is
                                  // taken as an ACS.
                                  auto has = [&](const char* k) { return keyword.find(k) != std::string::npos; };
                                  if (has("TYPE")) {
                                      if (upper_copy(value).find("CD") != std::string::npos) a.flags |= cdrom_flag;
                                  } else if (has("ACS")) {
                                      take_acs(a, value);
                                  } else if (has("DESC")) {
                                      a.name = value;
                                  } else if (has("DOWNLOAD")) {
                                      a.path = value;
                                  } else if (has("FILELIST")) {
                                      a.listing = value;
                                  }
                              });
}

// The counterpart of file_area_fields for message areas. A base that stays unknown gets neither a
// header extension nor a closing backslash in read_msg_area.
struct msg_area_fields {
    std::string name, path;
    int32_t security = 0;
    base_type base = base_type::unknown;
    // Zero means that no board was given; read_msg_area puts the running number here.
    uint16_t board = 0;
    std::string acs;
    bool acs_unknown = false;
};

// The package decides how the base type is found: from a bit, from a number in the record, or from
// the package alone.
bool read_binary_msg_area(area_source& src, msg_area_fields& a) {
    if (!next_record(src)) return false;
    record_ref in(*src.def.layout, src.record.data(), src.record.size());
    const msg_area_handles& at = *src.def.msg;
    a.name = bbs_text(in, at.msg_area_name);
    a.path = bbs_text(in, at.msg_base_path);
    a.security = int32_t(in.get(at.msg_security));
    using b = base_type;
    switch (src.bbs_type) {
        case bbs_type::ra_202:
        case bbs_type::ra_250:
            // Only the top bit counts; the lower seven bits of area_kind have no effect on the
            // base type.
            a.base = (in.get(at.area_kind) & 0x80) ? b::jam : b::hudson;
            if (src.bbs_type == bbs_type::ra_250) a.board = uint16_t(in.get(at.area_number));
            break;
        case bbs_type::sbbs_117: case bbs_type::qbbs_276: case bbs_type::ra_111: case bbs_type::qbbs_281_hudson:
            // These records give no board number here, so the position in the file becomes the
            // board: the third area gets board 3.
            a.base = b::hudson;
            break;
        case bbs_type::qbbs_281_goldbase:
            a.base = b::goldbase;
            break;
        case bbs_type::concord:
            // The numbers are not those of ProBoard below: 1 is JAM here and Squish there, so the
            // two switches cannot be merged.
            switch (in.get(at.base_kind)) {
                case 0:
                    a.base = b::hudson;
                    if (in.get(at.hudson_board) > 0) a.board = uint16_t(in.get(at.hudson_board));
                    break;
                case 1: a.base = b::jam; break;
                case 2: a.base = b::msg; break;
                case 3: a.base = b::squish; break;
                default: a.base = b::unknown; break;
            }
            break;
        case bbs_type::proboard:
            switch (in.get(at.base_kind)) {
                case 0:
                    a.base = b::hudson;
                    // The area number is the first choice and a positive Hudson board replaces it.
                    // That field is signed, so -1 or 0 leaves the area number in place.
                    a.board = uint16_t(in.get(at.area_number));
                    if (in.get(at.hudson_board) > 0) a.board = uint16_t(in.get(at.hudson_board));
                    break;
                case 1: a.base = b::squish; break;
                case 2: a.base = b::msg; break;
                case 3: a.base = b::jam; break;
                default: a.base = b::unknown; break;
            }
            break;
        case bbs_type::lora:
            // Three steps in rising priority: the flag picks Squish or *.MSG, a Hudson board
            // overrides that, and a GoldBase board overrides both. With Hudson 5 and GoldBase 9,
            // the area is GoldBase board 9.
            a.base = (in.get(at.area_flags) & 0x40) ? b::squish : b::msg;
            if (int64_t hudson = in.get(at.hudson_board); hudson != 0) {
                a.base = b::hudson;
                a.board = uint16_t(hudson);
            }
            if (int64_t goldbase = in.get(at.goldbase_board); goldbase != 0) {
                a.base = b::goldbase;
                a.board = uint16_t(goldbase);
            }
            break;
        default:
            break;
    }
    return true;
}

// Works like read_maximus_file_area, with the same first-match rule for keywords. A STYLE value
// that names neither SQUISH nor *.MSG leaves the base type as it was.
bool read_maximus_msg_area(area_source& src, msg_area_fields& a) {
    return read_control_block(src.text, "MSGAREA ", "END MSGAREA",
                              [&](const std::string& keyword, const std::string& value) {
                                  auto has = [&](const char* k) { return keyword.find(k) != std::string::npos; };
                                  if (has("STYLE")) {
                                      std::string style = upper_copy(value);
                                      if (style.find("SQUISH") != std::string::npos) a.base = base_type::squish;
                                      else if (style.find("*.MSG") != std::string::npos) a.base = base_type::msg;
                                  } else if (has("ACS")) {
                                      take_acs(a, value);
                                  } else if (has("DESC")) {
                                      a.name = value;
                                  } else if (has("PATH")) {
                                      a.path = value;
                                  }
                              });
}

void log_unknown_acs(activity_log& log, const char* kind, int32_t area, const std::string& name,
                     const std::string& acs) {
    log.printf(1, " - ACS '%s' of %s area #%d (%s) is no security level; level 0 used", acs.c_str(), kind,
               int(area), name.c_str());
}

// Maximus: the control file with its includes merged into MAXTMP.ZEB in
// temp_path, read in its place; the stamp is the newest of the files merged.
bool open_maximus_source(run_services& run, area_source& src) {
    // There are two ways to success: normally src.text reads the merged copy, and if that copy
    // cannot be created, it reads the control file itself, provided that file has no include
    // lines.
    run_context& ctx = run.ctx;
    std::string why;
    std::string merged = ctx.text(config_f::temp_path) + "MAXTMP.ZEB";
    std::string merge_why;
    host::text_writer out = host::text_writer::open(ctx.host, merged, host::open_mode::write, host::share_mode::deny_write,
                                                    &merge_why);
    if (!out && has_include_lines(ctx.host, src.path)) {
        // Read alone, the control file would miss the areas of its include
        // files, and the import would drop them with their settings.
        run.log.printf(-1, "! Unable to create '%s' - (%s); areas of '%s' not imported", merged.c_str(),
                       merge_why.c_str(), src.path.c_str());
        return false;
    }
    if (!out) {
        // src.merged_path stays empty on this way, so closing the source removes no file.
        src.text = host::text_reader::open(ctx.host, src.path, host::share_mode::shared, &why);
        if (!src.text) {
            log_open_failure(run.log, src.path, why);
            return false;
        }
        run.log.printf(-1, "? Unable to create '%s' - (%s); '%s' is read without its include files",
                       merged.c_str(), merge_why.c_str(), src.path.c_str());
        // Without a stamp the definitions count as changed: an import too many.
        (void)host::get_file_stamp(src.text.raw(), src.stamp);
        return true;
    }
    // Noted as soon as the file exists, so that close_area_source can remove it on each failure
    // below as well as after normal use.
    src.merged_path = merged;
    {
        // Opened only to see whether the control file can be read, and closed again at the end of
        // this block. A missing control file is thus logged under its own name and not as a
        // failure to write the merged one.
        host::text_reader probe = host::text_reader::open(ctx.host, src.path, host::share_mode::shared, &why);
        if (!probe) {
            log_open_failure(run.log, src.path, why);
            (void)out.close();   // the merged file is removed unread
            close_area_source(ctx, src);
            return false;
        }
    }
    bool merged_ok = merge_includes(ctx.host, src.path, out, &run.log, &src.stamp, &why, ctx.text(config_f::bbs_path));
    // close() stands first so that it runs even after a failed merge; the file must be closed
    // before it is removed or read. Its reason is taken only when the merge went well, so an
    // earlier reason is not overwritten.
    if (!out.close() && merged_ok) {
        merged_ok = false;
        why = out.reason();
    }
    if (!merged_ok) {
        // Without the whole merge the areas read would not be all there are.
        run.log.printf(-1, "! Unable to write '%s' - (%s)", merged.c_str(), why.c_str());
        close_area_source(ctx, src);
        return false;
    }
    src.text = host::text_reader::open(ctx.host, merged, host::share_mode::shared, &why);
    if (!src.text) {
        log_open_failure(run.log, merged, why);
        close_area_source(ctx, src);
        return false;
    }
    return true;
}

}  // namespace

bool open_area_source(run_services& run, area_kind kind, area_source& src) {
    run_context& ctx = run.ctx;
    // Lets the caller reuse src: streams still open are closed and a merged file left from the
    // last use is removed before the path is set anew.
    close_area_source(ctx, src);
    src.kind = kind;
    // Kept because close_area_source gets no log of its own; run.log therefore has to outlive the
    // use of src.
    src.log = &run.log;
    src.bbs_type = ctx.number(config_f::bbs_type);
    src.def = kind == area_kind::file ? file_area_definition(int(src.bbs_type)) : msg_area_definition(int(src.bbs_type));
    // The readers raise the count before they read, so the first area is number 1.
    src.count = 0;
    src.failed = false;
    src.stamp = {};
    if (!src.def.file_name) return false;   // no package, no definitions
    src.path = ctx.text(config_f::bbs_path) + src.def.file_name;
    std::string why;

    // A definition with a file name but no layout stands for a text control file; the same test
    // picks the reader in read_file_area and read_msg_area.
    if (!src.def.layout) return open_maximus_source(run, src);

    // Nothing writes the definition file: read-only is enough, and a
    // read-only file (or share) still imports.
    src.stream = host::file::open(ctx.host, src.path, host::open_mode::read, host::share_mode::shared, &why);
    if (!src.stream) {
        log_open_failure(run.log, src.path, why);
        return false;
    }
    // Without a stamp the definitions count as changed: an import too many.
    (void)host::get_file_stamp(src.stream, src.stamp);
    // The size set here is also the number of bytes that next_record asks for each time.
    src.record.assign(src.def.layout->size, 0);
    return true;
}

// May be called repeatedly, and after a failed open. Both streams are closed before the removal,
// since src.text may be reading that very file.
void close_area_source(run_context& ctx, area_source& src) {
    src.stream.close();
    src.text.close();
    if (!src.merged_path.empty()) {
        std::string why;
        if (!host::remove_file(ctx.host, src.merged_path, &why) && src.log)
            src.log->printf(-1, "? Unable to remove '%s' - (%s)", src.merged_path.c_str(), why.c_str());
        // Cleared even if the removal failed, so a second call does not try or log it again.
        src.merged_path.clear();
    }
}

// Returns false both at the end of the areas and on a failure; src.failed tells the two apart. The
// buffer must hold a whole FILEAREA.ZEB record and is left untouched when no area was read.
bool read_file_area(run_services& run, area_source& src, uint8_t* buffer) {
    ++src.count;
    file_area_fields a;
    bool got = src.def.layout ? read_binary_file_area(src, run.ctx, a) : read_maximus_file_area(src, a);
    // For a binary file, next_record has set the flag already; for text it has to be fetched from
    // the reader.
    if (!src.def.layout && src.text.failed()) src.failed = true;
    if (!got) return false;

    record_ref out(*record_schema_for(FILEAREA_FILE), buffer, record_schema_for(FILEAREA_FILE)->size);
    std::fill(buffer, buffer + out.size(), 0);
    if (a.fdb == 0) a.fdb = uint16_t(src.count);

    cut_line_break(a.name);
    trim_trailing(a.name);

    remove_backslash(a.path);
    make_upper(a.path);
    std::string path = resolve_against_bbs(run.ctx, a.path);
    // An empty path has to stay empty, as that is how the area pass knows which areas to pass
    // over.
    if (!path.empty()) add_backslash(path);
    if (path.size() > 40)
        run.log.printf(-1, "? Path of file area #%d too long, cut to 40 characters - '%s'", int(src.count),
                       path.c_str());
    if (a.listing.size() > 40)
        run.log.printf(-1, "? Listing of file area #%d too long, cut to 40 characters - '%s'", int(src.count),
                       a.listing.c_str());
    if (a.acs_unknown) log_unknown_acs(run.log, "file", src.count, a.name, a.acs);

    out.set_text(filearea_f::area_name, a.name);
    out.set_text(filearea_f::area_path, path);
    out.set_text(filearea_f::listing_path, a.listing);
    out.set(filearea_f::download_security, a.security);
    out.set(filearea_f::storage_type, a.storage);
    out.set(filearea_f::area_flags, a.flags);
    out.set(filearea_f::fdb_number, a.fdb);
    return true;
}

// Follows the same steps as read_file_area, with the same meaning of false and of src.failed, for
// a MSGAREA.ZEB record.
bool read_msg_area(run_services& run, area_source& src, uint8_t* buffer) {
    ++src.count;
    msg_area_fields a;
    bool got = src.def.layout ? read_binary_msg_area(src, a) : read_maximus_msg_area(src, a);
    if (!src.def.layout && src.text.failed()) src.failed = true;
    if (!got) return false;

    record_ref out(*record_schema_for(MSGAREA_FILE), buffer, record_schema_for(MSGAREA_FILE)->size);
    std::fill(buffer, buffer + out.size(), 0);

    // Cut before the trim, so that a blank left at the new end by the cut is removed too.
    a.name = copy_count(a.name, max_msg_area_name);
    cut_line_break(a.name);
    trim_trailing(a.name);
    if (a.board == 0) a.board = uint16_t(src.count);

    // JAM and Squish bases are named without extension; the existence test
    // is made on their header file.
    make_upper(a.path);
    remove_backslash(a.path);
    // Only these two types are tested by a header file; for the others the path is tested as it
    // stands.
    const char* ext = a.base == base_type::squish ? ".SQD" : a.base == base_type::jam ? ".JHR" : "";
    std::string path;
    // Without this test, an empty JAM path would become .JHR and be resolved to a name under
    // bbs_path.
    if (!a.path.empty()) {
        path = resolve_against_bbs(run.ctx, a.path + ext);
        // Resolving changes only the front of the path, so the extension is still at the end:
        // MAIL\GEN.JHR may become C:\BBS\MAIL\GEN.JHR, and dropping four characters leaves the
        // base name.
        path.resize(path.size() - std::char_traits<char>::length(ext));
        if (a.base == base_type::msg) add_backslash(path);
    }
    if (path.size() > 80)
        run.log.printf(-1, "? Path of message area #%d too long, cut to 80 characters - '%s'", int(src.count),
                       path.c_str());
    if (a.acs_unknown) log_unknown_acs(run.log, "message", src.count, a.name, a.acs);

    out.set_text(msgarea_f::msg_area_name, a.name);
    out.set_text(msgarea_f::msg_base_path, path);
    out.set(msgarea_f::msg_security, a.security);
    out.set(msgarea_f::base_type, a.base);
    out.set(msgarea_f::board, a.board);
    return true;
}

}  // namespace zeb
