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

TEST_F(ConfDamage, ConfigurationCutShortIsRefused) {
    std::string error;
    ASSERT_TRUE(write_configuration(host, "C:\\ZEB", fresh, true, error)) << error;
    test::for_each_cut(fresh.config, [&](const std::vector<uint8_t>& cut) {
        test::write_bytes(tmp.path() / "ZEB" / "CONFIG.ZEB", cut);
        configuration back;
        std::string why;
        bool ok = read_configuration(host, "C:\\ZEB", back, why);
        EXPECT_EQ(ok, cut.size() == config_size) << why;
        if (!ok) {
            EXPECT_NE(why.find("a configuration has 8279"), std::string::npos) << why;
        }
    });
}

TEST_F(ConfDamage, RecordFilesCutAtEveryLengthDump) {
    for (record_file& f : fresh.files) {
        SCOPED_TRACE(f.schema->file_name);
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
        configuration c = fresh;
        c.file(*areas.schema)->bytes = flipped;
        std::vector<std::string> warnings;
        EXPECT_FALSE(dump_text(c, &warnings).empty());
    });
}

}  // namespace
}  // namespace zeb::conf
