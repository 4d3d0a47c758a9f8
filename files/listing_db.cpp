// The binary listings: the file database (header, index and text files) and
// the Concord file base (header and text files), read and written record by
// record as listing_layouts.h lays them out.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "files/listing_internal.h"
#include "files/listing_layouts.h"

namespace zeb::listing_detail {

namespace {

// A listing file read whole: the files are read once, sequentially, and the
// descriptions are cut out of the text file by their offsets.
std::vector<uint8_t> read_whole(host::file& f) {
    // An empty file, or one whose size is not positive, gives an empty vector, which the readers
    // below take as zero records and no text.
    std::vector<uint8_t> bytes;
    int64_t size = f.size();
    if (size > 0) {
        bytes.resize(size_t(size));
        // The second resize cuts the buffer to the count that read returned, so a short read looks
        // like a shorter file: record counts and offset checks then use bytes that really came in.
        bytes.resize(f.read(bytes.data(), bytes.size()));
    }
    return bytes;
}

// The header flag is not stored in either format, so both readers derive it from the description
// again each time.
bool has_backspace(const std::string& text) { return text.find('\b') != std::string::npos; }

// Reports the bytes after the last whole record, which are not a record.
void report_partial(file_area& area, const std::string& path, size_t bytes, size_t record_size) {
    // Only the tail is dropped: the callers divide by the same record size and so still read every
    // whole record before it.
    if (bytes % record_size)
        area_log(area, -1, "? [READ_AREA] '%s' ends in a partial record of %d bytes, not read", path.c_str(),
                 int(bytes % record_size));
}

// Buffered output of one listing file.
struct output {
    // Has no destructor that writes, so whoever uses it must call flush at the end or the last
    // part of the buffer is lost.
    host::file& out;
    std::string buffer;
    // Once false it stays false, so a failed write in the middle of the run still shows in the
    // result of the last flush.
    bool ok = true;
    explicit output(host::file& f) : out(f) {}
    void put(const void* data, size_t n) {
        buffer.append(static_cast<const char*>(data), n);
        // From 1 MiB (1048576 bytes) on, the buffer is written out, which bounds the memory used.
        // The result is not looked at here because ok remembers it.
        if (buffer.size() >= (1u << 20)) flush();
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    bool flush() {
        if (!buffer.empty() && !out.write(buffer.data(), buffer.size())) ok = false;
        // Cleared after a failure too, so the same bytes are not tried twice and the buffer cannot
        // keep growing.
        buffer.clear();
        return ok;
    }
};

}  // namespace

// --- file database -------------------------------------------------------------

bool read_file_database(file_area& area) {
    namespace h = fdb_header_at;
    namespace x = fdb_index_at;
    const std::vector<uint8_t> hdr = read_whole(area.header_stream);
    const std::vector<uint8_t> idx = read_whole(area.index_stream);
    const std::vector<uint8_t> txt = read_whole(area.text_stream);
    // Slot 1 is the header file, 2 the index and 3 the text; the Concord reader uses the same
    // slots and skips 2. The paths serve the log lines only.
    const std::string& hdr_path = area.open_paths[1];
    const std::string& idx_path = area.open_paths[2];
    const std::string& txt_path = area.open_paths[3];

    // The header file alone decides how many entries there are. Index records beyond that number
    // are ignored.
    const size_t records = hdr.size() / fdb_header_size;
    const size_t index_records = idx.size() / fdb_index_size;
    report_partial(area, hdr_path, hdr.size(), fdb_header_size);
    if (index_records < records)
        area_log(area, -1, "? [READ_AREA] '%s' holds %d records for the %d of '%s'; keyword checksums missing",
                 idx_path.c_str(), int(index_records), int(records), hdr_path.c_str());

    for (size_t i = 0; i < records; ++i) {
        std::copy_n(hdr.data() + i * fdb_header_size, fdb_header_size, area.fdb_header.begin());
        // Cleared for each record, so an entry past the end of a short index gets zero checksums
        // and not those of the entry before it.
        area.fdb_index.fill(0);
        if (i < index_records) std::copy_n(idx.data() + i * fdb_index_size, fdb_index_size, area.fdb_index.begin());
        const uint8_t* r = area.fdb_header.data();
        const size_t n = fdb_header_size;

        file_entry* e = new_entry();
        append_read(area, e);
        e->name = get_pstring(r, n, h::name, h::name_width);
        e->size = int32_t(get_u32(r, n, h::size));
        e->uploader = get_pstring(r, n, h::uploader, h::uploader_width);
        e->upload_date = int32_t(get_u32(r, n, h::upload_date));
        e->file_date = int32_t(get_u32(r, n, h::file_date));
        e->last_download = int32_t(get_u32(r, n, h::last_download));
        e->times_downloaded = get_u16(r, n, h::times_downloaded);
        e->attributes = get_u8(r, n, h::attributes);
        e->password = get_pstring(r, n, h::password, h::password_width);
        for (size_t k = 0; k < 5; ++k) {
            e->keywords[k] = get_pstring(r, n, h::keywords + k * h::keyword_width, h::keyword_width);
            e->keyword_crcs[k] = get_u32(area.fdb_index.data(), fdb_index_size, x::keyword_crcs + k * 4);
        }
        e->cost = get_u16(r, n, h::cost);
        // The offset is signed from here on: a stored 0xFFFFFFFF becomes -1, which the test below
        // relies on.
        e->description_offset = int32_t(get_u32(r, n, h::description_offset));

        const int32_t off = e->description_offset;
        if (off == -1) {
            // Offset -1 marks a record without text, which becomes one empty line. It is not
            // written back as -1: the writer stores these two characters and a real offset.
            e->description = "\r\n";
        } else if (off < 0 || size_t(off) >= txt.size()) {
            // The entry stays in the list with an empty description, so a bad offset costs the
            // text but not the file's record.
            area_log(area, -1, "? [READ_AREA] Description of '%s' at offset %ld lies outside '%s'", e->name.c_str(),
                     long(off), txt_path.c_str());
        } else {
            // Up to its NUL, however long; a text file cut short ends it.
            const uint8_t* start = txt.data() + off;
            // The search for the NUL is limited to the bytes left after the offset, so it cannot
            // run past the buffer.
            const size_t room = txt.size() - size_t(off);
            const void* nul = std::memchr(start, 0, room);
            size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : room;
            e->description.assign(reinterpret_cast<const char*>(start), length);
        }
        // The flag is a copy of the attribute bit. The writer stores `attributes` and not `flags`,
        // so changing the flag alone does not reach the file.
        if (e->attributes & fdb_locked) e->flags |= file_entry::locked;
        if (has_backspace(e->description)) e->flags |= file_entry::header_line;
        // An entry without a name whose description holds a backspace carries both flags; is_file
        // is false with either.
        if (e->name.empty()) e->flags |= file_entry::comment_line;
    }
    return true;
}

// Record k of the header and of the index belong to the same entry, and its text starts at the
// offset stored in both. The offsets are counted here, not asked of the text file, so every byte
// put into `txt` must also be added to `offset`.
bool write_file_database(file_area& area) {
    namespace h = fdb_header_at;
    namespace x = fdb_index_at;
    output hdr(area.header_out.out()), idx(area.index_out.out()), txt(area.text_out.out());
    uint8_t* r = area.fdb_header.data();
    uint8_t* ix = area.fdb_index.data();
    const size_t n = fdb_header_size, m = fdb_index_size;
    int64_t offset = 0;
    for (file_entry* e = area.head; e; e = e->next) {
        // Skipped before anything is put, so a removed entry leaves no gap in the records or in
        // the text offsets.
        if (e->has(file_entry::removed)) continue;
        // The buffers are shared by all entries; without the clearing, bytes that no field sets
        // would carry over from the record before.
        area.fdb_header.fill(0);
        area.fdb_index.fill(0);
        // Counted in 64 bits and capped for the 32-bit field, so that a large offset does not wrap
        // to a negative one, which the reader treats as no text or as out of range.
        const int32_t text_offset = int32_t(std::min<int64_t>(offset, INT32_MAX));
        put_pstring(r, n, h::name, h::name_width, e->name);
        put_u32(r, n, h::size, uint32_t(e->size));
        put_u32(r, n, h::crc, 0);
        put_pstring(r, n, h::uploader, h::uploader_width, e->uploader);
        put_u32(r, n, h::upload_date, uint32_t(e->upload_date));
        put_u32(r, n, h::file_date, uint32_t(e->file_date));
        put_u32(r, n, h::last_download, uint32_t(e->last_download));
        put_u16(r, n, h::times_downloaded, e->times_downloaded);
        // The entry can hold a 16-bit Concord word, of which only the low byte fits here: 0x0102
        // is stored as 0x02.
        put_u8(r, n, h::attributes, uint8_t(e->attributes & 0xFF));
        put_pstring(r, n, h::password, h::password_width, e->password);
        for (size_t k = 0; k < 5; ++k) {
            put_pstring(r, n, h::keywords + k * h::keyword_width, h::keyword_width, e->keywords[k]);
            put_u32(ix, m, x::keyword_crcs + k * 4, e->keyword_crcs[k]);
        }
        put_u16(r, n, h::cost, e->cost);
        put_u32(r, n, h::description_offset, uint32_t(text_offset));
        // The index repeats name, upload date and text offset from the header record; they are set
        // from the same values so the two files agree.
        put_pstring(ix, m, x::name, 13, e->name);
        put_u32(ix, m, x::upload_date, uint32_t(e->upload_date));
        put_u32(ix, m, x::description_offset, uint32_t(text_offset));

        txt.put(e->description);
        size_t written = e->description.size();
        const bool ends_in_crlf =
            e->description.size() >= 2 && e->description.compare(e->description.size() - 2, 2, "\r\n") == 0;
        // A named entry's text gets a closing line end if it has none: "abc" takes 3 + 2 + 1 = 6
        // bytes with its NUL, and so does "abc\r\n". A nameless entry's "abc" stays as it is and
        // takes 4.
        if (!e->name.empty() && !ends_in_crlf) {
            txt.put("\r\n");
            written += 2;
        }
        // The length is given because the string_view form would see an empty string and write
        // nothing; this writes the literal's NUL, at which the reader stops.
        txt.put("", 1);
        offset += int64_t(written) + 1;

        hdr.put(r, n);
        idx.put(ix, m);
    }
    bool ok = hdr.flush();
    // The flush stands left of &&, so it runs even when an earlier one failed.
    ok = idx.flush() && ok;
    return txt.flush() && ok;
}

// --- Concord file base ------------------------------------------------------------

bool read_concord(file_area& area) {
    namespace c = concord_at;
    const std::vector<uint8_t> hdr = read_whole(area.header_stream);
    const std::vector<uint8_t> txt = read_whole(area.text_stream);
    const std::string& hdr_path = area.open_paths[1];
    const std::string& txt_path = area.open_paths[3];
    const size_t records = hdr.size() / concord_record_size;
    report_partial(area, hdr_path, hdr.size(), concord_record_size);

    for (size_t i = 0; i < records; ++i) {
        std::copy_n(hdr.data() + i * concord_record_size, concord_record_size, area.concord_record.begin());
        const uint8_t* r = area.concord_record.data();
        const size_t n = concord_record_size;

        file_entry* e = new_entry();
        append_read(area, e);
        e->name = name_from_fixed(std::string_view(reinterpret_cast<const char*>(r + c::name), c::name_width));
        e->size = int32_t(get_u32(r, n, c::size));
        // The format has one date, which serves as both; the writer stores only the upload date,
        // so a different file date does not survive a rewrite.
        e->upload_date = e->file_date = int32_t(get_u32(r, n, c::date));
        e->times_downloaded = get_u16(r, n, c::times_downloaded);
        e->attributes = get_u16(r, n, c::attributes);
        e->description_offset = int32_t(get_u32(r, n, c::text_offset));
        const size_t description_length = get_u16(r, n, c::description_length);
        const size_t uploader_length = get_u8(r, n, c::uploader_length);

        const int32_t off = e->description_offset;
        // An offset equal to the file size is let through, unlike in the database reader: both
        // parts come out empty and the block is then reported as cut short.
        if (off < 0 || size_t(off) > txt.size()) {
            area_log(area, -1, "? [READ_AREA] Text of '%s' at offset %ld lies outside '%s'", e->name.c_str(),
                     long(off), txt_path.c_str());
        } else {
            // Each part up to its NUL within its length, bounded by the file.
            size_t pos = size_t(off);
            // Must be called for the description first and the uploader second, since each call
            // moves `pos` on to the next part.
            auto text_part = [&](size_t length) {
                // `pos` never passes the end of the text, because it moves by `room` at most, so
                // this subtraction cannot wrap.
                size_t room = std::min(length, txt.size() - pos);
                const uint8_t* start = txt.data() + pos;
                const void* nul = std::memchr(start, 0, room);
                size_t used = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : room;
                // Moves by the whole stored length, not by the characters used: with length 10 and
                // a NUL at index 4, 4 characters are returned but the next part starts 10 bytes
                // on.
                pos += room;
                return std::string(reinterpret_cast<const char*>(start), used);
            };
            e->description = text_part(description_length);
            e->uploader = text_part(uploader_length);
            // The entry keeps as much of a name as the file database holds.
            if (e->uploader.size() > fdb_header_at::uploader_width - 1)
                e->uploader.resize(fdb_header_at::uploader_width - 1);
            // The 4 counts the two words behind the uploader. The sum uses the stored lengths, so
            // it shows a cut that `pos`, held inside the file, would hide.
            const size_t block_end = size_t(off) + description_length + uploader_length + 4;
            e->extra_word = get_u16(txt.data(), txt.size(), pos);
            e->cost = get_u16(txt.data(), txt.size(), pos + 2);
            if (block_end > txt.size())
                area_log(area, -1, "? [READ_AREA] Text of '%s' in '%s' is cut short", e->name.c_str(),
                         txt_path.c_str());
        }
        if (has_backspace(e->description)) e->flags |= file_entry::header_line;
        if (e->name.empty()) e->flags |= file_entry::comment_line;
    }
    return true;
}

// Each entry's text block is description, NUL, uploader, NUL and two words, the order in which
// read_concord takes it apart.
bool write_concord(file_area& area) {
    namespace c = concord_at;
    output hdr(area.header_out.out()), txt(area.text_out.out());
    uint8_t* r = area.concord_record.data();
    const size_t n = concord_record_size;
    int64_t offset = 0;
    for (file_entry* e = area.head; e; e = e->next) {
        if (e->has(file_entry::removed)) continue;
        // The lengths are a word and a byte, each with the NUL.
        const size_t description_length = std::min<size_t>(e->description.size(), 0xFFFE);
        const size_t uploader_length = std::min<size_t>(e->uploader.size(), 0xFE);
        area.concord_record.fill(0);
        std::string fixed = name_to_fixed(e->name);
        std::memcpy(r + c::name, fixed.data(), c::name_width);
        put_u32(r, n, c::size, uint32_t(e->size));
        put_u32(r, n, c::date, uint32_t(e->upload_date));
        put_u16(r, n, c::times_downloaded, e->times_downloaded);
        put_u16(r, n, c::attributes, e->attributes);
        put_u32(r, n, c::text_offset, uint32_t(int32_t(std::min<int64_t>(offset, INT32_MAX))));
        put_u16(r, n, c::description_length, uint16_t(description_length + 1));
        put_u8(r, n, c::uploader_length, uint8_t(uploader_length + 1));
        hdr.put(r, n);

        uint8_t words[4];
        // The extra word comes first and the cost two bytes later, as the reader expects them.
        put_u16(words, 4, 0, e->extra_word);
        put_u16(words, 4, 2, e->cost);
        txt.put(e->description.data(), description_length);
        txt.put("", 1);
        txt.put(e->uploader.data(), uploader_length);
        txt.put("", 1);
        txt.put(words, 4);
        // The 2 is for the NULs and the 4 for the words: a description of 20 and an uploader of 5
        // take 31 bytes, matching the reader's 21 + 6 + 4.
        offset += int64_t(description_length + uploader_length) + 2 + 4;
    }
    bool ok = hdr.flush();
    // Flushed before `ok` is tested, so the text is written out even when the header failed.
    return txt.flush() && ok;
}

}  // namespace zeb::listing_detail
