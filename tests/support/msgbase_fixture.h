// Test fixture for message posting: the configuration of config_dir_test
// with the sysop "Sysop Jones", temp_path C:\TEMP\, the Hudson/GoldBase
// directory C:\HMB\, empty bases of every format made as their published
// layouts describe a new base, MSGAREA records that point at them, and the
// run's poster with a short MBUNLOCK.NOW wait.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "msgbase/post.h"
#include "tests/support/config_dir.h"
#include "tests/support/fault_loop.h"

namespace zeb::test {

class msgbase_test : public config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        for (const char* d : {"TEMP", "HMB", "JAM", "SQ", "NETMAIL"}) fs::create_directories(drive() / d);
        config.ref().set_text(config_f::temp_path, "C:\\TEMP\\");
        config.ref().set_text(config_f::message_base_path, "C:\\HMB\\");
        config.ref().set_text(config_f::sysop_name, "Sysop Jones");
        config.ref().set_text(config_f::sysop_alias, "The Boss");
        config.ref().set_text(config_f::bbs_name, "Night Owl BBS");
        config.ref().set(config_f::log_level, 1);
        load();
        poster.unlock_wait_ms = 20;
    }

    static void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) { put_u32(b.data(), b.size(), off, v); }
    static uint32_t get32(const std::vector<uint8_t>& b, size_t off) { return get_u32(b.data(), b.size(), off); }
    static uint16_t get16(const std::vector<uint8_t>& b, size_t off) { return get_u16(b.data(), b.size(), off); }

    // A new JAM base C:\JAM\<name>: the header info with base number 1.
    void make_jam(const std::string& name = "AREA") {
        std::vector<uint8_t> info(1024, 0);
        put32(info, 0, 0x004D414A);
        put32(info, 4, 851600000);
        put32(info, 16, 0xFFFFFFFF);
        put32(info, 20, 1);
        write_bytes(drive() / "JAM" / (name + ".JHR"), info);
        write_bytes(drive() / "JAM" / (name + ".JDT"), {});
        write_bytes(drive() / "JAM" / (name + ".JDX"), {});
    }
    // A new Squish base C:\SQ\<name>.
    void make_squish(const std::string& name = "AREA") {
        std::vector<uint8_t> base(256, 0);
        put_u16(base.data(), base.size(), 0, 256);
        put32(base, 20, 1);   // next unique id
        put_u16(base.data(), base.size(), 130, 28);
        put32(base, 120, 256);
        write_bytes(drive() / "SQ" / (name + ".SQD"), base);
        write_bytes(drive() / "SQ" / (name + ".SQI"), {});
    }
    // A new Hudson (".BBS") or GoldBase (".DAT") base in C:\HMB\.
    void make_hudson(const std::string& ext = ".BBS") {
        write_bytes(drive() / "HMB" / ("MSGINFO" + ext), std::vector<uint8_t>(ext == ".BBS" ? 406 : 1012, 0));
        for (const char* n : {"MSGIDX", "MSGTOIDX", "MSGHDR", "MSGTXT"}) write_bytes(drive() / "HMB" / (n + ext), {});
    }

    static record area(base_type type, int board, const std::string& path) {
        record a(layouts::msgarea_layout);
        a.set(msgarea_f::base_type, type);
        a.set(msgarea_f::board, board);
        a.set_text(msgarea_f::msg_base_path, path);
        return a;
    }
    // A template in C:\TEMP\ and a request for it.
    message_request request(record a, const std::string& text, const std::string& to = "Sysop Jones") {
        write_file(drive() / "TEMP" / "NOTE.TXT", text);
        message_request r;
        r.area = std::move(a);
        r.to_name = to;
        r.from_name = "ZEB";
        r.subject = "Run completed";
        r.text_file = "C:\\TEMP\\NOTE.TXT";
        return r;
    }

    fs::path at(const std::string& relative) const { return drive() / relative; }
    // The bytes of every file under a directory of the drive.
    std::map<std::string, std::string> contents(const std::string& dir) const {
        std::map<std::string, std::string> out;
        for (const auto& [name, entry] : snapshot_tree(drive() / dir)) out[name] = entry.bytes;
        return out;
    }

    // The fault loop over one post of the request that `make` gives, on a
    // fresh host, run context and log each time: every base file must be its
    // old or its new self whatever call fails.
    int64_t run_post_fault_loop(const std::function<message_request()>& make, bool disk_full,
                                decltype(fault_loop::between) between = nullptr) {
        return run_posts_fault_loop([&](message_poster& p) { return post_msg(p, make()) == 1; }, disk_full,
                                    std::move(between), drive());
    }
    // The same over any posts that `posts` makes with the poster of the run,
    // the files under `tree` checked.
    int64_t run_posts_fault_loop(const std::function<bool(message_poster&)>& posts, bool disk_full,
                                 decltype(fault_loop::between) between, const fs::path& tree) {
        config.write(zeb_dir());
        fault_loop loop;
        loop.tree = tree;
        loop.disk_full = disk_full;
        loop.between = std::move(between);
        loop.repeatable = false;
        loop.prepare = drive_c_host(drive(), host::make_local_time(1996, 10, 26, 14, 5, 0));
        loop.ignore = [](const std::string& rel) {
            return rel == "ZEB/ZEB.L$G" || rel == "ZEB/ERRORS.ZEB" || rel == "TEMP/TMPPOST.TXT";
        };
        loop.run = [&](host::system& sys) {
            run_context c(sys);
            fault_run r;
            if (!open_record_file(c, CONFIG_FILE) || load_configuration(c).status != load_status::loaded) {
                r.failures = 1;
                return r;
            }
            close_record_file(c, CONFIG_FILE);
            activity_log l(c);
            message_poster p{c, l};
            p.unlock_tries = 0;
            p.lock_tries = 1;
            r.completed = posts(p);
            r.failures = l.failed_operations;
            return r;
        };
        return run_fault_loop(loop);
    }

    activity_log log{ctx};
    message_poster poster{ctx, log};
};

}  // namespace zeb::test
