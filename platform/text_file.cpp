// DOS text mode over buffered binary files: CR LF and LF read as one line
// end, a Ctrl-Z that ends the file dropped, "\n" written as CR LF.
#include "platform/text_file.h"

#include <cstdio>

namespace zeb::host {

namespace {

constexpr int ctrl_z = 0x1A;
// Must differ from EOF, which can itself be pushed back, and from the byte values 0 to 255.
constexpr int no_char = -2;
constexpr size_t read_buffer = 64 * 1024;

}  // namespace

// --- reading -----------------------------------------------------------------

text_reader text_reader::open(system& sys, std::string_view dos_name, share_mode share, std::string* error) {
    text_reader r;
    r.in_ = file::open(sys, dos_name, open_mode::read, share, error);
    return r;
}

text_reader text_reader::over(std::string_view bytes) {
    text_reader r;
    r.over_ = true;
    r.view_ = bytes;
    return r;
}

// Reads go through file::read a buffer at a time, so that a read error ends
// the text as a failure (failed()) rather than as an early end of the file.
int text_reader::fill() {
    if (over_) return pos_ < view_.size() ? (unsigned char)view_[pos_] : EOF;
    if (pos_ < buffer_.size()) return (unsigned char)buffer_[pos_];
    if (!in_.is_open() || in_.error()) return EOF;
    buffer_.resize(read_buffer);
    size_t got = in_.read(buffer_.data(), buffer_.size());
    buffer_.resize(got);
    pos_ = 0;
    return got ? (unsigned char)buffer_[0] : EOF;
}

// Takes the pushed back character first. pos_ already stands after that one, so it moves only for
// a character that comes from fill().
int text_reader::next_char() {
    if (pushed_ != no_char) {
        int c = pushed_;
        pushed_ = no_char;
        return c;
    }
    int c = fill();
    if (c != EOF) ++pos_;
    return c;
}

// Looks ahead by taking the next character and pushing it back. EOF is held in the same way, so
// the next call of next_char() returns it.
int text_reader::peek_char() {
    if (pushed_ == no_char) pushed_ = next_char();
    return pushed_;
}

// The limit is tested before a character is taken, so a CR LF is never split: with size 5,
// "abcd\r\n" gives "abcd" and then "\n".
bool text_reader::gets(std::string& piece, size_t size) {
    piece.clear();
    if (size < 2 || !is_open()) return false;
    while (piece.size() < size - 1) {
        int c = next_char();
        if (c == EOF) break;
        if (c == '\r') {
            if (peek_char() == '\n') {
                next_char();
                c = '\n';
            }
        } else if (c == ctrl_z && peek_char() == EOF) {
            break;
        }
        piece += char(c);
        if (c == '\n') break;
    }
    return !piece.empty();
}

bool text_reader::read_line(std::string& line) {
    line.clear();
    if (!is_open()) return false;
    // A pushed back character lies before pos_ and would be missed by the scan of view_, so that
    // case takes the slower loop below.
    if (over_ && pushed_ == no_char) {
        // The whole text is at hand: a line goes over in runs between the
        // characters that need a look (CR, LF, Ctrl-Z), with the same rules.
        if (pos_ >= view_.size()) return false;
        const char* const text = view_.data();
        const size_t size = view_.size();
        size_t at = pos_;
        for (;;) {
            size_t end = at;
            while (end < size && text[end] != '\n' && text[end] != '\r' && text[end] != char(ctrl_z)) ++end;
            line.append(text + at, end - at);
            if (end == size) {
                pos_ = size;
                return true;
            }
            const char c = text[end];
            if (c == '\n') {
                pos_ = end + 1;
                return true;
            }
            // Only a CR directly before a LF belongs to the line end; any other falls through and
            // is added to the line, as is a Ctrl-Z with bytes after it.
            if (c == '\r' && end + 1 < size && text[end + 1] == '\n') {
                pos_ = end + 2;
                return true;
            }
            if (c == char(ctrl_z) && end + 1 == size) {
                pos_ = size;
                // "a" and a final Ctrl-Z give the line "a", but a final Ctrl-Z alone is no line at
                // all.
                return !line.empty();
            }
            line += c;
            at = end + 1;
        }
    }
    // Tells an empty last line from the end of the text: once a character was taken, reaching EOF
    // still delivers a line.
    bool any = false;
    for (;;) {
        int c = next_char();
        if (c == EOF) return any;
        any = true;
        if (c == '\n') return true;
        if (c == '\r') {
            if (peek_char() == '\n') {
                next_char();
                return true;
            }
        } else if (c == ctrl_z && peek_char() == EOF) {
            return !line.empty();
        }
        line += char(c);
    }
}

// Looks ahead without losing anything readable; a final Ctrl-Z is used up on the way.
bool text_reader::eof() {
    if (!is_open()) return true;
    int c = peek_char();
    if (c == EOF) return true;
    if (c != ctrl_z) return false;
    // A Ctrl-Z: the end only when nothing follows it.
    next_char();
    // fill() leaves the character after the Ctrl-Z where it is, so the single pushback place is
    // free to take the Ctrl-Z back.
    int after = fill();
    if (after == EOF) return true;
    pushed_ = ctrl_z;
    return false;
}

// --- writing -----------------------------------------------------------------

text_writer text_writer::open(system& sys, std::string_view dos_name, open_mode mode, share_mode share,
                              std::string* error) {
    text_writer w;
    w.own_ = file::open(sys, dos_name, mode, share, error);
    return w;
}

// Writes the runs between line feeds as they are, with CR LF in place of each "\n": "a\nb" goes
// out as "a", CR LF, "b". A CR already in the text is passed on unchanged, so "\r\n" becomes CR CR
// LF.
bool text_writer::write(std::string_view text) {
    file* f = target();
    if (!f || !f->is_open()) return false;
    size_t start = 0;
    for (;;) {
        size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) return f->write(text.substr(start));
        if (!f->write(text.substr(start, lf - start)) || !f->write("\r\n", 2)) return false;
        start = lf + 1;
    }
}

bool text_writer::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return write(text);
}

bool text_writer::close() {
    // A borrowed file is flushed and checked but left open, since its owner still has to finish
    // it.
    if (borrowed_) return borrowed_->is_open() && borrowed_->flush() && !borrowed_->error();
    return own_.close();
}

// --- formatting ----------------------------------------------------------------

std::string vformat(const char* format, va_list args) {
    char small[512];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and `args` remains for a
    // second pass.
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n does not count the closing zero: 511 characters still fit in `small`, while 512 need the
    // second pass with room for 513.
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(n));
    return out;
}

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vformat(format, args);
    va_end(args);
    return out;
}

}  // namespace zeb::host
