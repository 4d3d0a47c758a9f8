// Builds a synthetic BBS for timing at scale: a configuration on drive C:
// (the directory given), FILEAREA.ZEB with the areas, each area's directory
// with its files and its listing, written through the listing storage
// modules as the program itself writes them.
//
//   zeb_make_bbs DIR [--areas N] [--files N] [--db SHARE] [--concord SHARE]
//                    [--missing SHARE] [--unlisted SHARE] [--multi SHARE]
//                    [--seed N]
//                    [--sample] [--logs MB] [--downloads N] [--users N]
//                    [--messages N] [--archives N]
//
// Areas are given storage types in turn by their shares (the rest are
// FILES.BBS listings); of the listed files `missing` have no file on disk,
// `unlisted` more files are on disk but not listed, and `multi` of the
// entries carry a description of three lines. Everything is drawn from one
// seeded generator, so the same arguments make the same bytes.
//
// --sample grows the whole BBS instead, on a sample system that DIR already
// holds (as "zebconf demo" makes it): its CONFIG.ZEB and record files stay,
// the areas replace its FILEAREA.ZEB and their listings go to its file base,
// with BBSDL and MAILERDL on and names unique over the BBS (a download is
// counted by its name alone). Then:
//   --logs MB       two logs of MB/2 each in C:\LOGS\, NIGHT00.LOG of type 0
//                   (BBS calls of the users) and NIGHT08.LOG of type 8
//                   (mailer sessions), for LOGS.ZEB records the caller adds;
//   --downloads N   of their lines N downloads (half in each) of files of
//                   the areas, so that the counters have work;
//   --users N       the user file of the configured package grown to N users
//                   ("User 1", ...), the sample's own first;
//   --messages N    of them N with a credit of 5, for a low-credit message
//                   below 10;
//   --archives N    area 1 an upload area of N real ZIP files made by zip
//                   (each a FILE_ID.DIZ and a text), listed, with REARC on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "files/listing.h"
#include "platform/dos_path.h"
#include "tests/support/zeb_test.h"
#include "users/user_file.h"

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
    bool sample = false;
    int64_t logs_mb = 0;
    int downloads = 20000;
    int users = 0;
    int messages = 0;
    int archives = 0;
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
        if (a == "--sample") {
            s.sample = true;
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
        else if (a == "--logs") s.logs_mb = std::atoll(v);
        else if (a == "--downloads") s.downloads = std::atoi(v);
        else if (a == "--users") s.users = std::atoi(v);
        else if (a == "--messages") s.messages = std::atoi(v);
        else if (a == "--archives") s.archives = std::atoi(v);
        else return false;
    }
    // The parts of the whole BBS need its sample; names unique over the BBS
    // have seven digits.
    const bool parts = s.logs_mb || s.users || s.messages || s.archives;
    return !dir.empty() && s.areas > 0 && s.files >= 0 && (s.sample || !parts) &&
           (!s.sample || int64_t(s.areas) * s.files < 10000000) && s.messages <= s.users;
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


// The name of file i of area n: the same in every area on its own, unique
// over the BBS when the whole BBS is made.
std::string file_name(const shape& s, int n, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", s.sample ? (n - 1) * s.files + i : i);
    return name;
}

// Two logs of a night, again and again until each has its half of the
// size: calls of the users in a BBS log (type 0, the style of the sample's
// BBS00.LOG) and sessions in a mailer log (type 8, as MAIL08.LOG), with the
// downloads spread evenly over them, each of a file of the areas.
void write_logs(const fs::path& root, const shape& s, std::mt19937& r) {
    fs::create_directories(root / "LOGS");
    const int64_t half = s.logs_mb * 1024 * 1024 / 2;
    const int callers = std::max(s.users, 1);
    auto listed_file = [&]() {
        const int n = 1 + int(r() % unsigned(s.areas));
        return std::pair{n, file_name(s, n, int(r() % unsigned(std::max(s.files, 1))))};
    };
    for (int type : {0, 8}) {
        std::ofstream out(root / "LOGS" / (type == 0 ? "NIGHT00.LOG" : "NIGHT08.LOG"), std::ios::binary);
        // A block of about 500 bytes per call or session; the downloads of
        // this log fall on every `every`-th block.
        const int64_t blocks = half / 500 + 1;
        const int64_t every = s.downloads > 1 && s.files ? std::max<int64_t>(1, blocks / (s.downloads / 2)) : 0;
        int64_t written = 0, block = 0;
        int left = s.files ? s.downloads / 2 : 0;
        std::string b;
        while (written < half) {
            b.clear();
            const bool download = every && left > 0 && block % every == 0;
            const int hour = int(block / 60 % 24), minute = int(block % 60);
            char at[32];
            if (type == 0) {
                std::snprintf(at, sizeof at, "+ 20 Dec %02d:%02d:", hour, minute);
                const std::string user = "User " + std::to_string(1 + r() % unsigned(callers));
                b += std::string(at) + "01  " + user + " on-line at 28800 baud\r\n";
                b += std::string(at) + "05  Sent the news bulletin\r\n";
                b += std::string(at) + "10  Reading message area #" + std::to_string(1 + r() % 3) + "\r\n";
                b += std::string(at) + "20  Time left: 55 minutes, 12 seconds\r\n";
                if (download) {
                    auto [n, name] = listed_file();
                    b += std::string(at) + "31  Download [Zmodem] C:\\FILES\\A" + std::to_string(n) + "\\" + name + "\r\n";
                }
                b += std::string(at) + "40  Message posted in area #" + std::to_string(1 + r() % 3) + "\r\n";
                b += std::string(at) + "50  User logged off normally after 1 minute\r\n";
                b += std::string(at) + "51  ------------------------------------\r\n";
            } else {
                std::snprintf(at, sizeof at, "+ 20 Dec %02d:%02d ", hour, minute);
                b += std::string(at) + "Begin, session with 2:280/" + std::to_string(r() % 1000) + "\r\n";
                b += std::string(at) + "Connect 33600/V34, protocol ZedZap\r\n";
                b += std::string(at) + "Remote uses BinkleyTerm 2.60 for DOS\r\n";
                if (download) b += std::string(at) + "Sent " + listed_file().second + " 3400 cps\r\n";
                b += std::string(at) + "Mail packet 0000FFFF.PKT of 12 KB tossed\r\n";
                b += std::string(at) + "End of session, 2 files, 64 KB\r\n";
            }
            left -= download;
            ++block;
            const size_t take = size_t(std::min<int64_t>(int64_t(b.size()), half - written));
            out.write(b.data(), std::streamsize(take));
            written += int64_t(take);
        }
    }
}

// The user file of the configured package grown to s.users records: each
// new one a copy of the sample's last user with the name, credit and
// counts of its own (through the package's layout, as the fixtures build
// user records).
bool grow_users(run_context& ctx, const shape& s) {
    const user_file_layout* l = user_layout_for(int(ctx.number(config_f::bbs_type)));
    host::resolved_path dir = host::resolve(ctx.host, ctx.text(config_f::user_file_path));
    if (!l || !l->main || l->ext || l->header_size || !dir.ok) {
        std::fprintf(stderr, "zeb_make_bbs: the configured package has no one-file user file to grow\n");
        return false;
    }
    const fs::path path = fs::path(dir.path) / l->main_name;
    std::vector<uint8_t> bytes = fs::exists(path) ? test::read_bytes(path) : std::vector<uint8_t>{};
    const size_t size = l->main->size;
    bytes.resize(bytes.size() / size * size);
    std::vector<uint8_t> model = bytes.size() ? std::vector<uint8_t>(bytes.end() - long(size), bytes.end())
                                              : test::default_record(*l->main);
    auto field_of = [&](const char* name) -> const field& { return l->main->fields[field_index(l->main->fields, name)]; };
    const field &name = field_of("name"), &credit = field_of("credit"), &calls = field_of("calls"),
                &security = field_of("security"), &downloads = field_of("downloads");
    const int have = int(bytes.size() / size), add = std::max(0, s.users - have);
    // The low-credit users are spread over the new ones.
    const int every = s.messages ? std::max(1, add / s.messages) : 0;
    int low = 0;
    bytes.reserve(size_t(s.users) * size);
    for (int i = 0; i < add; ++i) {
        bytes.insert(bytes.end(), model.begin(), model.end());
        record_ref u(*l->main, bytes.data() + bytes.size() - size, size);
        u.set_text(name, "User " + std::to_string(i + 1));
        const bool poor = every && i % every == 0 && low < s.messages;
        low += poor;
        u.set(credit, poor ? 5 : 100 + i % 900);
        u.set(calls, 1 + i % 400);
        u.set(security, 10 + 10 * (i % 3));
        u.set(downloads, i % 97);
    }
    test::write_bytes(path, bytes);
    return true;
}

// n real ZIP files made by zip in the area's directory, each with a
// FILE_ID.DIZ and a text of a few kilobytes, listed with their sizes.
bool make_archives(const fs::path& dir, file_area& area, int n, std::mt19937& r) {
    const fs::path work = dir / ".zip-work";
    fs::create_directories(work);
    for (int i = 0; i < n; ++i) {
        char zip[32];
        std::snprintf(zip, sizeof zip, "UP%06d.ZIP", (i + 1) % 1000000);
        const std::string desc = sentence(r, 6);
        std::string text;
        while (text.size() < 2000 + r() % 6000) text += sentence(r, 12) + "\r\n";
        test::write_file(work / "FILE_ID.DIZ", desc + "\r\n");
        test::write_file(work / "README.TXT", text);
        host::process_result z = test::run_program({"zip", "-q", "-X", (dir / zip).string(), "FILE_ID.DIZ", "README.TXT"}, {},
                                                   work.string());
        if (!z.started || z.exit_code != 0) {
            std::fprintf(stderr, "zeb_make_bbs: zip did not make %s (%s)\n", zip, z.error.c_str());
            return false;
        }
        file_entry* e = append_entry(area.list, new_entry());
        e->name = zip;
        e->size = int32_t(fs::file_size(dir / zip));
        e->file_date = pack_date_time(uint16_t((46 << 9) | (12 << 5) | 20), 0);
        e->upload_date = e->file_date;
        e->uploader = "User " + std::to_string(1 + i);
        e->description.add_line(desc);
    }
    fs::remove_all(work);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    shape s;
    if (!parse(argc, argv, dir, s)) {
        std::fprintf(stderr,
                     "usage: zeb_make_bbs DIR [--areas N] [--files N] [--db SHARE] [--concord SHARE]\n"
                     "                    [--missing SHARE] [--unlisted SHARE] [--multi SHARE] [--seed N]\n"
                     "                    [--sample] [--logs MB] [--downloads N] [--users N] [--messages N]\n"
                     "                    [--archives N]\n");
        return 2;
    }
    const fs::path root = fs::absolute(dir);
    host::system host;
    host::map_drive(host, 'C', root.string());
    run_context ctx(host);
    if (s.sample) {
        // The sample's configuration as it stands (CONFIG.ZEB in C:\ZEB\).
        const fs::path config = root / "ZEB" / "CONFIG.ZEB";
        std::vector<uint8_t> bytes = fs::exists(config) ? test::read_bytes(config) : std::vector<uint8_t>{};
        if (bytes.size() != ctx.config_bytes.size()) {
            std::fprintf(stderr, "zeb_make_bbs: no sample configuration in %s\n", config.c_str());
            return 1;
        }
        std::copy(bytes.begin(), bytes.end(), ctx.config_bytes.begin());
    } else {
        fs::create_directories(root / "ZEB");
        test::config_fixture cfg = test::make_config("C:\\ZEB\\");
        cfg.ref().set_text(config_f::file_base_path, "C:\\FDB\\");
        cfg.ref().set(config_f::bbs_type, bbs_type::none);
        cfg.write(root / "ZEB");
        std::copy(cfg.bytes.begin(), cfg.bytes.end(), ctx.config_bytes.begin());
    }
    host::resolved_path base = host::resolve(host, ctx.text(config_f::file_base_path));
    if (!base.ok) {
        std::fprintf(stderr, "zeb_make_bbs: the file base path is not on drive C:\n");
        return 1;
    }
    for (const char* d : {"HDR", "IDX", "TXT"}) fs::create_directories(fs::path(base.path) / d);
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
        // A night's run counts the downloads of the logs.
        if (s.sample)
            for (const char* word : {"BBSDL", "MAILERDL"}) test::set_area_option(rec, word, 1);
        const bool uploads = s.sample && n == 1 && s.archives > 0;
        if (uploads) {
            rec.set_text(filearea_f::area_name, "Uploads");
            rec.set(filearea_f::storage_type, storage_type::filesbbs);
            rec.set(filearea_f::rearc_type, archive_type::zip);
            test::set_area_option(rec, "REARC", 1);
        }
        if (type == storage_type::concord) rec.set_text(filearea_f::listing_path, "CB" + std::to_string(n));

        file_area area(ctx, log);
        std::copy(records.back().begin(), records.back().end(), area.area_record.begin());
        area.area_number = uint32_t(n);
        if (uploads) {
            if (!make_archives(root / "FILES" / name, area, s.archives, r)) return 1;
        }
        std::vector<int> order(size_t(s.files));
        for (int i = 0; i < s.files; ++i) order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), r);
        for (int i = 0; i < s.files && !uploads; ++i) {
            if (i % 250 == 0 && type == storage_type::filesbbs) {
                file_entry* c = append_entry(area.list, new_entry());
                c->flags = file_entry::comment_line;
                c->description.add_line(" --- " + sentence(r, 4) + " ---");
            }
            const std::string fname = file_name(s, n, order[size_t(i)]);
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
        const int unlisted = uploads ? 0 : int(s.files * s.unlisted + 0.5);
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
    if (s.users && !grow_users(ctx, s)) return 1;
    if (s.logs_mb) write_logs(root, s, r);
    return 0;
}
