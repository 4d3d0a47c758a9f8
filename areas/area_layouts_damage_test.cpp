// The readers of every area definition layout, on definition files cut at
// every length and with every byte of a small one flipped: no read past the
// record, and every area that the damage does not reach reads as before.
#include <gtest/gtest.h>

#include "areas/area_import.h"
#include "tests/support/area_test_fixture.h"
#include "tests/support/cut_flip.h"

namespace zeb {
namespace {

class AreaLayoutDamage : public test::area_import_test {
protected:
    AreaLayoutDamage() : area_import_test("BBS") {}

    // The areas of the definition file as the reader gives them, each in
    // the record layout of FILEAREA.ZEB or MSGAREA.ZEB.
    std::vector<std::vector<uint8_t>> read_areas(area_kind kind, const char* file_name,
                                                 const std::vector<uint8_t>& bytes) {
        test::write_bytes(bbs_dir() / file_name, bytes);
        const record_schema& out = *record_schema_for(kind == area_kind::file ? FILEAREA_FILE : MSGAREA_FILE);
        std::vector<std::vector<uint8_t>> areas;
        area_source src;
        if (!open_area_source(run, kind, src)) return areas;
        std::vector<uint8_t> buffer(out.size);
        while (kind == area_kind::file ? read_file_area(run, src, buffer.data()) : read_msg_area(run, src, buffer.data()))
            areas.push_back(buffer);
        close_area_source(ctx, src);
        return areas;
    }
    // Two areas with every text of the layout filled.
    static std::vector<uint8_t> two_areas(const record_schema& layout) {
        std::vector<uint8_t> all;
        for (int i = 1; i <= 2; ++i) {
            std::vector<uint8_t> rec = test::default_record(layout);
            record_ref r(layout, rec.data(), rec.size());
            for (const field& f : layout.fields)
                if (f.type == field_type::text || f.type == field_type::pstring) r.set_text(f, "AREA" + std::to_string(i));
            all.insert(all.end(), rec.begin(), rec.end());
        }
        return all;
    }
    struct layout_case {
        const record_schema* layout;
        area_kind kind;
        int bbs_type;
    };
    static std::vector<layout_case> every_layout() {
        std::vector<layout_case> out;
        for (const record_schema* layout : bbs_layouts())
            for (int t = 0; t <= 12; ++t) {
                if (file_area_definition(t).layout == layout) {
                    out.push_back({layout, area_kind::file, t});
                    break;
                }
                if (msg_area_definition(t).layout == layout) {
                    out.push_back({layout, area_kind::msg, t});
                    break;
                }
            }
        return out;
    }
    void configure(int bbs_type) {
        config.ref().set("bbs_type", bbs_type);
        load();
    }
};

TEST_F(AreaLayoutDamage, EveryLayoutCutAtEveryLength) {
    auto cases = every_layout();
    ASSERT_EQ(cases.size(), bbs_layouts().size());
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.layout->name);
        configure(c.bbs_type);
        const std::vector<uint8_t> full = two_areas(*c.layout);
        const auto whole = read_areas(c.kind, c.layout->file_name, full);
        ASSERT_EQ(whole.size(), 2u);
        test::for_each_cut(full, [&](const std::vector<uint8_t>& cut) {
            auto areas = read_areas(c.kind, c.layout->file_name, cut);
            // A short last record is read as far as it goes.
            ASSERT_EQ(areas.size(), (cut.size() + c.layout->size - 1) / c.layout->size);
            for (size_t i = 0; i < cut.size() / c.layout->size; ++i) EXPECT_EQ(areas[i], whole[i]) << "area " << i + 1;
        });
    }
}

TEST_F(AreaLayoutDamage, EveryLayoutWithEveryByteFlipped) {
    for (const layout_case& c : every_layout()) {
        SCOPED_TRACE(c.layout->name);
        configure(c.bbs_type);
        const std::vector<uint8_t> full = two_areas(*c.layout);
        const auto whole = read_areas(c.kind, c.layout->file_name, full);
        // The bytes of the first area flipped: the second reads as before.
        test::for_each_flip(std::vector<uint8_t>(full.begin(), full.begin() + c.layout->size),
                            [&](const std::vector<uint8_t>& first, size_t) {
                                std::vector<uint8_t> both = first;
                                both.insert(both.end(), full.begin() + c.layout->size, full.end());
                                auto areas = read_areas(c.kind, c.layout->file_name, both);
                                ASSERT_EQ(areas.size(), 2u);
                                EXPECT_EQ(areas[1], whole[1]);
                            });
    }
}

// The Maximus control file is text: cut at every length, the areas whose
// blocks end before the cut read as before.
TEST_F(AreaLayoutDamage, MaximusControlFileCutAtEveryLength) {
    configure(12);
    std::string text =
        "% file areas\r\nFileArea 1\r\n\tDesc\tFirst area\r\n\tDownload\tC:\\FILES\\ONE\\\r\n\tAcs\tNormal\r\n"
        "End FileArea\r\nFileArea 2\r\n\tDesc\tSecond area\r\n\tDownload\tC:\\FILES\\TWO\\\r\n\tType\tCD\r\n"
        "End FileArea\r\n";
    std::vector<uint8_t> full(text.begin(), text.end());
    const auto whole = read_areas(area_kind::file, "FILEAREA.CTL", full);
    ASSERT_EQ(whole.size(), 2u);
    const size_t first_end = text.find("End FileArea") + 12;
    test::for_each_cut(full, [&](const std::vector<uint8_t>& cut) {
        auto areas = read_areas(area_kind::file, "FILEAREA.CTL", cut);
        if (cut.size() >= first_end) {
            ASSERT_GE(areas.size(), 1u);
            EXPECT_EQ(areas[0], whole[0]);
        }
    });
    test::for_each_flip(full, [&](const std::vector<uint8_t>& flipped, size_t) {
        EXPECT_LE(read_areas(area_kind::file, "FILEAREA.CTL", flipped).size(), 3u);
    });
}

}  // namespace
}  // namespace zeb
