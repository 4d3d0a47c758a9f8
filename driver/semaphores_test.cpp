/*
 * Runs the creating and the removing of semaphore files against a real list in a test directory,
 * then checks both the files on disk and the lines logged. Both calls read SEMAPHOR.CTL anew, so
 * the list has to stay in place between them. The log is read back from ZEB.L$G after close_files.
 */
#include "driver/semaphores.h"

#include "core/activity_log.h"
#include "tests/support/config_dir.h"

namespace zeb {
namespace {

class Semaphores : public test::config_dir_test {};

TEST_F(Semaphores, NoListNoLines) {
    load();
    activity_log log(ctx);
    create_semaphores(ctx, log);
    remove_semaphores(ctx, log);
    // Without a list both calls return before logging, and the log object alone creates no file.
    EXPECT_FALSE(fs::exists(zeb_dir() / "ZEB.L$G"));
}

TEST_F(Semaphores, CreatesEmptiesAndRemovesTheListedFiles) {
    // The line for each semaphore is logged at level 1 and would not show at level 0.
    config.ref().set(config_f::log_level, 1);
    load();
    fs::create_directories(drive() / "FLAGS");
    test::write_file(drive() / "FLAGS" / "OLD.FLG", "content");
    // Blanks go before the trailing backslash, so the first line becomes C:\FLAGS\BUSY.FLG. The
    // last line is empty: it is logged as '' but no file is touched for it.
    test::write_file(zeb_dir() / "SEMAPHOR.CTL", "  C:\\FLAGS\\BUSY.FLG\\  \r\nC:\\FLAGS\\OLD.FLG\r\n\r\n");
    activity_log log(ctx);
    create_semaphores(ctx, log);
    EXPECT_TRUE(fs::exists(drive() / "FLAGS" / "BUSY.FLG"));
    // Opening for writing empties a flag file that already exists.
    EXPECT_EQ(fs::file_size(drive() / "FLAGS" / "OLD.FLG"), 0u);
    remove_semaphores(ctx, log);
    EXPECT_FALSE(fs::exists(drive() / "FLAGS" / "BUSY.FLG"));
    EXPECT_FALSE(fs::exists(drive() / "FLAGS" / "OLD.FLG"));
    log.close_files();
    std::vector<std::string> texts;
    for (const auto& l : test::read_lines(zeb_dir() / "ZEB.L$G"))
        if (!l.empty()) texts.push_back(l.substr(16));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "[STARTUP] Processing 'C:\\ZEB\\SEMAPHOR.CTL'",
                         "[STARTUP] Creating semaphore 'C:\\FLAGS\\BUSY.FLG'",
                         "[STARTUP] Creating semaphore 'C:\\FLAGS\\OLD.FLG'",
                         "[STARTUP] Creating semaphore ''",
                         "[SHUTDOWN] Processing 'C:\\ZEB\\SEMAPHOR.CTL'",
                         "[SHUTDOWN] Removing semaphore 'C:\\FLAGS\\BUSY.FLG'",
                         "[SHUTDOWN] Removing semaphore 'C:\\FLAGS\\OLD.FLG'",
                         "[SHUTDOWN] Removing semaphore ''",
                     }));
}

TEST_F(Semaphores, LevelZeroShowsOnlyTheProcessingLines) {
    load();
    test::write_file(zeb_dir() / "SEMAPHOR.CTL", "C:\\BUSY.FLG\r\nQ:\\UNMAPPED.FLG\r\n");
    activity_log log(ctx);
    create_semaphores(ctx, log);
    remove_semaphores(ctx, log);
    log.close_files();
    auto lines = test::read_lines(zeb_dir() / "ZEB.L$G");
    // One "Processing" line from each call; the four lines for the two flags are held back.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(log.failed_operations, 0);   // an unmakeable flag is passed over
}

}  // namespace
}  // namespace zeb
