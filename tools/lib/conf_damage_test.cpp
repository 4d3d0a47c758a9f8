// zebconf's readers on damaged files: CONFIG.ZEB cut short is refused, and
// record files cut at every length or with a byte flipped still dump, every
// field read within its record.
#include <gtest/gtest.h>

#include "tests/support/cut_flip.h"
#include "tests/support/zeb_test.h"
#include "tools/lib/conf_files.h"
#include "tools/lib/conf_text.h"

namespace zeb::conf {
namespace {

namespace fs = std::filesystem;

// Damaged bytes go straight to the library, without starting a program. SetUp maps drive C: to a
// temporary directory and fills fresh with the defaults. The first test writes that to disk and
// reads CONFIG.ZEB back at wrong sizes, while the others put damaged record bytes into a copy in
// memory and dump it. For those it is enough that some text comes out; what it says is not
// compared.
class ConfDamage : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "ZEB");
        host::map_drive(host, 'C', tmp.str());
        std::string error;
        ASSERT_TRUE(default_configuration("C:\\ZEB", fresh, error)) << error;
    }
    test::temp_dir tmp;
    host::system host;
    configuration fresh;
};

// As zeb refuses it: cut short, or with bytes after the settings.
TEST_F(ConfDamage, ConfigurationNotOfItsSizeIsRefused) {
    std::string error;
    ASSERT_TRUE(write_configuration(host, "C:\\ZEB", fresh, true, error)) << error;
    // Success is expected exactly when the size is right, so the same check serves for cut files
    // and for the one with a byte added.
    auto refused = [&](const std::vector<uint8_t>& bytes) {
        test::write_bytes(tmp.path() / "ZEB" / "CONFIG.ZEB", bytes);
        configuration back;
        std::string why;
        bool ok = read_configuration(host, "C:\\ZEB", back, why);
        EXPECT_EQ(ok, bytes.size() == config_size) << why;
        if (!ok) {
            EXPECT_NE(why.find("is damaged: it holds " + std::to_string(bytes.size()) +
                               " bytes where a configuration holds 8279"),
                      std::string::npos)
                << why;
        }
    };
    test::for_each_cut(fresh.config, refused);
    std::vector<uint8_t> longer = fresh.config;
    longer.push_back(0);
    refused(longer);
}

TEST_F(ConfDamage, RecordFilesCutAtEveryLengthDump) {
    for (record_file& f : fresh.files) {
        SCOPED_TRACE(f.schema->file_name);
        // fresh already holds one record of each kind, so this makes two, and cuts can fall in a
        // first record as well as in a later one.
        f.append_default();
        const std::vector<uint8_t> full = f.bytes;
        test::for_each_cut(full, [&](const std::vector<uint8_t>& cut) {
            configuration c = fresh;
            c.file(*f.schema)->bytes = cut;
            std::vector<std::string> warnings;
            std::string text = dump_text(c, &warnings);
            EXPECT_FALSE(text.empty());
        });
    }
}

TEST_F(ConfDamage, EveryByteOfARecordFileFlippedDumps) {
    record_file& areas = *fresh.file(*record_schema_for(4));
    areas.append_default();
    const std::vector<uint8_t> full = areas.bytes;
    test::for_each_flip(full, [&](const std::vector<uint8_t>& flipped, size_t) {
        // Each flip starts from a new copy, so damage does not add up from one round to the next.
        configuration c = fresh;
        c.file(*areas.schema)->bytes = flipped;
        std::vector<std::string> warnings;
        EXPECT_FALSE(dump_text(c, &warnings).empty());
    });
}

}  // namespace
}  // namespace zeb::conf
