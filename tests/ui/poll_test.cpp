// The input poll through kvpc's mouse and keyboard: keys, the cross
// following the mouse, the press feedback on panel items (drawn once per
// press), the rubber band clamped to its limit, and normalise_rect.
#include "graphics/video.h"
#include "input/input.h"
#include "pc/events.h"
#include "tests/ui/ui_test.h"
#include "ui/cursor.h"
#include "ui/item.h"
#include "ui/panel_tables.h"
#include "ui/poll.h"
#include "ui/rubber_band.h"

namespace kvtest {
namespace {

class Poll : public UiTest {
protected:
    void SetUp() override {
        start(640);
        pointer_install();
        pointer_set_limits({0, 0, 1000, 1000});  // lets a test report a point off the limit
        set_panel(&region_edit_panel);
        region_edit_panel.items[EDIT_REGION].state = ITEM_DOWN;
        for (int i : {EDIT_DEL, EDIT_REGION, EDIT_CAPTURE, EDIT_REDRAW}) draw_item(int16_t(i), "Xx", 0);
        pointer_set_pos(300, 300);
        set_write_mode(WRITE_XOR);
        set_color(128);
        show_cursor();
    }
    static void move(int x, int y) { pc::event_pointer_move(x, y); }
    static void left(bool down) { pc::event_button(pc::MouseButton::left, down); }
    const Rect& rect(int i) { return region_edit_panel.items[i].rect; }
    int centre_x(int i) { return (rect(i).x0 + rect(i).x1) / 2; }
    int centre_y(int i) { return (rect(i).y0 + rect(i).y1) / 2; }
    // Polls n times and returns the keys seen, in order.
    std::vector<uint16_t> polls(int n) {
        std::vector<uint16_t> keys;
        for (int i = 0; i < n; ++i)
            if (uint16_t k = poll_input()) keys.push_back(k);
        return keys;
    }
    // The top band's colour, where the cross never reaches.
    int top_band(int i) { return pixel(rect(i).x0 + 2, rect(i).y0); }
};

TEST_F(Poll, HiddenCursorSeesNothing) {
    hide_cursor();
    key_push('x');
    EXPECT_EQ(poll_input(), 0);
    EXPECT_EQ(key_read(), 'x');  // still waiting
    Rect band = {-1, 0, 0, 0};
    mouse_state.drag_done = 1;
    EXPECT_EQ(poll_rubber_band(band, region_edit_panel.work_rect), 0);
    EXPECT_EQ(mouse_state.drag_done, 1);
}

TEST_F(Poll, KeysFromTheRingAndTheKeyboard) {
    key_push('q');
    pc::event_key(0x48, 0xE0);  // grey Up
    EXPECT_EQ(polls(3), (std::vector<uint16_t>{'q', 0x4800}));
}

TEST_F(Poll, CrossFollowsTheMouse) {
    hide_cursor();
    const Pixels clean = grab_screen();
    show_cursor();
    move(120, 80);
    EXPECT_EQ(poll_input(), 0);
    EXPECT_EQ(cursor_pos.x, 120);
    EXPECT_EQ(cursor_pos.y, 80);
    draw_cross(120, 80);  // takes the one cross left on the screen off again
    EXPECT_EQ(grab_screen(), clean);
}

TEST_F(Poll, PressFeedbackOncePerPress) {
    ASSERT_EQ(top_band(EDIT_DEL), 73);
    move(centre_x(EDIT_DEL), centre_y(EDIT_DEL));
    left(true);
    polls(2);
    EXPECT_EQ(highlighted_item, EDIT_DEL);
    EXPECT_EQ(top_band(EDIT_DEL), 74);  // sunken
    EXPECT_EQ(cursor_shown, 1);
    // While the press lasts nothing more is drawn, wherever the mouse goes.
    const int marker_x = rect(EDIT_DEL).x0 + 2, marker_y = rect(EDIT_DEL).y0;
    draw_pixel(int16_t(marker_x), int16_t(marker_y), 5 ^ 74);  // XOR: the band pixel becomes 5
    move(centre_x(EDIT_DEL) + 3, centre_y(EDIT_DEL) - 2);
    polls(3);
    EXPECT_EQ(pixel(marker_x, marker_y), 5);
    // The release on the button: raised again, and its key code arrives.
    left(false);
    EXPECT_EQ(polls(3), (std::vector<uint16_t>{'D'}));
    EXPECT_EQ(top_band(EDIT_DEL), 73);
    EXPECT_EQ(mouse_state.pressed_item, NO_PRESSED_ITEM);
    EXPECT_EQ(highlighted_item, 0xFF);
}

TEST_F(Poll, LatchedButtonPopsUpWhilePressed) {
    ASSERT_EQ(top_band(EDIT_REGION), 74);
    move(centre_x(EDIT_REGION), centre_y(EDIT_REGION));
    left(true);
    polls(2);
    EXPECT_EQ(top_band(EDIT_REGION), 73);
    // Let go elsewhere: the press is cancelled and the latched look returns.
    move(300, 300);
    left(false);
    EXPECT_TRUE(polls(3).empty());
    EXPECT_EQ(top_band(EDIT_REGION), 74);
    EXPECT_EQ(mouse_state.pressed_item, NO_PRESSED_ITEM);
}

TEST_F(Poll, DisabledItemTakesNoPress) {
    move(centre_x(EDIT_REDRAW) + 10, centre_y(EDIT_REDRAW) - 4);
    hide_cursor();
    const Pixels clean = grab(rect(EDIT_REDRAW));
    show_cursor();
    left(true);
    polls(2);
    left(false);
    EXPECT_TRUE(polls(3).empty());
    EXPECT_EQ(highlighted_item, 0xFF);
    hide_cursor();
    EXPECT_EQ(grab(rect(EDIT_REDRAW)), clean);
}

class Band : public Poll {
protected:
    Rect band = {-1, 0, 0, 0};
    const Rect& limit() { return region_edit_panel.work_rect; }  // (9, 2, 637, 446)
    void band_polls(int n) {
        for (int i = 0; i < n; ++i) poll_rubber_band(band, limit());
    }
    // The screen with the cursor off, and the band taken off too if asked.
    Pixels screen(bool without_band) {
        hide_cursor();
        if (without_band) frame_rect(band);
        Pixels p = grab_screen();
        if (without_band) frame_rect(band);
        show_cursor();
        return p;
    }
};

TEST_F(Band, ClampedToTheLimit) {
    const Pixels clean = screen(false);
    move(100, 100);
    left(true);
    band_polls(2);
    EXPECT_EQ(banding, 1);
    EXPECT_EQ(band, (Rect{100, 100, 100, 100}));
    move(700, 500);
    band_polls(2);
    EXPECT_EQ(band, (Rect{100, 100, 637, 446}));
    move(300, 0);  // above the limit
    band_polls(2);
    EXPECT_EQ(band, (Rect{100, 100, 300, 2}));
    move(700, 500);
    band_polls(1);
    left(false);
    band_polls(2);
    EXPECT_EQ(banding, 0);
    // The band stays on the screen as the last poll of the drag left it.
    EXPECT_EQ(band, (Rect{100, 100, 637, 446}));
    EXPECT_EQ(screen(true), clean);
}

TEST_F(Band, NewDragErasesTheOldBand) {
    const Pixels clean = screen(false);
    move(50, 60);
    left(true);
    band_polls(2);
    move(90, 120);
    band_polls(2);
    left(false);
    band_polls(2);
    move(200, 200);
    left(true);
    band_polls(2);
    move(260, 230);
    band_polls(2);
    left(false);
    band_polls(2);
    EXPECT_EQ(band, (Rect{200, 200, 260, 230}));
    EXPECT_EQ(screen(true), clean);  // only the second band was there
}

// A caller that takes the band away while the button is still held (a key
// that adds it as a region mid-drag) sees no band for the rest of that
// drag, and nothing is drawn where the band was; the next drag draws one.
TEST_F(Band, BandTakenAwayDuringTheDragStaysAway) {
    const Pixels clean = screen(false);
    move(100, 100);
    left(true);
    band_polls(2);
    move(200, 150);
    band_polls(2);
    hide_cursor();
    frame_rect(band);
    band.x0 = -1;
    show_cursor();
    move(250, 200);
    band_polls(2);
    move(300, 220);
    band_polls(2);
    left(false);
    band_polls(2);
    EXPECT_EQ(band.x0, -1);
    EXPECT_EQ(screen(false), clean);

    move(50, 60);
    left(true);
    band_polls(2);
    move(90, 120);
    band_polls(2);
    left(false);
    band_polls(2);
    EXPECT_EQ(band, (Rect{50, 60, 90, 120}));
    EXPECT_EQ(screen(true), clean);
}

TEST_F(Band, PollTakesTheFinishedDrag) {
    mouse_state.drag_done = 1;
    band_polls(1);
    EXPECT_EQ(mouse_state.drag_done, 0);
    EXPECT_EQ(band.x0, -1);
}

TEST(NormaliseRect, OrdersAndPullsInside) {
    const Rect limit = {9, 2, 637, 446};
    struct {
        Rect in, out;
    } cases[] = {
        {{5, 1, 700, 300}, {10, 3, 636, 300}},
        {{50, 40, 10, 5}, {10, 5, 50, 40}},
        {{9, 2, 637, 446}, {9, 2, 637, 446}},  // corners on the limit stay
        {{700, 500, 0, 0}, {10, 3, 636, 445}},
    };
    for (auto& c : cases) {
        Rect r = c.in;
        normalise_rect(r, limit);
        EXPECT_EQ(r, c.out) << ::testing::PrintToString(c.in);
    }
}

}  // namespace
}  // namespace kvtest
