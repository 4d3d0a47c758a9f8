// What the message base targets share: a scratch drive C: in a directory of
// its own per process, a configuration whose temp_path is C:\TEMP\ and
// whose Hudson base is in C:\HMB\, the run's poster, and the files of a
// base written from the pieces of an input. The working log is emptied
// after every input so that a long run does not fill the disk.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <algorithm>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "msgbase/post.h"
#include "platform/host.h"

namespace zeb::fuzz {

struct msgbase_scratch {
    std::filesystem::path root;
    host::system sys;
    std::unique_ptr<run_context> ctx;
    std::unique_ptr<activity_log> log;
    std::unique_ptr<message_poster> poster;

    msgbase_scratch() {
        root = std::filesystem::temp_directory_path() / ("zebfuzz-msgbase-" + std::to_string(std::random_device{}()));
        for (const char* d : {"ZEB", "TEMP", "HMB", "BASE", "NETMAIL"}) std::filesystem::create_directories(root / d);
        host::map_drive(sys, 'C', root.string());
        host::set_clock(sys, host::make_local_time(1996, 3, 5, 14, 7, 33));
        ctx = std::make_unique<run_context>(sys);
        apply_defaults(config_schema(), ctx->config_bytes.data());
        ctx->set_text(config_f::system_path, "C:\\ZEB\\");
        ctx->set_text(config_f::activity_log_path, "C:\\ZEB\\ZEB.LOG");
        ctx->set_text(config_f::temp_path, "C:\\TEMP\\");
        ctx->set_text(config_f::message_base_path, "C:\\HMB\\");
        ctx->set_text(config_f::sysop_name, "Sysop Jones");
        ctx->set_text(config_f::sysop_alias, "The Boss");
        ctx->set_text(config_f::bbs_name, "Night Owl BBS");
        log = std::make_unique<activity_log>(*ctx);
        poster = std::make_unique<message_poster>(message_poster{*ctx, *log});
        poster->unlock_tries = 0;
        write("TEMP/NOTE.TXT", "Hello @SYSOP@\r\n");
    }
    ~msgbase_scratch() {
        log.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void write(const std::string& relative, std::string_view bytes) {
        std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string read(const std::string& relative) {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void end_input() {
        log->close_files();
        std::error_code ec;
        std::filesystem::remove(root / "ZEB" / "ZEB.L$G", ec);
        std::filesystem::remove(root / "ZEB" / "ERRORS.ZEB", ec);
    }

    message_request request(base_type type, int board, const std::string& path) {
        message_request r;
        r.area = record(layouts::msgarea_layout);
        r.area.set(msgarea_f::base_type, type);
        r.area.set(msgarea_f::board, board);
        r.area.set_text(msgarea_f::msg_base_path, path);
        r.to_name = "Sysop Jones";
        r.from_name = "ZEB";
        r.subject = "Run completed";
        r.text_file = "C:\\TEMP\\NOTE.TXT";
        return r;
    }
};

// Two files from one input: a 16-bit little-endian length of the first,
// the first (bounded by what is there), the second.
inline std::pair<std::string_view, std::string_view> two_files(const uint8_t* data, size_t size) {
    if (size < 2) return {};
    size_t first = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    return {rest.substr(0, first), rest.substr(first)};
}

inline msgbase_scratch& scratch() {
    static msgbase_scratch s;
    return s;
}

}  // namespace zeb::fuzz
