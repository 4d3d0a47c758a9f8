// What the fuzz targets of the three sent-message files (BIRTHDAY.ZEB,
// SUBEXP.ZEB, CREDIT.ZEB) share: the input's first six bytes are today (day,
// month, year since 1900) and the credits of two users, the rest is the
// file. The file is read through the host layer, two messages are noted as
// sent, and the file is pruned: the reader must keep every whole record and
// nothing of a short last one, a message noted once must count as sent the
// second time, and the pruned file must hold exactly the records the kind's
// rule keeps, each of them one the rule allows.
#pragma once

#include <cstdlib>
#include <string>

#include "core/crc.h"
#include "fuzz/fuzz_support.h"
#include "users/user_msgs.h"

namespace zeb::fuzz {

inline bool kept_by_rule(message_kind kind, const sent_record& s, const prune_today& today, const user_list& users) {
    switch (kind) {
        case message_kind::bday_msg: return s.day == today.day && s.month == today.month;
        case message_kind::subexp_msg:
            return int64_t(s.year) * 10000 + int64_t(s.month) * 100 + s.day >=
                   int64_t(today.year) * 10000 + today.month * 100 + today.day;
        case message_kind::credit_msg:
            for (const user_entry& u : users)
                if (crc32_upper(u.name) == s.name_crc && uint16_t(u.credit) > uint16_t(s.sent_credit)) return false;
            return true;
        default: return true;
    }
}

inline int fuzz_sent_file(message_kind kind, const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    scratch_drive& d = drive();
    d.empty_dir("ZEB");
    std::string bytes(reinterpret_cast<const char*>(data + 6), size - 6);
    d.write("ZEB/SENT.ZEB", bytes);
    prune_today today{data[0] % 32, data[1] % 13, data[2]};
    user_list users(2);
    users[0].name = "First User";
    users[0].credit = int16_t(data[3] | data[4] << 8);
    users[1].name = std::string(1, char(data[5]));
    users[1].credit = int16_t(data[5]);

    sent_file f;
    std::string why;
    if (!open_sent_file(d.host, "C:\\ZEB\\SENT.ZEB", f, &why)) std::abort();
    std::vector<sent_record> read = parse_sent_records(
        std::span<const uint8_t>(data + 6, size - 6));
    if (f.records.size() != (size - 6) / sent_record_size || f.records.size() != read.size()) std::abort();

    for (const user_entry& u : users) {
        sent_record s;
        s.name_crc = crc32_upper(u.name);
        s.day = int16_t(today.day);
        s.month = int16_t(today.month);
        s.year = int16_t(today.year);
        s.sent_credit = u.credit;
        bool before = f.crcs.count(s.name_crc) != 0;
        if (already_sent(f, s, &why) != before) std::abort();
        if (!already_sent(f, s, &why)) std::abort();
    }
    std::vector<sent_record> all = f.records;
    if (!prune_sent(d.host, kind, f, today, users, &why)) std::abort();

    std::string pruned = d.read("ZEB/SENT.ZEB");
    if (pruned.size() % sent_record_size != 0) std::abort();
    std::vector<sent_record> kept = parse_sent_records(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pruned.data()), pruned.size()));
    size_t at = 0;
    for (const sent_record& s : all) {
        bool keep = kept_by_rule(kind, s, today, users);
        if (!keep) continue;
        if (at >= kept.size() || kept[at].name_crc != s.name_crc || kept[at].day != s.day ||
            kept[at].month != s.month || kept[at].year != s.year || kept[at].sent_credit != s.sent_credit)
            std::abort();
        ++at;
    }
    if (at != kept.size()) std::abort();
    return 0;
}

}  // namespace zeb::fuzz
