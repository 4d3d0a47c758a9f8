// read_logs: the resume points in LOGS.ZEB, the calls of BBS logs, the
// transfers of mailer logs, the areas of message-door logs, and the
// statistics files they go to.
#include "logs/read_logs.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "core/crc.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "logs/log_events.h"
#include "logs/stats_files.h"
#include "platform/text_file.h"

namespace zeb {

log_position position_log(host::file& log, record& logs_record) {
    log_position pos;
    int64_t length = log.size();
    if (length < 0) length = 0;
    // The resume point is a signed 32-bit length: a longer log is read up to
    // there and no further, rather than have its point wrap round.
    constexpr int64_t most = INT32_MAX;
    pos.over_2gb = length > most;
    pos.limit = std::min(length, most);

    log_input in = file_input(log, 0, pos.limit);
    std::string piece;
    std::string_view first;
    bool cut_short = false;
    while (read_piece(in, piece, cut_short)) {
        std::string_view text = piece;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        first = line_of(text);
        if (!first.empty()) break;
    }
    if (in.failed) {
        // Taken for an empty first line, a read error would start the log
        // again from its beginning next time.
        pos.failed = true;
        return pos;
    }
    uint32_t crc = crc32_upper(first);
    int64_t resume = logs_record.get(logs_f::resume_offset);
    if (uint32_t(logs_record.get(logs_f::first_line_crc)) == crc && resume >= 0 && length >= resume) {
        pos.start = std::min(resume, pos.limit);
    } else {
        logs_record.set(logs_f::first_line_crc, crc);
        pos.start = 0;
    }
    logs_record.set(logs_f::resume_offset, pos.limit);
    return pos;
}

namespace {

// `upper` (in capitals) is in `text` when the letters of text are made capitals.
bool has_upper(std::string_view text, std::string_view upper) {
    for (size_t at = 0; at + upper.size() <= text.size(); ++at)
        if (equal_nocase(text.substr(at, upper.size()), upper)) return true;
    return false;
}

}  // namespace

bool is_caller_name(std::string& user_name) {
    trim_both(user_name);
    return !has_upper(user_name, "ATDT") && !has_upper(user_name, "+++");
}

std::vector<std::string> read_carrier_texts(host::system& sys, std::string_view dos_name, std::string* error) {
    std::vector<std::string> texts;
    std::string why;
    host::text_reader in = host::text_reader::open(sys, dos_name, host::share_mode::shared, &why);
    if (!in) {
        if (error && host::file_exists(sys, dos_name)) *error = why;
        return texts;
    }
    std::string piece;
    while (in.gets(piece, 99)) {
        std::string text(line_of(piece));
        make_upper(text);
        texts.push_back(std::move(text));
    }
    if (in.failed() && error) *error = in.reason();
    return texts;
}

bool carrier_excused(const std::vector<std::string>& carrier_texts, std::string_view previous_line) {
    if (previous_line.empty()) return true;
    for (const std::string& text : carrier_texts)
        if (has_upper(previous_line, text)) return true;
    return false;
}

namespace {

// One statistics file, open for the whole reading. A file that does not
// open or stops taking writes is logged once; its records are lost.
// Records gather in `pending` and go to the file whole, many with one write:
// a write cut short leaves whole records and at most one short last one.
struct stat_file {
    host::file f;
    std::string path;
    size_t record_size = 0;   // 0: a text file
    std::string pending;
};

constexpr size_t pending_bytes = size_t(64) << 10;

bool open_stat(run_services& run, stat_file& s, const std::string& dir, const char* name, size_t record_size,
               bool keep) {
    s.path = dir + name;
    s.record_size = record_size;
    std::string why;
    s.f = host::file::open(run.host(), s.path, keep ? host::open_mode::append : host::open_mode::write,
                           host::share_mode::deny_write, &why);
    if (!s.f) {
        run.log.printf(-1, "! [READ_LOGS] Unable to open '%s' - (%s)", s.path.c_str(), why.c_str());
        return false;
    }
    // A record cut short by a crash of an earlier run goes, so that the
    // records of this run start on a record boundary.
    int64_t size = s.f.size();
    if (keep && record_size && size > 0 && size % int64_t(record_size) != 0 &&
        !s.f.truncate(size - size % int64_t(record_size))) {
        run.log.printf(-1, "! Unable to write '%s' - (%s)", s.path.c_str(), s.f.reason().c_str());
        s.f.close();
        return false;
    }
    s.pending.reserve(pending_bytes + 512);
    return true;
}

// What has gathered goes to the file.
void write_pending(run_services& run, stat_file& s) {
    if (s.pending.empty()) return;
    if (s.f && !(s.f.write(s.pending) && s.f.flush())) {
        run.log.printf(-1, "! Unable to write '%s' - (%s)", s.path.c_str(), s.f.reason().c_str());
        s.f.close();
    }
    s.pending.clear();
}

void close_stat(run_services& run, stat_file& s) {
    write_pending(run, s);
    s.f.close();
}

// Room for one more record at the end of what has gathered, every byte
// zero; it holds until the next call.
record_ref new_record(run_services& run, stat_file& s, const record_schema& layout) {
    if (s.pending.size() >= pending_bytes) write_pending(run, s);
    size_t at = s.pending.size();
    s.pending.resize(at + layout.size);
    return record_ref(layout, reinterpret_cast<uint8_t*>(s.pending.data() + at), layout.size);
}

// A record, or a text line and its end, goes in whole.
void append_stat(run_services& run, stat_file& s, std::string_view bytes, std::string_view more = {}) {
    if (!s.f) return;
    if (s.pending.size() >= pending_bytes) write_pending(run, s);
    s.pending.append(bytes);
    s.pending.append(more);
}

struct reading {
    run_services& run;
    log_reader r;
    stat_file doorinfo, msgbinfo, userinfo, xupdinfo;
    std::string system_path;
    std::optional<std::vector<std::string>> carrier_texts;   // read at the first lost carrier

    bool excused(std::string_view previous_line) {
        if (previous_line.empty()) return true;
        if (!carrier_texts) {
            // Unread, it excuses nothing: the calls it would have excused
            // count as lost carriers, which the log says.
            const std::string path = system_path + "CARRIER.CTL";
            std::string why;
            carrier_texts = read_carrier_texts(run.host(), path, &why);
            if (!why.empty()) run.log.printf(-1, "! [READ_LOGS] Unable to read '%s' - (%s)", path.c_str(), why.c_str());
        }
        return carrier_excused(*carrier_texts, previous_line);
    }

    void transfer(std::string_view user, int kind, int source, int32_t speed) {
        record_ref t = new_record(run, xupdinfo, layouts::transfer_layout);
        t.set_text(transfer_f::user_name, user.substr(0, 35));
        t.set_text(transfer_f::file_name, r.file_name);
        t.set(transfer_f::kind, kind);
        t.set(transfer_f::source, source);
        t.set(transfer_f::speed, speed);
    }

    void area_activity(int code) {
        record_ref a = new_record(run, msgbinfo, layouts::area_activity_layout);
        a.set(area_activity_f::code, code);
        a.set(area_activity_f::area, r.area);
    }

    void bbs_log() {
        bool in_call = false;
        std::array<uint8_t, layouts::caller_layout.size> caller_bytes{};
        record_ref caller(layouts::caller_layout, caller_bytes.data(), caller_bytes.size());
        auto end_call = [&] {
            append_stat(run, userinfo,
                        std::string_view(reinterpret_cast<const char*>(caller_bytes.data()), caller_bytes.size()));
            in_call = false;
        };
        while (!r.at_end) {
            log_event ev = next_log_event(r);
            if (!in_call) {
                if (ev != event_logon || !is_caller_name(r.user_name)) continue;
                in_call = true;
                caller_bytes.fill(0);
            } else if (ev == event_separator) {
                end_call();
                continue;
            }
            switch (ev) {
                case event_carrier_lost:
                    // The line of the event before this one, within the call.
                    if (!excused(previous_line(r))) caller.set(caller_f::carrier_lost, 1);
                    break;
                case event_upload:
                    caller.set(caller_f::uploaded, 1);
                    [[fallthrough]];
                case event_download:
                    transfer(r.user_name, ev, 0, r.speed);
                    break;
                case event_area_read:
                case event_message_posted:
                    area_activity(ev);
                    break;
                case event_new_user:
                    caller.set(caller_f::new_user, 1);
                    break;
                case event_logon:
                    trim_both(r.user_name);
                    caller.set_text(caller_f::user_name, std::string_view(r.user_name).substr(0, 35));
                    break;
                case event_door:
                    append_stat(run, doorinfo, r.current_line, "\r\n");
                    break;
                default:
                    break;
            }
        }
        if (in_call) end_call();
    }

    void mailer_log() {
        while (!r.at_end)
            if (next_log_event(r) == event_download) transfer({}, event_download, 1, 0);
    }

    void message_door_log() {
        while (!r.at_end) {
            log_event ev = next_log_event(r);
            if (r.line_examined) area_activity(ev);
        }
    }
};

// An area that cannot be looked up is counted as no area; the statistics
// of the run then lack it, which the log says (once: every later event
// would say the same).
int32_t search_msg_areas(run_services& run, bool& told, std::string_view name, log_reader::area_names prepare) {
    std::string why;
    record_file_lease areas(run.ctx, MSGAREA_FILE, &why);
    if (!areas) {
        if (!std::exchange(told, true))
            run.log.printf(-1, "! [READ_LOGS] Unable to open '%s' - (%s)", areas->path().c_str(), why.c_str());
        return 0;
    }
    record rec;
    for (int32_t n = 1; n <= areas->count(); ++n) {
        if (!areas->read(n, rec)) {
            if (!std::exchange(told, true))
                run.log.printf(-1, "! [READ_LOGS] Unable to read record %d of '%s' - (%s)", int(n),
                               areas->path().c_str(), areas->reason().c_str());
            continue;
        }
        std::string area_name = rec.text(msgarea_f::msg_area_name);
        make_upper(area_name);
        if (prepare == log_reader::area_names::underscores_to_blanks)
            underscores_to_blanks(area_name);
        else
            blanks_to_underscores(area_name);
        if (area_name.find(name) != std::string::npos) return n;
    }
    return 0;
}

}  // namespace

void read_logs(run_services& run) {
    reading g{run, {}, {}, {}, {}, {}, run.ctx.text(config_f::system_path), {}};
    g.r.speed = 0;
    g.r.area = 0;
    run_context& ctx = run.ctx;
    bool area_lookup_told = false;
    g.r.find_msg_area = [&run, &area_lookup_told](std::string_view name, log_reader::area_names prepare) {
        return search_msg_areas(run, area_lookup_told, name, prepare);
    };
    open_stat(run, g.doorinfo, g.system_path, doorinfo_name, 0, false);
    open_stat(run, g.msgbinfo, g.system_path, msgbinfo_name, layouts::area_activity_layout.size, false);
    open_stat(run, g.userinfo, g.system_path, userinfo_name, layouts::caller_layout.size, true);
    open_stat(run, g.xupdinfo, g.system_path, xupdinfo_name, layouts::transfer_layout.size, true);

    std::string why;
    int enabled = 0;
    bool listed = false;
    {
        record_file_lease logs(ctx, LOGS_FILE, &why);
        if (!logs) {
            run.log.printf(-1, "! [READ_LOGS] Unable to open '%s' - (%s)", logs->path().c_str(), why.c_str());
        } else {
            listed = true;
            record rec;
            for (int32_t n = 1; n <= logs->count(); ++n) {
                if (!logs->read(n, rec)) {
                    run.log.printf(-1, "! [READ_LOGS] Unable to read record %d of '%s' - (%s)", int(n),
                                   logs->path().c_str(), logs->reason().c_str());
                    continue;
                }
                if (rec.get(logs_f::enabled) == 0) continue;
                ++enabled;
                std::string path = rec.text(logs_f::log_path);
                host::file f = host::file::open(run.host(), path, host::open_mode::read, host::share_mode::shared, &why);
                if (!f) {
                    run.log.printf(-1, "? [LOGS] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
                    run.log.printf(-1, "? [READ_LOGS] Unable to open '%s' - (%s)", path.c_str(), why.c_str());
                    continue;
                }
                status_text st{"Reading logfiles", path};
                update_status(run.console, st);
                log_position pos = position_log(f, rec);
                if (pos.failed) {
                    run.log.printf(-1, "? [READ_LOGS] Unable to read '%s'", path.c_str());
                    continue;
                }
                if (pos.over_2gb)
                    run.log.printf(-1, "? [READ_LOGS] '%s' is longer than 2 GB, only its first 2 GB are read",
                                   path.c_str());
                if (!logs->write(n, rec)) {
                    // Read without its new resume point, the next run would
                    // count its lines again.
                    run.log.printf(-1, "! Unable to write '%s' - (%s)", logs->path().c_str(),
                                   logs->reason().c_str());
                    continue;
                }
                g.r.in = file_input(f, pos.start, pos.limit);
                g.r.log_type = int(rec.get(logs_f::log_type));
                g.r.at_end = false;
                // A message-door log gives a record for every line.
                g.r.skip_quiet_lines = log_class_of(g.r.log_type) != log_class::message_door;
                switch (log_class_of(g.r.log_type)) {
                    case log_class::bbs: g.bbs_log(); break;
                    case log_class::mailer: g.mailer_log(); break;
                    case log_class::message_door: g.message_door_log(); break;
                    case log_class::none: break;
                }
                if (g.r.in.failed)
                    run.log.printf(-1, "? [READ_LOGS] Unable to read '%s' to its end", path.c_str());
                g.r.in = {};
            }
        }
    }
    if (listed && enabled == 0) {
        run.log.write("! No logfiles enabled, some options may not run properly", -1);
        run.log.write("! Run ZEBCFG to configure logs on System -> Logfiles menu", -1);
    }
    close_stat(run, g.doorinfo);
    close_stat(run, g.xupdinfo);
    close_stat(run, g.userinfo);
    close_stat(run, g.msgbinfo);
    copyfile(run.log, g.system_path + xupdinfo_name, g.system_path + xbulinfo_name);
}

bool read_stat_records(host::system& sys, std::string_view dos_name, const record_schema& layout,
                       std::vector<record>& out, std::string* error) {
    out.clear();
    std::string bytes;
    bool ok = host::read_whole_file(sys, dos_name, bytes, error);
    for (size_t at = 0; at + layout.size <= bytes.size(); at += layout.size) {
        record r(layout);
        std::memcpy(r.data(), bytes.data() + at, layout.size);
        out.push_back(std::move(r));
    }
    return ok;
}

}  // namespace zeb
