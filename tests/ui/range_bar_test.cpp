// The grey-level bar on kvpc: its layout in the rectangle it is given, the
// ramp and the two markers, the value scale, and the mouse on it as a user
// works it (dragging a marker, clicking a box and typing a value).
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "pc/events.h"
#include "tests/ui/ui_test.h"
#include "ui/cursor.h"
#include "ui/range_bar.h"

namespace kvtest {
namespace {

// At 640 x 480 with 8 x 13 cells, the bar rectangle (20, 440)-(619, 465):
// inside it (21, 441)-(618, 464); labels 22 high would be taller than the
// cell, so they take the 8 x 13 cell.
constexpr Rect R{20, 440, 619, 465};

class Bar : public UiTest {
protected:
    void begin(const std::string& lines = "") {
        start(640, pc::PIECE_SCRIPT, script(lines));
        range_bar_reset();
        for (int y = 0; y <= full.y1; y += 2) fill({0, int16_t(y), full.x1, int16_t(y)}, 75);
        pointer_set_limits(full);
    }
    // The capture's call: the frame's min and max as marks and ends.
    int16_t show(int32_t min, int32_t max, int32_t low_limit = -2147483647, int32_t high_limit = 2147483647) {
        Rect r = R;
        return range_bar_show(r, max, min, max, min, low_limit, high_limit);
    }
    // Calls range_bar_track as the edit screen's loop does, until done()
    // (or the script has had its say); the cross is taken off afterwards.
    void track_until(const std::function<bool()>& done) {
        for (int i = 0; i < 200000 && !done(); ++i) range_bar_track(&low, &high);
        set_color(128);
        set_write_mode(WRITE_XOR);
        hide_cursor();
    }
    static bool marked(uint8_t colour) { return colour >= 128; }
    // Pixels of r the overlay colour has been drawn over.
    int marked_in(const Rect& r) const {
        const Pixels p = grab(r);
        int n = 0;
        for (uint8_t v : p.bytes) n += marked(v);
        return n;
    }
    int mid() const { return range_bar.bar.y0 + (range_bar.bar.y1 - range_bar.bar.y0) / 2; }

    int32_t low = 0, high = 0;
};

TEST_F(Bar, LayoutOfBoxesBarAndRamp) {
    begin();
    ASSERT_EQ(show(1000, 3000), 0);
    const RangeBar& b = range_bar;
    // The limits +-2147483647 print 11 wide: boxes 11 cells + 3 pixels.
    EXPECT_STREQ(b.label_format, "%11ld");
    EXPECT_EQ(b.low_box, (Rect{21, 441, 21 + 88 + 3, 464}));
    EXPECT_EQ(b.high_box, (Rect{618 - 88 - 3, 441, 618, 464}));
    // A gap of floor(639 * 0.01 + 0.5) = 6 on each side of the bar.
    EXPECT_EQ(b.bar, (Rect{118, 441, 521, 464}));
    EXPECT_EQ(b.marker_width, 403 / 63);
    EXPECT_EQ(char_width(), 8);  // the cell put back
    EXPECT_EQ(char_height(), 13);

    EXPECT_EQ(pixel(19, 439), 65);    // around the whole rectangle
    EXPECT_EQ(pixel(620, 466), 65);
    EXPECT_EQ(pixel(20, 450), 64);    // around the low box
    EXPECT_EQ(pixel(113, 450), 64);
    EXPECT_EQ(pixel(117, 450), 64);   // around the bar
    EXPECT_EQ(pixel(30, 442), 76);    // the boxes' fill
    EXPECT_EQ(pixel(610, 463), 76);
    EXPECT_FALSE(bounds(b.low_box, 64).x0 < 0) << "a label in the low box";
    EXPECT_FALSE(bounds(b.high_box, 64).x0 < 0) << "a label in the high box";
    // The ramp: grey trunc(i * 63 / 403) at bar column i, on every row, from
    // the bar's first column to its last.
    for (int y = 441; y <= 464; ++y) {
        EXPECT_EQ(pixel(118, y) & 127, 0) << y;
        EXPECT_EQ(pixel(300, y), 182 * 63 / 403) << y;
        EXPECT_EQ(pixel(520, y) & 127, 62) << y;
        EXPECT_EQ(pixel(521, y) & 127, 63) << y;
    }
}

TEST_F(Bar, MarkersPointOutwardFromTheirValues) {
    begin();
    Rect r = R;
    // Marks 1500 and 2500 on a bar from 1000 to 3000: x = 118 + trunc(403 /
    // 2000 * 500) = 218 and 118 + trunc(403 / 2000 * 1500) = 420.
    ASSERT_EQ(range_bar_show(r, 2500, 1500, 3000, 1000, -2147483647, 2147483647), 0);
    const RangeBar& b = range_bar;
    const int m = b.marker_width, top = b.bar.y0, bottom = b.bar.y1;
    EXPECT_EQ(b.low_marker_x, 218);
    EXPECT_EQ(b.high_marker_x, 420);
    EXPECT_EQ(marked_in({118, 441, 521, 464}), marked_in({218, 441, int16_t(218 + m), 464}) + marked_in({int16_t(420 - m), 441, 420, 464}));
    // Low marker: tip at (218, mid), widening to the right up to 218 + m.
    EXPECT_TRUE(marked(pixel(218, mid())));
    EXPECT_FALSE(marked(pixel(218, top)));
    EXPECT_FALSE(marked(pixel(218, bottom)));
    EXPECT_TRUE(marked(pixel(218 + m, top)));
    EXPECT_TRUE(marked(pixel(218 + m, bottom)));
    EXPECT_TRUE(marked(pixel(218 + m, mid())));
    EXPECT_FALSE(marked(pixel(217, mid())));
    // High marker: the mirror image, tip at 420.
    EXPECT_TRUE(marked(pixel(420, mid())));
    EXPECT_FALSE(marked(pixel(420, top)));
    EXPECT_TRUE(marked(pixel(420 - m, top)));
    EXPECT_TRUE(marked(pixel(420 - m, bottom)));
    EXPECT_FALSE(marked(pixel(421, mid())));
    // Drawing a marker again removes it.
    range_bar_marker(b.low_marker_x, 1);
    range_bar_marker(b.high_marker_x, 0);
    EXPECT_EQ(marked_in(b.bar), 0);
}

TEST_F(Bar, ValueScale) {
    begin();
    ASSERT_EQ(show(1000, 3000), 0);
    const RangeBar& b = range_bar;
    EXPECT_EQ(range_bar_value_at(b.bar.x0), 1000);
    EXPECT_EQ(range_bar_value_at(b.bar.x1), 3000);
    EXPECT_EQ(range_bar_value_at(300), 1000 + int(182 * 2000.0 / 403));
    EXPECT_EQ(range_bar_x_of(1000), b.bar.x0);
    EXPECT_EQ(range_bar_x_of(2000), b.bar.x0 + 201);
    EXPECT_EQ(range_bar_x_of(-50000), b.bar.x0);  // kept on the bar
    EXPECT_EQ(range_bar_x_of(50000), b.bar.x1);

    // Equal ends: the bar spans 500 .. 502.
    ASSERT_EQ(show(500, 500), 0);
    EXPECT_EQ(range_bar_value_at(b.bar.x0), 500);
    EXPECT_EQ(range_bar_value_at(b.bar.x1), 502);
    EXPECT_EQ(range_bar_x_of(501), b.bar.x0 + 201);
    // Equal ends whose + 2 passes 32 bits span two values up to the largest.
    for (int32_t end : {2147483646, 2147483647}) {
        ASSERT_EQ(show(end, end), 0);
        EXPECT_EQ(range_bar_value_at(b.bar.x0), 2147483645) << end;
        EXPECT_EQ(range_bar_value_at(b.bar.x1), 2147483647) << end;
    }
}

struct FormatCase {
    const char* name;
    int32_t high_mark, low_mark, right_end, left_end, low_limit, high_limit;
    const char* format;
    int n;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase FORMAT_CASES[] = {
    {"widest_limits", 3000, 1000, 3000, 1000, -2147483647, 2147483647, "%11ld", 11},
    {"frame_values", 65535, 0, 65535, 0, 0, 65535, "%5ld", 5},
    {"negative_low_mark", 10, -123, 10, 0, 0, 10, "%4ld", 4},
    {"high_end_widest", 5, 1, 1234567, 1, 0, 9, "%7ld", 7},
};

class Format : public Bar, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Format, WidestValueSetsTheLabelWidth) {
    const FormatCase& c = GetParam();
    begin();
    Rect r = R;
    ASSERT_EQ(range_bar_show(r, c.high_mark, c.low_mark, c.right_end, c.left_end, c.low_limit, c.high_limit), 0);
    EXPECT_STREQ(range_bar.label_format, c.format);
    EXPECT_EQ(range_bar.low_box.x1 - range_bar.low_box.x0, 8 * c.n + 3);
    EXPECT_EQ(range_bar.high_box.x1 - range_bar.high_box.x0, 8 * c.n + 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, Format, ::testing::ValuesIn(FORMAT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A low rectangle gives labels in a cell of its own: height inside - 1,
// width 0.62 of it; corners in any order are put in order.
TEST_F(Bar, SmallRectangleLabelCell) {
    begin();
    Rect r{619, 465, 20, 454};
    ASSERT_EQ(range_bar_show(r, 3000, 1000, 3000, 1000, 0, 65535), 0);
    EXPECT_EQ(r, (Rect{20, 454, 619, 465}));
    EXPECT_EQ(range_bar.label_h, 8);  // inside (21, 455)-(618, 464)
    EXPECT_EQ(range_bar.label_w, 4);
    EXPECT_EQ(char_width(), 8);
}

// --- the mouse on the bar -------------------------------------------------------------

TEST_F(Bar, DraggingTheLowMarker) {
    begin("drag 120 452 300 452\n");
    ASSERT_EQ(show(1000, 3000), 0);
    low = 1000, high = 3000;
    track_until([&] { return low != 1000; });
    EXPECT_EQ(low, range_bar_value_at(300));
    EXPECT_EQ(high, 3000);
    EXPECT_EQ(range_bar.low_marker_x, 300);
    EXPECT_TRUE(marked(pixel(300, mid())));
    EXPECT_FALSE(marked(pixel(118, mid())));  // gone from the old place
    EXPECT_EQ(range_bar.low_shown, low);

    // The box shows the new value exactly as a bar drawn with it does.
    const Pixels box = grab(range_bar.low_box);
    const int32_t now = low;
    ASSERT_EQ(show(now, 3000), 0);
    EXPECT_EQ(grab(range_bar.low_box), box);
}

TEST_F(Bar, DraggingTheHighMarkerPastTheLowOne) {
    begin("drag 519 452 130 452\n");
    ASSERT_EQ(show(1000, 3000), 0);
    low = 1000, high = 3000;
    track_until([&] { return high != 3000; });
    // Kept on the bar, one marker width in; a high below the low is allowed.
    const int16_t m = range_bar.marker_width;
    EXPECT_EQ(range_bar.high_marker_x, 130);
    EXPECT_EQ(high, range_bar_value_at(130));
    EXPECT_EQ(low, 1000);
    EXPECT_GE(range_bar.high_marker_x, range_bar.bar.x0 + m);
}

TEST_F(Bar, MarkerHeldOnTheBar) {
    begin("drag 120 452 630 452\n");
    ASSERT_EQ(show(1000, 3000), 0);
    low = 1000, high = 3000;
    track_until([&] { return low != 1000; });
    EXPECT_EQ(range_bar.low_marker_x, range_bar.bar.x1 - range_bar.marker_width);
    EXPECT_EQ(low, range_bar_value_at(range_bar.bar.x1 - range_bar.marker_width));
}

TEST_F(Bar, PressOffTheMarkersKeepsTheRange) {
    begin("click 300 452\nkey 'z'\n");
    ASSERT_EQ(show(1000, 3000), 0);
    const Pixels before = grab(R);
    low = 7, high = 9;  // replaced by what the boxes show
    track_until([&] { return key_peek() != 0; });
    EXPECT_EQ(low, 1000);
    EXPECT_EQ(high, 3000);
    EXPECT_EQ(grab(R), before);
    EXPECT_EQ(key_read(), 'z');
}

// A click on a box opens "New min value" / "New max value"; the value
// typed moves the marker and is printed; Esc changes nothing.
TEST_F(Bar, ClickingTheBoxesToTypeValues) {
    begin("click 60 452\ntype 1500\nkey Enter\nclick 580 452\ntype 2800\nkey Enter\nclick 60 452\nkey Esc\n");
    ASSERT_EQ(show(1000, 3000), 0);
    low = 1000, high = 3000;
    track_until([&] { return low != 1000; });
    EXPECT_EQ(low, 1500);
    EXPECT_EQ(range_bar.low_marker_x, range_bar_x_of(1500));
    EXPECT_TRUE(marked(pixel(range_bar_x_of(1500), mid())));
    EXPECT_FALSE(marked(pixel(range_bar.bar.x0, mid())));
    EXPECT_EQ(range_bar.low_shown, 1500);
    EXPECT_EQ(char_width(), 8);

    track_until([&] { return high != 3000; });
    EXPECT_EQ(high, 2800);
    EXPECT_EQ(range_bar.high_marker_x, range_bar_x_of(2800));
    EXPECT_EQ(range_bar.high_shown, 2800);
    EXPECT_EQ(low, 1500);

    const Pixels bar = grab(R);
    int keyboard_polls = 0;
    const int hook = pc::add_poll_hook([&](pc::PollKind k) { keyboard_polls += k == pc::PollKind::keyboard; });
    track_until([&] { return keyboard_polls > 0; });
    pc::remove_poll_hook(hook);
    EXPECT_EQ(low, 1500);
    EXPECT_EQ(high, 2800);
    EXPECT_EQ(grab(R), bar) << "the dialog's screen put back, the marker in place";
}

// The dialog a click on a box opens asks for that box's value: "New min
// value" over the low box, "New max value" over the high one, the current
// value in brackets. The box, 13 cells wider than its line, starts at the
// value box; the high one is moved left to end at the screen's edge.
struct BoxPrompt {
    const char* name;
    const char* script;
    const char* line;
    int16_t x0;
};

const BoxPrompt BOX_PROMPTS[] = {
    {"LowBox", "click 60 452\nkey Esc\n", "New min value [1000]: ", 21},
    {"HighBox", "click 580 452\nkey Esc\n", "New max value [3000]: ", 639 - (22 + 13) * 8},
};

void PrintTo(const BoxPrompt& p, std::ostream* os) { *os << p.name; }

class BoxPrompts : public Bar, public ::testing::WithParamInterface<BoxPrompt> {};

TEST_P(BoxPrompts, AskForTheValueOfTheBoxClicked) {
    const BoxPrompt& c = GetParam();
    begin(c.script);
    ASSERT_EQ(show(1000, 3000), 0);
    low = 1000, high = 3000;
    int keyboard_polls = 0;
    const int hook = pc::add_poll_hook([&](pc::PollKind k) { keyboard_polls += k == pc::PollKind::keyboard; });
    const Pixels shown = at_first_key_wait(full, [&] { track_until([&] { return keyboard_polls > 0; }); });
    pc::remove_poll_hook(hook);
    EXPECT_EQ(low, 1000);
    EXPECT_EQ(high, 3000);

    const int n = static_cast<int>(std::strlen(c.line));
    const Rect box{c.x0, 441, static_cast<int16_t>(c.x0 + (n + 13) * 8), 441 + 26};
    const int field_x = box.x0 + n * 8;
    EXPECT_EQ(left_of(within(shown, box), field_x), left_of(reference_box(box, c.line), field_x));
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxPrompts, ::testing::ValuesIn(BOX_PROMPTS),
                         [](const auto& info) { return std::string(info.param.name); });

// Before any bar has been drawn a press anywhere does nothing.
TEST_F(Bar, NothingBeforeTheFirstBar) {
    begin();
    pc::event_pointer_move(0, 0);
    pc::event_button(pc::MouseButton::left, true);
    const Pixels before = grab_screen();
    low = 5, high = 6;
    range_bar_track(&low, &high);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 6);
    EXPECT_EQ(grab_screen(), before);
    pc::event_button(pc::MouseButton::left, false);
}

// No memory for the ramp: boxes and labels, no ramp, no markers. The bar
// still takes presses: on it, the boxes' values become the range; on a box,
// the typed value gets its marker, with none left behind where no marker was.
// While the button is held on the bar the loop draws the cross again at
// every turn, so the screen is never still: the release is timed.
TEST_F(Bar, NoMemoryForTheRamp) {
    begin("move 120 452\npress left\nafter 100 release left\nclick 60 452\ntype 1500\nkey Enter\n");
    const Rect bar{118, 441, 521, 464};
    const Pixels before = grab(bar);
    pc::far_fail_nth(1);
    EXPECT_EQ(show(1000, 3000), 1);
    pc::far_fail_nth(0);
    EXPECT_EQ(range_bar.bar, bar);
    EXPECT_EQ(pixel(30, 442), 76);
    EXPECT_FALSE(bounds(range_bar.low_box, 64).x0 < 0) << "the low label";
    EXPECT_EQ(grab(bar), before) << "no ramp, no markers";
    EXPECT_EQ(char_width(), 8);

    low = 5, high = 6;
    track_until([&] { return low != 5; });
    EXPECT_EQ(low, 1000);
    EXPECT_EQ(high, 3000);
    EXPECT_EQ(grab(bar), before) << "a press on the bar draws nothing";

    track_until([&] { return low != 1000; });
    EXPECT_EQ(low, 1500);
    EXPECT_EQ(range_bar.low_shown, 1500);
    const int16_t x = range_bar_x_of(1500), m = range_bar.marker_width;
    EXPECT_TRUE(marked(pixel(x, mid())));
    EXPECT_EQ(marked_in(bar), marked_in({x, 441, int16_t(x + m), 464})) << "the one marker, none at the bar's end";
}

// A bar drawn again without memory for its ramp keeps the markers that are
// on the screen, and they can be dragged.
TEST_F(Bar, NoMemoryForTheRampAfterABar) {
    begin("drag 120 452 300 452\n");
    ASSERT_EQ(show(1000, 3000), 0);
    pc::far_fail_nth(1);
    EXPECT_EQ(show(1200, 2800), 1);
    pc::far_fail_nth(0);
    EXPECT_EQ(range_bar.low_shown, 1200);
    EXPECT_TRUE(marked(pixel(118, mid())));
    low = 1200, high = 2800;
    track_until([&] { return low != 1200; });
    EXPECT_EQ(range_bar.low_marker_x, 300);
    EXPECT_EQ(low, range_bar_value_at(300));
    EXPECT_EQ(high, 2800);
    EXPECT_TRUE(marked(pixel(300, mid())));
    EXPECT_FALSE(marked(pixel(118, mid())));
}

}  // namespace
}  // namespace kvtest
