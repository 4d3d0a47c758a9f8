// Builds a synthetic BBS for timing the file area pass at scale: a
// configuration on drive C: (the directory given), FILEAREA.ZEB with the
// areas, each area's directory with its files and its listing, written
// through the listing storage modules as the program itself writes them.
//
//   zeb_make_bbs DIR [--areas N] [--files N] [--db SHARE] [--concord SHARE]
//                    [--missing SHARE] [--unlisted SHARE] [--multi SHARE]
//                    [--seed N]
//
// Areas are given storage types in turn by their shares (the rest are
// FILES.BBS listings); of the listed files `missing` have no file on disk,
// `unlisted` more files are on disk but not listed, and `multi` of the
// entries carry a description of three lines. Everything is drawn from one
// seeded generator, so the same arguments make the same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unistd.h>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "files/listing.h"
#include "platform/dos_path.h"
#include "tests/support/zeb_test.h"

namespace {

using namespace zeb;
namespace fs = std::filesystem;

struct shape {
    int areas = 1000;
    int files = 1000;
    double db = 0.5;
    double concord = 0;
    double missing = 0.05;
    double unlisted = 0.05;
    double multi = 0.35;
    unsigned seed = 1;
};

bool parse(int argc, char** argv, std::string& dir, shape& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "-h" || a == "--help") return false;
        if (a.rfind("--", 0) != 0) {
            dir = a;
            continue;
        }
        if (!(v = value())) return false;
        if (a == "--areas") s.areas = std::atoi(v);
        else if (a == "--files") s.files = std::atoi(v);
        else if (a == "--db") s.db = std::atof(v);
        else if (a == "--concord") s.concord = std::atof(v);
        else if (a == "--missing") s.missing = std::atof(v);
        else if (a == "--unlisted") s.unlisted = std::atof(v);
        else if (a == "--multi") s.multi = std::atof(v);
        else if (a == "--seed") s.seed = unsigned(std::atoi(v));
        else return false;
    }
    return !dir.empty() && s.areas > 0 && s.files >= 0;
}

// The storage type of area n (from 1): the shares taken in turn, so that a
// half database BBS alternates FILES.BBS and database areas.
storage_type type_of(const shape& s, int n) {
    auto turn = [n](double share) { return int(n * share + 1e-9) > int((n - 1) * share + 1e-9); };
    if (turn(s.db)) return storage_type::filedb;
    if (turn(s.concord)) return storage_type::concord;
    return storage_type::filesbbs;
}

void make_file(const fs::path& path, size_t size, const std::string& fill) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    if (size && ::write(fd, fill.data(), std::min(size, fill.size())) < 0) std::perror(path.c_str());
    ::close(fd);
}

const char* const words[] = {"archive", "utility", "for",     "the",   "DOS",    "BBS",     "sysop", "door",
                             "game",    "with",    "source",  "text",  "viewer", "editor",  "fast",  "small",
                             "network", "mailer",  "tosser",  "full",  "screen", "version", "new",   "release"};

std::string sentence(std::mt19937& r, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += words[r() % (sizeof words / sizeof *words)];
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    shape s;
    if (!parse(argc, argv, dir, s)) {
        std::fprintf(stderr,
                     "usage: zeb_make_bbs DIR [--areas N] [--files N] [--db SHARE] [--concord SHARE]\n"
                     "                    [--missing SHARE] [--unlisted SHARE] [--multi SHARE] [--seed N]\n");
        return 2;
    }
    const fs::path root = fs::absolute(dir);
    fs::create_directories(root / "ZEB");
    for (const char* d : {"FDB/HDR", "FDB/IDX", "FDB/TXT"}) fs::create_directories(root / d);

    test::config_fixture cfg = test::make_config("C:\\ZEB\\");
    cfg.ref().set_text(config_f::file_base_path, "C:\\FDB\\");
    cfg.ref().set(config_f::bbs_type, bbs_type::none);
    cfg.write(root / "ZEB");

    host::system host;
    host::map_drive(host, 'C', root.string());
    run_context ctx(host);
    std::copy(cfg.bytes.begin(), cfg.bytes.end(), ctx.config_bytes.begin());
    activity_log log(ctx);

    const record_schema& schema = *record_schema_for(FILEAREA_FILE);
    std::vector<std::vector<uint8_t>> records;
    std::mt19937 r(s.seed);
    const std::string fill(4096, 'x');
    auto chance = [&](double share) { return double(r() % 1000000) < share * 1000000.0; };

    for (int n = 1; n <= s.areas; ++n) {
        const std::string name = "A" + std::to_string(n);
        fs::create_directories(root / "FILES" / name);
        records.push_back(test::default_record(schema));
        record_ref rec(schema, records.back().data(), records.back().size());
        const storage_type type = type_of(s, n);
        rec.set_text(filearea_f::area_name, "Area " + std::to_string(n));
        rec.set_text(filearea_f::area_path, "C:\\FILES\\" + name + "\\");
        rec.set(filearea_f::storage_type, type);
        // A word on the command line without an area list leaves each area
        // its own setting: these are the options the timed run names.
        for (const char* word : {"ADOPT", "ORPHAN", "SORT", "PACK", "BACKUP"}) test::set_area_option(rec, word, 1);
        if (type == storage_type::concord) rec.set_text(filearea_f::listing_path, "CB" + std::to_string(n));

        file_area area(ctx, log);
        std::copy(records.back().begin(), records.back().end(), area.area_record.begin());
        area.area_number = uint32_t(n);
        std::vector<int> order(size_t(s.files));
        for (int i = 0; i < s.files; ++i) order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), r);
        for (int i = 0; i < s.files; ++i) {
            if (i % 250 == 0 && type == storage_type::filesbbs) {
                file_entry* c = append_entry(area.list, new_entry());
                c->flags = file_entry::comment_line;
                c->description.add_line(" --- " + sentence(r, 4) + " ---");
            }
            char fname[16];
            std::snprintf(fname, sizeof fname, "F%07d.ZIP", order[size_t(i)]);
            file_entry* e = append_entry(area.list, new_entry());
            e->name = fname;
            e->size = int32_t(1 + r() % 4000);
            e->file_date = pack_date_time(uint16_t((16 << 9) | (1 + r() % 12) << 5 | (1 + r() % 28)), 0);
            e->upload_date = e->file_date;
            e->uploader = "Sysop";
            e->description.add_line(sentence(r, 6 + int(r() % 6)));
            if (chance(s.multi)) {
                e->description.add_line(sentence(r, 8));
                e->description.add_line(sentence(r, 5));
                e->description.bare_lines = 2;
            }
            if (!chance(s.missing)) make_file(root / "FILES" / name / fname, size_t(e->size), fill);
        }
        const int unlisted = int(s.files * s.unlisted + 0.5);
        for (int i = 0; i < unlisted; ++i) {
            char fname[16];
            std::snprintf(fname, sizeof fname, "U%07d.ARJ", i);
            make_file(root / "FILES" / name / fname, size_t(1 + r() % 4000), fill);
        }
        if (!open_area(area, area_mode::write) || !write_area(area) || !close_area(area)) {
            std::fprintf(stderr, "zeb_make_bbs: the listing of area %d was not written\n", n);
            return 1;
        }
    }
    test::write_records(root / "ZEB", schema, records);
    return 0;
}
