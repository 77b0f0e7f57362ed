// The input layer on kvpc as the programs use it: clicks and drags through
// the mouse driver's handler, keys through the ring and the BIOS, the delay
// through the BIOS clock.
#include <vector>

#include "input/input.h"
#include "pc/events.h"
#include "tests/support/machine_test.h"

namespace {

// Simulated pointer, button and key events go in through kvpc, and the tests read back what the
// input layer made of them: key codes, mouse_state and the pointer position. Most tests call
// install() first, which connects the handler and gives it a panel, then post events and empty the
// waiting codes with drain(). A click on a button and a typed key come out of the same key_read.
// The layer keeps its state in globals, so it is reset after power-up and before each test body.
constexpr unsigned PIECES = pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK;

class Input : public kvtest::MachineTest {
protected:
    void SetUp() override {
        power(PIECES);
        input_reset();
    }
    void TearDown() override {
        // The handler comes out before the base class's teardown. Some tests have already removed
        // it or never installed it, so this relies on pointer_remove accepting a repeated call.
        pointer_remove();
        kvtest::MachineTest::TearDown();
    }

    // Buttons along the bottom, the work area above them.
    PanelItem items[4] = {
        {{10, 450, 100, 470}, 0x0041, ITEM_UP},     // "A"
        {{110, 450, 200, 470}, KEY_F10, ITEM_DOWN},
        {{210, 450, 300, 470}, 0x0052, ITEM_DISABLED},
        {{310, 450, 400, 470}, 0, ITEM_UP},         // no key code
    };
    // The panel points into items, so both live as long as the fixture. Rows 441 to 449 belong
    // neither to the work area nor to a button.
    Panel panel = {4, {0, 0, 639, 440}, items};

    void install() {
        // -1 means a driver was found, 0 that there is none. A failing ASSERT leaves only
        // install(); the calling test goes on.
        ASSERT_EQ(pointer_install(), -1);
        Rect screen = {0, 0, 639, 479};
        pointer_set_limits(screen);
        set_panel(&panel);
    }

    static void press(int x, int y, pc::MouseButton b = pc::MouseButton::left) {
        pc::event_pointer_move(x, y);
        pc::event_button(b, true);
    }
    static void release(int x, int y, pc::MouseButton b = pc::MouseButton::left) {
        pc::event_pointer_move(x, y);
        pc::event_button(b, false);
    }
    static void click(int x, int y) {
        press(x, y);
        release(x, y);
    }
    static void type(uint8_t scan, uint8_t ch) { pc::event_key(scan, ch); }

    // key_read waits when nothing is there, so it is called only after key_peek has reported a
    // code.
    static std::vector<uint16_t> drain() {
        std::vector<uint16_t> codes;
        while (key_peek()) codes.push_back(key_read());
        return codes;
    }
};

TEST_F(Input, ClickOnAnItemBecomesItsKeyCode) {
    install();
    click(50, 460);
    EXPECT_EQ(drain(), std::vector<uint16_t>{0x0041});
    click(110, 450);  // the corner is part of the item
    EXPECT_EQ(drain(), std::vector<uint16_t>{KEY_F10});
    EXPECT_EQ(mouse_state.pressed_buttons, 0);
}

// Press and release must fall on the same enabled item, and that item needs a non-zero code. The
// cases share one installed handler, so a press left over from one would disturb the next.
TEST_F(Input, PressesThatDoNotBecomeClicks) {
    install();
    struct Case {
        const char* what;
        int px, py, rx, ry;
    } cases[] = {
        {"released on another item", 50, 460, 150, 460},
        {"released on the work area", 50, 460, 300, 200},
        {"released between items", 50, 460, 105, 460},
        {"pressed on a disabled item", 250, 460, 250, 460},
        {"item without a key code", 350, 460, 350, 460},
        {"pressed between items", 105, 460, 50, 460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        press(c.px, c.py);
        release(c.rx, c.ry);
        EXPECT_TRUE(drain().empty());
        EXPECT_EQ(mouse_state.pressed_buttons, 0);
        EXPECT_EQ(mouse_state.drag_done, 0);
    }
}

TEST_F(Input, PressStateIsVisibleWhileHeld) {
    install();
    press(150, 460, pc::MouseButton::right);
    EXPECT_EQ(mouse_state.pressed_item, 1);
    EXPECT_EQ(mouse_state.pressed_buttons, BUTTON_RIGHT);
    release(150, 460, pc::MouseButton::right);
    EXPECT_EQ(mouse_state.pressed_buttons, 0);
    EXPECT_EQ(mouse_state.pressed_item, 1);  // the poll puts 0xFF back after redrawing
    EXPECT_EQ(drain(), std::vector<uint16_t>{KEY_F10});

    // An item in state 2 changes nothing.
    press(250, 460);
    // The press at 250 hits the disabled item 2, yet pressed_item still holds 1 from the click
    // before, which shows that the handler left the state alone.
    EXPECT_EQ(mouse_state.pressed_buttons, 0);
    EXPECT_EQ(mouse_state.pressed_item, 1);
    release(250, 460);
}

TEST_F(Input, KeysTypedBeforeAClickAreReadFirst) {
    install();
    type(0x1E, 'a');
    type(0x48, 0xE0);  // grey Up
    click(150, 460);
    EXPECT_EQ(drain(), (std::vector<uint16_t>{0x0061, KEY_UP, KEY_F10}));
}

TEST_F(Input, FullRingDropsNewCodes) {
    install();
    // Fifteen codes fill the ring; the sixteenth push is refused and the stored ones stay as they
    // are.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(key_push(static_cast<uint16_t>('a' + i)), 0);
    EXPECT_EQ(key_push('z'), -1);
    click(50, 460);  // lost
    std::vector<uint16_t> got = drain();
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front(), 'a');
    EXPECT_EQ(got.back(), 'a' + 14);
    // Code 0 is refused even with the ring empty, because key_peek uses 0 for "nothing waiting".
    EXPECT_EQ(key_push(0), -1);
    EXPECT_EQ(key_peek(), 0);
    // The ring runs on over its slots.
    for (int round = 0; round < 3; ++round) {
        // Thirty codes pass through a ring that takes 15 at a time, so its positions have to wrap
        // without losing the order.
        for (int i = 0; i < 10; ++i) key_push(static_cast<uint16_t>(0x100 + i));
        for (int i = 0; i < 10; ++i) EXPECT_EQ(key_read(), 0x100 + i);
    }
}

TEST_F(Input, DragsInTheWorkArea) {
    install();
    press(300, 200);
    EXPECT_EQ(mouse_state.drag_active, 1);
    EXPECT_EQ(mouse_state.press_x, 300);
    pc::event_pointer_move(250, 150);
    release(100, 50);  // up and to the left: not normalised
    EXPECT_EQ(mouse_state.drag_active, 0);
    EXPECT_EQ(mouse_state.drag_done, 1);
    EXPECT_EQ(mouse_state.drag_rect.x0, 300);
    EXPECT_EQ(mouse_state.drag_rect.y0, 200);
    EXPECT_EQ(mouse_state.drag_rect.x1, 100);
    EXPECT_EQ(mouse_state.drag_rect.y1, 50);
    // Cleared by hand so that a 1 at the next check could come only from the abandoned drag.
    mouse_state.drag_done = 0;

    // Released outside the work area: abandoned.
    press(10, 10);
    release(50, 460);
    EXPECT_EQ(mouse_state.drag_active, 0);
    EXPECT_EQ(mouse_state.drag_done, 0);
    EXPECT_TRUE(drain().empty());

    // A second button during a drag does not restart it.
    press(20, 20);
    press(30, 30, pc::MouseButton::right);
    EXPECT_EQ(mouse_state.press_x, 20);
    // The right button's release ends the drag although the left is still down: the rectangle runs
    // from the first press at 20 to this release at 40.
    release(40, 40, pc::MouseButton::right);
    EXPECT_EQ(mouse_state.drag_rect.x0, 20);
    EXPECT_EQ(mouse_state.drag_rect.x1, 40);
    release(40, 40);
}

// install() is not used here because it would set a panel.
TEST_F(Input, PressBeforeAnyPanelIsIgnored) {
    ASSERT_EQ(pointer_install(), -1);
    pointer_set_limits({0, 0, 639, 479});
    click(50, 460);
    EXPECT_EQ(mouse_state.pressed_buttons, 0);
    EXPECT_EQ(mouse_state.pressed_item, NO_PRESSED_ITEM);
    EXPECT_TRUE(drain().empty());
}

TEST_F(Input, SetPanelForgetsPressesAndDrags) {
    install();
    press(50, 460);
    set_panel(&panel);
    EXPECT_EQ(mouse_state.pressed_item, NO_PRESSED_ITEM);
    release(50, 460);
    EXPECT_TRUE(drain().empty());
    press(100, 100);
    set_panel(&panel);
    EXPECT_EQ(mouse_state.drag_active, 0);
    release(120, 120);
    EXPECT_EQ(mouse_state.drag_done, 0);
}

// Bits 0x02, 0x08 and 0x20 are the presses of left, right and middle; without one the code is 0.
// Otherwise the table matches the mask shifted right by 1, 2 or 3 for the first of them that is
// set: 0x28 has right and middle, and 0x28 >> 2 is 10.
TEST_F(Input, ButtonCodes) {
    struct Case {
        uint16_t mask;
        uint8_t code;
    } cases[] = {
        {0x02, 1}, {0x08, 2}, {0x20, 4}, {0x04, 0}, {0x10, 0}, {0x40, 0}, {0x01, 0},
        {0x0A, 5}, {0x28, 10}, {0x22, 0x11}, {0x03, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(button_code(c.mask), c.code) << std::hex << c.mask;
}

// A real character drops its scan code, so 0x1E61 becomes 0x0061. With character 0 or 0xE0 the
// scan code decides, unless it is 0 too, as for the typed character 224.
TEST_F(Input, KeyCodesFromBiosKeystrokes) {
    struct Case {
        uint8_t scan, ch;
        uint16_t code;
    } cases[] = {
        {0x48, 0x00, KEY_UP},   // keypad Up
        {0x48, 0xE0, KEY_UP},   // grey Up
        {0x50, 0xE0, KEY_DOWN},
        {0x44, 0x00, KEY_F10},
        {0x1E, 'a', 0x0061},
        {0x1E, 'A', 0x0041},
        {0x01, 0x1B, KEY_ESC},
        {0x00, 0xE0, 0x00E0},   // the character 224 typed on the keypad
    };
    for (const Case& c : cases) {
        type(c.scan, c.ch);
        EXPECT_EQ(key_peek(), c.scan << 8 | c.ch);  // the raw word, not taken
        EXPECT_EQ(key_read(), c.code);
    }
    EXPECT_EQ(key_peek(), 0);
}

TEST_F(Input, MouseStateNeverChangesWithoutADriver) {
    // The fixture has already powered a machine with a mouse, so it is replaced by one without,
    // and the layer is reset to match.
    pc::power_off();
    power(PIECES, [](pc::Settings& s) { s.mouse = false; });
    input_reset();
    EXPECT_EQ(pointer_reset(), 0);
    EXPECT_EQ(pointer_install(), 0);
    set_panel(&panel);
    click(50, 460);
    int16_t x = -1, y = -1;
    EXPECT_EQ(pointer_get(&x, &y), 0);
    EXPECT_EQ(x, 0);  // nothing set yet
    EXPECT_EQ(y, 0);
    // The position last set comes back unchanged, as config stores it at
    // its exit.
    pointer_set_pos(100, 90);
    // Without a driver the limits do not pull the position in: (100, 90) lies outside them and is
    // still returned.
    pointer_set_limits({0, 0, 50, 50});
    EXPECT_EQ(pointer_get(&x, &y), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 90);
    EXPECT_EQ(pointer_get(&x, &y), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 90);
    EXPECT_EQ(key_peek(), 0);
    pointer_remove();
    // Keys keep working.
    type(0x1C, 0x0D);
    EXPECT_EQ(key_read(), KEY_ENTER);
}

TEST_F(Input, PointerCallsHoldThePositionInsideTheLimits) {
    EXPECT_EQ(pointer_reset(), 0xFFFF);
    install();  // the whole 640 x 480 screen
    pointer_set_pos(320, 240);
    int16_t x = 0, y = 0;
    EXPECT_EQ(pointer_get(&x, &y), 0);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    // The pointer at (320, 240) is beyond both far edges and is moved to (200, 150) at once,
    // without a mouse event.
    pointer_set_limits({100, 50, 200, 150});
    pointer_get(&x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    pc::event_pointer_move(5, 5);
    pointer_get(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    pc::event_button(pc::MouseButton::middle, true);
    EXPECT_EQ(pointer_get(&x, &y), 4);
    pc::event_button(pc::MouseButton::middle, false);
}

TEST_F(Input, InstallOnceAndRemovePutsThePreviousHandlerBack) {
    static int calls = 0;
    calls = 0;
    pc::Regs r;
    r.ax = 0x14;
    r.cx = 0x02;
    // The unary plus turns the lambda into a plain function pointer, which allows no captures;
    // hence the static counter, set to 0 on each run.
    r.ptr = reinterpret_cast<void*>(+[](uint16_t, uint16_t, uint16_t, uint16_t) { ++calls; });
    pc::int86(0x33, r);

    EXPECT_EQ(pointer_install(), -1);
    EXPECT_EQ(pointer_install(), -1);  // nothing more happens
    set_panel(&panel);
    click(50, 460);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(drain(), std::vector<uint16_t>{0x0041});
    pointer_remove();
    pointer_remove();
    click(50, 460);
    EXPECT_TRUE(drain().empty());
    // Software reset in pointer_install cleared the handler before ours: it stays cleared.
    EXPECT_EQ(calls, 0);
}

TEST_F(Input, HandlerRunsOnlyWhileInterruptsAreEnabled) {
    install();
    pc::disable();
    click(50, 460);
    // Equal positions mean an empty ring. The press and release are held back, not lost, and make
    // one click after enable().
    EXPECT_EQ(key_ring.write, key_ring.read);
    pc::enable();
    EXPECT_EQ(drain(), std::vector<uint16_t>{0x0041});
}

// The expected ticks are the milliseconds divided by 55, rounded up: 2000 / 55 is 36.4, so 37,
// while 55 gives 1 and 56 gives 2.
TEST_F(Input, DelayCountsBiosTicks) {
    struct Case {
        uint16_t ms;
        uint32_t ticks;
    } cases[] = {{2000, 37}, {55, 1}, {56, 2}, {0, 0}, {1, 1}, {110, 2}};
    auto ticks = [] {
        pc::Regs r;
        r.ah = 0;
        pc::int86(0x1A, r);
        return static_cast<uint32_t>(r.cx) << 16 | r.dx;
    };
    for (const Case& c : cases) {
        // Start just after a tick, as a program finds the clock at random.
        uint32_t t = ticks();
        // Waiting for a change puts the start at the beginning of a tick, so the measured wait
        // consists of whole ticks.
        while (ticks() == t) {
        }
        t = ticks();
        uint64_t before = pc::now_us();
        delay_ms(c.ms);
        EXPECT_EQ(ticks() - t, c.ticks) << c.ms;
        if (c.ms == 2000) {
            // 37 ticks of about 54.9 ms make 2.03 s. The tolerance of 10 ms is less than a tick,
            // so a delay one tick off fails.
            EXPECT_NEAR(static_cast<double>(pc::now_us() - before), 2.03e6, 0.01e6);
        }
    }
}

TEST_F(Input, KeyReadWaitsForAKeystroke) {
    // The BIOS waits with interrupts on: a click meanwhile reaches the ring,
    // and the keystroke that ends the wait is returned.
    install();
    static int polls = 0;
    polls = 0;
    int hook = pc::add_poll_hook([](pc::PollKind k) {
        if (k != pc::PollKind::keyboard) return;
        // The click comes at the fifth keyboard poll and the key at the tenth, so key_read is
        // already waiting for both. Returning 'x' shows that the click did not end the wait.
        if (++polls == 5) {
            pc::event_pointer_move(50, 460);
            pc::event_button(pc::MouseButton::left, true);
            pc::event_button(pc::MouseButton::left, false);
        }
        if (polls == 10) pc::event_key(0x2D, 'x');
    });
    EXPECT_EQ(key_read(), 'x');
    // Removed before drain(), whose key calls may poll the keyboard too, and so that it does not
    // outlast the test.
    pc::remove_poll_hook(hook);
    EXPECT_EQ(drain(), std::vector<uint16_t>{0x0041});
}

}  // namespace
