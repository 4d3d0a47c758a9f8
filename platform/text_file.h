// DOS text mode on host files: lines are written with CR LF; reading accepts
// CR LF or LF, and a Ctrl-Z that ends the file is not part of it. Text is
// bytes (code page 437); nothing here converts characters.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace zeb::host {

class text_reader {
public:
    static text_reader open(system& sys, std::string_view dos_name, share_mode share = share_mode::shared,
                            std::string* error = nullptr);
    // The same over bytes already read (kept alive by the caller while the
    // reader reads them).
    static text_reader over(std::string_view bytes);
    bool is_open() const { return over_ || in_.is_open(); }
    explicit operator bool() const { return is_open(); }

    // As fgets with a buffer of `size` characters: at most size - 1
    // characters, up to and including the line feed (a CR LF counts as the
    // one "\n"; a lone CR is kept). A longer line arrives in pieces. False at
    // the end of the file, and for a size below 2 (which could never move).
    bool gets(std::string& piece, size_t size);

    // One whole line without its line end, however long. False at the end.
    bool read_line(std::string& line);

    // True when nothing readable is left (a final Ctrl-Z is not readable;
    // one with bytes after it is an ordinary character).
    bool eof();
    // A read failed: what was read is not the whole text.
    bool failed() const { return in_.error(); }
    std::string reason() const { return in_.reason(); }   // why it failed, for "(%s)"
    void close() {
        in_.close();
        over_ = false;
        view_ = {};
    }
    file& raw() { return in_; }

private:
    int fill();
    int next_char();
    int peek_char();
    file in_;
    bool over_ = false;
    std::string_view view_;   // over(): the whole text, read by pos_
    std::string buffer_;
    size_t pos_ = 0;
    int pushed_ = -2;   // -2: nothing pushed back
};

class text_writer {
public:
    static text_writer open(system& sys, std::string_view dos_name, open_mode mode = open_mode::write,
                            share_mode share = share_mode::deny_write, std::string* error = nullptr);
    // Writes into an already open file (a replacement's output, say).
    explicit text_writer(file* borrowed) : borrowed_(borrowed) {}
    text_writer() = default;

    bool is_open() const { return target() != nullptr && target()->is_open(); }
    explicit operator bool() const { return is_open(); }

    // Writes the text with every "\n" as CR LF.
    bool write(std::string_view text);
    bool line(std::string_view text) { return write(text) && write("\n"); }
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool close();
    // Why a write or the close failed, for "(%s)" (also after close).
    std::string reason() const { return target()->reason(); }
    // The host path of the file written (empty when none is open).
    std::string host_path() const { return is_open() ? target()->host_path() : std::string(); }

private:
    file* target() const { return borrowed_ ? borrowed_ : const_cast<file*>(&own_); }
    file own_;
    file* borrowed_ = nullptr;
};

// printf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* format, va_list args);

}  // namespace zeb::host
