/*
 * Checks the dry run's report helpers by comparing their output with exact expected text. Diffs
 * are tested in two ways: fixed pairs pin the hunk headers and context, and random edits are
 * checked by replaying the diff with a small patch routine and comparing the result with the
 * edited lines. The record tests build zero-filled images, change fields through a record view
 * over the string's own bytes, and expect one line for each difference.
 */
#include "driver/dry_run_report.h"

#include <gtest/gtest.h>

#include <random>

#include "core/record_schemas.h"
#include "core/schema.h"
#include "users/user_file.h"
#include "users/user_msgs.h"

namespace zeb {
namespace {

// Applies the hunks of a unified diff to the lines of `before` (line ends
// left out), checking every context and removed line on the way.
bool apply(const std::string& diff, const std::vector<std::string>& before, std::vector<std::string>& after) {
    // Each diff line must end in LF, the last one too, since the search position moves to just
    // past the LF found.
    std::vector<std::string> lines;
    for (size_t at = 0; at < diff.size();) {
        size_t end = diff.find('\n', at);
        lines.push_back(diff.substr(at, end - at));
        at = end + 1;
    }
    after.clear();
    size_t next = 0;   // index in before
    // Skips the two name headers. An empty diff has no lines at all, so the old text is copied
    // whole below.
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("@@ -", 0) == 0) {
            // The number parse stops at the first non-digit: "@@ -8,4 +8,4 @@" gives start 8 and
            // length 4, so old lines up to index 7 are copied first. With length 0 the start
            // already counts the lines before the hunk, and "-0,0" must not be lowered below zero.
            size_t start = std::stoul(l.substr(4));
            size_t len = std::stoul(l.substr(l.find(',') + 1));
            size_t from = len ? start - 1 : start;
            while (next < from) after.push_back(before[next++]);
            continue;
        }
        char kind = l[0];
        std::string text = l.substr(1);
        if (kind == '+') {
            after.push_back(text);
        } else {
            // Context and removed lines both use up an old line and must match it; only context
            // reaches the result.
            if (next >= before.size() || before[next] != text) return false;
            if (kind == ' ') after.push_back(text);
            ++next;
        }
    }
    while (next < before.size()) after.push_back(before[next++]);
    return true;
}

// Adds CR LF to each line, while the patch routine compares bare lines: the diff prints its lines
// without the CR.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

TEST(UnifiedDiff, HunksWithContext) {
    struct {
        const char* before;
        const char* after;
        const char* diff;
    } cases[] = {
        {"a\nb\nc\n", "a\nb\nc\n", ""},
        {"a\nb\nc\n", "a\nB\nc\n", "--- X\n+++ X\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
        {"", "new\n", "--- X\n+++ X\n@@ -0,0 +1,1 @@\n+new\n"},
        {"old\r\n", "", "--- X\n+++ X\n@@ -1,1 +0,0 @@\n-old\n"},
        // Changes more than six lines apart are two hunks.
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", "0\n2\n3\n4\n5\n6\n7\n8\n9\n10\n12\n",
         "--- X\n+++ X\n@@ -1,4 +1,4 @@\n-1\n+0\n 2\n 3\n 4\n@@ -8,4 +8,4 @@\n 8\n 9\n 10\n-11\n+12\n"},
        // A last line without its end differs from one with it.
        {"a\nb", "a\nb\n", "--- X\n+++ X\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(unified_diff("X", c.before, c.after), c.diff) << c.before << "|" << c.after;
}

// Random edits of a listing: the diff, applied to the old lines, gives the
// new ones.
TEST(UnifiedDiff, AppliedToTheOldTextGivesTheNew) {
    // The fixed seed repeats the same edits on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> before;
        int n = int(rng() % 40);
        // Only twelve different texts for up to 39 lines, so repeated lines are common and the
        // diff has to cope with ambiguous matches.
        for (int i = 0; i < n; ++i) before.push_back("line " + std::to_string(rng() % 12));
        std::vector<std::string> after = before;
        int edits = int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            int what = int(rng() % 3);
            // The position may be one past the end: an insertion there appends, while a removal or
            // change is skipped. An empty list can only grow.
            size_t at = after.empty() ? 0 : rng() % (after.size() + 1);
            if (what == 0 || after.empty()) after.insert(after.begin() + long(at), "new " + std::to_string(rng() % 5));
            else if (at < after.size() && what == 1) after.erase(after.begin() + long(at));
            else if (at < after.size()) after[at] = "changed";
        }
        std::string diff = unified_diff("X", joined(before), joined(after));
        std::vector<std::string> got;
        ASSERT_TRUE(apply(diff, before, got)) << diff;
        EXPECT_EQ(got, after) << diff;
    }
}

TEST(UnifiedDiff, TooManyChangesAreSummed) {
    std::string a, b;
    for (int i = 0; i < 100; ++i) a += "a" + std::to_string(i) + "\n", b += "b" + std::to_string(i) + "\n";
    // No line is shared, so 100 removals and 100 additions exceed the limit of 50.
    EXPECT_EQ(unified_diff("X", a, b, 50), "--- X\n+++ X\n@@ 100 lines -> 100 lines: too many changes to show line by line @@\n");
}

TEST(DryRunReport, TextOrBinary) {
    EXPECT_TRUE(looks_like_text("FILES.BBS line\r\n\x1b[1mcolour\x1b[0m\r\n\x1a"));
    // The explicit length keeps the NUL in the string; without it the text would end after "JAM".
    EXPECT_FALSE(looks_like_text(std::string("JAM\0", 4)));
}

// Record files are told by field, named values by name; records that came
// or went by number.
TEST(DryRunReport, RecordFilesByField) {
    const record_schema& s = layouts::filearea_layout;
    std::string before(2 * s.size, '\0');
    std::string after = before + std::string(s.size, '\0');
    {
        // The view starts one record in, so the edits land in record 2, counting from 1. Record 3
        // stays all zero and is reported as added with no fields.
        record_ref r(s, reinterpret_cast<uint8_t*>(after.data()) + s.size, s.size);
        r.set_text("area_name", "Uploads");
        r.set("storage_type", 2);
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(record_changes("filearea.zeb", before, after, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"record 2 area_name: \"\" -> \"Uploads\"",
                                             "record 2 storage_type: FILEDB -> FILESBBS", "record 3 added"}));
    EXPECT_FALSE(record_changes("FILES.BBS", before, after, lines));
}

// The user file is told by the package's record layout, past a header the
// layout has; without a package it is not a record file.
TEST(DryRunReport, UserFilesByTheirPackagesLayout) {
    const user_file_layout& concord = *user_layout_for(int(bbs_type::concord));
    std::string before(concord.header_size + 2 * concord.main->size, '\0');
    std::string after = before;
    // Offset 3 lies in the header, which is reported as a hexadecimal byte range instead of by
    // field.
    after[3] = 1;
    record_ref(*concord.main, reinterpret_cast<uint8_t*>(after.data()) + concord.header_size + concord.main->size,
               concord.main->size)
        .set("security", 20);
    std::vector<std::string> lines;
    ASSERT_TRUE(record_changes("USERINFO.DAT", before, after, lines, int(bbs_type::concord)));
    EXPECT_EQ(lines, (std::vector<std::string>{"header: bytes changed: 0x3-0x3", "record 2 security: 0 -> 20"}));
    EXPECT_FALSE(record_changes("USERINFO.DAT", before, after, lines));

    std::string sent(layouts::birthday_layout.size, '\0');
    std::string more = sent + sent;
    // Fills only the day of the appended record, so the line for the added record names that one
    // field.
    record_ref(layouts::birthday_layout, reinterpret_cast<uint8_t*>(more.data()) + sent.size(), sent.size()).set("day", 21);
    lines.clear();
    ASSERT_TRUE(record_changes("BIRTHDAY.ZEB", sent, more, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"record 2 added: day 21"});
}

}  // namespace
}  // namespace zeb
