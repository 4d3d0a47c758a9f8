// zebconf's text form. The first byte picks what the rest is: a document
// (even) or the bytes of a configuration (odd: the second byte picks one of
// the nine record files, then CONFIG.ZEB's bytes over its defaults and
// after them the record file). A document that loads dumps to a text that
// loads to the same bytes and dumps to the same text again; any
// configuration dumps to a text that loads back to its bytes (whole records;
// a partial record at a file's end is warned about and not kept).
#include <cstdlib>
#include <string>
#include <vector>

#include "core/schema.h"
#include "fuzz/fuzz_support.h"
#include "tools/lib/conf_files.h"
#include "tools/lib/conf_text.h"

using namespace zeb;

namespace {

bool same_bytes(const conf::configuration& a, const conf::configuration& b) {
    if (a.config != b.config || a.files.size() != b.files.size()) return false;
    for (size_t i = 0; i < a.files.size(); ++i)
        if (a.files[i].bytes != b.files[i].bytes) return false;
    return true;
}

conf::configuration load_or_abort(const std::string& text) {
    conf::configuration c;
    std::vector<conf::problem> problems;
    if (!conf::load_text(text, "dump.toml", "C:\\ZEB", c, problems)) {
        for (const auto& p : problems) fprintf(stderr, "%s\n", p.text().c_str());
        std::abort();
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (!(data[0] & 1)) {
        std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
        conf::configuration first;
        std::vector<conf::problem> problems;
        if (!conf::load_text(text, "fuzz.toml", "C:\\ZEB", first, problems)) return 0;
        std::string dumped = conf::dump_text(first);
        conf::configuration again = load_or_abort(dumped);
        if (!same_bytes(first, again)) std::abort();
        if (conf::dump_text(again) != dumped) std::abort();
        return 0;
    }
    if (size < 2) return 0;
    conf::configuration c;
    std::string error;
    if (!conf::default_configuration("C:\\ZEB", c, error)) std::abort();
    conf::record_file& f = c.files[data[1] % c.files.size()];
    const uint8_t* rest = data + 2;
    size_t left = size - 2;
    size_t over = std::min<size_t>(left, c.config.size());
    std::copy(rest, rest + over, c.config.begin());
    f.bytes.assign(rest + over, rest + left);
    std::vector<std::string> warnings;
    std::string dumped = conf::dump_text(c, &warnings);
    conf::configuration back = load_or_abort(dumped);
    f.bytes.resize(size_t(f.count()) * f.schema->size);   // the partial record is not kept
    if (!same_bytes(c, back)) std::abort();
    return 0;
}
