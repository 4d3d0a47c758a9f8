// Test fixture for enforcement and the user messages: the message posting
// fixture (sysop "Sysop Jones", alias "The Boss") with two *.MSG areas in
// MSGAREA.ZEB (1: C:\USERMAIL\ for the users, 2: C:\SYSMAIL\ for the
// sysop), templates in C:\TEMP\ that show the USER_ macros, and the run
// services to call the steps with. Messages are read back from the real
// message files.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "msgbase/msgbase_layouts.h"
#include "tests/support/msgbase_fixture.h"
#include "users/user_entry.h"

namespace zeb::test {

class user_rules_test : public msgbase_test {
protected:
    void SetUp() override {
        msgbase_test::SetUp();
        for (const char* d : {"USERMAIL", "SYSMAIL"}) fs::create_directories(drive() / d);
        std::vector<std::vector<uint8_t>> areas;
        for (auto [board, dir] : {std::pair{1, "C:\\USERMAIL\\"}, std::pair{2, "C:\\SYSMAIL\\"}}) {
            record a = area(base_type::msg, board, dir);
            areas.emplace_back(a.bytes().begin(), a.bytes().end());
        }
        write_records(zeb_dir(), layouts::msgarea_layout, areas);
        write_file(drive() / "TEMP" / "USER.TXT", "Dear @USER_NAME@, level @USER_SECURITY@, credit @USER_CREDIT@.\n");
        write_file(drive() / "TEMP" / "SYSOP.TXT", "@USER_NAME@ (@USER_ALIAS@) is at level @USER_SECURITY@.\n");
    }

    void set_today(int year, int month, int day) {
        host::set_clock(host, host::make_local_time(year, month, day, 12, 0, 0));
    }
    // Reloads the configuration after a change of its settings.
    void use_alias() {
        config.ref().set(config_f::use_alias, 1);
        load();
    }

    static user_entry user(const std::string& name, int16_t security = 10) {
        user_entry u;
        u.name = name;
        u.alias = name;
        u.security = security;
        return u;
    }

    // The messages of a *.MSG area directory in number order, as
    // "to|from|subject|text" with the text's CR LF as "\n".
    std::vector<std::string> messages(const std::string& dir) const {
        std::vector<std::pair<long, std::string>> found;
        for (const auto& entry : fs::directory_iterator(drive() / dir)) {
            std::vector<uint8_t> b = read_bytes(entry.path());
            if (b.size() < 190) continue;
            record_ref h(msgbase_layouts::fido_msg_layout, b.data(), 190);
            std::string text(b.begin() + 190, std::find(b.begin() + 190, b.end(), uint8_t(0)));
            for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
            found.emplace_back(std::stol(entry.path().filename().string()),
                               h.text(msgbase_layouts::fido_msg_f::to) + "|" +
                                   h.text(msgbase_layouts::fido_msg_f::from) + "|" +
                                   h.text(msgbase_layouts::fido_msg_f::subject) + "|" + text);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [n, m] : found) out.push_back(std::move(m));
        return out;
    }
    void clear_messages() {
        for (const char* d : {"USERMAIL", "SYSMAIL"})
            for (const auto& entry : fs::directory_iterator(drive() / d)) fs::remove(entry.path());
    }
    // The log lines that begin with the prefix.
    std::vector<std::string> logged_with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log_texts())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    run_services services() { return run_services{ctx, log, console, line}; }

    host::console screen{false};
    status_console console{screen};
    command_line line;
};

}  // namespace zeb::test
