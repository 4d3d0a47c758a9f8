// The configuration layouts: every table is sound (fields inside the record,
// no overlaps, unique names, widths that fit their types), the catalogue of
// record files is right, the offsets that other parts of the program address
// directly agree with the tables, and a default record holds its defaults at
// the right bytes.
#include "core/record_schemas.h"
#include "core/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace zeb {
namespace {

// The width a field of this type must have in a table. A result of 0 also ends the check in
// check_schema, whose `if` takes it as false, so a type left to the default case is held to no
// width here.
uint32_t expected_width(field_type t) {
    switch (t) {
        case field_type::u8: case field_type::i8: case field_type::chr: return 1;
        case field_type::u16: case field_type::i16: case field_type::dos_date: case field_type::dos_time: return 2;
        case field_type::u32: case field_type::i32: return 4;
        case field_type::area_set: return 1024;
        default: return 0;   // any width
    }
}

// Field names must be lower-case identifiers: "new_days" passes, while "NewDays", "2nd", "_x", an
// empty name and a null pointer all fail. Digits and underscores are accepted by the loop, so the
// last line has to check separately that the first character is a letter.
bool is_lower_identifier(const char* name) {
    if (!name || !*name) return false;
    for (const char* p = name; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_')) return false;
    return name[0] >= 'a' && name[0] <= 'z';
}

// Checks one layout and every entry layout it reaches through its tables.
void check_schema(const record_schema& s, std::set<const record_schema*>& seen) {
    // A layout already visited is skipped. Two tables can therefore share an entry layout without
    // it being checked twice, and the recursion below ends even if layouts refer to each other.
    // The caller also counts this set, so the insert must happen for each layout reached.
    if (!seen.insert(&s).second) return;
    SCOPED_TRACE(s.name);
    // An ASSERT leaves only the current call of check_schema. The caller goes on with its next
    // field or layout, so one broken table does not hide faults in the others.
    ASSERT_FALSE(s.fields.empty());
    std::set<std::string> names;
    std::vector<std::pair<uint32_t, uint32_t>> spans;   // [begin, end)
    for (const field& f : s.fields) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(is_lower_identifier(f.name));
        EXPECT_TRUE(names.insert(f.name).second) << "duplicate name";
        EXPECT_NE(f.note, nullptr);
        ASSERT_GE(f.count, 1u);
        // The sum is made in 64 bits. In 32 bits a huge offset or count could wrap to a small
        // number and pass the size check below. A table spans width times count bytes: 16 options
        // of 2 bytes at 149 end at 181.
        uint64_t end = uint64_t(f.offset) + uint64_t(f.width) * f.count;
        EXPECT_LE(end, s.size) << "field runs past the record";
        if (uint32_t w = expected_width(f.type)) {
            EXPECT_EQ(f.width, w);
        }
        // Bit fields get 0 from expected_width because several widths are legal for them, so they
        // are checked here instead.
        if (f.type == field_type::bits) {
            EXPECT_TRUE(f.width == 1 || f.width == 2 || f.width == 4);
        }
        if (f.type == field_type::table) {
            // This has to be an ASSERT, because the lines below read through the pointer.
            ASSERT_NE(f.sub, nullptr);
            // One entry of the table is as wide as the layout that describes it. If the two
            // differed, entry i would be looked up at the wrong byte for every i above 0.
            EXPECT_EQ(f.sub->size, f.width);
            // Entry layouts carry the number -2 and no file name, which sets them apart from the
            // configuration (-1) and the record files (0 and up).
            EXPECT_EQ(f.sub->number, -2);
            EXPECT_EQ(f.sub->file_name, nullptr);
            check_schema(*f.sub, seen);
        } else {
            EXPECT_EQ(f.sub, nullptr);
            // Only tables repeat. A plain field with a count above 1 would cover bytes that its
            // type does not describe.
            EXPECT_EQ(f.count, 1u);
        }
        // Both directions must be unique: one name may not stand for two values, and one value may
        // not have two names.
        std::set<std::string> value_names;
        std::set<uint32_t> values;
        for (const value_name& v : f.names) {
            EXPECT_TRUE(value_names.insert(v.name).second) << "duplicate value name " << v.name;
            EXPECT_TRUE(values.insert(v.value).second) << "duplicate value " << v.value;
            if (f.type == field_type::bits) {
                // A power of two shares no bit with the number below it: 4 & 3 is 0, but 6 & 5 is
                // 4, so 6 is refused. Zero passes this test too.
                EXPECT_EQ(v.value & (v.value - 1), 0u) << v.name << " is not one bit";
            }
            // The value names of a table are entry indexes, so with a count of 16 the highest one
            // allowed is 15.
            if (f.type == field_type::table) {
                EXPECT_LT(v.value, f.count) << v.name << " names no entry";
            }
        }
        spans.emplace_back(f.offset, uint32_t(end));
    }
    // Once the spans are in order of their start, comparing neighbours is enough to find an
    // overlap. Ends are exclusive, so a field may start exactly where the one before it stops.
    // Gaps between fields are allowed.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first) << "fields overlap at offset " << spans[i].first;
}

TEST(RecordSchemas, EveryLayoutIsSound) {
    std::set<const record_schema*> seen;
    check_schema(config_schema(), seen);
    // The catalogue leaves out the configuration, which is why that layout is checked on its own
    // first. The shared set carries over from one call to the next.
    for (const record_schema* s : record_file_schemas()) check_schema(*s, seen);
    // The set holds addresses, so an entry layout used by several tables counts once. A new
    // layout, or a new kind of table entry, changes this sum and has to be added here.
    EXPECT_EQ(seen.size(), 1u + 9u + 5u);   // config, the nine, and the entry layouts
}

TEST(RecordSchemas, CatalogueOfRecordFiles) {
    struct row {
        int number;
        const char* name;
        const char* file;
        uint32_t size;
        int32_t deleted;
        int32_t area_set;   // offset of the trailing area set, or -1
    };
    // The rows stand in catalogue order, which is not the same as the number: 6 is not in use, so
    // usermsgs has index 6 but number 7.
    const row rows[] = {
        {0, "lists", "LISTS.ZEB", 1377, 299, 353},
        {1, "archives", "ARCHIVES.ZEB", 153, 97, -1},
        {2, "enforce", "ENFORCE.ZEB", 175, 173, -1},
        {3, "logs", "LOGS.ZEB", 145, 45, -1},
        {4, "filearea", "FILEAREA.ZEB", 197, 145, -1},
        {5, "bulletin", "BULLETIN.ZEB", 1145, 69, 121},
        {7, "usermsgs", "USERMSGS.ZEB", 1174, 146, 150},
        {8, "msgarea", "MSGAREA.ZEB", 180, 128, -1},
        {9, "maint", "MAINT.ZEB", 107, 55, -1},
    };
    auto all = record_file_schemas();
    // The loop indexes both lists with the same i, so a difference in length must stop the test
    // here.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(r.name);
        const record_schema* s = all[i];
        // Addresses are compared, not contents: the look-ups by number and by name must both lead
        // to the very object that the catalogue lists.
        EXPECT_EQ(s, record_schema_for(r.number));
        EXPECT_EQ(s, record_schema_named(r.name));
        EXPECT_EQ(s->number, r.number);
        EXPECT_STREQ(s->name, r.name);
        EXPECT_STREQ(s->file_name, r.file);
        EXPECT_EQ(s->size, r.size);
        EXPECT_EQ(s->deleted_offset, r.deleted);
        // The offset of the deletion mark is held twice, as deleted_offset and as a field of the
        // table, and the two must not drift apart.
        const field* del = s->find("deleted");
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(int32_t(del->offset), r.deleted);
        EXPECT_EQ(del->type, field_type::u16);
        const field* set = s->find("area_set");
        if (r.area_set < 0) {
            EXPECT_EQ(set, nullptr);
        } else {
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(int32_t(set->offset), r.area_set);
            // For lists this is 353 + 1024 = 1377, for bulletin 121 + 1024 = 1145, and for
            // usermsgs 150 + 1024 = 1174.
            EXPECT_EQ(set->offset + set->width, s->size);   // it ends the record
        }
    }

    const record_schema& config = config_schema();
    EXPECT_EQ(config.size, config_size);
    EXPECT_EQ(config.number, -1);
    EXPECT_STREQ(config.file_name, "CONFIG.ZEB");
    EXPECT_EQ(record_schema_for(-1), &config);
    EXPECT_EQ(record_schema_named("config"), &config);
    // 6 is the gap in the numbering, 10 lies just past the last file, and -2 is the number entry
    // layouts carry, which must not lead to one of them.
    for (int unknown : {6, 10, -2, 100}) EXPECT_EQ(record_schema_for(unknown), nullptr) << unknown;
    // The look-up by name is case-sensitive, and it does not hand out entry layouts.
    EXPECT_EQ(record_schema_named("FILEAREA"), nullptr);
    EXPECT_EQ(record_schema_named("archiver_set"), nullptr);
}

// Offsets at which the rest of the program addresses fields directly; a
// slip in a table shows here.
TEST(RecordSchemas, FieldsWhereOtherCodeExpectsThem) {
    // One expected field. The offsets are written out as plain numbers rather than taken from the
    // handles, so a table that shifts cannot shift the expectation with it.
    struct where {
        const char* schema;
        const char* field;
        uint32_t offset;
        field_type type;
    };
    const where cases[] = {
        {"config", "version", 0, field_type::u16},
        {"config", "file_areas_time", 10, field_type::dos_time},
        {"config", "msg_areas_date", 16, field_type::dos_date},
        {"config", "sysop_name", 118, field_type::text},
        {"config", "archiver_table", 241, field_type::table},
        {"config", "scanner_table", 5101, field_type::table},
        {"config", "system_path", 6601, field_type::text},
        {"config", "bbs_path", 6683, field_type::text},
        {"config", "temp_path", 6765, field_type::text},
        {"config", "listing_directory", 6806, field_type::text},
        {"config", "message_base_path", 6888, field_type::text},
        {"config", "okfile_form", 7138, field_type::u16},
        {"config", "gif_info", 7152, field_type::u16},
        {"config", "adopt_description", 7158, field_type::text},
        {"config", "continuation_chars", 7199, field_type::text},
        {"config", "dl_counter_open", 7210, field_type::chr},
        {"config", "description_column", 7212, field_type::u16},
        {"config", "keep_secure_archives", 7277, field_type::u16},
        {"config", "remove_bad_archives", 7283, field_type::u16},
        {"config", "skip_nested_archives", 7287, field_type::u16},
        {"config", "sysop_message_area", 7289, field_type::u16},
        {"config", "switch_enabled", 7291, field_type::u16},
        {"config", "semicolon_continuation", 7295, field_type::u16},
        {"config", "log_level", 7297, field_type::i16},
        {"config", "rearc_same_type", 7299, field_type::u16},
        {"config", "area_import_mode", 7301, field_type::u16},
        {"config", "create_missing_listings", 7307, field_type::u16},
        {"filearea", "download_security", 123, field_type::i32},
        {"filearea", "rearc_type", 133, field_type::u16},
        {"filearea", "area_flags", 139, field_type::bits},
        {"filearea", "options", 149, field_type::table},
        {"msgarea", "board", 126, field_type::u16},
        {"lists", "line_template", 248, field_type::text},
        {"lists", "new_days", 295, field_type::u16},
        {"maint", "last_run", 8, field_type::i32},
        {"enforce", "threshold", 4, field_type::i32},
        {"logs", "resume_offset", 51, field_type::i32},
    };
    for (const where& w : cases) {
        SCOPED_TRACE(std::string(w.schema) + "." + w.field);
        const record_schema* s = record_schema_named(w.schema);
        // An ASSERT in the test body ends the whole test, so the cases after a missing layout or
        // field are not tried.
        ASSERT_NE(s, nullptr);
        const field* f = s->find(w.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->offset, w.offset);
        EXPECT_EQ(f->type, w.type);
    }
    // The header ends before the body's first setting.
    for (const field& f : config_schema().fields) {
        // A field that starts inside the header must also end inside it, so none may straddle the
        // boundary.
        if (f.offset < config_header_size) {
            EXPECT_LE(f.offset + f.width, config_header_size) << f.name;
        }
    }
}

// The option words sit at 149 + 2 * index in the order the pass names them.
TEST(RecordSchemas, FileAreaOptionWordsByName) {
    const record_schema& s = *record_schema_named("filearea");
    const field* options = s.find("options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->count, 16u);
    EXPECT_EQ(options->width, 2u);
    const char* order[] = {"SORT", "HEADERS", "ADOPT", "ORPHAN", "OLD", "BACKUP", "PACK", "REARC",
                           "COMMENT", "SCAN", "IMPORTDIZ", "EXPORTDIZ", "IMPORTBBS", "EXPORTBBS",
                           "BBSDL", "MAILERDL"};
    // The names are indexed by position in the loop below, so their number has to be right first.
    ASSERT_EQ(options->names.size(), std::size(order));
    uint8_t rec[197] = {};
    record_ref ref(s, rec, sizeof rec);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_STREQ(options->names[i].name, order[i]);
        EXPECT_EQ(options->names[i].value, i);
        // The write goes through the handles and the check reads the raw bytes, which ties the
        // name, the index and the offset together. ORPHAN, for example, is index 3 and must appear
        // at 149 + 6 = 155.
        ref.entry(filearea_f::options, i).set(option_word_f::on, 1);
        EXPECT_EQ(get_u16(rec, sizeof rec, 149 + 2 * i), 1) << order[i];
    }
    // The sixteen words take up 149 to 180, so 181 is the first byte after them.
    EXPECT_EQ(get_u16(rec, sizeof rec, 181), 0);   // nothing written past the last word
}

// The compiler refuses handles and enumerators of names a table does not
// have (tests/compile_fail); these are the look-ups it goes by.
static_assert(field_index(layouts::filearea_fields, "area_name") != not_found);
// The misspelling is deliberate. These checks run while compiling, so a failure stops the build of
// this test rather than showing up in its results.
static_assert(field_index(layouts::filearea_fields, "area_nmae") == not_found);
static_assert(value_index(layouts::storage_type_names, "FILESBBS") != not_found);
static_assert(value_index(layouts::storage_type_names, "FILES_BBS") == not_found);
static_assert(filearea_f::storage_type.number.offset == 127 && filearea_f::storage_type.number.width == 2);
// These numbers are what gets stored in the records, so reordering an enumeration would change the
// meaning of existing files.
static_assert(uint16_t(storage_type::filesbbs) == 2 && uint16_t(sort_order::oldest) == 5 &&
              uint16_t(bbs_type::max_301) == 12 && uint16_t(area_flag::move_old) == 4);

TEST(RecordSchemas, HandlesReadAndWriteWhereTheTableSays) {
    std::vector<uint8_t> rec(197, 0);
    record_ref ref(*record_schema_named("filearea"), rec.data(), rec.size());
    ref.set(filearea_f::sort_order, sort_order::newest_name_desc);
    ref.set(filearea_f::download_security, -5);
    ref.set(filearea_f::area_flags, uint32_t(area_flag::cdrom) | uint32_t(area_flag::move_old));
    // Sixty characters go in and forty come back out below; byte 40 must still be zero, so the
    // text keeps its terminator.
    ref.set_text(filearea_f::area_name, std::string(60, 'x'));   // cut to the field
    EXPECT_EQ(get_u16(rec.data(), rec.size(), 135), 4);
    // The raw read is unsigned, and the cast brings back the sign. The next line checks that the
    // handle does this by itself.
    EXPECT_EQ(int32_t(get_u32(rec.data(), rec.size(), 123)), -5);
    EXPECT_EQ(ref.get(filearea_f::download_security), -5);
    EXPECT_TRUE(ref.has(filearea_f::area_flags, area_flag::move_old));
    // A flag that was not set must read as false, so the check is on the single bit and not on the
    // field being non-zero.
    EXPECT_FALSE(ref.has(filearea_f::area_flags, area_flag::bbs_flag));
    EXPECT_EQ(ref.text(filearea_f::area_name), std::string(40, 'x'));
    EXPECT_EQ(rec[40], 0);
    // A handle that names nothing (a field one layout of a family lacks).
    EXPECT_EQ(ref.get(number_field{}), 0);
    EXPECT_EQ(ref.text(text_field{}), "");
    // The record holds non-zero data by now. Comparing all of it shows that a write through an
    // empty handle changes no byte anywhere, not even at offset 0.
    const std::vector<uint8_t> before = rec;
    ref.set(number_field{}, 7);
    ref.set_text(text_field{}, "x");
    EXPECT_EQ(rec, before);
}

// Unlike an empty handle, which is ignored, a name given as a string that the layout lacks ends
// the program. EXPECT_DEATH runs the statement in a child process and matches the message on its
// error output. The DeathTest suffix makes googletest run this suite before the others.
TEST(RecordSchemasDeathTest, AnUnknownNameStopsTheProgramInEveryBuild) {
    uint8_t rec[197] = {};
    record_ref ref(*record_schema_named("filearea"), rec, sizeof rec);
    EXPECT_DEATH(ref.get("area_nmae"), "layout 'filearea' has no field 'area_nmae'");
    EXPECT_DEATH(ref.set_text("areaname", "x"), "no field 'areaname'");
}

std::vector<uint8_t> defaults_of(const record_schema& s) {
    // The record starts out full of 0xEE, so a byte that apply_defaults fails to write stays
    // visible. With a zeroed buffer, the checks for zero bytes in the tests below would pass even
    // if nothing had been cleared.
    std::vector<uint8_t> rec(s.size, 0xEE);
    apply_defaults(s, rec.data());
    return rec;
}

std::string text_at(const std::vector<uint8_t>& rec, size_t off, size_t width) {
    return get_fixed_text(rec.data(), rec.size(), off, width);
}

TEST(RecordSchemas, ConfigDefaults) {
    std::vector<uint8_t> c = defaults_of(config_schema());
    const size_t n = c.size();
    EXPECT_EQ(get_u16(c.data(), n, 0), config_version);
    EXPECT_EQ(text_at(c, 7158, 41), "No description available");
    EXPECT_EQ(text_at(c, 7199, 11), "+-!|");
    EXPECT_EQ(c[7210], '[');
    EXPECT_EQ(c[7211], ']');
    EXPECT_EQ(get_u16(c.data(), n, 7142), 2);
    EXPECT_EQ(get_u16(c.data(), n, 7212), 2);
    EXPECT_EQ(get_u16(c.data(), n, 7277), 1);
    EXPECT_EQ(get_u16(c.data(), n, 7279), 1);
    EXPECT_EQ(get_u16(c.data(), n, 7281), 1024);
    // Directory-dependent defaults are left to whoever makes the configuration.
    EXPECT_EQ(text_at(c, 6601, 41), "");
    EXPECT_EQ(text_at(c, 7052, 41), "");

    // Archiver table: set 1 of every type, set 2 the same except ZIP, set 3 empty.
    const size_t arj = 241 + 324 * 1;
    // An archiver entry is 324 bytes, three sets of 108. Within a set there are program names at 0
    // and 12 and argument texts at 24 and 66, and 66 + 42 = 108. The ARJ entry starts at 241 + 324
    // = 565, so its second set is at 673 and its third at 781.
    EXPECT_EQ(text_at(c, arj, 12), "ARJ.EXE");
    EXPECT_EQ(text_at(c, arj + 24, 42), "a -e -m1 -s -t0 -y");
    EXPECT_EQ(text_at(c, arj + 66, 42), "e -c -y");
    EXPECT_EQ(text_at(c, arj + 108, 12), "ARJ.EXE");
    EXPECT_EQ(text_at(c, arj + 216, 12), "");
    const size_t rar = 241 + 324 * 9;
    EXPECT_EQ(text_at(c, rar + 66, 42), "E -Y -STD -EP -C-");
    const size_t zip = 241 + 324 * 6;
    EXPECT_EQ(text_at(c, zip, 12), "PKZIP.EXE");
    EXPECT_EQ(text_at(c, zip + 12, 12), "PKUNZIP.EXE");
    // ZIP is the type whose second set differs from its first, so both are checked in full.
    EXPECT_EQ(text_at(c, zip + 108, 12), "ZIP.EXE");
    EXPECT_EQ(text_at(c, zip + 108 + 12, 12), "UNZIP.EXE");
    EXPECT_EQ(text_at(c, zip + 108 + 24, 42), "-k -j");
    EXPECT_EQ(text_at(c, zip + 108 + 66, 42), "-C -j -o");

    // Scanner 0, sets 1 and 2; scanner 1 empty.
    for (size_t set : {size_t(5101), size_t(5201)}) {
        // A scanner set is 100 bytes: the last field starts at 96 and is 4 wide. That puts the
        // second set at 5201.
        EXPECT_EQ(text_at(c, set, 12), "SCAN.EXE");
        EXPECT_EQ(text_at(c, set + 12, 42), "/nomem /sub /all");
        EXPECT_EQ(text_at(c, set + 54, 42), "C:\\UTILITY\\");
        EXPECT_EQ(text_at(c, set + 96, 4), "1");
    }
    // 5301 is where a third set of scanner 0 starts, and 5401 is the first set of scanner 1, three
    // sets of 100 bytes after 5101.
    EXPECT_EQ(text_at(c, 5301, 12), "");
    EXPECT_EQ(text_at(c, 5401, 12), "");

    // The same through the tables, as the program reads them.
    record_ref ref(config_schema(), c.data(), n);
    // Each entry() call narrows the view to one entry of a table, so the calls must follow the
    // nesting: table, then set, then field. The archive type serves directly as the index into the
    // table.
    EXPECT_EQ(ref.entry(config_f::archiver_table, uint32_t(archive_type::lzh))
                  .entry(archiver_entry_f::set1, 0)
                  .text(archiver_set_f::unpacker),
              "LHA.EXE");
    EXPECT_EQ(ref.entry(config_f::scanner_table, 0).entry(scanner_entry_f::set1, 0).text(scanner_set_f::virus_errorlevel),
              "1");
    EXPECT_EQ(ref.get(config_f::dl_counter_close), ']');

    // Bytes that no setting names stay zero (the editor's own bytes).
    for (size_t off : {size_t(2), size_t(18), size_t(3481), size_t(6642), size_t(6929), size_t(7214),
                       size_t(7309), n - 1})
        EXPECT_EQ(c[off], 0) << off;
}

TEST(RecordSchemas, RecordDefaults) {
    std::vector<uint8_t> lists = defaults_of(*record_schema_for(0));
    EXPECT_EQ(text_at(lists, 248, 41), "@FN @SIZE @DATE @DLS @DESC");
    EXPECT_EQ(get_u16(lists.data(), lists.size(), 295), 30);

    std::vector<uint8_t> bulletin = defaults_of(*record_schema_for(5));
    // Pairs of byte offset and expected word. The zeros are listed too, because they are settings
    // whose default is 0.
    const std::pair<size_t, uint16_t> words[] = {{4, 10}, {8, 15}, {10, 0}, {12, 3}, {14, 0},
                                                 {16, 3}, {18, 0}, {20, 0}, {22, 3}};
    for (auto [off, value] : words) EXPECT_EQ(get_u16(bulletin.data(), bulletin.size(), off), value) << off;

    // Every byte not given a default is zero; the all-zero kinds are all zero.
    auto count_nonzero = [](const std::vector<uint8_t>& rec) {
        return std::count_if(rec.begin(), rec.end(), [](uint8_t b) { return b != 0; });
    };
    // The template has 26 characters, spaces included, and none of them is a zero byte. The other
    // default, 30, fits in one byte and adds 1, which makes 27.
    EXPECT_EQ(count_nonzero(lists), long(std::strlen("@FN @SIZE @DATE @DLS @DESC")) + 1);
    // Of the nine words above, five are not zero (10, 15, 3, 3 and 3), and each fits in a single
    // byte.
    EXPECT_EQ(count_nonzero(bulletin), 5);
    // These are the record files other than lists and bulletin. Giving one of them a default that
    // is not zero means taking it out of this list.
    for (int number : {1, 2, 3, 4, 7, 8, 9}) {
        std::vector<uint8_t> rec = defaults_of(*record_schema_for(number));
        EXPECT_EQ(count_nonzero(rec), 0) << number;
    }
}

}  // namespace
}  // namespace zeb
