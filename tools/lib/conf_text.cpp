// The configuration as one TOML document, and single fields by key. The
// document is parsed by toml++ into values (conf_values.h) and printed from
// them by hand, so that fields keep the order and comments of their layout.
#include "tools/lib/conf_text.h"

#include <algorithm>
#include <cstdio>

// Turns record bytes into TOML text and back, and gets or sets single values by a dotted key.
// Dumping renders each record into a tree of val, which print_body writes out; loading parses the
// text into the same kind of tree and applies it to record bytes that already hold defaults or
// kept values. resolve() walks a key down to the bytes it names, for get_value and set_value
// alike. Faults in a document are gathered in a list of problems, so one load can report several.
// The macro has to stand before the toml++ include, which reads it.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "core/record_schemas.h"
#include "tools/lib/conf_files.h"
#include "tools/lib/conf_values.h"

namespace zeb::conf {

namespace {

// ---- printing ------------------------------------------------------------------

std::string quoted(const std::string& s) {
    bool control = false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) control = true;
    if (!control && s.find('\\') != std::string::npos && s.find('\'') == std::string::npos) return "'" + s + "'";
    std::string out = "\"";
    // The loop variable must be unsigned. Where char is signed, the bytes of a UTF-8 sequence
    // would be negative, pass the test for < 0x20 and be escaped one by one; as it is they go out
    // unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

// One value on one line, with arrays and tables nested by recursion. flatten() compares records by
// this text, so a change of format here also shows in the change lines.
std::string inline_text(const val& v) {
    switch (v.k) {
        case val::kind::integer: return std::to_string(v.i);
        case val::kind::boolean: return v.i ? "true" : "false";
        case val::kind::string: case val::kind::date: case val::kind::time: return quoted(v.s);
        case val::kind::array: {
            std::string out = "[";
            for (size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + inline_text(v.items[i]);
            return out + "]";
        }
        case val::kind::table: {
            if (v.fields.empty()) return "{}";
            std::string out = "{ ";
            for (size_t i = 0; i < v.fields.size(); ++i)
                out += (i ? ", " : "") + v.fields[i].first + " = " + inline_text(v.fields[i].second);
            return out + " }";
        }
        default: return "\"\"";
    }
}

// Notes line up at this column: a text of 30 characters is followed by 14 blanks, one of 44 or
// more by two. The width is counted from the start of the text, so the output must be at the start
// of a line.
constexpr size_t comment_column = 44;

std::string section_header(const std::string& path, const std::string& heading) {
    return "[[" + path + "]]" + (heading.empty() ? "" : "  # " + heading) + "\n";
}

void line_with_note(std::string& out, const std::string& text, const std::string& note) {
    out += text;
    if (!note.empty()) {
        out += std::string(text.size() < comment_column ? comment_column - text.size() : 2, ' ');
        out += "# " + note;
    }
    out += '\n';
}

// Prints a table's keys as lines (sub-tables as dotted keys), then its
// arrays of tables as sections under `path`.
void print_body(std::string& out, const val& t, const std::string& prefix, const std::string& path) {
    // Sections wait until the plain keys are out, because in TOML a key that follows a [[header]]
    // belongs to that table. The pointers reach into t, which outlives them.
    std::vector<std::pair<std::string, const val*>> sections;
    std::vector<std::string_view> notes;   // each note once (set2 repeats set1's)
    // The lambda gets itself as an argument so that it can recurse. A table "a" that holds b = 1
    // prints as the line "a.b = 1"; an empty table has no keys to print that way and comes out as
    // {}.
    auto lines = [&](auto&& self, const val& tbl, const std::string& pre) -> void {
        for (const auto& [name, v] : tbl.fields) {
            if (v.sections) {
                // The name keeps its dotted prefix, so a section found inside a sub-table "a" is
                // later printed under path.a.name and not directly under path.
                sections.emplace_back(pre + name, &v);
            } else if (v.k == val::kind::table && !v.fields.empty()) {
                self(self, v, pre + name + ".");
            } else {
                bool repeated = std::find(notes.begin(), notes.end(), v.note) != notes.end();
                if (!repeated) notes.push_back(v.note);
                std::string text = inline_text(v);
                std::string note = repeated ? std::string() : v.note;
                // Long lists end each item with a comma, the last one too, which TOML allows in
                // arrays. A list of one item stays on its line whatever its length, as splitting
                // it would gain nothing.
                if (v.k == val::kind::array && v.items.size() > 1 && text.size() + pre.size() + name.size() > 100) {
                    // A long list gets a line per item.
                    line_with_note(out, pre + name + " = [", note);
                    for (const val& item : v.items) out += "    " + inline_text(item) + ",\n";
                    out += "]\n";
                } else {
                    line_with_note(out, pre + name + " = " + text, note);
                }
            }
        }
    };
    lines(lines, t, prefix);
    // Each section body starts with an empty prefix, since its header already carries the full
    // path, and with its own list of notes. A note is therefore left out only where it repeats
    // within the same body.
    for (const auto& [name, arr] : sections) {
        std::string sub = path + "." + name;
        for (const val& item : arr->items) {
            out += "\n" + section_header(sub, item.heading);
            print_body(out, item, "", sub);
        }
    }
}

// The text that get_value returns for a field: strings lose their quotes, so ["a", "b"] reads a,
// b. Numbers and booleans look as they do in the document.
std::string plain_text(const val& v) {
    switch (v.k) {
        case val::kind::string: case val::kind::date: case val::kind::time: return v.s;
        case val::kind::array: {
            std::string out;
            for (size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + plain_text(v.items[i]);
            return out;
        }
        case val::kind::table: {
            std::string out;
            print_body(out, v, "", "");
            return out;
        }
        default: return inline_text(v);
    }
}

// ---- the document --------------------------------------------------------------

struct kind_title {
    const char* kind;
    const char* title;
};
// Looked up by the layout's name. A kind without a row here still gets dumped, but title_of gives
// an empty title for the line above its records, so a new record kind needs a row.
constexpr kind_title kind_titles[] = {
    {"lists", "Allfiles/Newfiles lists"},
    {"archives", "dated archives"},
    {"enforce", "enforcement rules"},
    {"logs", "logs read into the statistics files"},
    {"filearea", "file areas; the record number is the area number"},
    {"bulletin", "bulletins"},
    {"usermsgs", "user messages"},
    {"msgarea", "message areas; the record number is the area number"},
    {"maint", "maintenance records"},
};

const char* title_of(const record_schema& s) {
    for (const kind_title& k : kind_titles)
        if (s.name == std::string_view(k.kind)) return k.title;
    return "";
}

// Copies the toml++ tree into val, line numbers included, so that nothing later depends on the
// parser's types or on the lifetime of its table.
val from_toml(const toml::node& n) {
    val v;
    v.line = int(n.source().begin.line);
    switch (n.type()) {
        case toml::node_type::table:
            v.k = val::kind::table;
            // toml++ hands out the keys of a table in sorted order, not in the order of the
            // document. Problems are therefore found out of order, and sort_problems puts them
            // back by line.
            for (auto&& [k, child] : *n.as_table()) {
                val c = from_toml(child);
                // A child without a position of its own takes the line of its key, so that a
                // message about it can still point into the document.
                if (c.line == 0) c.line = int(k.source().begin.line);
                v.add(std::string(k.str()), std::move(c));
            }
            break;
        case toml::node_type::array:
            v.k = val::kind::array;
            for (auto&& child : *n.as_array()) v.items.push_back(from_toml(child));
            break;
        case toml::node_type::string:
            v.k = val::kind::string;
            v.s = n.as_string()->get();
            break;
        case toml::node_type::integer:
            v.k = val::kind::integer;
            v.i = n.as_integer()->get();
            break;
        case toml::node_type::boolean:
            v.k = val::kind::boolean;
            v.i = n.as_boolean()->get() ? 1 : 0;
            break;
        case toml::node_type::date: {
            toml::date d = n.as_date()->get();
            char buf[24];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", int(d.year), int(d.month), int(d.day));
            v.k = val::kind::date;
            v.s = buf;
            break;
        }
        case toml::node_type::time: {
            toml::time t = n.as_time()->get();
            char buf[24];
            // Fractions of a second are dropped: 12:30:05.5 is held as 12:30:05.
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(t.hour), int(t.minute), int(t.second));
            v.k = val::kind::time;
            v.s = buf;
            break;
        }
        case toml::node_type::floating_point:
            // For kind other, the text describes what was found and is not the value: 1.5 and 2.5
            // are both held as "a floating-point number".
            v.k = val::kind::other;
            v.s = "a floating-point number";
            break;
        default:
            v.k = val::kind::other;
            v.s = "a date and time";
            break;
    }
    return v;
}

// The line of the first byte above 0x7f outside every string and comment,
// or 0. TOML allows such characters nowhere else, and the parser's own test
// of them for blanks there is broken for some (it reaches a point it takes
// for unreachable), so a document that has one is refused before it.
int line_of_stray_non_ascii(std::string_view text) {
    // The scanner knows just enough TOML to tell strings and comments from the rest. Both lambdas
    // and the main loop share i and line, so a string skipped in a lambda moves the loop along.
    int line = 1;
    size_t i = 0;
    auto starts = [&](std::string_view what) { return text.substr(i, what.size()) == what; };
    // Skips to the end of a string whose opening quote(s) were just passed.
    auto skip_string = [&](char quote, bool multi, bool escapes) {
        while (i < text.size()) {
            char c = text[i];
            // The backslash and the character after it are passed together, so that \" does not
            // end the string; an escaped line end still counts as a line. A backslash as the last
            // byte puts i one past the end, so i has to be tested before starts() is called,
            // because substr throws there.
            if (escapes && c == '\\') {
                if (i + 1 < text.size() && text[i + 1] == '\n') ++line;
                i += 2;
                continue;
            }
            if (c == '\n') {
                ++line;
                if (!multi) return;
            }
            if (c == quote && (!multi || starts(std::string(3, quote)))) {
                i += multi ? 3 : 1;
                // A multi-line string may end in one or two quotes of its own.
                for (int extra = 0; multi && extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
                return;
            }
            ++i;
        }
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (starts("\"\"\"") || starts("'''")) {
            // Three quotes are tested before one. Otherwise """ would be read as an empty string
            // followed by the start of another, and the text inside would be scanned with the
            // wrong rules. Escapes count only in the double-quoted forms.
            i += 3;
            skip_string(c, true, c == '"');
        } else if (c == '"' || c == '\'') {
            ++i;
            skip_string(c, false, c == '"');
        } else if (static_cast<unsigned char>(c) > 0x7f) {
            return line;
        } else {
            ++i;
        }
    }
    return 0;
}

// Either fills root and returns true, or adds one problem and leaves root alone. The label goes to
// toml++ as the name of the source.
bool parse_document(std::string_view text, std::string_view label, val& root, std::vector<problem>& problems) {
    if (int line = line_of_stray_non_ascii(text)) {
        problems.push_back(problem{std::string(label), line, "",
                                   "TOML syntax: a character outside the ASCII range outside a string or comment"});
        return false;
    }
    try {
        toml::table t = toml::parse(text, label);
        root = from_toml(t);
        return true;
    } catch (const toml::parse_error& e) {
        problems.push_back(problem{std::string(label), int(e.source().begin.line), "",
                                   "TOML syntax: " + std::string(e.description())});
        return false;
    }
}

void sort_problems(std::vector<problem>& problems) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const problem& a, const problem& b) { return a.line < b.line; });
}

// system_path and activity_log_path that the document leaves out. The
// defaults came from the configuration directory; a system_path that the
// document gives takes the activity log with it ("ZEB.LOG" in it). A path
// that cannot be had is a problem, never an empty field.
void settle_paths(const val& root, std::string_view file_label, std::string_view dir, const std::string& dir_error,
                  const configuration* kept, configuration& out, std::vector<problem>& problems) {
    // Runs after the document was applied, so the configuration already holds a system_path that
    // the document gave. The two pointers tell a path that was given from one that came from the
    // defaults or the kept configuration, which the bytes alone cannot show.
    const val* path_given = nullptr;
    const val* log_given = nullptr;
    for (const auto& [name, v] : root.fields)
        if (name == "config" && v.k == val::kind::table)
            for (const auto& [key, value] : v.fields) {
                if (key == "system_path") path_given = &value;
                if (key == "activity_log_path") log_given = &value;
            }
    const record_schema& cs = config_schema();
    record_ref cfg(cs, out.config.data(), out.config.size());
    if (kept) {
        // The paths on the disk stay, except that an activity log that went
        // with the old system_path goes with the new one.
        if (!path_given || log_given) return;
        record_ref old(cs, const_cast<uint8_t*>(kept->config.data()), kept->config.size());
        if (old.text(config_f::activity_log_path) != default_activity_log(old.text(config_f::system_path))) return;
    } else if (!path_given && with_separator(dir).size() >= config_f::system_path.width) {
        // A directory too long for system_path is reported here and not when the defaults are
        // made, because a document that gives its own system_path makes it irrelevant. The line is
        // 0, as no line of the document is at fault.
        problems.push_back(problem{std::string(file_label), 0, "config.system_path", dir_error});
        return;
    }
    if (log_given) return;
    // A system_path that was refused already has its own problem. Deriving a log from whatever the
    // field holds now would add a second message about the same mistake.
    for (const problem& p : problems)
        if (p.key == "config.system_path") return;   // the document's system_path is wrong already
    std::string log = default_activity_log(cfg.text(config_f::system_path));
    // A text field holds at most width - 1 characters, the limit the message below states, so a
    // log exactly as long as the width is refused.
    if (log.size() < config_f::activity_log_path.width) {
        cfg.set_text(config_f::activity_log_path, log);
        return;
    }
    if (!path_given) {
        problems.push_back(problem{std::string(file_label), 0, "config.activity_log_path", dir_error});
        return;
    }
    // Here the document chose the path, so the problem points at the line of its system_path,
    // although the field without room is the activity log.
    problems.push_back(problem{std::string(file_label), path_given->line, "config.activity_log_path",
                               "no room for the activity log in system_path: '" + to_utf8(log) + "' is " +
                                   std::to_string(log.size()) + " characters, the field holds " +
                                   std::to_string(config_f::activity_log_path.width - 1) +
                                   "; give activity_log_path"});
}

}  // namespace

// ---- public ----------------------------------------------------------------------

std::string dump_text(const configuration& c, std::vector<std::string>* warnings) {
    std::string out;
    out += "# ZEB configuration: CONFIG.ZEB and the record files, written by zebconf dump.\n"
           "# Change what you need and write it back with \"zebconf load FILE\". A field\n"
           "# or record file that is left out keeps what it holds (with load --replace,\n"
           "# its default); records are numbered from 1 in the order below (\"zebconf\n"
           "# get filearea.3.sort_order\" names one field).\n\n";
    const record_schema& cs = config_schema();
    // Bytes of CONFIG.ZEB beyond the layout are not rendered, and a shorter file is rendered only
    // as far as it goes.
    val config = render_full_record(cs, c.config.data(), std::min<size_t>(c.config.size(), cs.size), true);
    // An empty record file is an empty array, which TOML wants before the
    // first table.
    bool any_empty = false;
    // An empty file has to be named. If it were left out, loading the dump with nothing kept would
    // give that kind the one default record of a new configuration instead of none.
    for (const record_file& f : c.files)
        if (f.count() == 0) {
            line_with_note(out, std::string(f.schema->name) + " = []", std::string(f.schema->file_name) + " holds no records");
            any_empty = true;
        }
    if (any_empty) out += '\n';
    out += "[config]\n";
    print_body(out, config, "", "config");
    if (warnings && c.config.size() > cs.size)
        warnings->push_back("CONFIG.ZEB: " + std::to_string(c.config.size() - cs.size) +
                            " bytes after the configuration are not part of the dump");
    for (const record_file& f : c.files) {
        const record_schema& s = *f.schema;
        // A file shorter than one record is warned about as well: its
        // "= []" above would otherwise say nothing of the bytes.
        if (warnings && f.tail())
            warnings->push_back(std::string(s.file_name) + ": " + std::to_string(f.tail()) +
                                (f.count() ? " bytes after the last whole record" : " bytes, less than one record,") +
                                " are not part of the dump");
        if (f.count() == 0) continue;
        out += "\n# " + std::string(s.file_name) + ": " + title_of(s) + "\n";
        for (uint32_t n = 1; n <= f.count(); ++n) {
            val rec = render_full_record(s, f.record(n), s.size, n == 1);
            // The record number is only a TOML comment. load_text numbers records by their place,
            // so taking one out of the text moves those behind it down by one.
            out += "\n" + section_header(s.name, "record " + std::to_string(n));
            print_body(out, rec, "", s.name);
        }
    }
    return out;
}

namespace {

// Every single value of a record as key and text, in the record's order:
// a field, one option word, one bit, a field of a table entry.
using flat_values = std::vector<std::pair<std::string, std::string>>;

// Two records of one layout and size must give the same keys in the same order, because
// record_changes pairs the two lists by position. Values that are absent are therefore still
// listed, with a placeholder such as "[]", and nothing is left out for being zero.
void flatten(const record_schema& s, const uint8_t* rec, size_t size, const std::string& prefix, flat_values& out) {
    for (const field& f : s.fields) {
        std::string key = prefix + "." + f.name;
        if (f.type == field_type::table && f.sub) {
            // Keys follow the form that resolve() reads: a table with a single entry has no index,
            // one with several takes the entry's name if it has one and its number otherwise.
            for (uint32_t i = 0; i < f.count; ++i) {
                region e = entry_region(f, const_cast<uint8_t*>(rec), size, i);
                std::string entry = key;
                if (f.count > 1) {
                    std::string name = std::to_string(i);
                    for (const value_name& n : f.names)
                        if (n.value == i) name = n.name;
                    entry += "." + name;
                }
                if (is_flag_table(f))
                    out.emplace_back(entry, std::to_string(record_ref(*f.sub, e.data, e.size).get(f.sub->fields[0])));
                else
                    flatten(*f.sub, e.data, e.size, entry, out);
            }
            continue;
        }
        if (f.type == field_type::bits) {
            // With flags 0x01 and 0x02 named and a value of 0x05, the first gives 1, the second 0,
            // and unnamed_bits holds the remaining 0x04. A name that covers several bits counts as
            // set only when all of them are.
            uint32_t value = uint32_t(record_ref(s, const_cast<uint8_t*>(rec), size).get(f));
            uint32_t named = 0;
            for (const value_name& n : f.names) {
                named |= n.value;
                out.emplace_back(key + "." + n.name, (value & n.value) == n.value ? "1" : "0");
            }
            char buf[16];
            // Two hex digits for each byte of the field, so a remainder of 4 in a field two bytes
            // wide reads 0x0004.
            std::snprintf(buf, sizeof buf, "0x%0*x", int(f.width * 2), value & ~named);
            out.emplace_back(key + ".unnamed_bits", buf);
            continue;
        }
        out.emplace_back(key, inline_text(render_field(s, f, rec, size, false)));
    }
    // render_full_record is asked for the whole record just to get its last field, "unnamed",
    // which may be missing. The else branch keeps the list the same length for both records.
    val whole = render_full_record(s, rec, size, false);
    if (!whole.fields.empty() && whole.fields.back().first == "unnamed")
        out.emplace_back(prefix + ".unnamed", inline_text(whole.fields.back().second));
    else
        out.emplace_back(prefix + ".unnamed", "[]");
}

// Both pointers must have size bytes behind them. Equal records return at once without being
// rendered; otherwise each differing value gives a line of the form "key: old -> new".
void record_changes(const record_schema& s, const uint8_t* a, const uint8_t* b, size_t size, const std::string& prefix,
                    std::vector<std::string>& lines) {
    if (std::equal(a, a + size, b)) return;
    flat_values before, after;
    flatten(s, a, size, prefix, before);
    flatten(s, b, size, prefix, after);
    for (size_t i = 0; i < after.size() && i < before.size(); ++i)
        if (before[i].second != after[i].second)
            lines.push_back(after[i].first + ": " + before[i].second + " -> " + after[i].second);
}

}  // namespace

std::vector<std::string> describe_changes(const configuration& before, const configuration& after) {
    std::vector<std::string> lines;
    const record_schema& cs = config_schema();
    // The shortest of the two files and the layout limits the comparison, so that neither buffer
    // is read past its end.
    size_t n = std::min({before.config.size(), after.config.size(), size_t(cs.size)});
    record_changes(cs, before.config.data(), after.config.data(), n, "config", lines);
    for (const record_file& f : after.files) {
        const record_file* old = before.file(*f.schema);
        const record_schema& s = *f.schema;
        uint32_t old_count = old ? old->count() : 0;
        for (uint32_t r = 1; r <= f.count(); ++r) {
            std::string prefix = std::string(s.name) + "." + std::to_string(r);
            // Records are matched by number, not by content. If the second of three is taken out,
            // record 2 is described as changing into the former third, and record 3 as removed.
            if (r <= old_count) {
                record_changes(s, old->record(r), f.record(r), s.size, prefix, lines);
                continue;
            }
            // A new record: what it holds beside the defaults.
            lines.push_back(prefix + ": new record");
            std::vector<uint8_t> fresh(s.size);
            apply_defaults(s, fresh.data());
            record_changes(s, fresh.data(), f.record(r), s.size, prefix, lines);
        }
        for (uint32_t r = f.count() + 1; r <= old_count; ++r)
            lines.push_back(std::string(s.name) + "." + std::to_string(r) + ": removed");
        // A lost partial record is told only when the number of records is the same. Otherwise the
        // lines for new or removed records already show that the file changes.
        if (old && old->count() == f.count() && old->tail() != f.tail())
            lines.push_back(std::string(s.file_name) + ": the " + std::to_string(old->tail()) +
                            " bytes after the last whole record are gone");
    }
    return lines;
}

// The list may already hold problems of an earlier step, so success means that none were added.
// After a syntax error out is untouched; after other problems it may be half applied and is not
// fit to be written.
bool load_text(std::string_view text, std::string_view file_label, std::string_view dir, configuration& out,
               std::vector<problem>& problems, const configuration* kept) {
    size_t before = problems.size();
    val root;
    if (!parse_document(text, file_label, root, problems)) return false;
    std::string why;
    bool dir_fits = true;
    if (kept) out = *kept;
    else dir_fits = default_configuration(dir, out, why);
    // A kind that the document does not name keeps its records (the one
    // default record of a new configuration, when nothing is kept); one
    // that it names holds the records given ("logs = []" for none). The
    // fields of [config] that it does not name keep their values.
    applier a{file_label, &problems};
    for (const auto& [name, v] : root.fields) {
        // Problems with a key do not end the loop; the remaining keys are still applied, so that
        // one run reports as many mistakes as it can.
        const record_schema* s = record_schema_named(name);
        if (!s) {
            std::string others = kinds_with_field(name);
            if (!others.empty())
                a.fail(v, name, "a field outside its record: \"" + name + "\" belongs to " + others +
                                    (others.compare(0, 6, "config") == 0 ? " (put it under [config])" : ""));
            else
                a.fail(v, name, "unknown key \"" + name + "\": not a record kind (config, lists, archives, enforce, "
                                "logs, filearea, bulletin, usermsgs, msgarea, maint)");
            continue;
        }
        if (s == &config_schema()) {
            if (v.k != val::kind::table) {
                a.fail(v, name, std::string("a record of the wrong kind: config is one table ([config]), found ") + kind_name(v));
                continue;
            }
            // Writes over the values already there. config_changed is not set here; mark_changes
            // finds the files that differ by comparing them.
            apply_record(a, *s, v, out.config.data(), out.config.size(), "config");
            continue;
        }
        // An empty array passes, as it has no item that is not a table, and so "logs = []" goes on
        // to clear the records. One plain value among the tables is enough to refuse the list.
        if (v.k != val::kind::array || std::any_of(v.items.begin(), v.items.end(),
                                                   [](const val& i) { return i.k != val::kind::table; })) {
            a.fail(v, name, "a record of the wrong kind: " + name + " records are an array of tables ([[" + name +
                                "]]), found " + (v.k == val::kind::array ? std::string("a list of values") : kind_name(v)));
            continue;
        }
        record_file* f = out.file(*s);
        // Naming a kind replaces all of its records. Each one starts from the defaults, so a field
        // that is left out of a given record takes its default and not the value that the kept
        // record of the same number had.
        f->bytes.clear();
        for (const val& item : v.items) {
            uint32_t n = f->append_default();
            apply_record(a, *s, item, f->record(n), s->size, name + "." + std::to_string(n));
        }
    }
    // Has to follow the loop: it needs the system_path as applied and any problem that it caused.
    // The sort comes after it, so that its own problems are placed too.
    settle_paths(root, file_label, dir, dir_fits ? std::string() : why, kept, out, problems);
    sort_problems(problems);
    return problems.size() == before;
}

namespace {

// What a key names: a field of a record or table entry, one option word or
// bit of it, or the record or entry itself (field == nullptr).
struct target {
    const record_schema* schema = nullptr;
    const field* f = nullptr;
    // Points into the bytes of the configuration that was resolved and owns nothing. It is good
    // only until that record file grows or the configuration goes away.
    uint8_t* rec = nullptr;
    size_t size = 0;
    int entry = -1;        // the option word of a flag table
    uint32_t bit = 0;      // the bit of a bit set
    // The changed flag of the file that holds the value, which set_value sets once the new value
    // is in.
    bool* changed = nullptr;
};

// Gives at least one part even for an empty key, so resolve() may use parts[0] without a check.
// Two dots in a row give an empty part, which is then looked up like any other name.
std::vector<std::string> split_key(std::string_view key) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : key) {
        if (c == '.') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// Follows the key part by part, narrowing rec and size from the record to a table entry when the
// key goes into one. With for_set it may append a record before the rest of the key is checked, so
// a failure can leave c altered; set_value passes a copy for that reason. On failure p has the
// reason, and t may be partly filled.
bool resolve(configuration& c, std::string_view key, bool for_set, target& t, problem& p) {
    p.key = std::string(key);
    std::vector<std::string> parts = split_key(key);
    const record_schema* s = record_schema_named(parts[0]);
    if (!s) {
        std::string others = kinds_with_field(parts[0]);
        p.reason = others.empty() ? "unknown record kind \"" + parts[0] +
                                        "\" (config, lists, archives, enforce, logs, filearea, bulletin, usermsgs, "
                                        "msgarea, maint)"
                                  : "\"" + parts[0] + "\" is a field; name it as config." + parts[0] + " or KIND.N." + parts[0];
        return false;
    }
    size_t i = 1;
    if (s == &config_schema()) {
        t.rec = c.config.data();
        t.size = std::min<size_t>(c.config.size(), s->size);
        t.changed = &c.config_changed;
    } else {
        record_file* f = c.file(*s);
        int64_t n;
        // parse_integer also takes forms such as 0x41, so the part is checked for plain digits as
        // well: a record number is written one way only.
        if (parts.size() < 2 || !parse_integer(parts[1], n) || parts[1].find_first_not_of("0123456789") != std::string::npos) {
            p.reason = std::string("a record number must follow the kind (") + s->name + ".1." +
                       (parts.size() > 1 ? parts[1] : std::string("FIELD")) + ")";
            return false;
        }
        uint32_t count = f->count();
        // In a file of three records, 1 to 3 can be read and 1 to 4 can be set. The sum is made in
        // 64 bits, so it cannot wrap.
        if (n < 1 || n > int64_t(count) + (for_set ? 1 : 0)) {
            p.reason = "out of range: " + std::string(s->file_name) + " holds " + std::to_string(count) + " record" +
                       (count == 1 ? "" : "s") + (for_set ? " (record " + std::to_string(count + 1) + " adds one)" : "");
            return false;
        }
        // The range check lets this number through only for a set, so reading never appends.
        // Appending may move the bytes of the file, which is why the record's address is taken
        // after it.
        if (n == int64_t(count) + 1) f->append_default();
        t.rec = f->record(uint32_t(n));
        t.size = s->size;
        t.changed = &f->changed;
        i = 2;
    }
    t.schema = s;
    for (; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        const field* f = t.schema->find(name);
        if (!f) {
            // A number of -1 or more marks the layout of a record, a lower one that of a table
            // entry; set_value words its message by the same test. Other record kinds are
            // suggested only for a record.
            std::string others = t.schema->number >= -1 ? kinds_with_field(name) : std::string();
            p.reason = !others.empty() ? "a field of the wrong kind of record: \"" + name + "\" belongs to " + others +
                                             ", not to " + t.schema->name
                                       : "unknown key \"" + name + "\" in " + place_of(*t.schema);
            return false;
        }
        if (f->type == field_type::table && f->sub) {
            // A table with one entry is entered without an index in the key. If the key ends here,
            // t.f stays null and the target is the entry itself.
            if (f->count == 1) {
                region e = entry_region(*f, t.rec, t.size, 0);
                t.schema = f->sub;
                t.rec = e.data;
                t.size = e.size;
                t.f = nullptr;
                continue;
            }
            // The key ends at a table with several entries, so the table as a whole is the target.
            // get_value can print it; set_value accepts it only for a flag table.
            if (i + 1 == parts.size()) {
                t.f = f;
                return true;
            }
            std::optional<uint32_t> e = entry_index(*f, parts[i + 1]);
            if (!e) {
                p.reason = "unknown entry \"" + parts[i + 1] + "\" of " + name + " (0.." + std::to_string(f->count - 1) +
                           (f->names.empty() ? "" : " or " + names_list(f->names)) + ")";
                return false;
            }
            ++i;
            if (is_flag_table(*f)) {
                // An option word may be followed by the name of its single field, so the key with
                // and without that last part names the same word.
                if (i + 1 < parts.size() && parts[i + 1] == f->sub->fields[0].name) ++i;
                if (i + 1 < parts.size()) {
                    p.reason = "unknown key \"" + parts[i + 1] + "\" after an option word";
                    return false;
                }
                // For an option word rec stays at the enclosing record and entry holds the index,
                // so the caller has to find the entry's region again. For an ordinary entry,
                // below, rec itself moves into the entry.
                t.f = f;
                t.entry = int(*e);
                return true;
            }
            region r = entry_region(*f, t.rec, t.size, *e);
            t.schema = f->sub;
            t.rec = r.data;
            t.size = r.size;
            t.f = nullptr;
            continue;
        }
        t.f = f;
        if (i + 1 < parts.size()) {
            // A bit set takes exactly one more part, the name of a flag. Anything longer falls
            // through to the message that the field has no parts.
            if (f->type == field_type::bits && i + 2 == parts.size()) {
                for (const value_name& vn : f->names)
                    if (equal_name(vn.name, parts[i + 1])) {
                        t.bit = vn.value;
                        return true;
                    }
                p.reason = "unknown flag \"" + parts[i + 1] + "\" of " + name + " (" + names_list(f->names) + ")";
                return false;
            }
            p.reason = "unknown key \"" + parts[i + 1] + "\": " + name + " has no parts";
            return false;
        }
        return true;
    }
    // Reached when the key names a whole record or entry; t.f is null then, which callers have to
    // test before they use it.
    return true;
}

// Leaves n alone when the text is none of these words, so the caller may use it only after a true
// result.
bool parse_flag(std::string_view text, int64_t& n) {
    std::string t = trimmed(text);
    for (const char* yes : {"1", "true", "yes", "on"})
        if (equal_name(t, yes)) return (n = 1), true;
    for (const char* no : {"0", "false", "no", "off"})
        if (equal_name(t, no)) return (n = 0), true;
    return false;
}

// A number of the command line; one too large to hold keeps its text for
// the message.
bool integer_text(std::string_view text, val& v) {
    int64_t n;
    bool too_large;
    if (!parse_integer(text, n, &too_large)) return false;
    v = val::integer(n);
    if (too_large) v.s = trimmed(text);
    return true;
}

// The command line's text as the value the field's type wants.
val value_from_text(const field& f, std::string_view text) {
    val v;
    switch (f.type) {
        case field_type::chr:
            // One character is the character itself ("5"); a longer number
            // is the character's code, as a TOML integer would be (65, 0x41).
            if (trimmed(text).size() > 1 && integer_text(text, v)) return v;
            return val::string(std::string(text));
        case field_type::text: case field_type::pstring: case field_type::area_set: case field_type::bytes:
            return val::string(std::string(text));
        case field_type::dos_date: case field_type::dos_time: {
            // Digits alone are taken as a number, while a text such as 12:30 is passed on as a
            // string.
            if (!trimmed(text).empty() && trimmed(text).find_first_not_of("0123456789") == std::string::npos &&
                integer_text(text, v))
                return v;
            return val::string(trimmed(text));
        }
        case field_type::bits: {
            if (integer_text(text, v)) return v;
            // Text that is not a number is a list of flag names, passed on as the array of strings
            // that a document would give.
            val v = val::array();
            for (const std::string& item : split_list(text)) v.items.push_back(val::string(item));
            return v;
        }
        case field_type::table: {
            // Only a flag table gets this far, as set_value refuses other tables first; the items
            // are its option words.
            val v = val::array();
            for (const std::string& item : split_list(text)) v.items.push_back(val::string(item));
            return v;
        }
        default: {
            int64_t n;
            // Numbers are tried before the flag words, so "1" is the number and "yes" becomes 1.
            // Whatever is neither goes on as text, for apply_field to accept or refuse.
            if (integer_text(text, v)) return v;
            if (parse_flag(text, n)) return val::integer(n);
            return val::string(trimmed(text));
        }
    }
}

}  // namespace

bool get_value(const configuration& c, std::string_view key, std::string& out, problem& p) {
    target t;
    // Casting const away is sound because resolve() changes the configuration only when for_set is
    // true.
    if (!resolve(const_cast<configuration&>(c), key, false, t, p)) return false;
    if (!t.f) {
        out.clear();
        print_body(out,
                   t.schema->number >= -1 ? render_full_record(*t.schema, t.rec, t.size, false)
                                          : render_record(*t.schema, t.rec, t.size, false),
                   "", std::string(key));
        return true;
    }
    if (t.entry >= 0) {
        region e = entry_region(*t.f, t.rec, t.size, uint32_t(t.entry));
        out = std::to_string(record_ref(*t.f->sub, e.data, e.size).get(t.f->sub->fields[0]));
        return true;
    }
    if (t.bit) {
        out = (record_ref(*t.schema, t.rec, t.size).get(*t.f) & t.bit) ? "1" : "0";
        return true;
    }
    val v = render_field(*t.schema, *t.f, t.rec, t.size, false);
    // print_body prints sections only as fields of a table, so the value is wrapped in one under
    // its own name. The path loses its last part, because print_body adds it again: filearea.2.x
    // goes in as filearea.2 and gives [[filearea.2.x]]. The blank line before the first header is
    // then cut off.
    if (v.sections) {
        // A table of entries prints as its sections.
        std::string k(key);
        size_t dot = k.rfind('.');
        val wrapper = val::table();
        wrapper.add(t.f->name, std::move(v));
        out.clear();
        print_body(out, wrapper, "", dot == std::string::npos ? k : k.substr(0, dot));
        if (!out.empty() && out[0] == '\n') out.erase(0, 1);
        return true;
    }
    out = plain_text(v);
    return true;
}

bool set_value(configuration& c, std::string_view assignment, problem& p) {
    // The first "=" divides key and value, so the value may contain more of them. The key is
    // trimmed but the value is not, since blanks may belong to a text field.
    size_t eq = assignment.find('=');
    if (eq == std::string_view::npos) {
        p.key = std::string(assignment);
        p.reason = "expected KEY=VALUE";
        return false;
    }
    std::string key = trimmed(assignment.substr(0, eq));
    std::string_view text = assignment.substr(eq + 1);
    // Work on a copy, so that a failed set leaves the configuration as it was.
    configuration work = c;
    target t;
    if (!resolve(work, key, true, t, p)) return false;
    std::vector<problem> problems;
    applier a{"", &problems};
    if (!t.f) {
        p.reason = "names a whole " + std::string(t.schema->number >= -1 ? "record" : "table entry") +
                   "; set one of its fields";
        return false;
    }
    if (t.entry >= 0 || t.bit) {
        int64_t n;
        if (!parse_flag(text, n)) {
            p.reason = "wrong type: expected 0 or 1 (or true/false, on/off), found \"" + std::string(text) + "\"";
            return false;
        }
        if (t.entry >= 0) {
            region e = entry_region(*t.f, t.rec, t.size, uint32_t(t.entry));
            record_ref(*t.f->sub, e.data, e.size).set(t.f->sub->fields[0], n);
        } else {
            record_ref r(*t.schema, t.rec, t.size);
            int64_t v = r.get(*t.f);
            // Only the named bit changes: with 0x05 in the field and bit 0x04, a 0 leaves 0x01 and
            // a 1 leaves 0x05. The bit is widened before it is inverted, so that the mask covers
            // all of v.
            r.set(*t.f, n ? (v | t.bit) : (v & ~int64_t(t.bit)));
        }
    } else {
        // A flag table passes, since it can be set at once from a list of option words. Tables
        // with real entries have no single value to take.
        if (t.f->type == field_type::table && !is_flag_table(*t.f)) {
            p.reason = "names a table; set one of its entries' fields (" + key + ".0." +
                       std::string(t.f->sub && !t.f->sub->fields.empty() ? t.f->sub->fields[0].name : "FIELD") + ")";
            return false;
        }
        apply_field(a, *t.schema, *t.f, value_from_text(*t.f, text), t.rec, t.size, key);
        if (!problems.empty()) {
            // The first problem is the one shown, under the key as the user typed it.
            p = problems.front();
            p.key = key;
            return false;
        }
    }
    *t.changed = true;
    // The target points into the copy, so the value, an appended record and the changed flag all
    // arrive together here. Every return above leaves c as it was.
    c = std::move(work);
    return true;
}

// Reads a document that describes one record file, where the single top-level key picks the
// layout. After a syntax error layout and bytes keep what they held; after later problems bytes
// may hold only part of the records.
bool load_record_file(std::string_view text, std::string_view file_label, std::span<const record_schema* const> layouts,
                      const record_schema*& layout, std::vector<uint8_t>& bytes, std::vector<problem>& problems) {
    size_t before = problems.size();
    val root;
    if (!parse_document(text, file_label, root, problems)) return false;
    applier a{file_label, &problems};
    layout = nullptr;
    bytes.clear();
    if (root.fields.size() != 1) {
        problems.push_back(problem{std::string(file_label), 1, "",
                                   "expected one array of tables named after the file's layout ([[ra2_files_ra]])"});
        return false;
    }
    const auto& [name, v] = root.fields[0];
    for (const record_schema* s : layouts)
        if (name == s->name) layout = s;
    if (!layout) {
        std::string known;
        for (const record_schema* s : layouts) known += std::string(known.empty() ? "" : ", ") + s->name;
        a.fail(v, name, "unknown layout \"" + name + "\" (" + known + ")");
        return false;
    }
    // An empty array is accepted and gives a file of no records.
    if (v.k != val::kind::array) {
        a.fail(v, name, "a record of the wrong kind: expected an array of tables ([[" + name + "]])");
        return false;
    }
    for (size_t n = 0; n < v.items.size(); ++n) {
        const val& item = v.items[n];
        std::string key = name + "." + std::to_string(n + 1);
        // An item that is not a table is reported and takes no room in the file, but the numbers
        // in the keys still follow the places in the document.
        if (item.k != val::kind::table) {
            a.wrong_type(item, key, "a table");
            continue;
        }
        // The offset is kept instead of a pointer, because the resize may move the records already
        // there.
        size_t at = bytes.size();
        bytes.resize(at + layout->size);
        apply_defaults(*layout, bytes.data() + at);
        apply_record(a, *layout, item, bytes.data() + at, layout->size, key);
    }
    sort_problems(problems);
    return problems.size() == before;
}

std::string dump_record_file(const record_schema& layout, const std::vector<uint8_t>& bytes) {
    std::string out;
    // Stops before a partial record at the end: 450 bytes with a layout of 200 give two records.
    // The layout's size must not be zero, since the loop advances by it.
    for (size_t at = 0, n = 1; at + layout.size <= bytes.size(); at += layout.size, ++n) {
        val rec = render_full_record(layout, bytes.data() + at, layout.size, n == 1);
        if (n > 1) out += '\n';
        out += section_header(layout.name, "record " + std::to_string(n));
        print_body(out, rec, "", layout.name);
    }
    return out;
}

}  // namespace zeb::conf
