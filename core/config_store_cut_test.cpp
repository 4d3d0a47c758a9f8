// CONFIG.ZEB and the record files cut at every length and with every byte
// of a small fixture flipped: the store reads what is there, never past it,
// and keeps every field the damage does not touch.
#include <gtest/gtest.h>

#include "core/config_store.h"
#include "tests/support/config_dir.h"
#include "tests/support/cut_flip.h"

namespace zeb {
namespace {

class ConfigStoreDamage : public test::config_dir_test {
protected:
    void SetUp() override {
        config_dir_test::SetUp();
        config.ref().set_text("sysop_name", "Sam Sysop");
        config.ref().set_text("bbs_path", "C:\\RA\\");
    }
    // Loads CONFIG.ZEB as it is on disk.
    load_status load_bytes(const std::vector<uint8_t>& bytes) {
        test::write_bytes(zeb_dir() / "CONFIG.ZEB", bytes);
        run_context fresh(host);
        EXPECT_TRUE(open_record_file(fresh, CONFIG_FILE));
        load_status s = load_configuration(fresh).status;
        close_record_file(fresh, CONFIG_FILE);
        loaded = fresh.config_bytes;
        return s;
    }
    // A record file of two records of the schema, all fields with their
    // defaults and a few texts set.
    static std::vector<uint8_t> two_records(const record_schema& s) {
        std::vector<uint8_t> all;
        for (int i = 1; i <= 2; ++i) {
            std::vector<uint8_t> rec = test::default_record(s);
            for (const field& f : s.fields)
                if (f.type == field_type::text || f.type == field_type::pstring)
                    record_ref(s, rec.data(), rec.size()).set_text(f, "Record " + std::to_string(i));
            all.insert(all.end(), rec.begin(), rec.end());
        }
        return all;
    }
    // The records of a record file as the store reads them.
    std::vector<std::vector<uint8_t>> read_all(int number, const std::vector<uint8_t>& bytes) {
        const record_schema& s = *record_schema_for(number);
        test::write_bytes(zeb_dir() / s.file_name, bytes);
        std::vector<std::vector<uint8_t>> out;
        run_context fresh(host);
        fresh.config_bytes = ctx.config_bytes;
        record_file& file = fresh.file(number);
        EXPECT_TRUE(file.open());
        record r;
        for (int32_t n = 1; n <= file.count(); ++n) {
            EXPECT_TRUE(file.read(n, r));
            out.emplace_back(r.bytes().begin(), r.bytes().end());
            test::read_fields(s, r.data(), r.size());   // every field, bounded
        }
        file.close();
        return out;
    }
    std::array<uint8_t, config_size> loaded{};
};

TEST_F(ConfigStoreDamage, ConfigurationCutAtEveryLength) {
    const std::vector<uint8_t> full = config.bytes;
    test::for_each_cut(full, [&](const std::vector<uint8_t>& cut) {
        load_status s = load_bytes(cut);
        if (cut.size() < config_header_size) {
            EXPECT_EQ(s, load_status::wrong_version);
            return;
        }
        ASSERT_EQ(s, load_status::loaded);
        // What is there is taken as it is; the rest of the body is zero.
        EXPECT_TRUE(std::equal(cut.begin(), cut.end(), loaded.begin()));
        EXPECT_TRUE(std::all_of(loaded.begin() + std::ptrdiff_t(cut.size()), loaded.end(), [](uint8_t b) { return b == 0; }));
    });
}

TEST_F(ConfigStoreDamage, ConfigurationWithEveryByteFlipped) {
    const std::vector<uint8_t> full = config.bytes;
    test::for_each_flip(full, [&](const std::vector<uint8_t>& flipped, size_t at) {
        load_status s = load_bytes(flipped);
        if (at < 2) {
            EXPECT_EQ(s, load_status::wrong_version);   // the version word
            return;
        }
        ASSERT_EQ(s, load_status::loaded);
        test::expect_untouched_fields_kept(config_schema(), full.data(), loaded.data(), at);
    });
}

TEST_F(ConfigStoreDamage, RecordFilesCutAtEveryLength) {
    load();
    for (const record_schema* s : record_file_schemas()) {
        SCOPED_TRACE(s->file_name);
        const std::vector<uint8_t> full = two_records(*s);
        test::for_each_cut(full, [&](const std::vector<uint8_t>& cut) {
            auto records = read_all(s->number, cut);
            size_t whole = cut.size() / s->size;
            // A file without a whole record gets its default one.
            ASSERT_EQ(records.size(), std::max<size_t>(whole, 1));
            for (size_t i = 0; i < whole; ++i)
                EXPECT_TRUE(std::equal(records[i].begin(), records[i].end(), full.begin() + std::ptrdiff_t(i * s->size)));
        });
    }
}

TEST_F(ConfigStoreDamage, RecordFilesWithEveryByteFlipped) {
    load();
    for (const record_schema* s : record_file_schemas()) {
        SCOPED_TRACE(s->file_name);
        const std::vector<uint8_t> full = two_records(*s);
        test::for_each_flip(full, [&](const std::vector<uint8_t>& flipped, size_t at) {
            auto records = read_all(s->number, flipped);
            ASSERT_EQ(records.size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                size_t base = i * s->size;
                size_t local = at >= base && at < base + s->size ? at - base : s->size;   // outside: none touched
                test::expect_untouched_fields_kept(*s, full.data() + base, records[i].data(), local);
            }
        });
    }
}

}  // namespace
}  // namespace zeb
