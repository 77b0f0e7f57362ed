// Message boxes and the memory failure box on kvpc with an input script as
// the user: the box's place and look while it waits, the screen put back
// after it, which key or click ends the wait, and what it leaves behind.
#include <array>

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "pc/events.h"
#include "tests/ui/ui_test.h"
#include "ui/message_box.h"
#include "ui/memory_error.h"
#include "ui/panel_tables.h"
#include "ui/text_box.h"
#include "ui/wait.h"

namespace kvtest {
namespace {

class MessageBox : public UiTest {
protected:
    void begin(const std::string& lines) {
        start(640, pc::PIECE_SCRIPT, script(lines));
        for (int y = 0; y <= full.y1; y += 2) fill({0, int16_t(y), full.x1, int16_t(y)}, 75);
    }
    std::array<int, 3> dac(int i) {
        int16_t r = 0, g = 0, b = 0;
        video_driver.read_dac(static_cast<int16_t>(i), &r, &g, &b);
        return {r, g, b};
    }
    const Rect around = {0, 180, 300, 250};
};

TEST_F(MessageBox, ShownAtItsPlaceAndTakenAwayAgain) {
    begin("key Enter\n");
    const Pixels before = grab(around);
    const Pixels shown =
        at_first_wait(around, [] { message_box(10, 200, "This region overlaps another."); });
    EXPECT_EQ(grab(around), before);
    EXPECT_EQ(dac(96), (std::array<int, 3>{40, 0, 0}));

    // (10, 200)-(254, 226): 1.5 cells plus one cell per character wide, two
    // cells high, outlined in black.
    for (int x = 10; x <= 254; ++x) {
        EXPECT_EQ(shown.at(x, 200), 64) << x;
        EXPECT_EQ(shown.at(x, 226), 64) << x;
    }
    for (int y = 200; y <= 226; ++y) {
        EXPECT_EQ(shown.at(10, y), 64) << y;
        EXPECT_EQ(shown.at(254, y), 64) << y;
    }
    EXPECT_EQ(shown.at(255, 210), before.at(255, 210));
    EXPECT_EQ(shown.at(10, 227), before.at(10, 227));
    EXPECT_EQ(shown.at(12, 202), 96);
    EXPECT_EQ(shown.at(14, 203), 64);  // inner frame, inset by half a cell and a quarter
    EXPECT_EQ(shown.at(250, 223), 64);
    // Yellow text from one cell in, on the baseline 219.
    Rect text{-1, -1, -1, -1};
    for (int y = 200; y <= 226; ++y)
        for (int x = 10; x <= 254; ++x)
            if (shown.at(x, y) == 70) {
                if (text.x0 < 0) text = {int16_t(x), int16_t(y), int16_t(x), int16_t(y)};
                text.x0 = std::min<int16_t>(text.x0, int16_t(x));
                text.x1 = std::max<int16_t>(text.x1, int16_t(x));
                text.y1 = std::max<int16_t>(text.y1, int16_t(y));
            }
    EXPECT_GE(text.x0, 18);
    EXPECT_LE(text.x0, 19);
    EXPECT_LE(text.x1, 18 + 29 * 8);
    EXPECT_GE(text.y0, 219 - 12);
    EXPECT_LE(text.y1, 219);
}

// A key typed before the box does not end it; the next one does and is
// used up, so the key after it is the next the program reads.
TEST_F(MessageBox, EarlierKeyIgnoredDismissingKeyUsedUp) {
    begin("key 'y'\nkey 'z'\n");
    pc::event_key(0x2D, 'x');
    message_box(10, 200, "Hello");
    EXPECT_EQ(key_read(), 'z');
}

// The click ends the box; the key code of the button clicked, which the
// tracker pushes on release, is thrown away.
TEST_F(MessageBox, ClickEndsItAndItsKeyCodeIsSwallowed) {
    begin("click 231 467\nkey 'z'\n");  // the Del button
    pointer_install();
    pointer_set_limits(full);
    set_panel(&region_edit_panel);
    message_box(10, 200, "Hello");
    EXPECT_EQ(key_read(), 'z');
}

TEST_F(MessageBox, LinesOfATextBox) {
    begin("");
    const Rect r = {50, 50, 250, 110};  // 60 high: two lines start at 50 + 17 + 13
    SavedArea area = alloc_saved_area(r, 0);
    char text[] = "One\rTwo";
    draw_text_box(r, area, text, 64, 96, 70);
    EXPECT_STREQ(text, "One\rTwo");  // the caller's text stays whole
    const Rect first = bounds({51, 51, 249, 80}, 70), second = bounds({51, 81, 249, 109}, 70);
    EXPECT_LE(first.y1, 80);
    EXPECT_GE(first.y0, 80 - 12);
    EXPECT_LE(second.y1, 93);
    EXPECT_GE(second.y0, 93 - 12);
    EXPECT_GE(first.x0, 58);
    EXPECT_GE(second.x0, 58);
    restore_area(r, area);
    free_saved_area(area, r);
}

TEST_F(MessageBox, NoMemoryShowsTheMemoryBoxInstead) {
    begin("key Enter\n");
    const Pixels before = grab_screen();
    pc::far_fail_nth(1);
    const Pixels shown = at_first_wait(full, [] { message_box(10, 200, "Hello"); });
    EXPECT_EQ(shown.at(10, 200), before.at(10, 200));  // no message box
    EXPECT_EQ(shown.at(180, 227), 96);
    EXPECT_EQ(pixel(180, 227), 64);  // left black
}

TEST_F(MessageBox, MemoryBoxAtItsPlace) {
    begin("key Enter\n");
    const Pixels before = grab_screen();
    const Pixels shown = at_first_wait(full, [] { memory_error_screen(); });
    // (180, 227)-(460, 266): 35 cells by 3, its top a cell above the middle.
    EXPECT_EQ(shown.at(180, 227), 96);
    EXPECT_EQ(shown.at(460, 266), 96);
    EXPECT_EQ(shown.at(179, 227), before.at(179, 227));
    EXPECT_EQ(shown.at(461, 266), before.at(461, 266));
    EXPECT_EQ(shown.at(180, 267), before.at(180, 267));
    EXPECT_EQ(shown.at(184, 230), 64);  // frame (184, 230)-(456, 263)
    EXPECT_EQ(shown.at(456, 263), 64);
    EXPECT_EQ(shown.at(185, 231), 96);
    // Two lines of yellow text from x = 196, baselines 246 and 259.
    Rect line1{-1, -1, -1, -1}, line2{-1, -1, -1, -1};
    for (int y = 228; y <= 262; ++y)
        for (int x = 185; x <= 455; ++x) {
            if (shown.at(x, y) != 70) continue;
            Rect& b = y <= 246 ? line1 : line2;
            if (b.x0 < 0) b = {int16_t(x), int16_t(y), int16_t(x), int16_t(y)};
            b.x0 = std::min<int16_t>(b.x0, int16_t(x));
            b.x1 = std::max<int16_t>(b.x1, int16_t(x));
            b.y1 = std::max<int16_t>(b.y1, int16_t(y));
        }
    EXPECT_GE(line1.x0, 196);
    EXPECT_LE(line1.x0, 197);                // "E" of "ERROR"
    EXPECT_GE(line1.y0, 246 - 12);
    EXPECT_GE(line2.x0, 196 + 4 * 8);        // four blanks before "Hit"
    EXPECT_LE(line2.x1, 196 + 27 * 8);       // and after "continue"
    EXPECT_LE(line2.y1, 259);
    EXPECT_GT(line2.y0, 246);
    EXPECT_EQ(grab({180, 227, 460, 266}), (Pixels{{180, 227, 460, 266}, std::vector<uint8_t>(281 * 40, 64)}));
    // Inside the frame, the two lines as they are drawn in yellow on the red.
    const Rect inside{185, 231, 455, 262};
    fill(inside, 96);
    set_write_mode(WRITE_REPLACE);
    set_color(70);
    move_to(196, 246);
    draw_text("ERROR -- Not enough MAIN MEMORY");
    move_to(196, 259);
    draw_text("    Hit any key to continue    ");
    EXPECT_EQ(within(shown, inside), grab(inside));
}

TEST_F(MessageBox, MemoryBoxSkippedInTextMode) {
    begin("");  // no input: a wait would end the run
    set_graphics(0);
    memory_error_screen();
    EXPECT_EQ(display_state(), 0);
}

// The boxes in the cell the font was last given, at both resolutions and
// with the -h cell on a 640 x 480 screen; a message box leaves that cell
// as it found it.
class CellBoxes : public MessageBox, public ::testing::WithParamInterface<Screen> {
protected:
    // The advance of one character: the width of the font's cell.
    static int advance() {
        move_to(0, 0);
        draw_char(' ');
        return current_x();
    }
};

TEST_P(CellBoxes, LaidOutInTheFontsCell) {
    const Screen& screen = GetParam();
    start(screen, pc::PIECE_SCRIPT, script("key Enter\nkey Enter\n"));
    const int cw = screen.cell_w, ch = screen.cell_h;
    for (int y = 0; y <= full.y1; y += 2) fill({0, int16_t(y), full.x1, int16_t(y)}, 75);

    const char text[] = "This region overlaps another.";  // 29 characters
    const Rect r = {10, 200, int16_t(10 + int(1.5 * cw) + 29 * cw), int16_t(200 + 2 * ch)};
    const Rect area = {0, 190, int16_t(r.x1 + 10), int16_t(r.y1 + 10)};
    const Pixels before = grab(area);
    const Pixels shown = at_first_wait(area, [&] { message_box(10, 200, text); });
    EXPECT_EQ(grab(area), before);
    EXPECT_EQ(advance(), cw);  // the caller's cell is still the font's
    for (int x = r.x0; x <= r.x1; ++x) {
        EXPECT_EQ(shown.at(x, r.y0), 64) << x;
        EXPECT_EQ(shown.at(x, r.y1), 64) << x;
    }
    for (int y = r.y0; y <= r.y1; ++y) {
        EXPECT_EQ(shown.at(r.x0, y), 64) << y;
        EXPECT_EQ(shown.at(r.x1, y), 64) << y;
    }
    EXPECT_EQ(shown.at(r.x1 + 1, r.y0 + 5), before.at(r.x1 + 1, r.y0 + 5));
    EXPECT_EQ(shown.at(r.x0 + 5, r.y1 + 1), before.at(r.x0 + 5, r.y1 + 1));
    // Inner frame inset by half a cell and a quarter.
    EXPECT_EQ(shown.at(r.x0 + cw / 2, r.y0 + ch / 4 + 1), 64);
    EXPECT_EQ(shown.at(r.x1 - cw / 2, r.y1 - ch / 4 - 1), 64);
    // One line of yellow text from one cell in, on its baseline.
    const int baseline = r.y0 + (r.y1 - r.y0 - ch) / 2 + ch;
    Rect t{-1, -1, -1, -1};
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            if (shown.at(x, y) == 70) {
                if (t.x0 < 0) t = {int16_t(x), int16_t(y), int16_t(x), int16_t(y)};
                t.x0 = std::min<int16_t>(t.x0, int16_t(x));
                t.x1 = std::max<int16_t>(t.x1, int16_t(x));
                t.y1 = std::max<int16_t>(t.y1, int16_t(y));
            }
    ASSERT_GE(t.x0, 0);
    EXPECT_GE(t.x0, r.x0 + cw);
    EXPECT_LE(t.x0, r.x0 + cw + cw / 4);
    EXPECT_LE(t.x1, r.x0 + cw + 29 * cw);
    EXPECT_GT(t.x1, r.x0 + cw + 28 * cw);
    EXPECT_GE(t.y0, baseline - ch + 1);
    EXPECT_LE(t.y1, baseline);

    // The memory failure box: 35 cells by 3, its top a cell above the middle.
    const int x0 = (max_x() + 1) / 2 + (-35 * cw) / 2, y0 = (max_y() + 1) / 2 - ch;
    const Rect b = {int16_t(x0), int16_t(y0), int16_t(x0 + 35 * cw), int16_t(y0 + 3 * ch)};
    const Pixels memory = at_first_wait(full, [] { memory_error_screen(); });
    EXPECT_EQ(memory.at(b.x0, b.y0), 96);
    EXPECT_EQ(memory.at(b.x1, b.y1), 96);
    EXPECT_NE(memory.at(b.x0 - 1, b.y0 + 1), 96);
    EXPECT_NE(memory.at(b.x1 + 1, b.y1), 96);
    EXPECT_NE(memory.at(b.x0, b.y1 + 1), 96);
    EXPECT_EQ(memory.at(b.x0 + cw / 2, b.y0 + ch / 4), 64);
    EXPECT_EQ(memory.at(b.x1 - cw / 2, b.y1 - ch / 4), 64);
    // Its two lines from two cells in, the first on the baseline 1.5 cells down.
    const Rect line1 = {int16_t(b.x0 + 1), int16_t(b.y0 + 1), int16_t(b.x1 - 1),
                        int16_t(b.y0 + int(1.5 * ch))};
    Rect yellow{-1, -1, -1, -1};
    for (int y = line1.y0; y <= line1.y1; ++y)
        for (int x = line1.x0; x <= line1.x1; ++x)
            if (memory.at(x, y) == 70 && (yellow.x0 < 0 || x < yellow.x0)) yellow = {int16_t(x), 0, 0, 0};
    EXPECT_GE(yellow.x0, b.x0 + 2 * cw);
    EXPECT_LE(yellow.x0, b.x0 + 2 * cw + cw / 4);
    EXPECT_EQ(bounds(b, 96).x0, -1);  // left black
    EXPECT_EQ(advance(), cw);
}

INSTANTIATE_TEST_SUITE_P(Screens, CellBoxes, ::testing::ValuesIn(SCREENS), screen_name);

TEST_F(MessageBox, WaitForAKeyOrAClick) {
    begin("key Esc\nclick 5 5\nkey 'z'\n");
    wait_for_user();  // Esc
    wait_for_user();  // the click
    EXPECT_EQ(key_read(), 'z');
}

}  // namespace
}  // namespace kvtest
