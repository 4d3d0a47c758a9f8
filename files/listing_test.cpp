#include "tests/support/listing_fixture.h"

#include "platform/dos_path.h"

namespace zeb {
namespace {

class Listing : public test::listing_test {
protected:
    static entry_ptr named(const std::string& name) {
        entry_ptr e = new_entry();
        e->name = name;
        return e;
    }
    std::string names() {
        std::string out;
        for (file_entry* e = area->list.head; e; e = e->next) {
            out += e->name.empty() ? "-" : e->name;
            // Every back link matches its forward link.
            EXPECT_EQ(e->next ? e->next->prev : area->list.tail, e);
        }
        if (area->list.head) {
            EXPECT_EQ(area->list.head->prev, nullptr);
        }
        return out;
    }
};

TEST_F(Listing, ListOperationsKeepBothLinks) {
    start();
    entry_list& list = area->list;
    append_entry(list, named("B"));
    file_entry* c = append_entry(list, named("C"));
    append_entry(list, named("D"));
    EXPECT_EQ(names(), "BCD");
    insert_after(list, nullptr, named("A"));
    insert_after(list, list.tail, named("E"));
    EXPECT_EQ(names(), "ABCDE");
    entry_ptr gone = unlink_entry(list, c);
    EXPECT_EQ(gone.get(), c);
    EXPECT_EQ(gone->next, nullptr);
    EXPECT_EQ(names(), "ABDE");
    EXPECT_EQ(list.size(), 4u);
    // The list still holds every linked entry, and only those: unlinking
    // the others one by one gives each back once.
    for (file_entry* e : entries()) EXPECT_TRUE(unlink_entry(list, e));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.head, nullptr);
    append_entry(list, std::move(gone));
    append_entry(list, named("X"));
    EXPECT_EQ(names(), "CX");
    EXPECT_EQ(unlink_entry(list, list.tail)->name, "X");
    EXPECT_EQ(unlink_entry(list, list.head)->name, "C");

    for (const char* n : {"A", "B", "D", "E"}) append_entry(list, named(n));
    // A run reordered between the entries around it, at the head and the tail.
    auto e = entries();
    std::vector<file_entry*> run = {e[2], e[1]};
    relink_run(list, e[0], e[3], run);
    EXPECT_EQ(names(), "ADBE");
    e = entries();
    std::vector<file_entry*> all = {e[3], e[2], e[1], e[0]};
    relink_run(list, nullptr, nullptr, all);
    EXPECT_EQ(names(), "EBDA");

    entry_ptr copy = copy_entry(*list.head);
    EXPECT_EQ(copy->name, "E");
    EXPECT_EQ(copy->next, nullptr);
    append_entry(list, std::move(copy));
    auto index = name_index(list);
    EXPECT_EQ(index.at("E"), list.head);   // the first of two
    free_entries(list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

TEST_F(Listing, DescriptionsAreLinesWithoutLineEnds) {
    struct split_case {
        std::string text, line_end;
        std::vector<std::string> lines;
        bool open_end;
    } cases[] = {
        {"", "\r\n", {}, false},
        {"\r\n", "\r\n", {""}, false},
        {"one\r\ntwo\r\n", "\r\n", {"one", "two"}, false},
        {"one\r\ntwo", "\r\n", {"one", "two"}, true},
        // Line ends of other formats are characters of the line.
        {"lone\nLF\rCR\r\r\n", "\r\n", {"lone\nLF\rCR\r"}, false},
        {"a\rb\r", "\r", {"a", "b"}, false},
        {"1\n2\n3\n4\n5\n\n", "\n", {"1", "2", "3", "4", "5", ""}, false},
    };
    for (const split_case& c : cases) {
        description_text d = description_text::split(c.text, c.line_end);
        std::vector<std::string> got;
        for (size_t i = 0; i < d.size(); ++i) got.emplace_back(d.line(i));
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_EQ(d.open_end, c.open_end) << c.text;
        EXPECT_EQ(d.joined(c.line_end), c.text);   // nothing lost
    }
    // A line given with a line feed of its own is kept whole.
    description_text held;
    held.add_line("a");
    held.add_line("b\nc");
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(held.line(1), "b\nc");
    EXPECT_EQ(held.joined("\r\n"), "a\r\nb\nc\r\n");
    EXPECT_EQ(held, description_text::split("a\r\nb\nc\r\n", "\r\n"));
    EXPECT_TRUE(held.contains('\n'));

    // A line that holds every character cannot be kept whole: it is split
    // where it holds the separator, and the count stays true.
    std::string every(256, '\0');
    for (int c = 0; c < 256; ++c) every[size_t(c)] = char(c);
    held.add_line(every);
    size_t walked = 0, pos = 0;
    for (std::string_view l; held.next_line(pos, l);) ++walked;
    EXPECT_EQ(walked, held.size());

    description_text d = description_text::from_lines("a\nb\n");
    EXPECT_EQ(d.joined("\r\n"), "a\r\nb\r\n");
    EXPECT_TRUE(d.contains('b'));
    EXPECT_FALSE(d.contains('\n'));
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d, description_text());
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
    host::forget_directory_cache(host);
    start(3);
    EXPECT_EQ(file_directory(*area, "X"), std::nullopt);
}

}  // namespace
}  // namespace zeb
