// The random menu switch.
#include "maint/random_switch.h"

#include <chrono>
#include <random>

#include "core/text_util.h"
#include "files/copyfile.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace zeb {

namespace {

constexpr size_t most_candidates = 50;

}  // namespace

std::vector<switch_group> switch_groups(std::string_view text) {
    std::vector<switch_group> groups;
    size_t i = 0;
    while (i < text.size()) {
        // As a read of at most 78 characters: a longer line arrives in
        // pieces, each a line of its own. A Ctrl-Z ends the text.
        size_t end = i;
        while (end < text.size() && end - i < 78 && text[end] != '\n') ++end;
        std::string line(text.substr(i, end - i));
        i = end < text.size() && text[end] == '\n' ? end + 1 : end;
        if (size_t z = line.find('\x1a'); z != std::string::npos) {
            line.erase(z);
            i = text.size();
        }
        cut_line_break(line);
        trim_both(line);
        if (line.empty()) continue;
        if (line[0] == '-') {
            if (line.size() == 1) break;
            std::string target = line.substr(1);
            trim_leading(target);
            groups.push_back({line, copy_count(target, 80), {}});
            continue;
        }
        if (groups.empty() || groups.back().candidates.size() >= most_candidates) continue;
        groups.back().candidates.push_back(copy_count(line, 84));
    }
    return groups;
}

void random_switch_step(run_services& run) {
    host::system& sys = run.host();
    // Seconds alone would give two runs in one second the same picks.
    std::mt19937 random(uint32_t(host::unix_now(sys)) ^
                        uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string path = run.ctx.text(config_f::system_path) + "SWITCH.CTL";
    std::string text, why;
    if (!host::file_exists(sys, path) || !host::read_whole_file(sys, path, text, &why)) {
        run.log.printf(-1, "! [SWITCH] Could not open '%s'", path.c_str());
        return;
    }
    run.log.printf(-1, "Picking random menus/textfiles");
    status_text st{"Picking random menus/textfiles", ""};
    update_status(run.console, st);
    for (const switch_group& g : switch_groups(text)) {
        st.area_text = g.header;
        update_status(run.console, st);
        if (g.candidates.empty()) continue;
        const std::string& pick = g.candidates[random() % g.candidates.size()];
        run.log.printf(0, "[SWITCH] Copying %s  --->  '%s'", pick.c_str(), g.target.c_str());
        (void)copyfile(run.log, pick, g.target);   // it logs its own failures
    }
}

}  // namespace zeb
