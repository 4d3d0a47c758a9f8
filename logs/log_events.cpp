// The recognisers of every log type and the piece reader under them.
#include "logs/log_events.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The text lies in the bytes of the buffer.
bool holds(const std::string& buffer, std::string_view text) {
    std::less<const char*> before;
    return !text.empty() && !before(text.data(), buffer.data()) && before(text.data(), buffer.data() + buffer.size());
}

// At least `need` bytes after pos in the buffer, unless the log ends first.
void ensure(log_input& in, size_t need) {
    if (!in.file || in.filled - in.pos >= need) return;
    int64_t have_to = in.buffer_offset + int64_t(in.filled);
    if (have_to >= in.limit) return;
    // What is left moves to the front; the buffer keeps its size, so that a
    // block is not cleared before it is read into.
    if (holds(in.buffer, in.kept)) {
        in.kept_copy.assign(in.kept);
        in.kept = in.kept_copy;
    }
    size_t left = in.filled - in.pos;
    std::memmove(in.buffer.data(), in.buffer.data() + in.pos, left);
    in.buffer_offset += int64_t(in.pos);
    in.pos = 0;
    size_t want = size_t(std::min<int64_t>(int64_t(block_bytes), in.limit - have_to));
    if (in.buffer.size() < left + want) in.buffer.resize(left + want);
    size_t got = in.file->read(in.buffer.data() + left, want);
    in.filled = left + got;
    if (got < want) {
        // Shorter than when it was measured, or unreadable: its end is here.
        in.limit = in.buffer_offset + int64_t(in.filled);
        if (in.file->error()) in.failed = true;
    }
}

}  // namespace

log_input memory_input(std::string_view log, int64_t start) {
    log_input in;
    in.buffer.assign(log);
    in.filled = log.size();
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
    size_t end = std::min<size_t>(in.filled, size_t(std::max<int64_t>(0, in.limit - in.buffer_offset)));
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

// The 8 bytes at p as a number, the first in the low byte.
uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t le = 0;
        for (int i = 0; i < 8; ++i, w >>= 8) le = le << 8 | (w & 0xff);
        w = le;
    }
    return w;
}

// The top bit of each byte of the word that is `c`, the others clear.
uint64_t bytes_equal(uint64_t w, char c) {
    constexpr uint64_t ones = 0x0101010101010101ull, lows = 0x7f7f7f7f7f7f7f7full;
    uint64_t x = w ^ (ones * uint8_t(c));
    return ~(((x & lows) + lows) | x | lows);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How common a character is in log text: a blank is the commonest, then
// the small letters by their frequency in English, digits, punctuation of
// times and paths, capitals, and the other signs.
constexpr int commonness(char c) {
    if (c == ' ') return 20;
    if (c >= 'a' && c <= 'z') {
        constexpr int letters[26] = {8, 1, 3, 4, 12, 2, 2, 6, 7, 0, 1, 4, 2, 7, 8, 2, 0, 6, 6, 9, 3, 1, 2, 0, 2, 0};
        return letters[c - 'a'];
    }
    if (c >= '0' && c <= '9') return 5;
    if (c == ':' || c == '.' || c == '-' || c == '/' || c == '\\' || c == ',') return 3;
    if (c >= 'A' && c <= 'Z') return 2;
    return 0;
}

// The character a text is looked for by: its least common, the first of
// those that are as rare.
constexpr size_t rarest_of(std::string_view text) {
    size_t best = 0;
    for (size_t i = 1; i < text.size(); ++i)
        if (commonness(text[i]) < commonness(text[best])) best = i;
    return best;
}

// The first place at or after `from` where `text` is in `line`, looked for
// through its character at `rare`.
[[gnu::always_inline]] inline size_t find_by(std::string_view line, std::string_view text, size_t rare, size_t from) {
    if (from > line.size() || line.size() - from < text.size()) return npos;
    const char* p = line.data();
    const char* last = p + (line.size() - text.size()) + rare;   // the rare character of the last place
    for (const char* at = p + from + rare; at <= last;) {
        const void* hit = std::memchr(at, text[rare], size_t(last - at) + 1);
        if (!hit) return npos;
        const char* start = static_cast<const char*>(hit) - rare;
        if (std::memcmp(start, text.data(), text.size()) == 0) return size_t(start - p);
        at = static_cast<const char*>(hit) + 1;
    }
    return npos;
}

// A fixed text of the rules, with its least common character.
struct fixed_text {
    std::string_view text;
    size_t rare;
    template <size_t N>
    consteval fixed_text(const char (&s)[N]) : text(s, N - 1), rare(rarest_of(text)) {}
};

[[gnu::always_inline]] inline size_t find_text(std::string_view line, fixed_text text, size_t from = 0) {
    return text.rare == 0 ? line.find(text.text, from) : find_by(line, text.text, text.rare, from);
}

[[gnu::always_inline]] inline bool has(std::string_view line, fixed_text text) { return find_text(line, text) != npos; }

[[gnu::always_inline]] inline std::string_view trimmed(std::string_view text, bool leading_only = false) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!leading_only && !text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

void take_user(log_reader& r, std::string_view name) {
    r.user_name.clear();
    r.user_name.append(name.substr(0, 50));
}

}  // namespace

namespace {

// A "%d" at t: optional white space, a sign and digits.
bool scan_int(const char* t, const char* const t_end, int32_t& target) {
    while (t != t_end && is_space(*t)) ++t;
    bool negative = false;
    if (t != t_end && (*t == '+' || *t == '-')) negative = *t++ == '-';
    if (t == t_end || !is_digit(*t)) return false;
    uint32_t value = 0;   // wraps as a 32-bit read does
    for (; t != t_end && is_digit(*t); ++t) value = value * 10u + uint32_t(*t - '0');
    target = int32_t(negative ? 0u - value : value);
    return true;
}

}  // namespace

bool scan_number(std::string_view text, std::string_view pattern, int32_t& target) {
    const char* t = text.data();
    const char* const t_end = t + text.size();
    const char* const p_end = pattern.data() + pattern.size();
    for (const char* p = pattern.data(); p != p_end; ++p) {
        char pc = *p;
        if (is_space(pc)) {
            while (t != t_end && is_space(*t)) ++t;
            continue;
        }
        if (pc == '%' && p + 1 != p_end && p[1] == 'd') return scan_int(t, t_end, target);
        if (t == t_end || *t != pc) return false;
        ++t;
    }
    return false;
}

namespace {

// file_from_path into a string that keeps its room from call to call.
// Paths are looked through a word of 8 characters at a time: from the end
// for the last separator, then for the small letters.
void file_from_path_into(std::string_view text, std::string& name) {
    const char* begin = text.data();
    const char* after = begin + text.size();
    for (;;) {
        if (after - begin < 8) {
            while (after != begin && after[-1] != '\\' && after[-1] != '/') --after;
            break;
        }
        uint64_t w = word_at(after - 8);
        if (uint64_t hits = bytes_equal(w, '\\') | bytes_equal(w, '/')) {
            after -= 8 - (63 - std::countl_zero(hits)) / 8 - 1;
            break;
        }
        after -= 8;
    }
    size_t start = size_t(after - begin);
    if (start == 0 && text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
        start = 2;
    name.clear();
    name.append(text.substr(start, 255));
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    char* c = name.data();
    char* const end = c + name.size();
    for (; end - c >= 8; c += 8) {
        uint64_t w;
        std::memcpy(&w, c, 8);
        // Bytes from 'a' to 'z': at or above 'a' and not above 'z', below 128.
        uint64_t low7 = w & ~highs;
        uint64_t small = ((low7 + ones * (0x80 - 'a')) ^ (low7 + ones * (0x80 - 'z' - 1))) & ~w & highs;
        w ^= small >> 2;
        std::memcpy(c, &w, 8);
    }
    for (; c != end; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}

}  // namespace

std::string file_from_path(std::string_view text) {
    std::string name;
    file_from_path_into(text, name);
    return name;
}

namespace {

// name_before with the marker found at `at`.
bool name_before_at(std::string_view line, size_t at, std::string& user_name) {
    if (at == npos || at == 0) return false;
    std::string_view head = line.substr(0, at - 1);
    size_t digit = npos;
    for (size_t i = head.size(); i-- > 0;)
        if (is_digit(head[i])) {
            digit = i;
            break;
        }
    if (digit != npos) head.remove_prefix(digit + 1);
    user_name.clear();
    user_name.append(head.substr(0, 50));
    return true;
}

}  // namespace

bool name_before(std::string_view line, std::string_view marker, std::string& user_name) {
    return name_before_at(line, line.find(marker), user_name);
}

namespace {

constexpr std::string_view not_counted[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU",
                                            "PKT", "REQ", "TIC", "FLO", "REP", "QWK", "(I)"};

// The characters that can follow the dot of a file that is not counted.
constexpr std::array<bool, 256> not_counted_starts = [] {
    std::array<bool, 256> starts{};
    for (std::string_view s : not_counted) starts[uint8_t(s[0])] = true;
    return starts;
}();

}  // namespace

bool is_counted_file(log_reader& r) {
    // Each of them is looked for after a dot of the name.
    std::string_view name = r.file_name;
    for (size_t dot = name.find('.'); dot != npos; dot = name.find('.', dot + 1)) {
        std::string_view after = name.substr(dot + 1);
        if (after.size() < 2 || !not_counted_starts[uint8_t(after[0])]) continue;
        for (std::string_view s : not_counted)
            if (after.size() >= s.size() && after[0] == s[0] && after[1] == s[1] && (s.size() == 2 || after[2] == s[2])) {
                r.speed = 0;
                return false;
            }
    }
    return true;
}

// ---- The texts the rules look for ---------------------------------------------------

namespace {

// Every text that a rule of a type needs before it can give an event, and
// those of the common steps. A line that holds none of them gives no event,
// so the tests of a line that holds only some run only where they can match.
constexpr std::string_view common_texts[] = {"------", "******", "Following message has", "Exit to DOS at"};
constexpr std::string_view t0[] = {"Completed new-user procedure", "DOS shell", "Upload [", "Download [",
                                   "on-line at", "Lost carrier", "posted in ", "Reading message area "};
constexpr std::string_view t1[] = {"Name not in user", "Command Line", "Download-", "Upload-", "on-line at ",
                                   "Lost carrier", "ACF Terminate: Carrier Dropped", "entered in Msg Area #"};
constexpr std::string_view t2[] = {"Newuser questions completed.", "Cmd line", "at errorlevel", "Download-",
                                   "Upload-", "online", "Carrier lost", "entered (Area "};
constexpr std::string_view t3[] = {"Creating new user", "DOS SHELL", "Download-", "Upload-",
                                   "Incoming call at", "User logged in: ", "User not located : ",
                                   "Carrier lost!", "hung up", "entered (Area ", "ead (area "};
constexpr std::string_view t_sent[] = {"Sent "};
constexpr std::string_view t7[] = {"-S:"};
constexpr std::string_view t_word[] = {" Sent"};
constexpr std::string_view t10[] = {"Area ", "NEW MSG"};
constexpr std::string_view t11[] = {"BWRA Bundled", "BWQB Bundled ", "Bundled ", "NEW message in area "};
constexpr std::string_view t12[] = {"Area ", "posted in "};
constexpr std::string_view t13[] = {"New user", "Start exec", "Upload ", "Download ", "online at ",
                                    "User offline (No Carrier)", "Message entered", "-S:"};
constexpr std::string_view t15[] = {"isn't in user list", "External", "UL-", "DL-", "Connect ",
                                    "Lost Carrier", "posted in ", "Message Area #"};
constexpr std::string_view t17[] = {"Application", "External program", "UL-", "DL-", " Caller at ",
                                    "Caller dropped carrier", "Msg to ", "Msg.area ", "QWK msg to"};
constexpr std::string_view t20[] = {"Packed", "Posted in "};

constexpr std::span<const std::string_view> rule_texts(int log_type) {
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

// A line's mask has a bit for each text of its type whose mark (below) it
// holds: bits 0-10 the type's own texts in their order, 11-14 the common
// ones.
constexpr int common_first_bit = 11;
static_assert(std::size(t3) <= size_t(common_first_bit));
constexpr uint16_t common_bit(size_t i) { return uint16_t(1u << (common_first_bit + int(i))); }
constexpr uint16_t dashes_bit = common_bit(0), stars_bit = common_bit(1), attaches_bit = common_bit(2),
                   exit_dos_bit = common_bit(3);

// Each text is marked by its least common run of characters, as log text
// goes (commonness above; pairs with a blank count three times, the
// commonest pairs of English twice). Every
// pair of the run is a mark, so that with a run of s + 1 characters a
// line's pairs need only be looked at from every s-th character: one of the
// run's s pairs starts there wherever the text lies.
constexpr int pair_commonness(char a, char b) {
    constexpr std::string_view common_pairs[] = {
        "th", "he", "in", "er", "an", "re", "on", "at", "en", "nd", "ti", "es", "or", "te", "of", "ed", "is",
        "it", "al", "ar", "st", "to", "nt", "ng", "se", "ha", "as", "ou", "io", "le", "ve", "co", "me", "de",
        "hi", "ri", "ro", "ic", "ne", "ea", "ra", "ce", "li", "ch", "ll", "be", "ma", "si", "om", "ur", "ca",
        "el", "ta", "la", "ns", "di", "fo", "ho", "pe", "ec", "pr", "no", "ct", "us", "ac", "ot", "il", "tr",
        "ly", "nc", "et", "ut", "ss", "so", "rs", "un", "lo", "wa", "ge", "ie", "wh", "ee", "wi", "em", "ad",
        "ol", "rt", "po", "we", "na", "ul", "ni", "ts", "mo", "ow", "pa", "im", "mi", "ai", "sh", "ir", "su"};
    int score = commonness(a) + commonness(b);
    if (a == ' ' || b == ' ') score *= 3;   // blanks part the words of every line
    for (std::string_view pair : common_pairs)
        if (pair[0] == a && pair[1] == b) return 2 * score;
    return score;
}

// Where the run of `stride` + 1 characters that marks `text` starts.
constexpr size_t mark_of(std::string_view text, size_t stride) {
    size_t best = 0;
    int best_score = 1 << 30;
    for (size_t i = 0; i + stride < text.size(); ++i) {
        int score = 0;
        for (size_t j = i; j < i + stride; ++j) score += pair_commonness(text[j], text[j + 1]);
        if (score < best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

// Every second character for a type with a text of three or four
// characters, every fourth for the others.
constexpr size_t stride_of(int log_type) {
    for (std::string_view text : rule_texts(log_type))
        if (text.size() < 5) return 2;
    return 4;
}

constexpr size_t pair_index(char first, char second) { return size_t(uint8_t(first)) | size_t(uint8_t(second)) << 8; }

// The bit of a text in the masks of a type's lines. Reached during
// compilation only: a text that is not in the type's list stops the build.
consteval uint16_t text_bit(int log_type, std::string_view text) {
    std::span<const std::string_view> own = rule_texts(log_type);
    if (text.size() < stride_of(log_type) + 1) throw "a text shorter than its mark";
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i] == text) return uint16_t(1u << i);
    for (size_t i = 0; i < std::size(common_texts); ++i)
        if (common_texts[i] == text) return common_bit(i);
    throw "not a text of the type's list";
}

// A text of type T's list, with its bit.
template <int T>
struct rule_text {
    std::string_view text;
    uint16_t bit;
    size_t rare;
    template <size_t N>
    consteval rule_text(const char (&s)[N]) : text(s, N - 1), bit(text_bit(T, text)), rare(rarest_of(text)) {}
};

// A line of type T with its mask: the listed texts are looked for only
// where the mask says they can be.
template <int T>
struct scan_line {
    std::string_view text;
    uint16_t mask;
    [[gnu::always_inline]] size_t find(rule_text<T> t, size_t from = 0) const {
        if (!(mask & t.bit)) return npos;
        return t.rare == 0 ? text.find(t.text, from) : find_by(text, t.text, t.rare, from);
    }
    bool has(rule_text<T> t) const { return find(t) != npos; }
};

// For every pair of characters, the bits of the texts it marks; one table
// per type (the types without rules share one), made at its first use.
struct mark_table {
    uint16_t bits[65536];
    size_t stride;
};

mark_table* mark_tables[22];   // made at the first use of a type, kept to the end

const mark_table& make_marks(size_t slot) {
    auto t = std::make_unique<mark_table>();
    std::fill(std::begin(t->bits), std::end(t->bits), uint16_t(0));
    int log_type = slot == 21 ? -1 : int(slot);
    t->stride = stride_of(log_type);
    auto add = [&](std::string_view text, uint16_t bit) {
        for (size_t at = mark_of(text, t->stride), j = at; j < at + t->stride; ++j)
            t->bits[pair_index(text[j], text[j + 1])] |= bit;
    };
    std::span<const std::string_view> own = rule_texts(log_type);
    for (size_t i = 0; i < own.size(); ++i) add(own[i], uint16_t(1u << i));
    // Only type 0 has the door exit among its common steps.
    for (size_t i = 0; i < std::size(common_texts); ++i)
        if (common_bit(i) != exit_dos_bit || log_type == 0) add(common_texts[i], common_bit(i));
    mark_tables[slot] = t.release();
    return *mark_tables[slot];
}

// The table of a type from `made`, made by `make` at its first use (the
// types without rules share slot 21).
template <class Table>
const Table& made_at_first_use(Table* (&made)[22], const Table& (*make)(size_t), int log_type) {
    size_t slot = log_type >= 0 && log_type <= 20 ? size_t(log_type) : 21;
    if (made[slot]) [[likely]]
        return *made[slot];
    return make(slot);
}

const mark_table& marks_of(int log_type) { return made_at_first_use(mark_tables, make_marks, log_type); }

// The mask of a line from all its pairs.
uint16_t mask_of_line(const mark_table& t, std::string_view line) {
    uint16_t m = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) m |= t.bits[pair_index(line[i], line[i + 1])];
    return m;
}

// The common line at p: its LF within a piece (at most 98 characters
// before it), no CR but the one of its CR LF, no NUL. Gives the index of
// the LF, the length of the text before the line end and the mask of the
// pairs from every stride-th character; npos for any other line. Words of 8
// bytes are read while they hold no character below 14 (the zero-byte
// test on the word less 14 in each byte, which is exact for the lowest
// such byte); the rest goes byte by byte.
template <size_t stride>
size_t scan_common_line(const mark_table& t, const char* p, size_t avail, size_t& len, uint16_t& mask) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint16_t m = 0;
    size_t i = 0;
    // Words that start within a piece's reach, two at a time while both fit.
    const size_t words_end = std::min(avail, piece_chars + 8);
    auto marks_in = [&](uint64_t w) {
        // Pairs after the line end only add marks that are not there.
        if constexpr (stride == 2)
            return uint16_t(t.bits[w & 0xffff] | t.bits[(w >> 16) & 0xffff] | t.bits[(w >> 32) & 0xffff] |
                            t.bits[w >> 48]);
        else
            return uint16_t(t.bits[w & 0xffff] | t.bits[(w >> 32) & 0xffff]);
    };
    auto below_14 = [](uint64_t w) { return (w - ones * 14) & ~w & highs; };
    uint64_t low = 0;
    for (; i + 16 <= words_end; i += 16) {
        uint64_t w0 = word_at(p + i), w1 = word_at(p + i + 8);
        m = uint16_t(m | marks_in(w0) | marks_in(w1));
        uint64_t low0 = below_14(w0), low1 = below_14(w1);
        if (low0 | low1) {
            if (low0) {
                low = low0;
            } else {
                low = low1;
                i += 8;
            }
            break;
        }
    }
    if (!low && i + 8 <= words_end) {
        uint64_t w = word_at(p + i);
        m = uint16_t(m | marks_in(w));
        low = below_14(w);
        if (!low) i += 8;
    }
    if (low) {
        size_t at = i + size_t(std::countr_zero(low)) / 8;
        size_t lf = p[at] == '\n' ? at : p[at] == '\r' && at + 1 < avail && p[at + 1] == '\n' ? at + 1 : npos;
        if (lf != npos) {
            if (lf > piece_chars) return npos;
            len = at;
            mask = m;
            return lf;
        }
        // A tab, a lone CR, a NUL ...: byte by byte from its word on.
    }
    for (; i <= piece_chars && i < avail; ++i) {
        char c = p[i];
        if (c == '\n' || (c == '\r' && i + 1 < avail && p[i + 1] == '\n')) {
            size_t lf = c == '\n' ? i : i + 1;
            if (lf > piece_chars) return npos;
            len = i;
            mask = m;
            return lf;
        }
        if (c == '\r' || c == '\0' || i + 1 == avail) return npos;
        if (i % stride == 0) m |= t.bits[pair_index(c, p[i + 1])];
    }
    return npos;
}

}  // namespace

// ---- The rules of each log type ---------------------------------------------------

namespace {

// The next line without its line end; false when the log has no more.
bool next_line(log_reader& r, std::string& piece, std::string_view& line) {
    // Reading on may move the buffer under the current line.
    if (r.current_line.data() != r.held_line.data()) {
        r.held_line.assign(r.current_line);
        r.current_line = r.held_line;
    }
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
    file_from_path_into(text, r.file_name);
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

// "posted in " and the like, found at `at`: a "#" after the marker gives the area.
bool hash_area_at(log_reader& r, std::string_view line, size_t at, size_t marker_size) {
    if (at == npos) return false;
    size_t hash = line.find('#', at + marker_size);
    if (hash == npos) return false;
    scan_int(line.data() + hash + 1, line.data() + line.size(), r.area);
    return true;
}

template <int T>
bool hash_area(log_reader& r, const scan_line<T>& line, std::type_identity_t<rule_text<T>> marker) {
    return hash_area_at(r, line.text, line.find(marker), marker.text.size());
}

log_event mailer_dash_s(log_reader& r, std::string_view line, size_t at) {
    if (at + 4 > line.size()) return event_none;
    size_t end = find_text(line, ", ", at + 4);
    if (end == npos) return event_none;
    file_from_path_into(line.substr(at + 4, end - (at + 4)), r.file_name);
    std::string skipped;
    std::string_view ignored;
    // The line after a sent file holds its transfer figures.
    next_line(r, skipped, ignored);
    return is_counted_file(r) ? event_download : event_none;
}

log_event type0(log_reader& r, const scan_line<0>& line) {
    std::string_view text = line.text;
    size_t at;
    if (line.has("Completed new-user procedure")) return event_new_user;
    if (line.has("DOS shell")) return event_door;
    if ((at = line.find("Upload [")) != npos) return bracketed(r, text, at, event_upload);
    if ((at = line.find("Download [")) != npos) return bracketed(r, text, at, event_download);
    if ((at = line.find("on-line at")) != npos) {
        // The name ends at the first "on-line", which has no other before
        // it that could overlap it; name_before leaves the name as it was
        // when it finds none.
        size_t first = find_text(text.substr(0, at), "on-line");
        if (!name_before_at(text, first == npos ? at : first, r.user_name)) return event_none;
        scan_number(text.substr(at + 8), "at %d ", r.speed);
        return event_logon;
    }
    if (line.has("Lost carrier")) return event_carrier_lost;
    if (hash_area(r, line, "posted in ")) return event_message_posted;
    if (hash_area(r, line, "Reading message area ")) return event_area_read;
    return event_none;
}

log_event type1(log_reader& r, const scan_line<1>& line) {
    std::string_view text = line.text;
    size_t at;
    if (line.has("Name not in user")) return event_new_user;
    if (line.has("Command Line")) return event_door;
    if ((at = line.find("Download-")) != npos) return hyphened(r, text, at + 8, event_download);
    if ((at = line.find("Upload-")) != npos) return hyphened(r, text, at + 6, event_upload);
    if ((at = line.find("on-line at ")) != npos) {
        if (!name_before(text, "on-line at", r.user_name)) return event_none;
        if (has(text, "locally") || has(text, "from console"))
            r.speed = 0;
        else
            scan_number(text.substr(at), "on-line at %d", r.speed);
        return event_logon;
    }
    if (line.has("Lost carrier") || line.has("ACF Terminate: Carrier Dropped"))
        return has(text, "Lost carrier in external program") ? event_none : event_carrier_lost;
    if ((at = line.find("entered in Msg Area #")) != npos) {
        scan_number(text.substr(at + 20), "#%d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type2(log_reader& r, const scan_line<2>& line) {
    std::string_view text = line.text;
    size_t at;
    if (line.has("Newuser questions completed.")) return event_new_user;
    if (line.has("Cmd line") || line.has("at errorlevel")) return event_door;
    if ((at = line.find("Download-")) != npos) return hyphened(r, text, at + 8, event_download);
    if ((at = line.find("Upload-")) != npos) return hyphened(r, text, at + 6, event_upload);
    if (line.has("online")) {
        std::string name;
        if (!name_before(text, "online", name)) return event_none;
        if ((at = find_text(text, "online at")) != npos) scan_number(text.substr(at), "online at %d", r.speed);
        r.user_name = name;
        return event_logon;
    }
    if (line.has("Carrier lost")) return event_carrier_lost;
    if ((at = line.find("entered (Area ")) != npos) {
        scan_number(text.substr(at + 8), "(Area %d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type3(log_reader& r, const scan_line<3>& line) {
    std::string_view text = line.text;
    size_t at;
    if (line.has("Creating new user")) return event_new_user;
    if (line.has("DOS SHELL")) return event_door;
    if ((at = line.find("Download-")) != npos) return after_blank(r, text, at + 9, event_download, false);
    if ((at = line.find("Upload-")) != npos && !has(text, "(Personal)"))
        return after_blank(r, text, at + 7, event_upload, false);
    if ((at = line.find("Incoming call at")) != npos) scan_number(text.substr(at), "Incoming call at %d", r.speed);
    if ((at = line.find("User logged in: ")) != npos) {
        take_user(r, trimmed(text.substr(at + 15)));
        return event_logon;
    }
    if ((at = line.find("User not located : ")) != npos) {
        take_user(r, trimmed(text.substr(at + 18)));
        return event_logon;
    }
    if (line.has("Carrier lost!") || line.has("hung up")) return event_carrier_lost;
    if ((at = line.find("entered (Area ")) != npos) {
        scan_number(text.substr(at + 8), "(Area %d", r.area);
        return event_message_posted;
    }
    if ((at = line.find("ead (area ")) != npos) {
        scan_number(text.substr(at + 4), "(area %d", r.area);
        return event_area_read;
    }
    return event_none;
}

template <int T>
log_event type7(log_reader& r, const scan_line<T>& line) {
    size_t at = line.find("-S:");
    return at == npos ? event_none : mailer_dash_s(r, line.text, at);
}

log_event type13(log_reader& r, const scan_line<13>& line) {
    std::string_view text = line.text;
    size_t at;
    if (line.has("New user")) return event_new_user;
    if (line.has("Start exec")) return event_door;
    if ((at = line.find("Upload ")) != npos) return transfer(r, text.substr(at + 7), event_upload, false);
    if ((at = line.find("Download ")) != npos) return transfer(r, text.substr(at + 9), event_download, false);
    if ((at = line.find("online at ")) != npos) {
        if (!name_before(text, "online", r.user_name)) return event_none;
        scan_number(text.substr(at), "online at %d", r.speed);
        return event_logon;
    }
    if (line.has("User offline (No Carrier)")) return event_carrier_lost;
    if (line.has("Message entered") && hash_area_at(r, text, find_text(text, "Message entered "), 16))
        return event_message_posted;
    return type7(r, line);
}

log_event type15(log_reader& r, const scan_line<15>& line) {
    std::string_view text = line.text;
    size_t at;
    if (line.has("isn't in user list")) return event_new_user;
    if (line.has("External")) return event_door;
    if ((at = line.find("UL-")) != npos) {
        std::string_view after = text.substr(at + 3);
        size_t first = after.find(':');
        size_t second = first == npos ? npos : after.find(':', first + 1);
        if (second != npos && transfer(r, after.substr(second - 1), event_upload, true) == event_upload)
            return event_upload;
        return after_blank(r, text, at + 3, event_upload, true);
    }
    if ((at = line.find("DL-")) != npos) return after_blank(r, text, at + 3, event_download, true);
    if ((at = line.find("Connect ")) != npos) {
        if (has(text, " Local"))
            r.speed = 0;
        else
            scan_number(text.substr(at), "Connect %d", r.speed);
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
    if (line.has("Lost Carrier")) return event_carrier_lost;
    if (hash_area(r, line, "posted in ")) return event_message_posted;
    if ((at = line.find("Message Area #")) != npos) {
        scan_number(text.substr(at + 13), "#%d", r.area);
        return event_area_read;
    }
    return event_none;
}

log_event type17(log_reader& r, const scan_line<17>& line) {
    std::string_view text = line.text;
    size_t at;
    if (line.has("Application")) return event_new_user;
    if (line.has("External program")) return event_door;
    if ((at = line.find("UL-")) != npos) return after_blank(r, text, at + 3, event_upload, true);
    if ((at = line.find("DL-")) != npos) return after_blank(r, text, at + 3, event_download, true);
    if ((at = line.find(" Caller at ")) != npos) {
        if (has(text, " Local"))
            r.speed = 0;
        else
            scan_number(text.substr(at + 1), "Caller at %d bps", r.speed);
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
    if (line.has("Caller dropped carrier")) return event_carrier_lost;
    size_t msg_to = line.find("Msg to ");
    size_t area_at = msg_to == npos ? npos : find_text(text, "area ", msg_to + 7);
    if (area_at != npos) {
        if (scan_number(text.substr(area_at), "area %d", r.area)) return event_message_posted;
        size_t comma = find_text(text, ", ", area_at);
        if (comma != npos && r.find_msg_area) {
            std::string name(trimmed(text.substr(area_at + 5, comma - (area_at + 5)), true));
            make_upper(name);
            underscores_to_blanks(name);
            int32_t found = r.find_msg_area(name, log_reader::area_names::underscores_to_blanks);
            if (found > 0) {
                r.area = found;
                return event_message_posted;
            }
        }
    }
    if ((at = line.find("Msg.area ")) != npos) {
        scan_number(text.substr(at), "Msg.area %d", r.area);
        return event_area_read;
    }
    if (line.has("QWK msg to")) {
        size_t last = text.find_last_of(" #");
        if (last == npos || text[last] == ' ') return event_none;
        scan_number(text.substr(last + 1), "%d", r.area);
        return event_area_read;
    }
    return event_none;
}

template <int T>
log_event type_sent_semicolon(log_reader& r, const scan_line<T>& line) {
    if (!line.has("Sent ")) return event_none;
    std::string_view text = line.text.substr(0, line.text.find(';'));
    size_t sent = find_text(text, "Sent");
    size_t blank = sent == npos ? npos : text.find(' ', sent);
    if (blank == npos) return event_none;
    std::string_view word = text.substr(blank + 1);
    return transfer(r, word.substr(0, word.find(' ')), event_download, true);
}

template <int T>
log_event type_sent_word(log_reader& r, const scan_line<T>& line) {
    size_t at = line.find(" Sent");
    if (at == npos) return event_none;
    std::string_view word = trimmed(line.text.substr(at + 5), true);
    return transfer(r, word.substr(0, word.find(' ')), event_download, true);
}

log_event type10(log_reader& r, const scan_line<10>& line) {
    std::string_view text = line.text;
    size_t at;
    if ((at = line.find("Area ")) != npos) {
        number_after(r, text, at);
        return event_area_read;
    }
    if (line.has("NEW MSG") && (at = find_text(text, "AREA ")) != npos) {
        number_after(r, text, at);
        return event_message_posted;
    }
    return event_none;
}

log_event type11(log_reader& r, const scan_line<11>& line) {
    std::string_view text = line.text;
    size_t at, bundled;
    if ((at = line.find("BWRA Bundled")) != npos && (bundled = find_text(text, "Bundled ", at)) != npos) {
        size_t bracket = find_text(text, "  [", bundled + 8);
        if (bracket != npos) {
            scan_number(text.substr(bracket + 2), "[%d]", r.area);
            return event_area_read;
        }
    }
    if ((at = line.find("BWQB Bundled ")) != npos) {
        size_t count_at = at + 5;
        number_after(r, text, count_at);
        size_t in_area = find_text(text, "messages in area ", count_at + 8);
        if (r.area > 0 && in_area != npos && r.find_msg_area) {
            std::string name(trimmed(text.substr(in_area + 17)));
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
    if (line.has("Bundled ") && (at = find_text(text, "messages in area ")) != npos) {
        number_after(r, text, at + 12);
        return event_area_read;
    }
    if ((at = line.find("NEW message in area ")) != npos) {
        scan_number(text.substr(at + 15), "area %d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type12(log_reader& r, const scan_line<12>& line) {
    std::string_view text = line.text;
    size_t at;
    if ((at = line.find("Area ")) != npos) {
        number_after(r, text, at);
        return event_area_read;
    }
    if (line.has("posted in ") && (at = find_text(text, "area #")) != npos) {
        scan_number(text.substr(at), "area #%d", r.area);
        return event_message_posted;
    }
    return event_none;
}

log_event type20(log_reader& r, const scan_line<20>& line) {
    std::string_view text = line.text;
    size_t at;
    if ((at = line.find("Packed")) != npos && (at = find_text(text, "area ", at + 6)) != npos) {
        number_after(r, text, at);
        return event_area_read;
    }
    if ((at = line.find("Posted in ")) != npos) {
        number_after(r, text, at + 7);
        return event_message_posted;
    }
    return event_none;
}

log_event recognise(log_reader& r, std::string_view line, uint16_t mask) {
    switch (r.log_type) {
        case 0: return type0(r, {line, mask});
        case 1: return type1(r, {line, mask});
        case 2: return type2(r, {line, mask});
        case 3: return type3(r, {line, mask});
        case 5: return type_sent_semicolon(r, scan_line<5>{line, mask});
        case 6: return type_sent_semicolon(r, scan_line<6>{line, mask});
        case 16: return type_sent_semicolon(r, scan_line<16>{line, mask});
        case 7: return type7(r, scan_line<7>{line, mask});
        case 8: return type_sent_word(r, scan_line<8>{line, mask});
        case 9: return type_sent_word(r, scan_line<9>{line, mask});
        case 18: return type_sent_word(r, scan_line<18>{line, mask});
        case 19: return type_sent_word(r, scan_line<19>{line, mask});
        case 10: return type10(r, {line, mask});
        case 11: return type11(r, {line, mask});
        case 12: return type12(r, {line, mask});
        case 13: return type13(r, {line, mask});
        case 15: return type15(r, {line, mask});
        case 17: return type17(r, {line, mask});
        case 20: return type20(r, {line, mask});
        default: return event_none;
    }
}

// ---- Lines that cannot give an event --------------------------------------------

// A reader that wants only the events passes over the lines that hold no text
// of its type's list (nor of the common steps) and are not empty: they give
// no event and change nothing. Those texts are looked for in the whole
// buffer at once, 32 bytes a step: each text by its first three bytes,
// through tables of the low and the high half of each byte that say which
// of eight groups of texts can start there (Teddy's method), and a hit is
// then compared with the texts of its groups. An LF followed by an LF, a CR
// or a NUL starts an empty line (a separator), so those pairs are looked for
// too; and a line too long for one piece goes to the line-by-line reader,
// which splits it as the packages did.

struct text_word {
    uint64_t word = 0, mask = 0;
};

struct quiet_text {
    std::string_view text;
    bool separator = false;   // an LF and the first byte of an empty line
    uint16_t bit = 0;         // in the masks of the lines
    text_word first{}, second{};   // its bytes 0-7 and 8-15
};

struct quiet_finder {
    alignas(32) uint8_t low[3][32];    // by the low half of the byte at each of the three places
    alignas(32) uint8_t high[3][32];   // by the high half
    quiet_text texts[24];      // by group
    uint8_t group_first[9];    // the texts of group g: group_first[g] up to group_first[g + 1]
    uint16_t group_bits[8];    // the bits of a group's texts; 0x8000: it has a separator pair
    uint8_t run_groups;        // the groups of one text of one character ("------")
};

constexpr quiet_text separator_pairs[] = {{std::string_view("\n\n", 2), true},
                                          {std::string_view("\n\r", 2), true},
                                          {std::string_view("\n\0", 2), true}};

// The bytes that a group's texts can have at each of their first three
// places, by the low and the high half of the byte; `any`: a text of the
// group is shorter, so any byte passes there.
struct group_bytes {
    uint16_t lows[3] = {}, highs[3] = {};
    bool any[3] = {};
};

group_bytes bytes_of(const std::vector<quiet_text>& group) {
    group_bytes g;
    for (const quiet_text& t : group)
        for (size_t at = 0; at < 3; ++at) {
            if (t.text.size() <= at) {
                g.any[at] = true;
                continue;
            }
            g.lows[at] = uint16_t(g.lows[at] | 1u << (uint8_t(t.text[at]) & 15));
            g.highs[at] = uint16_t(g.highs[at] | 1u << (uint8_t(t.text[at]) >> 4));
        }
    return g;
}

group_bytes joined(const group_bytes& a, const group_bytes& b) {
    group_bytes g;
    for (size_t at = 0; at < 3; ++at) {
        g.lows[at] = uint16_t(a.lows[at] | b.lows[at]);
        g.highs[at] = uint16_t(a.highs[at] | b.highs[at]);
        g.any[at] = a.any[at] || b.any[at];
    }
    return g;
}

// How often each byte is in log text, roughly.
constexpr std::array<int, 256> byte_weights = [] {
    std::array<int, 256> w{};
    for (int b = 0; b < 256; ++b) w[size_t(b)] = b == '\n' || b == '\r' ? 3 : commonness(char(b)) + 1;
    return w;
}();
constexpr int all_weights = [] {
    int sum = 0;
    for (int w : byte_weights) sum += w;
    return sum;
}();

// How likely a group's three bytes are at a place of log text, roughly: the
// share of text bytes that pass each of its places, multiplied.
double pass_rate(const group_bytes& g) {
    double rate = 1;
    for (size_t at = 0; at < 3; ++at) {
        if (g.any[at]) continue;
        int passed = 0;
        for (int high = 0; high < 16; ++high)
            if (g.highs[at] >> high & 1)
                for (int low = 0; low < 16; ++low)
                    if (g.lows[at] >> low & 1) passed += byte_weights[size_t(high * 16 + low)];
        rate *= double(passed) / double(all_weights);
    }
    return rate;
}

// The first bytes of a text as a word, and which of its bytes are the text's.
text_word word_of(std::string_view text) {
    text_word w;
    for (size_t i = 0; i < 8 && i < text.size(); ++i) {
        w.word |= uint64_t(uint8_t(text[i])) << (8 * i);
        w.mask |= uint64_t(0xff) << (8 * i);
    }
    return w;
}

// A group of one text of one character again and again ("------"): kept
// alone, so that once a line holds it, the text's other places in the line
// are passed over with the group's.
bool is_run(const std::vector<quiet_text>& group) {
    return group.size() == 1 && group[0].text.find_first_not_of(group[0].text[0]) == std::string_view::npos;
}

quiet_finder* quiet_finders[22];   // made at the first use of a type, kept to the end

const quiet_finder& make_quiet_finder(size_t slot) {
    int log_type = slot == 21 ? -1 : int(slot);
    std::vector<std::vector<quiet_text>> groups;
    std::span<const std::string_view> own = rule_texts(log_type);
    for (size_t i = 0; i < own.size(); ++i) groups.push_back({{own[i], false, uint16_t(1u << i)}});
    for (size_t i = 0; i < std::size(common_texts); ++i)
        if (common_bit(i) != exit_dos_bit || log_type == 0) groups.push_back({{common_texts[i], false, common_bit(i)}});
    groups.push_back({std::begin(separator_pairs), std::end(separator_pairs)});
    for (std::vector<quiet_text>& g : groups)
        for (quiet_text& t : g) {
            t.first = word_of(t.text);
            if (t.text.size() > 8) t.second = word_of(t.text.substr(8));
        }
    // Groups are joined two at a time, those that pass the fewest bytes
    // together, until eight are left.
    std::vector<group_bytes> bytes;
    std::vector<double> rates;
    for (const std::vector<quiet_text>& g : groups) {
        bytes.push_back(bytes_of(g));
        rates.push_back(pass_rate(bytes.back()));
    }
    while (groups.size() > 8) {
        size_t best_a = 0, best_b = 1;
        double best = 2;
        for (size_t a = 0; a < groups.size(); ++a)
            for (size_t b = a + 1; b < groups.size(); ++b) {
                if (is_run(groups[a]) || is_run(groups[b])) continue;
                double added = pass_rate(joined(bytes[a], bytes[b])) - rates[a] - rates[b];
                if (added < best) {
                    best = added;
                    best_a = a;
                    best_b = b;
                }
            }
        groups[best_a].insert(groups[best_a].end(), groups[best_b].begin(), groups[best_b].end());
        bytes[best_a] = joined(bytes[best_a], bytes[best_b]);
        rates[best_a] = pass_rate(bytes[best_a]);
        groups.erase(groups.begin() + std::ptrdiff_t(best_b));
        bytes.erase(bytes.begin() + std::ptrdiff_t(best_b));
        rates.erase(rates.begin() + std::ptrdiff_t(best_b));
    }
    auto f = std::make_unique<quiet_finder>();
    std::memset(f->low, 0, sizeof f->low);
    std::memset(f->high, 0, sizeof f->high);
    for (size_t g = 0; g < groups.size(); ++g) {
        const uint8_t bit = uint8_t(1u << g);
        for (const quiet_text& t : groups[g])
            for (size_t at = 0; at < 3; ++at)
                for (int half = 0; half < 16; ++half) {
                    // A place past a text's end takes any byte.
                    bool past = t.text.size() <= at;
                    if (past || (uint8_t(t.text[at]) & 15) == half) f->low[at][half] |= bit;
                    if (past || uint8_t(t.text[at]) >> 4 == half) f->high[at][half] |= bit;
                }
    }
    size_t n = 0;
    f->run_groups = 0;
    for (size_t g = 0; g < 8; ++g) {
        if (g < groups.size() && is_run(groups[g])) f->run_groups = uint8_t(f->run_groups | 1u << g);
        f->group_first[g] = uint8_t(n);
        f->group_bits[g] = 0;
        if (g >= groups.size()) continue;
        for (const quiet_text& t : groups[g]) {
            f->group_bits[g] = uint16_t(f->group_bits[g] | (t.separator ? 0x8000 : t.bit));
            f->texts[n++] = t;
        }
    }
    f->group_first[8] = uint8_t(n);
    for (size_t at = 0; at < 3; ++at) {
        std::memcpy(f->low[at] + 16, f->low[at], 16);
        std::memcpy(f->high[at] + 16, f->high[at], 16);
    }
    quiet_finders[slot] = f.release();
    return *quiet_finders[slot];
}

const quiet_finder& quiet_finder_of(int log_type) {
    return made_at_first_use(quiet_finders, make_quiet_finder, log_type);
}

constexpr size_t ahead_bytes = size_t(64) << 10;   // looked through at once
constexpr size_t ahead_stops = 4096;
// Where lines that may give an event come closer than this (bytes a stop),
// looking ahead costs more than it passes over: the next stretch is read
// line by line.
constexpr size_t dense_stops = 192;
constexpr int64_t dense_stretch = int64_t(1) << 20;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// A line from `start` whose LF is at `lf` is one piece.
bool one_piece(const char* p, size_t start, size_t lf) {
    size_t len = lf - start;
    return len <= piece_chars - 1 || (len == piece_chars && p[lf - 1] == '\r');
}

// `text` is at p, which has `avail` bytes.
inline bool text_at(const char* p, size_t avail, const quiet_text& t) {
    if (avail < 16 || t.text.size() > 16)
        return avail >= t.text.size() && std::memcmp(p, t.text.data(), t.text.size()) == 0;
    return !((word_at(p) ^ t.first.word) & t.first.mask) && !((word_at(p + 8) ^ t.second.word) & t.second.mask);
}

// The marks of a stretch of the buffer, 64 bytes a word: its LFs, the
// places where a text of a group can start (and the groups), and its odd
// bytes (a CR not before an LF, a NUL).
constexpr size_t stretch_words = 64;
struct stretch_marks {
    alignas(64) uint8_t groups[stretch_words * 64];
    uint64_t lfs[stretch_words], hits[stretch_words], odd[stretch_words];
};

// The groups whose texts can have the bytes of v at one of the three places.
__attribute__((target("avx2"))) inline __m256i groups_at(__m256i low, __m256i high, __m256i v, __m256i halves) {
    __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(v, halves));
    __m256i hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), halves));
    return _mm256_and_si256(lo, hi);
}

// Marks `words` words from p (which has two bytes more after them; and one
// before them unless `first`). A text of one character is marked only where
// a run of its character starts: it is there if it is anywhere in the run.
__attribute__((target("avx2"))) void mark_stretch(const quiet_finder& f, const char* p, size_t words, bool first,
                                                  stretch_marks& m) {
    const __m256i runs = _mm256_set1_epi8(char(f.run_groups));
    const __m256i low0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.low[0]));
    const __m256i low1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.low[1]));
    const __m256i low2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.low[2]));
    const __m256i high0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.high[0]));
    const __m256i high1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.high[1]));
    const __m256i high2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.high[2]));
    const __m256i halves = _mm256_set1_epi8(0x0f), zero = _mm256_setzero_si256();
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    for (size_t at = 0; at < words * 64; at += 32) {
        const char* q = p + at;
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
        const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2));
        // The bytes before those of v0; before the first, a NUL.
        const __m256i v_1 = at == 0 && first
                                ? _mm256_alignr_epi8(v0, _mm256_permute2x128_si256(v0, v0, 0x08), 15)
                                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 1));
        const __m256i groups = _mm256_andnot_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(v0, v_1), runs),
            _mm256_and_si256(
                _mm256_and_si256(groups_at(low0, high0, v0, halves), groups_at(low1, high1, v1, halves)),
                groups_at(low2, high2, v2, halves)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(m.groups + at), groups);
        const uint64_t lfs = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, lf)));
        const uint64_t hits = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(groups, zero)));
        const uint64_t odd = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_andnot_si256(_mm256_cmpeq_epi8(v1, lf), _mm256_cmpeq_epi8(v0, cr)), _mm256_cmpeq_epi8(v0, zero))));
        const size_t w = at / 64, shift = at % 64;
        if (shift == 0) {
            m.lfs[w] = lfs;
            m.hits[w] = hits;
            m.odd[w] = odd;
        } else {
            m.lfs[w] |= lfs << 32;
            m.hits[w] |= hits << 32;
            m.odd[w] |= odd << 32;
        }
    }
}

// Looks through the buffer from `from` (a piece's start) up to `end`, or
// less, for the lines that may give an event; the lines between them are
// quiet. A line that the packages' readers would split, or one with a text
// and a lone CR or a NUL, ends the look at a stop that is read piece by
// piece. The bytes are marked a stretch at a time, then the marks are
// gone through: LFs a word's worth at a time, between the hits.
void look_ahead(const quiet_finder& f, const char* p, size_t from, size_t end, lines_ahead& a) {
    thread_local stretch_marks m;
    if (a.stops.size() < ahead_stops) a.stops.resize(ahead_stops);
    line_stop* stops = a.stops.data();
    size_t count = 0;
    size_t line = from, before = from;   // the line the look is in, and the one before it
    uint16_t line_mask = 0;              // the texts found in it so far
    bool line_odd = false;               // it holds a lone CR or a NUL
    bool line_taken = false;             // a stop for it is there (an empty line)
    end = std::min(end, from + ahead_bytes);
    // The LFs `lfs` of the word at base end the line and those after it;
    // false when a line with a text and an odd byte ends the look.
    auto close_lines = [&](size_t base, uint64_t lfs) {
        const size_t first = base + size_t(std::countr_zero(lfs));
        if (line_mask && !line_taken) {
            if (line_odd) {
                // Its texts may lie past its end: read piece by piece, and
                // what follows is looked at again.
                stops[count++] = {line, first, before, 0, false};
                return false;
            }
            line_stop& stop = stops[count++];
            stop.start = line;
            stop.end = first;
            stop.before = before;
            stop.mask = line_mask;
            stop.ready = true;
        }
        line_mask = 0;
        line_odd = line_taken = false;
        const int last_bit = 63 - std::countl_zero(lfs);
        if (base + size_t(last_bit) == first) {
            before = line;
        } else {
            uint64_t rest = lfs & ~(uint64_t(1) << last_bit);
            before = base + size_t(64 - std::countl_zero(rest));
        }
        line = base + size_t(last_bit) + 1;
        return true;
    };
    // The hits after `from_bit` up to the end of the line, less those of the
    // groups whose texts the line already holds ("------" has many places in
    // one line).
    auto without_done = [&](const uint8_t* groups, uint64_t todo, uint64_t hits, uint64_t lfs, int from_bit) {
        uint32_t done = 0;
        for (int g = 0; g < 8; ++g)
            if (!(f.group_bits[g] & ~line_mask)) done |= 1u << g;
        if (!done) return todo;
        uint64_t after = from_bit >= 64 ? 0 : ~uint64_t(0) << from_bit;
        uint64_t next_lf = lfs & after;
        uint64_t in_line = next_lf ? after & ((next_lf & (0 - next_lf)) - 1) : after;
        for (uint64_t h = hits & in_line & todo; h; h &= h - 1) {
            int x = std::countr_zero(h);
            if (!(groups[x] & ~done)) todo &= ~(uint64_t(1) << x);
        }
        return todo;
    };
    size_t base = from;
    bool ended = false;
    // A look may end at its first lines (a long line, a lone CR): the first
    // stretches are short, so that such a look costs what it passes over.
    // Once its stops show that the lines lie close, it ends too.
    auto close_together = [&] { return count >= 64 && base - from < count * dense_stops; };
    for (size_t stretch = 2; !ended && base + 66 <= end && count + 80 <= ahead_stops && !close_together();
         stretch = std::min(stretch * 2, stretch_words)) {
        const size_t words = std::min(stretch, (end - 2 - base) / 64);
        mark_stretch(f, p + base, words, base == from, m);
        for (size_t w = 0; w < words && count + 80 <= ahead_stops; ++w, base += 64) {
            uint64_t lfs = m.lfs[w];
            const uint64_t hits = m.hits[w], odd = m.odd[w];
            // A line longer than a piece.
            if (lfs ? !one_piece(p, line, base + size_t(std::countr_zero(lfs))) : base + 64 - line > piece_chars) {
                if (!line_taken) stops[count++] = {line, 0, before, 0, false};
                ended = true;
                break;
            }
            if (!(hits | odd)) {
                if (lfs && !close_lines(base, lfs)) {
                    ended = true;
                    break;
                }
                continue;
            }
            const uint8_t* groups = m.groups + w * 64;
            uint64_t todo = hits | odd;
            if (line_mask && hits) todo = without_done(groups, todo, hits, lfs, 0);
            for (; todo; todo &= todo - 1) {
                const int x = std::countr_zero(todo);
                // The LFs before it (and at it: a separator pair starts at its LF).
                const uint64_t closing = lfs & (x == 63 ? ~uint64_t(0) : (uint64_t(2) << x) - 1);
                if (closing) {
                    if (!close_lines(base, closing)) {
                        ended = true;
                        break;
                    }
                    lfs &= ~closing;
                }
                if (odd >> x & 1) line_odd = true;
                if (!(hits >> x & 1)) continue;
                const size_t at = base + size_t(x);
                const uint16_t had = line_mask;
                for (uint32_t g = groups[x]; g; g &= g - 1) {
                    const int group = std::countr_zero(g);
                    for (size_t i = f.group_first[group]; i < f.group_first[group + 1]; ++i) {
                        const quiet_text& t = f.texts[i];
                        if ((line_mask & t.bit) || !text_at(p + at, end - at, t)) continue;
                        if (t.separator) {
                            // The empty line after this LF (which has been dealt with).
                            if (!line_taken) stops[count++] = {line, 0, before, 0, false};
                            line_taken = true;
                        } else {
                            line_mask = uint16_t(line_mask | t.bit);
                        }
                    }
                }
                if (line_mask != had) todo = without_done(groups, todo, hits, lfs, x + 1);
            }
            if (ended || (lfs && !close_lines(base, lfs))) {
                ended = true;
                break;
            }
        }
    }
    a.count = count;
    a.quiet_to = line;
    a.quiet_before = before;
}

bool look_ahead_available() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#else
bool look_ahead_available() { return false; }
void look_ahead(const quiet_finder&, const char*, size_t, size_t, lines_ahead&) {}
#endif

// The next line that may give an event, the quiet lines before it passed
// over (the last of them becomes the previous line). True with a line of
// one piece as it lies in the buffer and the texts it holds; false when the
// next line is to be read piece by piece.
[[gnu::noinline]] bool next_ready_line(log_reader& r, std::string_view& line, uint16_t& mask) {
    if (!look_ahead_available()) return false;
    log_input& in = r.in;
    lines_ahead& a = in.ahead;
    for (;;) {
        const char* p = in.buffer.data();
        // Reading on by pieces may have left the reader inside a line.
        if (a.offset == in.buffer_offset && (in.pos == a.from || (in.pos > 0 && p[in.pos - 1] == '\n'))) {
            while (a.next < a.count && a.stops[a.next].start < in.pos) ++a.next;
            if (a.next < a.count) {
                const line_stop& s = a.stops[a.next++];
                if (s.start > in.pos) {
                    in.kept = std::string_view(p + s.before, s.start - 1 - s.before);
                    in.pos = s.start;
                }
                if (!s.ready) return false;
                line = std::string_view(p + s.start, s.end - s.start - (p[s.end - 1] == '\r' ? 1 : 0));
                mask = s.mask;
                in.pos = s.end + 1;
                return true;
            }
            if (in.pos < a.quiet_to) {
                in.kept = std::string_view(p + a.quiet_before, a.quiet_to - 1 - a.quiet_before);
                in.pos = a.quiet_to;
            }
        }
        a.offset = -1;
        if (in.buffer_offset + int64_t(in.pos) < a.line_by_line_to) return false;
        ensure(in, 4096);
        p = in.buffer.data();
        size_t end = std::min<size_t>(in.filled, size_t(std::max<int64_t>(0, in.limit - in.buffer_offset)));
        if (in.pos >= end || p[in.pos] == '\n' || p[in.pos] == '\r' || p[in.pos] == '\0') return false;
        a.offset = in.buffer_offset;
        a.from = in.pos;
        a.next = 0;
        look_ahead(quiet_finder_of(r.log_type), p, in.pos, end, a);
        if (a.count == 0 && a.quiet_to == in.pos) {
            a.offset = -1;
            return false;
        }
        // A stop that ended the look (a long line, a lone CR) says nothing
        // of how close the lines are.
        size_t judged = a.count;
        if (judged && a.stops[judged - 1].start == a.quiet_to) --judged;
        if (judged && a.quiet_to - a.from < judged * dense_stops)
            a.line_by_line_to = in.buffer_offset + int64_t(a.quiet_to) + dense_stretch;
    }
}

// The next line and its mask. The common line (its LF within a piece, no
// CR before its CR LF, no NUL) is taken where it lies in the buffer; any
// other goes through read_piece and line_of. False at the end of the log.
bool take_line(log_reader& r, const mark_table& marks, std::string_view& line, uint16_t& mask) {
    log_input& in = r.in;
    if (in.filled - in.pos < piece_chars + 2) ensure(in, piece_chars + 2);
    size_t end = std::min<size_t>(in.filled, size_t(std::max<int64_t>(0, in.limit - in.buffer_offset)));
    if (in.pos < end) {
        const char* begin = in.buffer.data() + in.pos;
        size_t len = 0;
        size_t lf = marks.stride == 2 ? scan_common_line<2>(marks, begin, end - in.pos, len, mask)
                                      : scan_common_line<4>(marks, begin, end - in.pos, len, mask);
        if (lf != npos && len < piece_chars) {
            line = std::string_view(begin, len);
            in.pos += lf + 1;
            return true;
        }
    }
    bool cut_short = false;
    if (!read_piece(in, r.piece, cut_short) || cut_short) return false;
    line = line_of(r.piece);
    mask = mask_of_line(marks, line);
    return true;
}

}  // namespace

log_event next_log_event(log_reader& r) {
    // The reader's own pieces are read into again below; a line of the
    // buffer is copied only if the buffer moves.
    if (holds(r.in.buffer, r.current_line)) {
        r.in.kept = r.current_line;
    } else {
        r.in.kept_copy.assign(r.current_line);
        r.in.kept = r.in.kept_copy;
    }
    r.line_examined = false;
    r.current_line = {};
    if (r.at_end) return event_none;
    const mark_table& marks = marks_of(r.log_type);
    std::string_view line;
    uint16_t mask = 0;
    // Within a stretch read line by line, with no look to go on, the look is
    // not asked.
    const lines_ahead& a = r.in.ahead;
    bool may_look = r.skip_quiet_lines && (a.offset == r.in.buffer_offset ||
                                           r.in.buffer_offset + int64_t(r.in.pos) >= a.line_by_line_to);
    if (!(may_look && next_ready_line(r, line, mask)) && !take_line(r, marks, line, mask)) {
        r.at_end = true;
        return event_none;
    }
    r.line_examined = true;
    if (line.empty()) return event_separator;
    if (mask == 0) {
        r.current_line = line;
        return event_none;
    }
    if (r.log_type == 0 && (mask & exit_dos_bit) && has(line, "Exit to DOS at")) {
        r.current_line = line;
        std::string extra;
        std::string_view next;
        if (next_line(r, extra, next) && next.empty())
            for (int i = 0; i < 4; ++i) next_line(r, extra, next);
        return event_door;
    }
    if (((mask & dashes_bit) && has(line, "------")) || ((mask & stars_bit) && has(line, "******")))
        return event_separator;
    r.current_line = line;
    if ((mask & attaches_bit) && has(line, "Following message has")) {
        std::string_view next;
        while (next_line(r, r.piece, next) && !has(next, "End of file attaches")) {
        }
        r.current_line = line = next;
        mask = mask_of_line(marks, line);
    }
    if (r.log_type < 0 || r.log_type > 20) return event_none;
    return recognise(r, line, mask);
}

}  // namespace zeb
