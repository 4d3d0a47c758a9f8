/*
 * Draws the status screen into a console model and reads rows, cells and the cursor state back, so
 * the layout is checked by position. No log is attached, which makes the failure count 0. The
 * second test draws the layout before it updates the fields, since update_status writes just the
 * values and relies on the frame being there.
 */
#include "core/status_console.h"

#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "core/config_store.h"

namespace zeb {
namespace {

TEST(StatusConsole, ScreenLayout) {
    host::console screen(false);
    status_console con(screen);
    con.bbs_software = "Maximus 3.01;extra";
    draw_status_screen(con);
    EXPECT_EQ(screen.row_text(0), "\xD5" + std::string(78, '\xCD') + "\xB8");
    EXPECT_EQ(screen.row_text(1).substr(0, 43), "\xB3 ZEB 3.01 - (Windows Version)  Oct 26 1996");
    EXPECT_EQ(screen.cell(0, 1).colour, 0x71);
    EXPECT_EQ(screen.row_text(11).substr(9, 40), "\xBA BBS Type       : Maximus 3.01         ");
    EXPECT_EQ(screen.row_text(14).substr(11, 18), "Errors         : 0");
    EXPECT_EQ(screen.row_text(17).substr(11, 60), std::string(60, '\xB1'));
    EXPECT_EQ(screen.cell(11, 17).colour, 8);
    EXPECT_EQ(screen.row_text(23), std::string(80, '\xC4'));
    EXPECT_FALSE(screen.cursor_visible());
}

TEST(StatusConsole, UpdatePadsAndCutsToFortyColumns) {
    host::console screen(false);
    status_console con(screen);
    draw_status_screen(con);
    status_text st;
    st.option_text = std::string(50, 'O');
    st.area_text = "Area one\nsecond line";
    update_status(con, st);
    // The 41st character read is the frame in column 68: fifty letters must not run over it.
    EXPECT_EQ(screen.row_text(13).substr(28, 41), std::string(40, 'O') + "\xBA");
    EXPECT_EQ(screen.row_text(12).substr(28, 40), "Area one" + std::string(32, ' '));
    // A shorter text must leave no letters of the fifty before it.
    st.option_text = "Short";
    update_status(con, st);
    EXPECT_EQ(screen.row_text(13).substr(28, 40), "Short" + std::string(35, ' '));
    EXPECT_EQ(screen.cell(28, 13).colour, 3);
}

}  // namespace
}  // namespace zeb
