// The BBS layouts are tables typed by hand: every field lies inside its
// record, no two fields share a byte, and every package of both kinds has
// its file.
#include "areas/bbs_layouts.h"

#include <gtest/gtest.h>

#include <vector>

namespace zeb {
namespace {

TEST(BbsLayouts, FieldsFitAndDoNotOverlap) {
    for (const record_schema* s : bbs_layouts()) {
        SCOPED_TRACE(s->name);
        EXPECT_EQ(bbs_layout(s->name), s);
        // One slot per record byte holding the index of the field that claimed it, -1 while free,
        // so two fields sharing any byte collide in the loop below.
        std::vector<int> owner(s->size, -1);
        for (size_t i = 0; i < s->fields.size(); ++i) {
            const field& f = s->fields[i];
            // Must stop the test rather than just report: a field reaching past the record would
            // make the byte loop write outside `owner`.
            ASSERT_LE(f.offset + f.width, s->size) << f.name;
            for (uint32_t b = f.offset; b < f.offset + f.width; ++b) {
                EXPECT_EQ(owner[b], -1) << f.name << " overlaps at byte " << b;
                owner[b] = int(i);
            }
        }
    }
    EXPECT_EQ(bbs_layout("no_such_layout"), nullptr);
}

TEST(BbsLayouts, EveryPackageHasItsDefinitionFiles) {
    for (int t = 0; t <= 12; ++t) {
        bbs_definition files = file_area_definition(t), msgs = msg_area_definition(t);
        // Type 7 lies inside the range but has no definition file of either kind, so null names
        // are the right answer here.
        if (t == 7) {
            EXPECT_EQ(files.file_name, nullptr);
            EXPECT_EQ(msgs.file_name, nullptr);
            continue;
        }
        ASSERT_NE(files.file_name, nullptr) << t;
        ASSERT_NE(msgs.file_name, nullptr) << t;
        // Types 11 and 12 name a file but have no layout; for the others a missing layout is an
        // error.
        EXPECT_EQ(files.layout == nullptr, is_maximus(t)) << t;
        EXPECT_EQ(msgs.layout == nullptr, is_maximus(t)) << t;
        if (files.layout) {
            EXPECT_STREQ(files.layout->file_name, files.file_name);
        }
        if (msgs.layout) {
            EXPECT_STREQ(msgs.layout->file_name, msgs.file_name);
        }
    }
    // Type 4 has shorter records than types 0 and 3, so mixing up the layouts shows in the sizes.
    // Type 13 is just past the range and must give an empty definition.
    EXPECT_EQ(file_area_definition(4).layout->size, 126u);
    EXPECT_EQ(file_area_definition(3).layout->size, 168u);
    EXPECT_EQ(msg_area_definition(4).layout->size, 128u);
    EXPECT_EQ(msg_area_definition(0).layout->size, 224u);
    EXPECT_EQ(file_area_definition(13).file_name, nullptr);
}

}  // namespace
}  // namespace zeb
