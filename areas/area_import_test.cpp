// The area import against small definition files of every package, built
// through the BBS layouts, and against the bad input a BBS directory can
// hold.
#include "areas/area_import.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/area_test_fixture.h"
#include "core/dates.h"
#include "platform/dos_path.h"

namespace zeb {
namespace {

// One area of a definition file: the fields every layout has are filled
// from the area's number, `extra` sets the package's own.
using area_setter = std::function<void(record_ref&)>;

// Fixture for the import tests: a test picks a package with configure(), writes that package's
// definition file into the BBS directory, runs the change test or the import on the shared run,
// and then reads the record files back through records() and ref(). The helpers build both sides
// from the schemas, so a test sets fields by name and leaves offsets to the layout.
class AreaImport : public test::area_import_test {
protected:
    AreaImport() : area_import_test("BBS") {}
    void SetUp() override {
        area_import_test::SetUp();
        config.ref().set(config_f::area_import_mode, area_import_mode::import_areas);
    }
    // Takes the plain number so that tests can loop over types and use ones without definition
    // files, such as 7. Settings go into config before load(), so a test that needs another
    // setting loaded as well sets it before calling this.
    void configure(int bbs_type) {
        config.ref().set(config_f::bbs_type, zeb::bbs_type(bbs_type));
        load();
    }

    // Writes a definition file of the layout, one record per setter.
    void write_definitions(const char* layout_name, const std::vector<area_setter>& areas) {
        // The ASSERT ends only this helper, not the test that called it: after an unknown layout
        // name the test runs on without a definition file, and its later failures are
        // consequences.
        const record_schema* layout = bbs_layout(layout_name);
        ASSERT_NE(layout, nullptr) << layout_name;
        std::vector<uint8_t> all;
        for (const auto& set : areas) {
            // Fields that the setter leaves alone keep what default_record() gives them. The view
            // r points into rec, so the setter's writes are already in the bytes appended below.
            std::vector<uint8_t> rec = test::default_record(*layout);
            record_ref r(*layout, rec.data(), rec.size());
            set(r);
            // Records lie back to back with nothing between them, so an area's number is its
            // position: the first setter makes area 1.
            all.insert(all.end(), rec.begin(), rec.end());
        }
        test::write_bytes(bbs_dir() / layout->file_name, all);
    }
    // Writes a whole ZEB record file as the state before an import. fill gets the record number
    // counted from 1, as the import counts records, while the vectors that tests read back count
    // from 0.
    void write_area_records(int number, int count, const std::function<void(record_ref&, int)>& fill) {
        const record_schema& s = *record_schema_for(number);
        std::vector<std::vector<uint8_t>> recs;
        for (int i = 1; i <= count; ++i) {
            // The record is stored first and the view made on the stored copy; a view of a local
            // made before push_back would leave the default record in the file.
            recs.push_back(test::default_record(s));
            record_ref r(s, recs.back().data(), recs.back().size());
            fill(r, i);
        }
        test::write_records(zeb_dir(), s, recs);
    }

    // A log line of the run so far holds the text.
    bool log_mentions(std::string_view part) const {
        // Searches all lines logged so far, so a match may come from an earlier call in the same
        // test. To show that a step logs nothing, compare the line counts instead.
        for (const auto& l : log_lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// ---- every package ------------------------------------------------------------

struct file_expect {
    // What one FILEAREA.ZEB record must hold after the import; flags is the whole area_flags
    // value, so a bit set in error fails the test too.
    std::string name, path, listing;
    int32_t security;
    uint16_t storage, flags, fdb;
};

// areas[i] and expect[i] belong together: the import keeps the order of the definition file, and
// the test compares by index.
struct file_case {
    int bbs_type;
    const char* layout;
    std::vector<area_setter> areas;
    std::vector<file_expect> expect;
};

// Each case runs the driver's full sequence: definitions written, change seen, import done, no
// change seen any more. The records are then compared field by field with the values worked out by
// hand in the table.
TEST_F(AreaImport, FileAreasOfEveryPackage) {
    test::fs::create_directories(drive() / "FILES" / "A1");
    test::fs::create_directories(drive() / "FILES" / "A2");
    // Name with trailing blanks, lower-case path, listing where the format has one.
    auto base = [](int i) {
        // The number is captured by value because the setter runs later, inside
        // write_definitions(), when the call that made it has long returned.
        return [i](record_ref& r) {
            r.set_text("area_name", "Area " + std::to_string(i) + "  ");
            r.set_text("area_path", "c:\\files\\a" + std::to_string(i) + "\\");
            // Not every layout stores a listing path. The schema is asked first, so one base
            // setter serves them all, and the cases expect an empty or a derived listing where the
            // field is missing.
            if (r.schema().find("listing_path")) r.set_text("listing_path", "C:\\LST\\FILES." + std::to_string(i));
            r.set("download_security", 10 * i);
        };
    };
    // The common fields are set before the package's own, so extra can override them: the type 1
    // case first gets security 20 for area 2 and then replaces it with -5.
    auto with = [&](int i, area_setter extra) {
        return [b = base(i), extra](record_ref& r) { b(r); extra(r); };
    };
    const std::string p1 = "C:\\FILES\\A1\\", p2 = "C:\\FILES\\A2\\";
    const std::string l1 = "C:\\LST\\FILES.1", l2 = "C:\\LST\\FILES.2";
    // Types 0 and 3 share a layout but number the areas differently. Type 3 takes fdb_number from
    // the stored area_number, 11 and 12; type 0 ignores it and uses the position, 1 and 2.
    // Attribute value 8 must come out as flag 1, and a nonzero bbs_flag as flag 2, whatever its
    // value (5 here).
    auto ra2 = [&](int type) {
        return file_case{type, "ra2_files_ra",
                         {with(1, [](record_ref& r) { r.set("attributes", 8); r.set("area_number", 11); }),
                          with(2, [](record_ref& r) { r.set("bbs_flag", 5); r.set("area_number", 12); })},
                         {{"Area 1", p1, "", 10, 0, 1, uint16_t(type == 3 ? 11 : 1)},
                          {"Area 2", p2, "", 20, 0, 2, uint16_t(type == 3 ? 12 : 2)}}};
    };
    // Types 2, 5 and 6 read the same file layout and must give the same file areas; only their
    // message areas differ in base type.
    auto qbbs = [&](int type) {
        return file_case{type, "qbbs_filecfg_dat", {base(1), base(2)},
                         {{"Area 1", p1, l1, 10, 2, 0, 1}, {"Area 2", p2, l2, 20, 2, 0, 2}}};
    };
    // Where a listing is derived, the expected text shows how. Type 4 joins the configured listing
    // directory with FILES and the area number, so area 2 gets C:\RA\FILES.2. Type 8 with option
    // 512 uses FILES.BBS in the area's own directory and disregards base_name; without it,
    // base_name is taken and the storage type is 1. For types 9 and 10 a value of 2 in the CD-ROM
    // field must not set flag 1.
    const std::vector<file_case> cases = {
        ra2(0),
        ra2(3),
        {4, "ra1_files_ra", {base(1), base(2)},
         {{"Area 1", p1, "C:\\RA\\FILES.1", 10, 2, 0, 1}, {"Area 2", p2, "C:\\RA\\FILES.2", 20, 2, 0, 2}}},
        {1, "sbbs_flsearch_bbs", {base(1), with(2, [](record_ref& r) { r.set("download_security", -5); })},
         {{"Area 1", p1, l1, 10, 2, 0, 1}, {"Area 2", p2, l2, -5, 2, 0, 2}}},
        qbbs(2),
        qbbs(5),
        qbbs(6),
        {8, "concord_fareas_dat",
         {with(1, [](record_ref& r) { r.set("area_options", 64 | 512); r.set_text("base_name", "IGNORED"); }),
          with(2, [](record_ref& r) { r.set("bbs_flag", 1); r.set_text("base_name", "FBASE2"); })},
         {{"Area 1", p1, "c:\\files\\a1\\FILES.BBS", 10, 2, 1, 1}, {"Area 2", p2, "FBASE2", 20, 1, 2, 2}}},
        {9, "pb_filecfg_pro",
         {with(1, [](record_ref& r) { r.set("cdrom", 1); }), with(2, [](record_ref& r) { r.set("cdrom", 2); })},
         {{"Area 1", p1, l1, 10, 2, 1, 1}, {"Area 2", p2, l2, 20, 2, 0, 2}}},
        {10, "lora_sysfile_dat",
         {with(1, [](record_ref& r) { r.set("cdrom_flags", 3); }),
          with(2, [](record_ref& r) { r.set("cdrom_flags", 2); })},
         {{"Area 1", p1, l1, 10, 2, 1, 1}, {"Area 2", p2, l2, 20, 2, 0, 2}}},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.layout + std::string(" bbs_type ") + std::to_string(c.bbs_type));
        // Each case starts with a new record file. Otherwise the import would refresh the two
        // records of the case before, and a value left over from there could hide a field that
        // this case fails to fill.
        test::fs::remove(zeb_dir() / "FILEAREA.ZEB");
        config.ref().set_text(config_f::listing_directory, "C:\\RA\\");
        configure(c.bbs_type);
        write_definitions(c.layout, c.areas);
        // The files above were removed and written directly, not through host, so whatever it
        // remembers of the directories is dropped before the import looks at them.
        host::forget_directory_cache(host);

        EXPECT_TRUE(file_areas_changed(run));
        ASSERT_TRUE(import_file_areas(run));
        EXPECT_FALSE(file_areas_changed(run)) << "stamps stored in the header";

        auto recs = records(FILEAREA_FILE);
        // Fatal, because the loop below indexes the expected areas by the number of records read
        // and would run past their end if there were more.
        ASSERT_EQ(recs.size(), c.expect.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            SCOPED_TRACE("area " + std::to_string(i + 1));
            record_ref r = ref(FILEAREA_FILE, recs[i]);
            const file_expect& e = c.expect[i];
            EXPECT_EQ(r.text("area_name"), e.name);
            EXPECT_EQ(r.text("area_path"), e.path);
            EXPECT_EQ(r.text("listing_path"), e.listing);
            EXPECT_EQ(r.get("download_security"), e.security);
            EXPECT_EQ(r.get("storage_type"), e.storage);
            EXPECT_EQ(r.get("area_flags"), e.flags);
            EXPECT_EQ(r.get("fdb_number"), e.fdb);
            EXPECT_EQ(r.get("deleted"), 0);
        }
    }
}

// What one MSGAREA.ZEB record must hold after the import. The path is compared with its ending:
// directory bases end in a backslash, file bases do not.
struct msg_expect {
    std::string name, path;
    int16_t security;
    uint16_t base, board;
};

// As for file areas, areas[i] is compared with expect[i], so both lists must have the same length
// and order.
struct msg_case {
    int bbs_type;
    const char* layout;
    std::vector<area_setter> areas;
    std::vector<msg_expect> expect;
};

// Checks that each package's own coding of the message base is turned into the one base_type
// numbering of MSGAREA.ZEB, and that the board comes from the right field or, failing that, from
// the area's position.
TEST_F(AreaImport, MessageAreasOfEveryPackage) {
    // The path is copied into a std::string held by the setter, so nothing depends on the caller's
    // pointer later. Layouts without msg_base_path are passed over, and their areas are expected
    // to have no path.
    auto base = [](int i, const char* base_path = "") {
        return [i, p = std::string(base_path)](record_ref& r) {
            r.set_text("msg_area_name", "Msg " + std::to_string(i) + " ");
            if (r.schema().find("msg_base_path")) r.set_text("msg_base_path", p);
            r.set("msg_security", 5 * i);
        };
    };
    auto with = [&](int i, const char* p, area_setter extra) {
        return [b = base(i, p), extra](record_ref& r) { b(r); extra(r); };
    };
    // For layouts whose message areas carry no path here: kind is the base_type expected after the
    // import, not a value written to the file, and the board is the position.
    auto hudson = [&](int type, const char* layout, uint16_t kind) {
        return msg_case{type, layout, {base(1), base(2)},
                        {{"Msg 1", "", 5, kind, 1}, {"Msg 2", "", 10, kind, 2}}};
    };
    // Only bit 0x80 of area_kind selects base type 1: 0x7f, with all other bits set, still gives
    // 0. Area 2 leaves area_number unset, so even type 3, which takes board 7 for area 1, falls
    // back to the position there.
    auto ra2 = [&](int type) {
        return msg_case{type, "ra2_messages_ra",
                        {with(1, "c:\\msgs\\jam1", [](record_ref& r) { r.set("area_kind", 0x80); r.set("area_number", 7); }),
                         with(2, "", [](record_ref& r) { r.set("area_kind", 0x7f); })},
                        {{"Msg 1", "C:\\MSGS\\JAM1", 5, 1, uint16_t(type == 3 ? 7 : 1)}, {"Msg 2", "", 10, 0, 2}}};
    };
    // The same base_kind means different things in different packages: 1 becomes base type 1 for
    // type 8 but 3 for type 9, and an unknown kind becomes 10 in both. In type 9 a hudson_board of
    // 31 wins over area_number 30, and -1 with an unknown kind leaves the position. In type 10 an
    // area without a path goes by its boards, even with flag 0x40 set, and goldbase_board 300 wins
    // over hudson_board 12.
    const std::vector<msg_case> cases = {
        ra2(0),
        ra2(3),
        hudson(4, "ra1_messages_ra", 0),
        hudson(1, "sbbs_boards_bbs", 0),
        hudson(2, "qbbs_msgcfg_dat", 0),
        hudson(5, "qbbs_msgcfg_dat", 0),
        hudson(6, "qbbs_msgcfg_dat", 2),
        {8, "concord_mareas_dat",
         {with(1, "", [](record_ref& r) { r.set("base_kind", 0); r.set("hudson_board", 42); }),
          with(2, "C:\\MSGS\\JAM2\\", [](record_ref& r) { r.set("base_kind", 1); }),
          with(3, "C:\\MSGS\\NET\\", [](record_ref& r) { r.set("base_kind", 2); }),
          with(4, "C:\\MSGS\\SQ4", [](record_ref& r) { r.set("base_kind", 3); }),
          with(5, "C:\\MSGS\\X", [](record_ref& r) { r.set("base_kind", 9); })},
         {{"Msg 1", "", 5, 0, 42},
          {"Msg 2", "C:\\MSGS\\JAM2", 10, 1, 2},
          {"Msg 3", "C:\\MSGS\\NET\\", 15, 4, 3},
          {"Msg 4", "C:\\MSGS\\SQ4", 20, 3, 4},
          {"Msg 5", "C:\\MSGS\\X", 25, 10, 5}}},
        {9, "pb_messages_pb",
         {with(1, "", [](record_ref& r) { r.set("base_kind", 0); r.set("area_number", 30); }),
          with(2, "", [](record_ref& r) { r.set("base_kind", 0); r.set("area_number", 30); r.set("hudson_board", 31); }),
          with(3, "C:\\MSGS\\SQ3", [](record_ref& r) { r.set("base_kind", 1); }),
          with(4, "C:\\MSGS\\NET", [](record_ref& r) { r.set("base_kind", 2); }),
          with(5, "C:\\MSGS\\JAM5", [](record_ref& r) { r.set("base_kind", 3); }),
          with(6, "C:\\MSGS\\X", [](record_ref& r) { r.set("base_kind", 4); r.set("hudson_board", -1); })},
         {{"Msg 1", "", 5, 0, 30},
          {"Msg 2", "", 10, 0, 31},
          {"Msg 3", "C:\\MSGS\\SQ3", 15, 3, 3},
          {"Msg 4", "C:\\MSGS\\NET\\", 20, 4, 4},
          {"Msg 5", "C:\\MSGS\\JAM5", 25, 1, 5},
          {"Msg 6", "C:\\MSGS\\X", 30, 10, 6}}},
        {10, "lora_sysmsg_dat",
         {with(1, "C:\\MSGS\\SQ1", [](record_ref& r) { r.set("area_flags", 0x40); }),
          with(2, "C:\\MSGS\\NET", [](record_ref&) {}),
          with(3, "", [](record_ref& r) { r.set("area_flags", 0x40); r.set("hudson_board", 12); }),
          with(4, "", [](record_ref& r) { r.set("hudson_board", 12); r.set("goldbase_board", 300); })},
         {{"Msg 1", "C:\\MSGS\\SQ1", 5, 3, 1},
          {"Msg 2", "C:\\MSGS\\NET\\", 10, 4, 2},
          {"Msg 3", "", 15, 0, 12},
          {"Msg 4", "", 20, 2, 300}}},
    };
    for (const msg_case& c : cases) {
        SCOPED_TRACE(c.layout + std::string(" bbs_type ") + std::to_string(c.bbs_type));
        // Starts from a new record file here too; the case of type 8 leaves five records, and a
        // shorter list after it would keep the surplus as deleted ones and fail the count below.
        test::fs::remove(zeb_dir() / "MSGAREA.ZEB");
        configure(c.bbs_type);
        write_definitions(c.layout, c.areas);

        EXPECT_TRUE(msg_areas_changed(run));
        ASSERT_TRUE(import_msg_areas(run));
        EXPECT_FALSE(msg_areas_changed(run));

        auto recs = records(MSGAREA_FILE);
        ASSERT_EQ(recs.size(), c.expect.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            SCOPED_TRACE("area " + std::to_string(i + 1));
            record_ref r = ref(MSGAREA_FILE, recs[i]);
            const msg_expect& e = c.expect[i];
            EXPECT_EQ(r.text("msg_area_name"), e.name);
            EXPECT_EQ(r.text("msg_base_path"), e.path);
            EXPECT_EQ(r.get("msg_security"), e.security);
            EXPECT_EQ(r.get("base_type"), e.base);
            EXPECT_EQ(r.get("board"), e.board);
        }
    }
}

// ---- records kept, added, dropped ----------------------------------------------

TEST_F(AreaImport, RefreshKeepsSysopSettingsAppendsAndMarksDeleted) {
    // Three rounds against the same twelve areas: more records than areas, fewer records than
    // areas, and a record marked deleted although its area exists.
    configure(0);
    auto ra_areas = [](int count) {
        std::vector<area_setter> v;
        for (int i = 1; i <= count; ++i)
            v.push_back([i](record_ref& r) {
                r.set_text("area_name", "New " + std::to_string(i));
                r.set_text("area_path", "C:\\F" + std::to_string(i) + "\\");
            });
        return v;
    };
    // Fills a record with settings the BBS knows nothing of, different per record where possible,
    // so that a record moved to another place would show: record 3 has old_days 33.
    auto sysop_settings = [](record_ref& r, int i) {
        r.set_text("area_name", "Old " + std::to_string(i));
        r.set("old_days", 30 + i);
        // The value is 6. The refresh clears the two bits that belong to the BBS and puts in those
        // of the area read, here none: (6 & ~3) | 0 leaves 4. Records 13 to 15 are not refreshed
        // and stay at 6.
        r.set("area_flags", 4 | 2);   // move old files, and a stale BBS bit
        r.entry("options", 0).set("on", 1);
        r.entry("options", 14).set("on", 1);
    };

    // 15 records, 12 areas: 13 to 15 are marked and then compacted away.
    write_area_records(FILEAREA_FILE, 15, sysop_settings);
    // This definition file stays in place for the whole test; the later rounds only rewrite the
    // record file.
    write_definitions("ra2_files_ra", ra_areas(12));
    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    // The import marks records but never removes them, so the count is still 15; the caller
    // compacts afterwards.
    ASSERT_EQ(recs.size(), 15u);
    for (int i = 1; i <= 15; ++i) {
        record_ref r = ref(FILEAREA_FILE, recs[i - 1]);
        EXPECT_EQ(r.get("deleted"), i > 12 ? 1 : 0) << i;
        EXPECT_EQ(r.text("area_name"), i > 12 ? "Old " + std::to_string(i) : "New " + std::to_string(i));
        EXPECT_EQ(r.get("old_days"), 30 + i);
        EXPECT_EQ(r.entry("options", 14).get("on"), 1);
        EXPECT_EQ(r.get("area_flags"), i > 12 ? 6 : 4) << "bit 1 from the BBS, bit 2 the sysop's";
    }
    // Compaction drops the three marked records, which leaves one record for each area.
    compact_record_files(ctx, true);
    EXPECT_EQ(records(FILEAREA_FILE).size(), 12u);

    // 10 records, 12 areas: 11 and 12 are new with every option off.
    write_area_records(FILEAREA_FILE, 10, sysop_settings);
    // The definition file has not changed since the last import, but the import does not look at
    // that: comparing stamps is left to the change test, and a call always reads the areas anew.
    ASSERT_TRUE(import_file_areas(run));
    recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 12u);
    for (int i = 1; i <= 12; ++i) {
        record_ref r = ref(FILEAREA_FILE, recs[i - 1]);
        EXPECT_EQ(r.text("area_name"), "New " + std::to_string(i));
        EXPECT_EQ(r.entry("options", 0).get("on"), i <= 10 ? 1 : 0) << i;
        // An appended record is a copy of the buffer the area was read into, which is cleared
        // before each read, so a setting the BBS does not give is zero: record 10 keeps 40 and
        // record 11 has 0.
        EXPECT_EQ(r.get("old_days"), i <= 10 ? 30 + i : 0);
        EXPECT_EQ(r.get("fdb_number"), i);
    }

    // A record the editor marked deleted is revived while the BBS has the area.
    write_area_records(FILEAREA_FILE, 3, [](record_ref& r, int i) { r.set("deleted", i == 2); });
    // Record 2 is matched by position and refreshed, which also resets its deleted field; areas 4
    // to 12 are appended.
    ASSERT_TRUE(import_file_areas(run));
    EXPECT_EQ(ref(FILEAREA_FILE, records(FILEAREA_FILE)[1]).get("deleted"), 0);
}

// The same marking for message areas, with the board as witness: it is one of the refreshed
// fields, so records 1 to 18 get their position, while 19 and 20 keep everything but the deleted
// field.
TEST_F(AreaImport, MessageRecordsBeyondTheLastAreaAreMarkedDeleted) {
    configure(6);
    std::vector<area_setter> areas;
    for (int i = 1; i <= 18; ++i) areas.push_back([](record_ref& r) { r.set_text("msg_area_name", "Area"); });
    write_definitions("qbbs_msgcfg_dat", areas);
    // 99 is no position among the 18 areas, so a record that still holds it was certainly not
    // refreshed.
    write_area_records(MSGAREA_FILE, 20, [](record_ref& r, int) { r.set("board", 99); });
    ASSERT_TRUE(import_msg_areas(run));
    auto recs = records(MSGAREA_FILE);
    ASSERT_EQ(recs.size(), 20u);
    for (int i = 1; i <= 20; ++i) {
        record_ref r = ref(MSGAREA_FILE, recs[i - 1]);
        EXPECT_EQ(r.get("deleted"), i > 18 ? 1 : 0) << i;
        EXPECT_EQ(r.get("board"), i > 18 ? 99 : i) << "GoldBase boards by position";
    }
}

// ---- texts and paths -----------------------------------------------------------

TEST_F(AreaImport, PathsAreResolvedAgainstTheBbsDirectory) {
    // Covers each form a path can take: relative, rooted without a drive, with a drive, on an
    // absent drive, empty, and too long. The first two both land under C:\BBS, and a path that is
    // not empty comes back in upper case with one closing backslash.
    configure(0);
    test::fs::create_directories(drive() / "ABS");
    write_definitions("ra2_files_ra",
                      {[](record_ref& r) { r.set_text("area_name", "a"); r.set_text("area_path", "FILES\\NEW"); },
                       [](record_ref& r) { r.set_text("area_name", "b"); r.set_text("area_path", "\\files\\up\\"); },
                       [](record_ref& r) { r.set_text("area_name", "c"); r.set_text("area_path", "c:\\abs"); },
                       [](record_ref& r) { r.set_text("area_name", "d"); r.set_text("area_path", "D:\\CDROM\\"); },
                       [](record_ref& r) { r.set_text("area_name", "e"); },
                       [](record_ref& r) { r.set_text("area_name", "f"); r.set_text("area_path", std::string(38, 'L')); }});
    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[0]).text("area_path"), "C:\\BBS\\FILES\\NEW\\");
    EXPECT_EQ(ref(FILEAREA_FILE, recs[1]).text("area_path"), "C:\\BBS\\FILES\\UP\\");
    EXPECT_EQ(ref(FILEAREA_FILE, recs[2]).text("area_path"), "C:\\ABS\\");
    // A drive that is not there is not made relative to the BBS.
    EXPECT_EQ(ref(FILEAREA_FILE, recs[3]).text("area_path"), "D:\\CDROM\\");
    // No path stays no path, so that the area pass passes the area over.
    EXPECT_EQ(ref(FILEAREA_FILE, recs[4]).text("area_path"), "");
    // What the 41-byte field cannot hold is said, not silently cut.
    EXPECT_TRUE(log_mentions("? Path of file area #6 too long, cut to 40 characters - 'C:\\BBS\\LLL"));
}

TEST_F(AreaImport, BaseNamesAreTestedWithTheirHeaderFile) {
    // A base path names no file by itself: the files on disk are SQ1.SQD and JAM2.JHR, while the
    // stored path has no extension. For kind 2 the path is a directory and gets a closing
    // backslash, or keeps the one it has.
    configure(8);
    test::fs::create_directories(bbs_dir() / "MSG");
    // An empty file is enough, since the import takes only the name from the definition and does
    // not need anything readable inside the base.
    test::write_file(bbs_dir() / "MSG" / "SQ1.SQD", "");
    test::write_file(bbs_dir() / "MSG" / "JAM2.JHR", "");
    const std::string long_name(50, 'n');
    write_definitions("concord_mareas_dat",
                      {[](record_ref& r) { r.set_text("msg_base_path", "msg\\sq1"); r.set("base_kind", 3); },
                       [](record_ref& r) { r.set_text("msg_base_path", "MSG\\JAM2"); r.set("base_kind", 1); },
                       [](record_ref& r) { r.set_text("msg_base_path", "\\MSG\\NET"); r.set("base_kind", 2); },
                       [&](record_ref& r) {
                           r.set_text("msg_area_name", long_name);
                           r.set_text("msg_base_path", "MSG\\");
                           r.set("base_kind", 2);
                       }});
    ASSERT_TRUE(import_msg_areas(run));
    auto recs = records(MSGAREA_FILE);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(ref(MSGAREA_FILE, recs[0]).text("msg_base_path"), "C:\\BBS\\MSG\\SQ1");
    EXPECT_EQ(ref(MSGAREA_FILE, recs[1]).text("msg_base_path"), "C:\\BBS\\MSG\\JAM2");
    EXPECT_EQ(ref(MSGAREA_FILE, recs[2]).text("msg_base_path"), "C:\\BBS\\MSG\\NET\\");
    // 50 characters go in and 35 come out; the cut name is stored and the area still imports.
    EXPECT_EQ(ref(MSGAREA_FILE, recs[3]).text("msg_area_name"), std::string(35, 'n'));
    EXPECT_EQ(ref(MSGAREA_FILE, recs[3]).text("msg_base_path"), "C:\\BBS\\MSG\\");
}

TEST_F(AreaImport, AreaNamesAreCutAndTrimmed) {
    // Three ways a name is shortened: 60 characters are cut to 40, a line break ends the name so
    // that nothing of the second line remains, and trailing blanks go.
    configure(9);
    write_definitions("pb_filecfg_pro",
                      {[](record_ref& r) { r.set_text("area_name", std::string(60, 'x')); },
                       [](record_ref& r) { r.set_text("area_name", "Two lines\r\nsecond"); },
                       [](record_ref& r) { r.set_text("area_name", "Blanks   "); }});
    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[0]).text("area_name"), std::string(40, 'x'));
    EXPECT_EQ(ref(FILEAREA_FILE, recs[1]).text("area_name"), "Two lines");
    EXPECT_EQ(ref(FILEAREA_FILE, recs[2]).text("area_name"), "Blanks");
}

// ---- the change test and failures ----------------------------------------------

TEST_F(AreaImport, ChangeTestComparesTheStampsOfTheLastImport) {
    configure(0);
    write_definitions("ra2_files_ra", {[](record_ref& r) { r.set_text("area_name", "a"); }});
    // The file gets a fixed stamp so that the header can be set to match it exactly, as if an
    // import had been done, without running one.
    host::dos_stamp s{dos_date(1996, 10, 1), dos_time(12, 30, 0)};
    ASSERT_TRUE(host::set_file_stamp(host, "C:\\BBS\\FILES.RA", s));
    ctx.config().set("file_areas_date", s.date);
    ctx.config().set("file_areas_time", s.time);
    EXPECT_FALSE(file_areas_changed(run));
    // DOS times count in steps of two seconds, so this is the smallest difference a stamp can
    // show. The date still agrees, which proves that the time alone is enough.
    ctx.config().set("file_areas_time", dos_time(12, 30, 2));
    EXPECT_TRUE(file_areas_changed(run));
    ctx.config().set("file_areas_time", s.time);
    // Now only the date differs, and the header is a day later than the file. That must count as a
    // change too: the test is for unequal, not for newer, so a restored older definition file is
    // imported.
    ctx.config().set("file_areas_date", dos_date(1996, 10, 2));
    EXPECT_TRUE(file_areas_changed(run));
    // A successful import overwrites the altered header values with the stamps taken when the
    // source was opened.
    ASSERT_TRUE(import_file_areas(run));
    EXPECT_EQ(ctx.config().get("file_areas_date"), s.date);
    EXPECT_EQ(ctx.config().get("file_areas_time"), s.time);
    EXPECT_EQ(ctx.config().get("msg_areas_date"), 0) << "the other stamps are untouched";
}

TEST_F(AreaImport, ReadOnlyDefinitionFilesImport) {
    configure(3);
    write_definitions("ra2_files_ra", {[](record_ref& r) { r.set_text("area_name", "a"); }});
    write_definitions("ra2_messages_ra", {[](record_ref& r) { r.set_text("msg_area_name", "m"); }});
    // The attribute is set after writing and before opening, so the change test and both imports
    // must manage with read access alone.
    ASSERT_TRUE(host::set_read_only(host, "C:\\BBS\\FILES.RA", true));
    ASSERT_TRUE(host::set_read_only(host, "C:\\BBS\\MESSAGES.RA", true));
    EXPECT_TRUE(file_areas_changed(run));
    EXPECT_TRUE(import_file_areas(run));
    EXPECT_TRUE(import_msg_areas(run));
    EXPECT_EQ(ref(FILEAREA_FILE, records(FILEAREA_FILE)[0]).text("area_name"), "a");
    EXPECT_EQ(ref(MSGAREA_FILE, records(MSGAREA_FILE)[0]).text("msg_area_name"), "m");
    EXPECT_EQ(log.failed_operations, 0);
}

TEST_F(AreaImport, MissingDefinitionFileChangesNothing) {
    // No definition file is written for this type, so opening it fails. Both calls then return
    // false before the record file is touched, and the records keep their names and are not marked
    // deleted.
    configure(1);
    write_area_records(FILEAREA_FILE, 2, [](record_ref& r, int) { r.set_text("area_name", "kept"); });
    EXPECT_FALSE(file_areas_changed(run));
    EXPECT_FALSE(import_file_areas(run));
    EXPECT_TRUE(log_mentions("! Unable to open 'C:\\BBS\\FLSEARCH.BBS' - ("));
    auto recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[1]).get("deleted"), 0);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[1]).text("area_name"), "kept");

    // No package, no definition files: nothing to compare and nothing logged.
    auto before = log_lines().size();
    // A type without definition files fails quietly, unlike the missing file above, so the number
    // of log lines must stay the same over all three calls.
    configure(7);
    EXPECT_FALSE(file_areas_changed(run));
    EXPECT_FALSE(msg_areas_changed(run));
    EXPECT_FALSE(import_msg_areas(run));
    EXPECT_EQ(log_lines().size(), before);
}

// ---- bad input -----------------------------------------------------------------

TEST_F(AreaImport, ShortRecordsAndOversizedLengthBytesAreBounded) {
    configure(4);
    config.ref().set_text(config_f::listing_directory, "C:\\L\\");
    write_definitions("ra1_files_ra", {[](record_ref& r) { r.set_text("area_name", "one"); },
                                       [](record_ref& r) { r.set_text("area_name", "two"); }});
    // The file is first written properly and then damaged byte by byte, because the setters go
    // through the layout and could not produce such a length.
    std::vector<uint8_t> bytes = test::read_bytes(bbs_dir() / "FILES.RA");
    bytes[0] = 255;              // length byte beyond its 32-byte field
    bytes.resize(126 + 10);      // the second record cut short
    test::write_bytes(bbs_dir() / "FILES.RA", bytes);
    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 2u);
    // Only the start is compared: with the length byte at 255 the text may run on to the end of
    // its field, but not past the 31 characters that a 32-byte field with a length byte can hold.
    EXPECT_EQ(ref(FILEAREA_FILE, recs[0]).text("area_name").substr(0, 3), "one");
    EXPECT_LE(ref(FILEAREA_FILE, recs[0]).text("area_name").size(), 31u);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[1]).text("area_name"), "two");
    // The 10 bytes left of the second record cover the length byte and the three letters of its
    // name. The security lies behind the cut and must read as zero, not as a remainder of the
    // first record.
    EXPECT_EQ(ref(FILEAREA_FILE, recs[1]).get("download_security"), 0);
}

// The name has 8 characters, two of them blanks, but its length byte claims 30. The text must end
// at the first NUL before the blanks are trimmed; the other way round, the blanks would be hidden
// behind the zeros and stay.
TEST_F(AreaImport, LengthPrefixedTextsEndAtTheirFirstNul) {
    configure(0);
    write_definitions("ra2_files_ra", {[](record_ref& r) {
        r.set_text("area_name", "Area 1  ");
        r.set_text("area_path", "C:\\FILES\\NEW");
    }});
    std::vector<uint8_t> bytes = test::read_bytes(bbs_dir() / "FILES.RA");
    bytes[4] = 30;    // the name's length byte counts the zero fill
    bytes[46] = 30;   // and so does the path's
    test::write_bytes(bbs_dir() / "FILES.RA", bytes);
    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[0]).text("area_name"), "Area 1");
    EXPECT_EQ(ref(FILEAREA_FILE, recs[0]).text("area_path"), "C:\\FILES\\NEW\\");
}

TEST_F(AreaImport, ListingPathsLongerThanTheirFieldAreReported) {
    configure(8);
    // The directory is 3 + 36 + 1 = 40 characters, which just fits the area path. Only the listing
    // path, with the 9 characters of FILES.BBS added, becomes too long.
    std::string dir = "C:\\" + std::string(36, 'P') + "\\";
    write_definitions("concord_fareas_dat", {[&](record_ref& r) {
        r.set_text("area_name", "Long");
        r.set_text("area_path", dir);
        r.set("area_options", 512);   // a FILES.BBS listing in the area directory
    }});
    ASSERT_TRUE(import_file_areas(run));
    auto lines = log_lines();
    bool reported = false;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    for (const auto& l : lines) reported = reported || l.rfind("? Listing of file area #1 too long", 0) == 0;
    EXPECT_TRUE(reported);
}

TEST_F(AreaImport, EveryCutOfEveryLayoutReadsCleanly) {
    // Each layout's two-record file, cut at every length and with junk
    // bytes: the import either reads what is there or keeps the records.
    for (const record_schema* layout : bbs_layouts()) {
        // Looks for the lowest bbs_type that uses the layout, among file and message definitions
        // alike, since the import can only be steered by type. A layout shared by several types is
        // tested once.
        int type = -1;
        bool msg = false;
        for (int t = 0; t <= 12 && type < 0; ++t) {
            if (file_area_definition(t).layout == layout) type = t;
            // The comma keeps both assignments under the one if; as two statements, msg would be
            // set for file layouts as well.
            if (msg_area_definition(t).layout == layout) type = t, msg = true;
        }
        ASSERT_GE(type, 0) << layout->name;
        SCOPED_TRACE(layout->name);
        configure(type);
        std::vector<uint8_t> full(size_t(layout->size) * 2);
        // A fixed pattern instead of random bytes, so a failure can be repeated. As 37 is odd, the
        // low byte takes all 256 values before it repeats.
        for (size_t i = 0; i < full.size(); ++i) full[i] = uint8_t(i * 37 + 11);
        // Steps by single bytes near both ends and by 7 in between, to keep the run short. The
        // full length is always reached: for two records of 126 bytes the lengths go 0 to 8, then
        // 15 and so on to 246, then singly up to 252.
        for (size_t len = 0; len <= full.size(); len += (len < 8 || len + 8 > full.size()) ? 1 : 7) {
            test::write_bytes(bbs_dir() / layout->file_name, std::vector<uint8_t>(full.begin(), full.begin() + len));
            bool ok = msg ? import_msg_areas(run) : import_file_areas(run);
            EXPECT_EQ(ok, len > 0) << len;
            // Rounds up, since a record cut short still counts as an area: 127 bytes of a 126-byte
            // layout are (127 + 125) / 126 = 2 areas. With length 0 the import fails and the new
            // record file is left with its one record.
            size_t expect_records = len == 0 ? 1 : (len + layout->size - 1) / layout->size;
            EXPECT_EQ(records(msg ? MSGAREA_FILE : FILEAREA_FILE).size(), std::max<size_t>(expect_records, 1));
        }
        // The counts above hold because the lengths only grow within a layout. Records left from
        // this layout would stay, marked deleted, and spoil the counts of the next one.
        test::fs::remove(zeb_dir() / "FILEAREA.ZEB");
        test::fs::remove(zeb_dir() / "MSGAREA.ZEB");
    }
}

TEST_F(AreaImport, EmptyDefinitionFileKeepsTheRecords) {
    configure(0);
    write_area_records(FILEAREA_FILE, 3, [](record_ref& r, int) { r.set_text("area_name", "kept"); });
    // The file exists and opens but holds no area, which is a different path from a missing file:
    // the import gets as far as reading the records and then gives up before marking any.
    test::write_bytes(bbs_dir() / "FILES.RA", {});
    EXPECT_FALSE(import_file_areas(run));
    EXPECT_TRUE(log_mentions("? No areas in 'C:\\BBS\\FILES.RA' - area records kept"));
    for (auto& r : records(FILEAREA_FILE)) EXPECT_EQ(ref(FILEAREA_FILE, r).get("deleted"), 0);
    EXPECT_EQ(ctx.config().get("file_areas_date"), 0) << "the next run tries again";
}

TEST_F(AreaImport, FiveThousandAreas) {
    // Far more areas than the other tests use, all appended or refreshed in one import. The last
    // record is checked for name and number, so a count that wrapped or a list cut off on the way
    // would show.
    configure(2);
    std::vector<area_setter> areas;
    for (int i = 1; i <= 5000; ++i)
        areas.push_back([i](record_ref& r) {
            r.set_text("area_name", "Area " + std::to_string(i));
            r.set_text("area_path", "C:\\F\\");
        });
    write_definitions("qbbs_filecfg_dat", areas);
    ASSERT_TRUE(import_file_areas(run));
    auto recs = records(FILEAREA_FILE);
    ASSERT_EQ(recs.size(), 5000u);
    EXPECT_EQ(ref(FILEAREA_FILE, recs[4999]).text("area_name"), "Area 5000");
    EXPECT_EQ(ref(FILEAREA_FILE, recs[4999]).get("fdb_number"), 5000);
}

}  // namespace
}  // namespace zeb
