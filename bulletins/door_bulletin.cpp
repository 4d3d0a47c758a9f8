// The door usage bulletin and the door counts it keeps from run to run.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "bulletins/bulletins.h"
#include "bulletins/data_records.h"
#include "core/crc.h"
#include "core/text_util.h"
#include "logs/stats_files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

constexpr size_t piece_size = 99;   // pieces of at most 98 characters

// The pieces of a text file as the door list and DOORINFO.ZEB are read;
// false, logged, when it does not open or cannot be read to its end.
bool read_pieces(run_services& run, const std::string& path, std::vector<std::string>& pieces) {
    host::text_reader in = host::text_reader::open(run.host(), path);
    if (!in) {
        run.log.printf(-1, "! [DOORS] Unable to open '%s'", path.c_str());
        return false;
    }
    std::string piece;
    while (in.gets(piece, piece_size)) pieces.push_back(piece);
    if (in.failed()) {
        // Counted from part of the lines, the doors would lose uses for good.
        run.log.printf(-1, "! [DOORS] Unable to read '%s' - (%s)", path.c_str(), in.reason().c_str());
        return false;
    }
    return true;
}

// The door lines, counts updated and written back whole; false (logged)
// when a file does not open or the counts cannot be written.
bool update_door_counts(run_services& run, const std::string& data_path, const std::string& list_path,
                        std::vector<door_line>& doors) {
    // Both inputs are read before the count file is touched, so a missing door list or
    // DOORINFO.ZEB leaves the saved counts as they were.
    host::system& sys = run.host();
    std::vector<std::string> info_pieces;
    if (!read_door_list(run, list_path, doors) ||
        !read_pieces(run, run.ctx.text(config_f::system_path) + doorinfo_name, info_pieces))
        return false;
    // A count file that does not exist yet is no error: bytes stays empty, parses to no records,
    // and each listed door starts from 0. One that exists but cannot be read ends the run here, as
    // going on would replace the saved uses with fresh zeros.
    std::string bytes, why;
    if (host::file_exists(sys, data_path) && !host::read_whole_file(sys, data_path, bytes, &why)) {
        run.log.printf(-1, "! [DOORS] Unable to create '%s'", data_path.c_str());
        return false;
    }
    host::replacement out = host::replacement::begin(sys, data_path, &why);
    if (!out.is_open()) {
        run.log.printf(-1, "! [DOORS] Unable to create '%s'", data_path.c_str());
        return false;
    }
    std::vector<door_count> counts = parse_door_counts(bytes);
    count_door_uses(counts, doors, info_pieces);
    // The commit comes last and only after a full write, and both must succeed before the caller
    // reads the file back.
    if (!out.out().write(door_counts_bytes(counts)) || !out.commit(&why)) {
        run.log.printf(-1, "! [DOORS] Unable to write '%s' - (%s)", data_path.c_str(), why.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool read_door_list(run_services& run, const std::string& path, std::vector<door_line>& doors) {
    std::vector<std::string> pieces;
    if (!read_pieces(run, path, pieces)) return false;
    // A last line without its line end is not a door.
    if (!pieces.empty() && (pieces.back().empty() || pieces.back().back() != '\n')) pieces.pop_back();
    // Cleared only once the file has been read, so on failure the caller's doors are unchanged.
    doors.clear();
    // Piece by piece: a line longer than a piece is more than one line here,
    // as it always was.
    for (const std::string& piece : pieces)
        for (door_line& d : parse_door_list(piece)) doors.push_back(std::move(d));
    return true;
}

std::vector<door_count> parse_door_counts(std::string_view bytes) {
    return records_from_bytes<door_count>(bytes, layouts::door_count_layout, [](record_ref r) {
        return door_count{uint32_t(r.get(door_count_f::crc)), uint32_t(r.get(door_count_f::uses))};
    });
}

// Records are written in the order given, so the ranking left by count_door_uses is also the order
// in the file.
std::string door_counts_bytes(const std::vector<door_count>& counts) {
    return records_to_bytes(counts, layouts::door_count_layout, [](record_ref r, const door_count& c) {
        r.set(door_count_f::crc, c.crc);
        r.set(door_count_f::uses, c.uses);
    });
}

// Each line is a key, a blank and a title: "my_door  The Game" gives the key "MY DOOR" and the
// title "The Game". Empty lines and those starting with ';' are skipped; a line without a blank
// gives a door with an empty title.
std::vector<door_line> parse_door_list(std::string_view text) {
    std::vector<door_line> out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line[0] == ';') continue;
        door_line d;
        const size_t blank = line.find(' ');
        d.key = std::string(line.substr(0, blank));
        if (blank != std::string_view::npos) {
            d.title = std::string(line.substr(blank + 1));
            trim_leading(d.title);
        }
        // The first blank ends the key, so a key holding blanks is written with underscores. Upper
        // case lets it match the upper-cased lines in count_door_uses.
        underscores_to_blanks(d.key);
        make_upper(d.key);
        // Taken from the finished key, since this value alone ties a saved count to its door. A
        // change to the steps above would change it, and the door's old count would be dropped as
        // unlisted.
        d.crc = crc32_upper(d.key);
        out.push_back(std::move(d));
    }
    return out;
}

// Brings the saved counts in line with the door list, adds the uses found in the door info lines,
// then ranks them.
void count_door_uses(std::vector<door_count>& counts, const std::vector<door_line>& doors,
                     const std::vector<std::string>& door_info_lines) {
    std::unordered_set<uint32_t> listed;
    for (const door_line& d : doors) listed.insert(d.crc);
    // Inserting as it goes also gives two list lines with the same key one shared record.
    std::unordered_set<uint32_t> have;
    for (const door_count& c : counts) have.insert(c.crc);
    for (const door_line& d : doors)
        if (have.insert(d.crc).second) counts.push_back({d.crc, 0});
    // A door taken off the list loses its uses; listed again in a later run, it starts from 0.
    std::erase_if(counts, [&](const door_count& c) { return !listed.count(c.crc); });

    // Positions are taken after the erase, which shifts records, and are no longer valid once the
    // sort below has run.
    std::unordered_map<uint32_t, size_t> at;
    for (size_t i = 0; i < counts.size(); ++i) at.emplace(counts[i].crc, i);
    for (const std::string& piece : door_info_lines) {
        const std::string line = upper_copy(piece);
        for (const door_line& d : doors) {
            // An empty key is in every line; it names no door.
            if (d.key.empty() || line.find(d.key) == std::string::npos) continue;
            auto found = at.find(d.crc);
            if (found == at.end()) {
                at.emplace(d.crc, counts.size());
                counts.push_back({d.crc, 1});
            } else {
                ++counts[found->second].uses;
            }
            // One piece counts for one door at most, the first in list order whose key it
            // contains. With LORD listed before LORD2, a piece holding "LORD2" counts for LORD, so
            // list order matters.
            break;
        }
    }
    // Doors with equal uses keep their earlier order: A 3, B 5, C 3 becomes B, A, C.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const door_count& a, const door_count& b) { return a.uses > b.uses; });
}

// Updates the counts first, then builds the table from the file just written. If either step
// fails, nothing is written to the bulletin.
void doors_bulletin(run_services& run, bulletin_writer& w) {
    const std::string base = run.ctx.text(config_f::system_path) + w.bulletin.text(bulletin_f::data_file);
    const std::string data_path = base + ".ZEB";
    std::vector<door_line> doors;
    if (!update_door_counts(run, data_path, base + ".CTL", doors)) return;

    std::string bytes;
    if (!host::read_whole_file(run.host(), data_path, bytes)) {
        run.log.printf(-1, "! [BULLETIN] Unable to open '%s'", data_path.c_str());
        return;
    }
    const std::vector<door_count> counts = parse_door_counts(bytes);
    // Headings, widths and the cells of each row match by position, so a column must be added to
    // all three.
    const std::string_view headings[] = {"RANK", "NAME", "USES", "RELATIVE USAGE"};
    const int widths[] = {6, 25, 7, 36};
    table_layout layout = make_layout("Door Usage", headings, widths);
    write_header(w, layout);

    uint64_t total = 0;
    for (const door_count& c : counts) total += c.uses;
    // The map points into doors, which must stay unchanged while rows are written. For doors with
    // the same key the first title is kept.
    std::unordered_map<uint32_t, const std::string*> titles;
    for (const door_line& d : doors) titles.emplace(d.crc, &d.title);
    // The counts were saved sorted by uses, so the position gives the rank. With no uses at all
    // the bar is a single blank, which avoids dividing by zero; otherwise 5 uses of 20 pass 0.25.
    for (size_t i = 0; i < counts.size(); ++i) {
        auto title = titles.find(counts[i].crc);
        const std::string cells[] = {std::to_string(i + 1), title == titles.end() ? std::string() : *title->second,
                                     number_text(counts[i].uses),
                                     total == 0 ? std::string(" ") : usage_bar(double(counts[i].uses) / double(total))};
        write_row(w, layout, cells);
    }
    // An empty list divides by 1 instead of 0. The average drops its fraction: 10 uses over 3
    // doors show as 3.
    const uint64_t rows = counts.empty() ? 1 : counts.size();
    layout.totals[0] = " Total door accesses . . . . . . . . . . . . . . . . " + number_text(int64_t(total));
    layout.totals[1] = " Average usage per door  . . . . . . . . . . . . . . " + number_text(int64_t(total / rows));
    write_totals(w, layout);
}

}  // namespace zeb
