// The file database: a header, an index and a text file per area, read and
// written record by record through the layouts of listing_layouts.h. The
// descriptions in the text file end their lines in CR LF.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/config_store.h"
#include "files/listing_layouts.h"
#include "files/listing_storage.h"

namespace zeb {

using namespace listing_detail;

namespace {

constexpr std::string_view line_end = "\r\n";

// The opening order of the files, and so their places in area.open.files.
enum { header_file = 0, index_file = 1, text_file = 2 };

// The base path is joined as it stands, so it must end in a separator: "C:\FDB\" and number 12
// give "C:\FDB\HDR\FDB12.HDR" with "C:\FDB\HDR\FDB12.BAK" beside it. The three backups share a
// name but not a directory. For ra_250 the number comes from the area record instead of the area's
// position.
std::vector<file_area::listing_file> fdb_paths(file_area& area) {
    const std::string base = area.ctx.text(config_f::file_base_path);
    int number = int(area.area_number);
    if (area.ctx.number(config_f::bbs_type) == bbs_type::ra_250) number = int(area.record().get(filearea_f::fdb_number));
    std::vector<file_area::listing_file> files(3);
    const char* folders[] = {"HDR", "IDX", "TXT"};
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].path = host::format("%s%s\\FDB%d.%s", base.c_str(), folders[i], number, folders[i]);
        files[i].backup = host::format("%s%s\\FDB%d.BAK", base.c_str(), folders[i], number);
    }
    return files;
}

bool fdb_open(file_area& area, area_mode mode, bool backup, bool restore) {
    return open_binary(area, mode, fdb_paths(area), backup, restore);
}

// The header file decides how many entries there are. Index records are matched to it by position,
// and each text is found through the offset in its header record. Damage found here is reported
// and the reading goes on.
bool fdb_read(file_area& area) {
    namespace h = fdb_header_f;
    auto& files = area.open.files;
    const whole_file hdr = read_whole(area, files[header_file]);
    const whole_file idx = read_whole(area, files[index_file]);
    const whole_file txt = read_whole(area, files[text_file]);
    const std::string& hdr_path = files[header_file].path;
    const std::string& idx_path = files[index_file].path;
    const std::string& txt_path = files[text_file].path;

    // Only whole records count; the bytes of a cut last one are left out and go to report_partial.
    const size_t records = hdr.size() / fdb_header_size;
    const size_t index_records = idx.size() / fdb_index_size;
    report_partial(area, hdr_path, hdr.size(), fdb_header_size);
    if (index_records < records)
        report_damage(area, "? [READ_AREA] '%s' holds %d records for the %d of '%s'; keyword checksums missing",
                 idx_path.c_str(), int(index_records), int(records), hdr_path.c_str());

    // Stands in for index records that are not there: with 10 headers and 7 index records, the
    // last three entries get zero keyword checksums. Nothing else is taken from the index.
    static const uint8_t no_index[fdb_index_size] = {};
    area.list.held.reserve(area.list.held.size() + records);
    for (size_t i = 0; i < records; ++i) {
        const record_in r{hdr.data() + i * fdb_header_size, fdb_header_size};
        const record_in ix{i < index_records ? idx.data() + i * fdb_index_size : no_index, fdb_index_size};

        file_entry* e = append_entry(area.list, new_entry());
        e->name = r.text(h::name);
        e->size = int32_t(r.u32(h::size));
        e->uploader = r.text(h::uploader);
        e->upload_date = int32_t(r.u32(h::upload_date));
        e->file_date = int32_t(r.u32(h::file_date));
        e->last_download = int32_t(r.u32(h::last_download));
        e->times_downloaded = r.u16(h::times_downloaded);
        e->attributes = r.u8(h::attributes);
        e->password = r.text(h::password);
        for (uint32_t k = 0; k < 5; ++k) {
            e->keywords[k] = r.text(fdb_keyword_f[k]);
            e->keyword_crcs[k] = ix.u32(fdb_keyword_crc_f[k]);
        }
        e->cost = r.u16(h::cost);

        // Signed, so that a stored 0xFFFFFFFF comes out as -1, the value for no description. Other
        // negative offsets, and those at or past the end of the text (500 in a text of 500 bytes),
        // are reported and the entry is kept.
        const int32_t off = int32_t(r.u32(h::description_offset));
        if (off == -1) {
            e->description.add_line({});   // no description: one empty line
        } else if (off < 0 || size_t(off) >= txt.size()) {
            report_damage(area, "? [READ_AREA] Description of '%s' at offset %ld lies outside '%s'", e->name.c_str(),
                     long(off), txt_path.c_str());
        } else {
            // Up to its NUL, however long; a text file cut short ends it.
            const uint8_t* start = txt.data() + off;
            // At least 1, since the offset lies below the size; it keeps the search for the NUL
            // inside the file.
            const size_t room = txt.size() - size_t(off);
            const void* nul = std::memchr(start, 0, room);
            size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : room;
            e->description.set_lines(std::string_view(reinterpret_cast<const char*>(start), length), line_end);
        }
        // These lines carry no marker of their own. The mark makes files_bbs_write put one before
        // each further line even when the first continuation character is a space, provided the
        // set has another.
        e->description.bare_lines = description_text::all_bare;
        if (e->attributes & fdb_locked) e->flags |= file_entry::locked;
        if (e->description.contains('\b')) e->flags |= file_entry::header_line;
        if (e->name.empty()) e->flags |= file_entry::comment_line;
    }
    return true;
}

// Writes the three files anew in one walk over the list. The nth header record, the nth index
// record and the nth text belong to the same entry, because a removed entry is skipped in all
// three; fdb_read relies on this when it pairs header and index by position.
bool fdb_write(file_area& area) {
    namespace h = fdb_header_f;
    namespace x = fdb_index_f;
    auto& files = area.open.files;
    output hdr(files[header_file].out), idx(files[index_file].out), txt(files[text_file].out);
    int64_t offset = 0;
    for (file_entry* e = area.list.head; e; e = e->next) {
        if (e->has(file_entry::removed)) continue;
        // The records are filled where they are buffered.
        uint8_t* const header = reinterpret_cast<uint8_t*>(hdr.room(fdb_header_size));
        uint8_t* const index = reinterpret_cast<uint8_t*>(idx.room(fdb_index_size));
        // The buffer may hold anything, so bytes that no field below covers must be cleared to go
        // out as zeros.
        std::memset(header, 0, fdb_header_size);
        std::memset(index, 0, fdb_index_size);
        record_out r{header, fdb_header_size}, ix{index, fdb_index_size};
        // Where this entry's text begins. A file described by "Hello" takes 5 + 2 + 1 = 8 bytes,
        // so the next text after one at 0 is at 8. The count is kept in 64 bits and held at
        // INT32_MAX in the record, as a wrapped value would read back as negative.
        const int32_t text_offset = int32_t(std::min<int64_t>(offset, INT32_MAX));
        r.text(h::name, e->name);
        r.u32(h::size, uint32_t(e->size));
        r.u32(h::crc, 0);
        r.text(h::uploader, e->uploader);
        r.u32(h::upload_date, uint32_t(e->upload_date));
        r.u32(h::file_date, uint32_t(e->file_date));
        r.u32(h::last_download, uint32_t(e->last_download));
        r.u16(h::times_downloaded, e->times_downloaded);
        r.u8(h::attributes, uint8_t(e->attributes & 0xFF));
        r.text(h::password, e->password);
        for (uint32_t k = 0; k < 5; ++k) {
            r.text(fdb_keyword_f[k], e->keywords[k]);
            ix.u32(fdb_keyword_crc_f[k], e->keyword_crcs[k]);
        }
        r.u16(h::cost, e->cost);
        r.u32(h::description_offset, uint32_t(text_offset));
        // The index repeats the header's name, upload date and text offset, so these must be set
        // from the same values.
        ix.text(x::name, e->name);
        ix.u32(x::upload_date, uint32_t(e->upload_date));
        ix.u32(x::description_offset, uint32_t(text_offset));

        // Each line with its CR LF; the last line of a file always gets one.
        const description_text& d = e->description;
        // Only an entry that names a file has its last line closed; a comment or header entry
        // keeps its end as it was.
        const bool named = !e->name.empty();
        // The bound leaves room beyond the joined lines for one more line end and the NUL, both of
        // which may be added below.
        char* const start = txt.room(d.joined_bound(line_end) + line_end.size() + 1);
        char* p = d.copy_to(start, line_end, named);
        // With no lines there is nothing for copy_to to close, so the line end is added here; the
        // text is then CR LF NUL, 3 bytes.
        if (d.empty() && named)
            for (char c : line_end) *p++ = c;
        *p++ = '\0';
        // Advances by the bytes really written, not by the bound asked for, and the offset must
        // move by the same amount or every later description would be misplaced.
        txt.advance(size_t(p - start));
        offset += p - start;

        hdr.advance(fdb_header_size);
        idx.advance(fdb_index_size);
    }
    bool ok = hdr.flush();
    // The flush stands before `ok` so that it runs even when an earlier one failed; the other
    // order would skip it.
    ok = idx.flush() && ok;
    return txt.flush() && ok;
}

}  // namespace

const storage_module file_database_module = {
    storage_type::filedb, fdb_paths, fdb_open, fdb_read, fdb_write, uint16_t(fdb_deleted),
};

}  // namespace zeb
