// The Concord file base: a header file of fixed records and a text file of
// blocks (description, uploader, a word and the cost) per area, read and
// written through the layout of listing_layouts.h. The descriptions end
// their lines in CR.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/bytes.h"
#include "core/config_store.h"
#include "files/listing_layouts.h"
#include "files/listing_storage.h"

namespace zeb {

using namespace listing_detail;

namespace {

constexpr std::string_view line_end = "\r";

// Positions in the vector of concord_paths and in area.open.files; reading and writing rely on
// both having this order.
enum { header_file = 0, text_file = 1 };

// The base path and the area's path are joined as they stand, so a separator must be part of one
// of them. The two backups need different extensions, since they share the rest of the name.
std::vector<file_area::listing_file> concord_paths(file_area& area) {
    const std::string name = area.ctx.text(config_f::file_base_path) + area.record().text(filearea_f::listing_path);
    std::vector<file_area::listing_file> files(2);
    files[header_file].path = name + ".HDR";
    files[header_file].backup = name + ".HBA";
    files[text_file].path = name + ".TXT";
    files[text_file].backup = name + ".TBA";
    return files;
}

bool concord_open(file_area& area, area_mode mode, bool backup, bool restore) {
    return open_binary(area, mode, concord_paths(area), backup, restore);
}

// Makes one entry of each whole header record and fetches its texts from the other file by offset.
// Bytes after the last whole record are reported and make no entry. Damage to a text is reported
// too, but the entry stays with what its header gave.
bool concord_read(file_area& area) {
    namespace c = concord_f;
    auto& files = area.open.files;
    const whole_file hdr = read_whole(area, files[header_file]);
    const whole_file txt = read_whole(area, files[text_file]);
    const std::string& hdr_path = files[header_file].path;
    const std::string& txt_path = files[text_file].path;
    const size_t records = hdr.size() / concord_record_size;
    report_partial(area, hdr_path, hdr.size(), concord_record_size);
    // The entry keeps as much of a name as the file database holds.
    const size_t uploader_room = fdb_header_f::uploader.width - 1;

    area.list.held.reserve(area.list.held.size() + records);
    for (size_t i = 0; i < records; ++i) {
        const record_in r{hdr.data() + i * concord_record_size, concord_record_size};

        file_entry* e = append_entry(area.list, new_entry());
        e->name = name_from_fixed(r.bytes(c::name));
        e->size = int32_t(r.u32(c::size));
        e->upload_date = e->file_date = int32_t(r.u32(c::date));
        e->times_downloaded = r.u16(c::times_downloaded);
        e->attributes = r.u16(c::attributes);
        // Read as signed, so an offset of 0x80000000 or more turns negative and is refused below.
        // An offset equal to the file size passes that check, gives empty texts and is then
        // reported as cut short.
        const int32_t off = int32_t(r.u32(c::text_offset));
        const size_t description_length = r.u16(c::description_length);
        const size_t uploader_length = r.u8(c::uploader_length);

        if (off < 0 || size_t(off) > txt.size()) {
            report_damage(area, "? [READ_AREA] Text of '%s' at offset %ld lies outside '%s'", e->name.c_str(),
                     long(off), txt_path.c_str());
        } else {
            // Each part up to its NUL within its length, bounded by the file.
            size_t pos = size_t(off);
            // The position moves on by the stored length, not by the bytes used: a length of 10
            // with a NUL at 3 yields three bytes and still steps over ten, so the next part starts
            // where it was written.
            auto text_part = [&](size_t length) {
                size_t room = std::min(length, txt.size() - pos);
                if (room == 0) return std::string_view();   // an empty text file has no bytes to search
                const char* start = reinterpret_cast<const char*>(txt.data() + pos);
                const void* nul = std::memchr(start, 0, room);
                size_t used = nul ? size_t(static_cast<const char*>(nul) - start) : room;
                pos += room;
                return std::string_view(start, used);
            };
            e->description.set_lines(text_part(description_length), line_end);
            e->uploader = text_part(uploader_length).substr(0, uploader_room);
            // The last 4 bytes are the two words after the texts. Offset 100 with lengths 11 and 6
            // ends at 121; a file of 119 bytes is cut short.
            const size_t block_end = size_t(off) + description_length + uploader_length + 4;
            e->extra_word = get_u16(txt.data(), txt.size(), pos);
            e->cost = get_u16(txt.data(), txt.size(), pos + 2);
            if (block_end > txt.size())
                report_damage(area, "? [READ_AREA] Text of '%s' in '%s' is cut short", e->name.c_str(),
                         txt_path.c_str());
        }
        e->description.bare_lines = description_text::all_bare;
        // These flags are worked out from the texts on reading: a backspace in the description
        // marks one kind, an empty name the other.
        if (e->description.contains('\b')) e->flags |= file_entry::header_line;
        if (e->name.empty()) e->flags |= file_entry::comment_line;
    }
    return true;
}

// Writes both files in one walk over the list. The offset in a header record is the sum of the
// blocks written before it, so a removed entry must be left out of both files and add nothing to
// the offset.
bool concord_write(file_area& area) {
    namespace c = concord_f;
    auto& files = area.open.files;
    output hdr(files[header_file].out), txt(files[text_file].out);
    uint8_t record[concord_record_size];
    record_out r{record, concord_record_size};
    int64_t offset = 0;
    std::string description;
    for (file_entry* e = area.list.head; e; e = e->next) {
        if (e->has(file_entry::removed)) continue;
        // The lengths are a word and a byte, each with the NUL.
        description.clear();
        e->description.append_to(description, line_end);
        // One is added for the NUL when the lengths are stored: 0xFFFE becomes 0xFFFF and 0xFE
        // becomes 0xFF, the most that a word and a byte hold. Longer texts are cut.
        const size_t description_length = std::min<size_t>(description.size(), 0xFFFE);
        const size_t uploader_length = std::min<size_t>(e->uploader.size(), 0xFE);
        // The buffer serves every entry, so bytes that are not set again would carry over from the
        // one before.
        std::fill(std::begin(record), std::end(record), 0);
        r.bytes(c::name, name_to_fixed(e->name));
        r.u32(c::size, uint32_t(e->size));
        // The record has room for one date, which concord_read gives to both the upload and the
        // file date; the upload date is the one kept.
        r.u32(c::date, uint32_t(e->upload_date));
        r.u16(c::times_downloaded, e->times_downloaded);
        r.u16(c::attributes, e->attributes);
        r.u32(c::text_offset, uint32_t(int32_t(std::min<int64_t>(offset, INT32_MAX))));
        r.u16(c::description_length, uint16_t(description_length + 1));
        r.u8(c::uploader_length, uint8_t(uploader_length + 1));
        hdr.put(record, concord_record_size);

        uint8_t words[4];
        put_u16(words, 4, 0, e->extra_word);
        put_u16(words, 4, 2, e->cost);
        txt.put(description.data(), description_length);
        // The one byte of an empty literal is its NUL.
        txt.put("", 1);
        txt.put(e->uploader.data(), uploader_length);
        txt.put("", 1);
        txt.put(words, 4);
        // Two NULs and two words: texts of 10 and 5 bytes take 21, which the reader finds as 11 +
        // 6 + 4.
        offset += int64_t(description_length + uploader_length) + 2 + 4;
    }
    // Flushed in its own statement, and the text file is flushed first in the next, so a failure
    // of one does not keep the other from being written out.
    bool ok = hdr.flush();
    return txt.flush() && ok;
}

}  // namespace

// The functions above are local to this source and are reached through this table. Its values go
// by position, so they must follow the order of the members of storage_module.
const storage_module concord_module = {
    storage_type::concord, concord_paths, concord_open, concord_read, concord_write, 0,
};

}  // namespace zeb
