// The cross cursor: the exact outline it inverts, its removal by drawing it
// again, and show_cursor / hide_cursor.
#include "graphics/video.h"
#include "input/input.h"
#include "tests/ui/ui_test.h"
#include "ui/cursor.h"

namespace kvtest {
namespace {

class Cursor : public UiTest {
protected:
    void SetUp() override {
        start(640);
        fill(full, 75);
        set_write_mode(WRITE_XOR);
        set_color(128);
    }
};

TEST_F(Cursor, CrossInvertsExactlyItsOutline) {
    const Rect around = {80, 80, 120, 120};
    const Pixels before = grab(around);
    draw_cross(100, 100);
    const Pixels after = grab(around);
    int inverted = 0;
    for (int y = around.y0; y <= around.y1; ++y)
        for (int x = around.x0; x <= around.x1; ++x) {
            if (after.at(x, y) == before.at(x, y)) continue;
            EXPECT_EQ(after.at(x, y), 75 ^ 128) << x << "," << y;
            // On the rows and columns one pixel beside the centre, within the arms.
            const int dx = x - 100, dy = y - 100;
            const bool on_row = (dy == 1 || dy == -1) && dx != 0 && std::abs(dx) <= 6;
            const bool on_column = (dx == 1 || dx == -1) && dy != 0 && std::abs(dy) <= 6;
            EXPECT_TRUE(on_row || on_column) << x << "," << y;
            ++inverted;
        }
    EXPECT_EQ(inverted, 4 * (6 + 6 - 1));  // four L shapes, every pixel once
    EXPECT_EQ(after.at(94, 101), 75 ^ 128);
    EXPECT_EQ(after.at(99, 106), 75 ^ 128);
    EXPECT_EQ(after.at(100, 100), 75);
    EXPECT_EQ(after.at(100, 101), 75);
    EXPECT_EQ(after.at(100, 106), 75);
    draw_cross(100, 100);
    EXPECT_EQ(grab(around), before);
}

TEST_F(Cursor, ArmsFollowTheirLengths) {
    cursor_arm_x = 10;
    cursor_arm_y = 4;
    draw_cross(100, 100);
    EXPECT_EQ(pixel(90, 101), 75 ^ 128);
    EXPECT_EQ(pixel(89, 101), 75);
    EXPECT_EQ(pixel(101, 104), 75 ^ 128);
    EXPECT_EQ(pixel(101, 105), 75);
}

TEST_F(Cursor, ShowAndHideEachDrawOnce) {
    pointer_set_pos(200, 150);
    const Pixels clean = grab_screen();
    hide_cursor();  // hidden already: nothing
    EXPECT_EQ(grab_screen(), clean);
    show_cursor();
    EXPECT_EQ(cursor_shown, 1);
    EXPECT_EQ(cursor_pos.x, 200);
    EXPECT_EQ(cursor_pos.y, 150);
    EXPECT_EQ(pixel(199, 151), 75 ^ 128);
    const Pixels shown = grab_screen();
    show_cursor();  // shown already: nothing
    EXPECT_EQ(grab_screen(), shown);
    pointer_set_pos(300, 300);  // hiding erases where it was drawn
    hide_cursor();
    EXPECT_EQ(cursor_shown, 0);
    EXPECT_EQ(grab_screen(), clean);
}

}  // namespace
}  // namespace kvtest
