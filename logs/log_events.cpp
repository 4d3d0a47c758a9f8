// The recognisers of every log type and the piece reader under them.
#include "logs/log_events.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <span>

#include "core/text_util.h"

namespace zeb {

log_class log_class_of(int log_type) {
    switch (log_type) {
        case 0: case 1: case 2: case 3: case 13: case 15: case 17:
            return log_class::bbs;
        case 5: case 6: case 7: case 8: case 9: case 16: case 18: case 19:
            return log_class::mailer;
        case 10: case 11: case 12: case 20:
            return log_class::message_door;
        default:
            return log_class::none;
    }
}

// ---- Pieces -------------------------------------------------------------------

namespace {

constexpr size_t piece_chars = 98;
constexpr size_t block_bytes = size_t(1) << 20;
constexpr size_t npos = std::string_view::npos;

// At least `need` bytes after pos in the buffer, unless the log ends first.
void ensure(log_input& in, size_t need) {
    if (!in.file || in.buffer.size() - in.pos >= need) return;
    int64_t have_to = in.buffer_offset + int64_t(in.buffer.size());
    if (have_to >= in.limit) return;
    in.buffer.erase(0, in.pos);
    in.buffer_offset += int64_t(in.pos);
    in.pos = 0;
    size_t want = size_t(std::min<int64_t>(int64_t(block_bytes), in.limit - have_to));
    size_t old = in.buffer.size();
    in.buffer.resize(old + want);
    size_t got = in.file->read(in.buffer.data() + old, want);
    in.buffer.resize(old + got);
    if (got < want) {
        // Shorter than when it was measured, or unreadable: its end is here.
        in.limit = in.buffer_offset + int64_t(in.buffer.size());
        if (in.file->error()) in.failed = true;
    }
}

}  // namespace

log_input memory_input(std::string_view log, int64_t start) {
    log_input in;
    in.buffer.assign(log);
    in.limit = int64_t(log.size());
    in.pos = size_t(std::clamp<int64_t>(start, 0, in.limit));
    return in;
}

log_input file_input(host::file& file, int64_t start, int64_t limit) {
    log_input in;
    in.file = &file;
    in.buffer_offset = start;
    in.limit = std::max(start, limit);
    if (!file.seek(start)) {
        in.limit = start;
        in.failed = true;
    }
    return in;
}

bool read_piece(log_input& in, std::string& piece, bool& cut_short) {
    cut_short = false;
    ensure(in, piece_chars + 2);
    const char* begin = in.buffer.data() + in.pos;
    size_t end = std::min<size_t>(in.buffer.size(), size_t(std::max<int64_t>(0, in.limit - in.buffer_offset)));
    if (in.pos >= end) return false;
    const size_t avail = end - in.pos;
    // The common line: its LF within reach and no lone CR before it.
    size_t reach = std::min(avail, piece_chars + 1);
    if (const void* lf = std::memchr(begin, '\n', reach)) {
        size_t n = size_t(static_cast<const char*>(lf) - begin) + 1;
        bool crlf = n >= 2 && begin[n - 2] == '\r';
        if (n - (crlf ? 1 : 0) <= piece_chars && !std::memchr(begin, '\r', n - (crlf ? 2 : 1))) {
            if (crlf) {
                piece.assign(begin, n - 2);
                piece.push_back('\n');
            } else {
                piece.assign(begin, n);
            }
            in.pos += n;
            return true;
        }
    }
    // Character by character: lone CRs, long lines, the end of the log.
    piece.clear();
    size_t i = 0;
    while (piece.size() < piece_chars) {
        if (i == avail) {
            cut_short = true;
            break;
        }
        char c = begin[i];
        if (c == '\r' && i + 1 < avail && begin[i + 1] == '\n') {
            piece.push_back('\n');
            i += 2;
            break;
        }
        piece.push_back(c);
        ++i;
        if (c == '\n') break;
    }
    in.pos += i;
    return true;
}

std::string_view line_of(std::string_view piece) {
    size_t n = piece.size();
    if (const void* lf = std::memchr(piece.data(), '\n', n)) n = size_t(static_cast<const char*>(lf) - piece.data());
    if (const void* cr = std::memchr(piece.data(), '\r', n)) n = size_t(static_cast<const char*>(cr) - piece.data());
    if (const void* nul = std::memchr(piece.data(), '\0', n)) n = size_t(static_cast<const char*>(nul) - piece.data());
    return piece.substr(0, n);
}

// ---- Extraction rules -----------------------------------------------------------

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t find_text(std::string_view line, std::string_view text, size_t from = 0) { return line.find(text, from); }

bool has(std::string_view line, std::string_view text) { return find_text(line, text) != npos; }

std::string_view trimmed(std::string_view text, bool leading_only = false) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!leading_only && !text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

void take_user(log_reader& r, std::string_view name) { r.user_name.assign(name.substr(0, 50)); }

}  // namespace

bool scan_number(std::string_view text, std::string_view pattern, int32_t& target) {
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        char pc = pattern[p];
        if (is_space(pc)) {
            while (t < text.size() && is_space(text[t])) ++t;
            continue;
        }
        if (pc == '%' && p + 1 < pattern.size() && pattern[p + 1] == 'd') {
            while (t < text.size() && is_space(text[t])) ++t;
            bool negative = false;
            if (t < text.size() && (text[t] == '+' || text[t] == '-')) negative = text[t++] == '-';
            if (t == text.size() || !is_digit(text[t])) return false;
            uint32_t value = 0;   // wraps as a 32-bit read does
            while (t < text.size() && is_digit(text[t])) value = value * 10u + uint32_t(text[t++] - '0');
            target = int32_t(negative ? 0u - value : value);
            return true;
        }
        if (t == text.size() || text[t] != pc) return false;
        ++t;
    }
    return false;
}

std::string file_from_path(std::string_view text) {
    size_t slash = text.find_last_of("\\/");
    if (slash != npos) {
        text.remove_prefix(slash + 1);
    } else if (text.size() >= 2 && text[1] == ':' &&
               ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        text.remove_prefix(2);
    }
    std::string name(text.substr(0, 255));
    make_upper(name);
    return name;
}

bool name_before(std::string_view line, std::string_view marker, std::string& user_name) {
    size_t at = find_text(line, marker);
    if (at == npos || at == 0) return false;
    std::string_view head = line.substr(0, at - 1);
    size_t digit = npos;
    for (size_t i = head.size(); i-- > 0;)
        if (is_digit(head[i])) {
            digit = i;
            break;
        }
    if (digit != npos) head.remove_prefix(digit + 1);
    user_name.assign(head.substr(0, 50));
    return true;
}

bool is_counted_file(log_reader& r) {
    static constexpr std::string_view not_counted[] = {".MO", ".TU", ".WE", ".TH", ".FR", ".SA", ".SU",
                                                       ".PKT", ".REQ", ".TIC", ".FLO", ".REP", ".QWK", ".(I)"};
    for (std::string_view s : not_counted)
        if (has(r.file_name, s)) {
            r.speed = 0;
            return false;
        }
    return true;
}

// ---- The rules of each log type ---------------------------------------------------

namespace {

// The next line without its line end; false when the log has no more.
bool next_line(log_reader& r, std::string& piece, std::string_view& line) {
    bool cut_short = false;
    if (!read_piece(r.in, piece, cut_short)) {
        line = {};
        return false;
    }
    line = line_of(piece);
    return true;
}

// `area` from the first "%d" after the first blank at or after `at`.
void number_after(log_reader& r, std::string_view line, size_t at) {
    size_t blank = line.find(' ', at);
    if (blank != npos) scan_number(line.substr(blank + 1), "%d", r.area);
}

// A rule that takes a file name from the text after a marker: upload or
// download (counted when asked), or nothing when the text is not there.
log_event transfer(log_reader& r, std::string_view text, log_event ev, bool counted) {
    r.file_name = file_from_path(text);
    if (counted && !is_counted_file(r)) return event_none;
    return ev;
}

// "Upload [" / "Download [": the path after the first "] " that follows.
log_event bracketed(log_reader& r, std::string_view line, size_t at, log_event ev) {
    size_t close = find_text(line, "] ", at);
    if (close == npos) return event_none;
    return transfer(r, line.substr(close + 2), ev, false);
}

// "Download-" / "Upload-": the path from the second character after the hyphen.
log_event hyphened(log_reader& r, std::string_view line, size_t hyphen, log_event ev) {
    if (hyphen + 2 > line.size()) return event_none;
    return transfer(r, line.substr(hyphen + 2), ev, false);
}

// The path after the first blank at or after `at`.
log_event after_blank(log_reader& r, std::string_view line, size_t at, log_event ev, bool counted) {
    size_t blank = line.find(' ', at);
    if (blank == npos) return event_none;
    return transfer(r, line.substr(blank + 1), ev, counted);
}

// "posted in " and the like: a "#" after the marker gives the area.
bool hash_area(log_reader& r, std::string_view line, std::string_view marker) {
    size_t at = find_text(line, marker);
    if (at == npos) return false;
    size_t hash = line.find('#', at + marker.size());
    if (hash == npos) return false;
    scan_number(line.substr(hash), "#%d", r.area);
    return true;
}

log_event mailer_dash_s(log_reader& r, std::string_view line, size_t at) {
    if (at + 4 > line.size()) return event_none;
    size_t end = find_text(line, ", ", at + 4);
    if (end == npos) return event_none;
    r.file_name = file_from_path(line.substr(at + 4, end - (at + 4)));
    std::string skipped;
    std::string_view ignored;
    // The line after a sent file holds its transfer figures.
    next_line(r, skipped, ignored);
    return is_counted_file(r) ? event_download : event_none;
}

log_event type0(log_reader& r, std::string_view line) {
    size_t at;
    if (has(line, "Completed new-user procedure")) return event_new_user;
    if (has(line, "DOS shell")) return event_door;
    if ((at = find_text(line, "Upload [")) != npos) return bracketed(r, line, at, event_upload);
    if ((at = find_text(line, "Download [")) != npos) return bracketed(r, line, at, event_download);
    if ((at = find_text(line, "on-line at")) != npos) {
        std::string name;
        if (!name_before(line, "on-line", name)) return event_none;
        scan_number(line.substr(at + 8), "at %d ", r.speed);
        r.user_name = name;
        return event_logon;
    }
    if (has(line, "Lost carrier")) return event_carrier_lost;
    if (hash_area(r, line, "posted in ")) return event_message_posted;
    if (hash_area(r, line, "Reading message area ")) return event_area_read;
    return event_none;
}

log_event type1(log_reader& r, std::string_view line) {
    size_t at;
    if (has(line, "Name not in user")) return event_new_user;
    if (has(line, "Command Line")) return event_door;
    if ((at = find_text(line, "Download-")) != npos) return hyphened(r, line, at + 8, event_download);
    if ((at = find_text(line, "Upload-")) != npos) return hyphened(r, line, at + 6, event_upload);
    if ((at = find_text(line, "on-line at ")) != npos) {
        std::string name;
        if (!name_before(line, "on-line at", name)) return event_none;
        if (has(line, "locally") || has(line, "from console"))
            r.speed = 0;
        else
            scan_number(line.substr(at), "on-line at %d", r.speed);
        r.user_name = name;
        return event_logon;
    }
    if (has(line, "Lost carrier") || has(line, "ACF Terminate: Carrier Dropped"))
        return has(line, "Lost carrier in external program") ? event_none : event_carrier_lost;
    if ((at = find_text(line, "entered in Msg Area #")) != npos) {
        scan_number(line.substr(at + 20), "#%d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type2(log_reader& r, std::string_view line) {
    size_t at;
    if (has(line, "Newuser questions completed.")) return event_new_user;
    if (has(line, "Cmd line") || has(line, "at errorlevel")) return event_door;
    if ((at = find_text(line, "Download-")) != npos) return hyphened(r, line, at + 8, event_download);
    if ((at = find_text(line, "Upload-")) != npos) return hyphened(r, line, at + 6, event_upload);
    if (has(line, "online")) {
        std::string name;
        if (!name_before(line, "online", name)) return event_none;
        if ((at = find_text(line, "online at")) != npos) scan_number(line.substr(at), "online at %d", r.speed);
        r.user_name = name;
        return event_logon;
    }
    if (has(line, "Carrier lost")) return event_carrier_lost;
    if ((at = find_text(line, "entered (Area ")) != npos) {
        scan_number(line.substr(at + 8), "(Area %d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type3(log_reader& r, std::string_view line) {
    size_t at;
    if (has(line, "Creating new user")) return event_new_user;
    if (has(line, "DOS SHELL")) return event_door;
    if ((at = find_text(line, "Download-")) != npos) return after_blank(r, line, at + 9, event_download, false);
    if ((at = find_text(line, "Upload-")) != npos && !has(line, "(Personal)"))
        return after_blank(r, line, at + 7, event_upload, false);
    if ((at = find_text(line, "Incoming call at")) != npos) scan_number(line.substr(at), "Incoming call at %d", r.speed);
    if ((at = find_text(line, "User logged in: ")) != npos) {
        take_user(r, trimmed(line.substr(at + 15)));
        return event_logon;
    }
    if ((at = find_text(line, "User not located : ")) != npos) {
        take_user(r, trimmed(line.substr(at + 18)));
        return event_logon;
    }
    if (has(line, "Carrier lost!") || has(line, "hung up")) return event_carrier_lost;
    if ((at = find_text(line, "entered (Area ")) != npos) {
        scan_number(line.substr(at + 8), "(Area %d", r.area);
        return event_message_posted;
    }
    if ((at = find_text(line, "ead (area ")) != npos) {
        scan_number(line.substr(at + 4), "(area %d", r.area);
        return event_area_read;
    }
    return event_none;
}

log_event type7(log_reader& r, std::string_view line) {
    size_t at = find_text(line, "-S:");
    return at == npos ? event_none : mailer_dash_s(r, line, at);
}

log_event type13(log_reader& r, std::string_view line) {
    size_t at;
    if (has(line, "New user")) return event_new_user;
    if (has(line, "Start exec")) return event_door;
    if ((at = find_text(line, "Upload ")) != npos) return transfer(r, line.substr(at + 7), event_upload, false);
    if ((at = find_text(line, "Download ")) != npos) return transfer(r, line.substr(at + 9), event_download, false);
    if ((at = find_text(line, "online at ")) != npos) {
        std::string name;
        if (!name_before(line, "online", name)) return event_none;
        scan_number(line.substr(at), "online at %d", r.speed);
        r.user_name = name;
        return event_logon;
    }
    if (has(line, "User offline (No Carrier)")) return event_carrier_lost;
    if (has(line, "Message entered") && hash_area(r, line, "Message entered ")) return event_message_posted;
    return type7(r, line);
}

log_event type15(log_reader& r, std::string_view line) {
    size_t at;
    if (has(line, "isn't in user list")) return event_new_user;
    if (has(line, "External")) return event_door;
    if ((at = find_text(line, "UL-")) != npos) {
        std::string_view text = line.substr(at + 3);
        size_t first = text.find(':');
        size_t second = first == npos ? npos : text.find(':', first + 1);
        if (second != npos && transfer(r, text.substr(second - 1), event_upload, true) == event_upload)
            return event_upload;
        return after_blank(r, line, at + 3, event_upload, true);
    }
    if ((at = find_text(line, "DL-")) != npos) return after_blank(r, line, at + 3, event_download, true);
    if ((at = find_text(line, "Connect ")) != npos) {
        if (has(line, " Local"))
            r.speed = 0;
        else
            scan_number(line.substr(at), "Connect %d", r.speed);
        std::string piece;
        std::string_view next;
        while (next_line(r, piece, next) && !has(next, "calling")) {
        }
        if (has(next, "(")) return event_none;
        if ((at = find_text(next, " calling")) != npos) {
            next = next.substr(0, at);
            size_t lora = find_text(next, "LORA ");
            if (lora != npos) {
                take_user(r, trimmed(next.substr(lora + 4), true));
                return event_logon;
            }
            size_t blank = next.find(' ');
            blank = blank == npos ? npos : next.find(' ', blank + 1);
            if (blank == npos) return event_none;
            take_user(r, trimmed(next.substr(blank + 1), true));
            return event_logon;
        }
        return has(next, "Lost Carrier") ? event_carrier_lost : event_none;
    }
    if (has(line, "Lost Carrier")) return event_carrier_lost;
    if (hash_area(r, line, "posted in ")) return event_message_posted;
    if ((at = find_text(line, "Message Area #")) != npos) {
        scan_number(line.substr(at + 13), "#%d", r.area);
        return event_area_read;
    }
    return event_none;
}

log_event type17(log_reader& r, std::string_view line) {
    size_t at;
    if (has(line, "Application")) return event_new_user;
    if (has(line, "External program")) return event_door;
    if ((at = find_text(line, "UL-")) != npos) return after_blank(r, line, at + 3, event_upload, true);
    if ((at = find_text(line, "DL-")) != npos) return after_blank(r, line, at + 3, event_download, true);
    if ((at = find_text(line, " Caller at ")) != npos) {
        if (has(line, " Local"))
            r.speed = 0;
        else
            scan_number(line.substr(at + 1), "Caller at %d bps", r.speed);
        std::string piece;
        std::string_view next;
        next_line(r, piece, next);
        size_t max = find_text(next, "MAX ");
        if (max != npos) {
            std::string_view name = trimmed(next.substr(max + 4), true);
            size_t calling = find_text(name, " calling");
            if (calling != npos) {
                take_user(r, name.substr(0, calling));
                return event_logon;
            }
        }
        return has(next, "Caller dropped carrier") ? event_carrier_lost : event_none;
    }
    if (has(line, "Caller dropped carrier")) return event_carrier_lost;
    size_t msg_to = find_text(line, "Msg to ");
    size_t area_at = msg_to == npos ? npos : find_text(line, "area ", msg_to + 7);
    if (area_at != npos) {
        if (scan_number(line.substr(area_at), "area %d", r.area)) return event_message_posted;
        size_t comma = find_text(line, ", ", area_at);
        if (comma != npos && r.find_msg_area) {
            std::string name(trimmed(line.substr(area_at + 5, comma - (area_at + 5)), true));
            make_upper(name);
            underscores_to_blanks(name);
            int32_t found = r.find_msg_area(name, log_reader::area_names::underscores_to_blanks);
            if (found > 0) {
                r.area = found;
                return event_message_posted;
            }
        }
    }
    if ((at = find_text(line, "Msg.area ")) != npos) {
        scan_number(line.substr(at), "Msg.area %d", r.area);
        return event_area_read;
    }
    if (has(line, "QWK msg to")) {
        size_t last = line.find_last_of(" #");
        if (last == npos || line[last] == ' ') return event_none;
        scan_number(line.substr(last + 1), "%d", r.area);
        return event_area_read;
    }
    return event_none;
}

log_event type_sent_semicolon(log_reader& r, std::string_view line) {
    if (!has(line, "Sent ")) return event_none;
    line = line.substr(0, line.find(';'));
    size_t sent = find_text(line, "Sent");
    size_t blank = sent == npos ? npos : line.find(' ', sent);
    if (blank == npos) return event_none;
    std::string_view word = line.substr(blank + 1);
    return transfer(r, word.substr(0, word.find(' ')), event_download, true);
}

log_event type_sent_word(log_reader& r, std::string_view line) {
    size_t at = find_text(line, " Sent");
    if (at == npos) return event_none;
    std::string_view word = trimmed(line.substr(at + 5), true);
    return transfer(r, word.substr(0, word.find(' ')), event_download, true);
}

log_event type10(log_reader& r, std::string_view line) {
    size_t at;
    if ((at = find_text(line, "Area ")) != npos) {
        number_after(r, line, at);
        return event_area_read;
    }
    if (has(line, "NEW MSG") && (at = find_text(line, "AREA ")) != npos) {
        number_after(r, line, at);
        return event_message_posted;
    }
    return event_none;
}

log_event type11(log_reader& r, std::string_view line) {
    size_t at, bundled;
    if ((at = find_text(line, "BWRA Bundled")) != npos && (bundled = find_text(line, "Bundled ", at)) != npos) {
        size_t bracket = find_text(line, "  [", bundled + 8);
        if (bracket != npos) {
            scan_number(line.substr(bracket + 2), "[%d]", r.area);
            return event_area_read;
        }
    }
    if ((at = find_text(line, "BWQB Bundled ")) != npos) {
        size_t count_at = at + 5;
        number_after(r, line, count_at);
        size_t in_area = find_text(line, "messages in area ", count_at + 8);
        if (r.area > 0 && in_area != npos && r.find_msg_area) {
            std::string name(trimmed(line.substr(in_area + 17)));
            make_upper(name);
            blanks_to_underscores(name);
            int32_t found = r.find_msg_area(name, log_reader::area_names::blanks_to_underscores);
            if (found > 0) {
                r.area = found;
                return event_area_read;
            }
        }
        return event_none;
    }
    if (has(line, "Bundled ") && (at = find_text(line, "messages in area ")) != npos) {
        number_after(r, line, at + 12);
        return event_area_read;
    }
    if ((at = find_text(line, "NEW message in area ")) != npos) {
        scan_number(line.substr(at + 15), "area %d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type12(log_reader& r, std::string_view line) {
    size_t at;
    if ((at = find_text(line, "Area ")) != npos) {
        number_after(r, line, at);
        return event_area_read;
    }
    if (has(line, "posted in ") && (at = find_text(line, "area #")) != npos) {
        scan_number(line.substr(at), "area #%d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type20(log_reader& r, std::string_view line) {
    size_t at;
    if ((at = find_text(line, "Packed")) != npos && (at = find_text(line, "area ", at + 6)) != npos) {
        number_after(r, line, at);
        return event_area_read;
    }
    if ((at = find_text(line, "Posted in ")) != npos) {
        number_after(r, line, at + 7);
        return event_message_posted;
    }
    return event_none;
}

log_event recognise(log_reader& r, std::string_view line) {
    switch (r.log_type) {
        case 0: return type0(r, line);
        case 1: return type1(r, line);
        case 2: return type2(r, line);
        case 3: return type3(r, line);
        case 5: case 6: case 16: return type_sent_semicolon(r, line);
        case 7: return type7(r, line);
        case 8: case 9: case 18: case 19: return type_sent_word(r, line);
        case 10: return type10(r, line);
        case 11: return type11(r, line);
        case 12: return type12(r, line);
        case 13: return type13(r, line);
        case 15: return type15(r, line);
        case 17: return type17(r, line);
        case 20: return type20(r, line);
        default: return event_none;
    }
}

// The texts that can start a rule of a type, and those of the common steps.
std::span<const std::string_view> rule_texts(int log_type) {
    static constexpr std::string_view t0[] = {"Completed new-user procedure", "DOS shell", "Upload [", "Download [",
                                              "on-line at", "Lost carrier", "posted in ", "Reading message area "};
    static constexpr std::string_view t1[] = {"Name not in user", "Command Line", "Download-", "Upload-", "on-line at ",
                                              "Lost carrier", "ACF Terminate: Carrier Dropped", "entered in Msg Area #"};
    static constexpr std::string_view t2[] = {"Newuser questions completed.", "Cmd line", "at errorlevel", "Download-",
                                              "Upload-", "online", "Carrier lost", "entered (Area "};
    static constexpr std::string_view t3[] = {"Creating new user", "DOS SHELL", "Download-", "Upload-",
                                              "Incoming call at", "User logged in: ", "User not located : ",
                                              "Carrier lost!", "hung up", "entered (Area ", "ead (area "};
    static constexpr std::string_view t_sent[] = {"Sent "};
    static constexpr std::string_view t7[] = {"-S:"};
    static constexpr std::string_view t_word[] = {" Sent"};
    static constexpr std::string_view t10[] = {"Area ", "NEW MSG"};
    static constexpr std::string_view t11[] = {"BWRA Bundled", "BWQB Bundled ", "Bundled ", "NEW message in area "};
    static constexpr std::string_view t12[] = {"Area ", "posted in "};
    static constexpr std::string_view t13[] = {"New user", "Start exec", "Upload ", "Download ", "online at ",
                                               "User offline (No Carrier)", "Message entered", "-S:"};
    static constexpr std::string_view t15[] = {"isn't in user list", "External", "UL-", "DL-", "Connect ",
                                               "Lost Carrier", "posted in ", "Message Area #"};
    static constexpr std::string_view t17[] = {"Application", "External program", "UL-", "DL-", " Caller at ",
                                               "Caller dropped carrier", "Msg to ", "Msg.area ", "QWK msg to"};
    static constexpr std::string_view t20[] = {"Packed", "Posted in "};
    switch (log_type) {
        case 0: return t0;
        case 1: return t1;
        case 2: return t2;
        case 3: return t3;
        case 5: case 6: case 16: return t_sent;
        case 7: return t7;
        case 8: case 9: case 18: case 19: return t_word;
        case 10: return t10;
        case 11: return t11;
        case 12: return t12;
        case 13: return t13;
        case 15: return t15;
        case 17: return t17;
        case 20: return t20;
        default: return {};
    }
}

// A line that lacks a pair of neighbouring characters of each of those
// texts can match nothing but an empty line: the tests are passed over.
// One table of character pairs per type, made at its first use.
struct pair_table {
    std::bitset<65536> pairs;
};

const pair_table& pairs_of(int log_type) {
    static std::array<std::unique_ptr<pair_table>, 22> tables;
    size_t slot = log_type >= 0 && log_type <= 20 ? size_t(log_type) : 21;
    if (!tables[slot]) {
        auto t = std::make_unique<pair_table>();
        // Each text by its least common pair of characters: one with a sign
        // in it before one with a capital, before one with a blank, before
        // two small letters.
        auto rarity = [](char c) {
            if (c >= 'a' && c <= 'z') return 3;
            if (c == ' ') return 2;
            if (c >= 'A' && c <= 'Z') return 1;
            return 0;
        };
        auto add = [&](std::string_view text) {
            size_t best = 0;
            int best_score = 99;
            for (size_t i = 0; i + 1 < text.size(); ++i) {
                int score = std::min(rarity(text[i]), rarity(text[i + 1])) * 4 +
                            std::max(rarity(text[i]), rarity(text[i + 1]));
                if (score < best_score) {
                    best_score = score;
                    best = i;
                }
            }
            t->pairs.set(size_t(uint8_t(text[best])) << 8 | uint8_t(text[best + 1]));
        };
        for (std::string_view text : rule_texts(log_type)) add(text);
        for (std::string_view text : {"------", "******", "Following message has", "Exit to DOS at"}) add(text);
        tables[slot] = std::move(t);
    }
    return *tables[slot];
}

bool may_match(const pair_table& t, std::string_view line) {
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (t.pairs[size_t(uint8_t(line[i])) << 8 | uint8_t(line[i + 1])]) return true;
    return false;
}

}  // namespace

log_event next_log_event(log_reader& r) {
    r.line_examined = false;
    if (r.at_end) return event_none;
    bool cut_short = false;
    if (!read_piece(r.in, r.piece, cut_short) || cut_short) {
        r.at_end = true;
        return event_none;
    }
    r.line_examined = true;
    std::string_view line = line_of(r.piece);
    if (line.empty()) return event_separator;
    if (!may_match(pairs_of(r.log_type), line)) {
        r.current_line.assign(line);
        return event_none;
    }
    if (r.log_type == 0 && has(line, "Exit to DOS at")) {
        r.current_line.assign(line);
        std::string extra;
        std::string_view next;
        if (next_line(r, extra, next) && next.empty())
            for (int i = 0; i < 4; ++i) next_line(r, extra, next);
        return event_door;
    }
    if (line.empty() || has(line, "------") || has(line, "******")) return event_separator;
    std::string attached;
    if (has(line, "Following message has")) {
        std::string_view next;
        while (next_line(r, attached, next) && !has(next, "End of file attaches")) {
        }
        line = next;
    }
    r.current_line.assign(line);
    if (r.log_type < 0 || r.log_type > 20) return event_none;
    return recognise(r, line);
}

}  // namespace zeb
