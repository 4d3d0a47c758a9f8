#include "tests/support/listing_fixture.h"

#include "platform/dos_path.h"

namespace zeb {
namespace {

class Listing : public test::listing_test {
protected:
    file_entry* named(const std::string& name) {
        file_entry* e = new_entry();
        e->name = name;
        return e;
    }
    std::string names() {
        std::string out;
        for (file_entry* e = area->head; e; e = e->next) {
            out += e->name.empty() ? "-" : e->name;
            // Every back link matches its forward link.
            EXPECT_EQ(e->next ? e->next->prev : area->tail, e);
        }
        if (area->head) {
            EXPECT_EQ(area->head->prev, nullptr);
        }
        return out;
    }
};

TEST_F(Listing, ListOperationsKeepBothLinks) {
    start();
    append_entry(*area, named("B"));
    // A chain appended in one go (the moved entries of another area).
    file_entry* c = named("C");
    c->next = named("D");
    append_entry(*area, c);
    EXPECT_EQ(names(), "BCD");
    insert_after(*area, nullptr, named("A"));
    insert_after(*area, area->tail, named("E"));
    EXPECT_EQ(names(), "ABCDE");
    free_chain(unlink_entry(*area, c));
    EXPECT_EQ(names(), "ABDE");

    // A run reordered between the entries around it, at the head and the tail.
    auto e = entries();
    std::vector<file_entry*> run = {e[2], e[1]};
    relink_run(*area, e[0], e[3], run);
    EXPECT_EQ(names(), "ADBE");
    e = entries();
    std::vector<file_entry*> all = {e[3], e[2], e[1], e[0]};
    relink_run(*area, nullptr, nullptr, all);
    EXPECT_EQ(names(), "EBDA");

    file_entry* copy = copy_entry(*area->head);
    EXPECT_EQ(copy->name, "E");
    EXPECT_EQ(copy->next, nullptr);
    append_entry(*area, copy);
    auto index = name_index(*area);
    EXPECT_EQ(index.at("E"), area->head);   // the first of two
    free_entries(*area);
    EXPECT_EQ(area->head, nullptr);
    EXPECT_EQ(area->tail, nullptr);
}

TEST_F(Listing, LoadAreaRecordCopiesTheRecord) {
    std::vector<uint8_t> second = rec;
    record_ref(*record_schema_for(FILEAREA_FILE), second.data(), second.size()).set_text("area_name", "Second");
    test::write_records(zeb_dir(), *record_schema_for(FILEAREA_FILE), {rec, second});
    start();
    ASSERT_TRUE(load_area_record(*area, 2));
    EXPECT_EQ(area->area_number, 2u);
    EXPECT_EQ(area->record().text("area_name"), "Second");
}

TEST_F(Listing, DirectoryOfASingleDirectoryArea) {
    area_ref().set_text("area_path", "c:\\files");
    start();
    EXPECT_EQ(file_directory(*area, "ANY.ZIP"), "C:\\FILES\\");
    EXPECT_EQ(area->record().text("area_path"), "C:\\FILES\\");
    EXPECT_EQ(file_path(*area, "ANY.ZIP"), "C:\\FILES\\ANY.ZIP");
    for (const char* bad : {"..", "..\\X.ZIP", "A/B", "C:X", ".", ""}) {
        EXPECT_EQ(file_path(*area, bad), std::nullopt) << bad;
    }
    EXPECT_TRUE(logged("? [FILE_PATH] '..\\X.ZIP' in area #1 is not a plain file name, skipped"));
}

TEST_F(Listing, DirectoryOfAMultipleDirectoryArea) {
    fs::create_directories(drive() / "ONE");
    fs::create_directories(drive() / "TWO");
    test::write_file(drive() / "TWO" / "IN2.ZIP", "x");
    test::write_file(drive() / "ONE" / "BOTH.ZIP", "x");
    test::write_file(drive() / "TWO" / "BOTH.ZIP", "x");
    fs::create_directories(drive() / "ONE" / "SUBDIR.ZIP");   // a directory is not a file
    test::write_file(drive() / "ZEB" / "FA_3.CTL", "C:\\ONE\r\n\r\nC:\\MISSING\\\r\nC:\\TWO\\\r\n");
    area_ref().set_text("area_path", "C:\\ZEB\\FA_3.CTL\\");
    start(3);
    EXPECT_EQ(file_directory(*area, "in2.zip"), "C:\\TWO\\");
    EXPECT_EQ(file_directory(*area, "BOTH.ZIP"), "C:\\ONE\\");
    EXPECT_EQ(file_directory(*area, "SUBDIR.ZIP"), "C:\\TWO\\");   // the last one tried
    EXPECT_EQ(file_directory(*area, "NOWHERE.ZIP"), "C:\\TWO\\");
    EXPECT_EQ(area->record().text("area_path"), "C:\\ZEB\\FA_3.CTL");
    EXPECT_TRUE(logged("? [FILE_DIRECTORY] Directory 'C:\\MISSING\\' listed in 'C:\\ZEB\\FA_3.CTL' does not exist"));

    // The control file of another area number is not this area's list.
    start(4);
    EXPECT_EQ(file_directory(*area, "X"), "C:\\ZEB\\FA_3.CTL\\");

    // A list that names no directory gives none.
    test::write_file(drive() / "ZEB" / "FA_3.CTL", "");
    host::forget_directory_cache();
    start(3);
    EXPECT_EQ(file_directory(*area, "X"), std::nullopt);
}

}  // namespace
}  // namespace zeb
