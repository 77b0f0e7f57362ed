// The device-independent operations, on a driver table that records the
// calls it gets: which pixels lines and frames plot, through which slot and
// in which colour, the boxes rectangles become, and the count rules of rows
// and columns.
#include <tuple>

#include "graphics/draw.h"
#include "graphics/video.h"
#include "tests/graphics/graphics_test.h"

namespace kvtest {
namespace {

// Checks the drawing operations by the driver calls they make, not by pixels on a screen. SetUp
// replaces the video_driver slots with recorders that append to the shared list calls, and sets
// the screen limits by hand since no driver is installed. Each test then compares that list, in
// order, with the calls it expects. Arguments a slot does not have are recorded as 0, so whole
// entries compare with ==. A test that runs several cases must clear calls between them, or
// earlier entries would be counted again.
struct Call {
    char slot;  // R put_pixel, A and, O or, X xor, B fill_box, g get_row, r put_row, c put_column
    int16_t a, b, c, d, e;
    bool operator==(const Call&) const = default;
};

// Global because the recorders are plain functions with no object of their own to write to.
std::vector<Call> calls;

// The slot letter is a template argument so that each pixel slot gets its own function; the
// parameters alone could not tell a replace from an xor.
template <char SLOT>
void rec_pixel(int16_t x, int16_t y, int16_t v) { calls.push_back({SLOT, x, y, v, 0, 0}); }
void rec_box(int16_t x, int16_t y, int16_t w, int16_t h, int16_t c) { calls.push_back({'B', x, y, w, h, c}); }
// The row and column recorders ignore the buffer, so these tests cover positions and counts but
// not pixel data.
void rec_get_row(int16_t x, int16_t y, int16_t n, uint8_t*) { calls.push_back({'g', x, y, n, 0, 0}); }
void rec_put_row(int16_t x, int16_t y, int16_t n, const uint8_t*) { calls.push_back({'r', x, y, n, 0, 0}); }
void rec_put_column(int16_t x, int16_t y, int16_t n, const uint8_t*) { calls.push_back({'c', x, y, n, 0, 0}); }

using Point = std::pair<int16_t, int16_t>;

class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        graphics_reset();
        video_driver.put_pixel = rec_pixel<'R'>;
        video_driver.and_pixel = rec_pixel<'A'>;
        video_driver.or_pixel = rec_pixel<'O'>;
        video_driver.xor_pixel = rec_pixel<'X'>;
        // plot is the slot lines go through; it starts as the replace slot, and set_write_mode
        // points it at another one.
        video_driver.plot = video_driver.put_pixel;
        video_driver.fill_box = rec_box;
        video_driver.get_row = rec_get_row;
        video_driver.put_row = rec_put_row;
        video_driver.put_column = rec_put_column;
        // The limits are the last valid values: 639 and 479 stand for a 640 by 480 screen, and 255
        // is the highest colour draw_pixel lets through.
        mode_info = ModeInfo{639, 479, 255, 63, 1};
        calls.clear();
    }
    void TearDown() override { graphics_reset(); }

    static std::vector<Point> plotted(char slot = 'R') {
        std::vector<Point> p;
        for (const Call& c : calls) {
            // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
            // void.
            EXPECT_EQ(c.slot, slot);
            p.emplace_back(c.a, c.b);
        }
        return p;
    }
};

struct LineCase {
    int16_t x0, y0, x1, y1;
    std::vector<Point> points;
};

class Lines : public Draw, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, PlotsTheBresenhamWalk) {
    const LineCase& c = GetParam();
    // The position is no end point of any case, so a draw_line that moved it would show.
    move_to(100, 200);
    draw_line(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(plotted(), c.points);
    EXPECT_EQ(current_x(), 100);  // draw_line leaves the position alone
    EXPECT_EQ(current_y(), 200);
}

// The points are in drawing order. A tie stays on the side of the start: from (0,0) to (4,2) the
// exact y at x = 1 is 0.5 and row 0 is plotted, while the way back plots row 1 there. A line and
// its reverse may therefore cover different pixels.
INSTANTIATE_TEST_SUITE_P(
    Walks, Lines,
    ::testing::Values(LineCase{0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
                      LineCase{4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
                      LineCase{0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
                      LineCase{3, 3, 3, 3, {{3, 3}}},
                      LineCase{0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
                      LineCase{0, 0, -3, 1, {{0, 0}, {-1, 0}, {-2, 1}, {-3, 1}}},
                      LineCase{5, 7, 5, 4, {{5, 7}, {5, 6}, {5, 5}, {5, 4}}},
                      LineCase{2, 9, 6, 9, {{2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}}}),
    Numbered());

TEST_F(Draw, LineCountAndEndsOverLongRuns) {
    struct {
        int16_t x0, y0, x1, y1;
    } cases[] = {{0, 0, 639, 479}, {639, 0, 0, 479}, {-32768, 5, 32767, 6}, {10, -32768, 11, 32767}};
    for (const auto& c : cases) {
        calls.clear();
        draw_line(c.x0, c.y0, c.x1, c.y1);
        // The last two cases span 65535 on one axis, which does not fit in 16 bits, so the
        // distances are taken in 32. Both ends are plotted, hence the + 1: such a line makes 65536
        // calls.
        int32_t dx = std::abs(int32_t{c.x1} - c.x0), dy = std::abs(int32_t{c.y1} - c.y0);
        // This must be an ASSERT, since front() and back() below need a list that is not empty.
        ASSERT_EQ(calls.size(), static_cast<size_t>(std::max(dx, dy) + 1));
        EXPECT_EQ(Point(calls.front().a, calls.front().b), Point(c.x0, c.y0));
        EXPECT_EQ(Point(calls.back().a, calls.back().b), Point(c.x1, c.y1));
    }
}

TEST_F(Draw, LinesGoThroughPlotInTheCurrentColour) {
    const std::pair<int16_t, char> modes[] = {{WRITE_REPLACE, 'R'}, {WRITE_AND, 'A'}, {WRITE_OR, 'O'}, {WRITE_XOR, 'X'}};
    for (auto [mode, slot] : modes) {
        calls.clear();
        set_write_mode(mode);
        // Each mode gets its own colour, so a colour left from the previous round would be
        // noticed.
        set_color(static_cast<int16_t>(40 + mode));
        draw_line(0, 0, 1, 0);
        EXPECT_EQ(calls, (std::vector<Call>{{slot, 0, 0, int16_t(40 + mode), 0, 0}, {slot, 1, 0, int16_t(40 + mode), 0, 0}}));
    }
}

TEST_F(Draw, LineToMovesThePosition) {
    move_to(1, 1);
    line_to(3, 1);
    line_to(3, 2);
    EXPECT_EQ(current_x(), 3);
    EXPECT_EQ(current_y(), 2);
    // (3,1) appears twice because each line plots both of its ends.
    EXPECT_EQ(plotted(), (std::vector<Point>{{1, 1}, {2, 1}, {3, 1}, {3, 1}, {3, 2}}));
}

TEST_F(Draw, FrameRectFollowsTheStoredCorners) {
    frame_rect(Rect{3, 2, 1, 1});
    // Four lines of 3, 2, 3 and 2 pixels make ten calls, with every corner plotted twice. In xor
    // mode the two plots of a corner cancel out.
    EXPECT_EQ(plotted(), (std::vector<Point>{{3, 2}, {2, 2}, {1, 2}, {1, 2}, {1, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 1}, {3, 2}}));
    EXPECT_EQ(current_x(), 3);
    EXPECT_EQ(current_y(), 2);
}

TEST_F(Draw, FrameOutsideIsOnePixelLarger) {
    for (Rect r : {Rect{5, 5, 10, 8}, Rect{10, 8, 5, 5}}) {
        calls.clear();
        frame_outside(r);
        calls.clear();
        frame_rect(Rect{4, 4, 11, 9});
        // The expected list comes from frame_rect itself, so the two checks after the comparison
        // pin the start and direction independently.
        std::vector<Call> expected = calls;
        calls.clear();
        frame_outside(r);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(Point(calls.front().a, calls.front().b), Point(4, 4));
        EXPECT_EQ(Point(calls[1].a, calls[1].b), Point(5, 4));  // going right first
    }
}

TEST_F(Draw, FrameOutsideAtTheCoordinateLimitsStaysOffScreen) {
    // Growing by one would take -32768 to 32767 and 32767 to -32768 in 16 bits; both edges have to
    // stay at their limit instead.
    frame_outside(Rect{-32768, 5, 10, 32767});
    ASSERT_FALSE(calls.empty());
    for (const Call& c : calls) {
        // A wrapped left or bottom edge would come round to the other side.
        EXPECT_LE(c.a, 11);
        EXPECT_GE(c.b, 4);
    }
    EXPECT_EQ(Point(calls.front().a, calls.front().b), Point(-32768, 4));
}

struct BoxCase {
    Rect r;
    int16_t x, y, w, h;
};

class Boxes : public Draw, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Boxes, FillRectInCallsFillBoxOnce) {
    const BoxCase& c = GetParam();
    fill_rect_in(c.r, 77);
    EXPECT_EQ(calls, (std::vector<Call>{{'B', c.x, c.y, c.w, c.h, 77}}));
}

// Corners are inclusive and may come in any order. Clipping 600..700 to 639 gives a width of 639 -
// 600 + 1 = 40. A box wholly off the screen still makes its one call, with a size of 0: -20..-1
// becomes x = 0, w = 0. A driver's fill_box must therefore accept zero sizes.
INSTANTIATE_TEST_SUITE_P(Corners, Boxes,
                         ::testing::Values(BoxCase{{10, 20, 5, 15}, 5, 15, 6, 6},
                                           BoxCase{{5, 15, 10, 20}, 5, 15, 6, 6},
                                           BoxCase{{5, 20, 10, 15}, 5, 15, 6, 6},
                                           BoxCase{{7, 7, 7, 7}, 7, 7, 1, 1},
                                           BoxCase{{-5, -5, 3, 3}, 0, 0, 4, 4},
                                           BoxCase{{600, 470, 700, 500}, 600, 470, 40, 10},
                                           BoxCase{{-32768, -32768, 32767, 32767}, 0, 0, 640, 480},
                                           BoxCase{{-20, 10, -1, 30}, 0, 10, 0, 21},
                                           BoxCase{{640, 480, 700, 500}, 640, 480, 0, 0}),
                         Numbered());

TEST_F(Draw, FillEraseUseTheCurrentAndBackgroundColour) {
    set_color(9);
    fill_rect(Rect{1, 2, 3, 4});
    erase_rect(Rect{1, 2, 3, 4});
    EXPECT_EQ(calls, (std::vector<Call>{{'B', 1, 2, 3, 3, 9}, {'B', 1, 2, 3, 3, 0}}));
}

TEST_F(Draw, DrawPixelChecksOnlyTheUpperColourBound) {
    // Colours above max_color are dropped without a call, while a negative one reaches the slot
    // unchanged.
    draw_pixel(1, 2, 300);
    draw_pixel(1, 2, 256);
    EXPECT_TRUE(calls.empty());
    draw_pixel(1, 2, 255);
    draw_pixel(3, 4, -1);
    EXPECT_EQ(calls, (std::vector<Call>{{'R', 1, 2, 255, 0, 0}, {'R', 3, 4, -1, 0, 0}}));
}

TEST_F(Draw, RowsAndColumnsNeedACountOfOne) {
    using Op = int16_t (*)(int16_t, int16_t, int16_t, uint8_t*);
    // The lambdas give the three operations one signature, since the two writers take a const
    // buffer and read_row does not.
    const std::pair<Op, char> ops[] = {
        {[](int16_t x, int16_t y, int16_t n, uint8_t* b) { return read_row(x, y, n, b); }, 'g'},
        {[](int16_t x, int16_t y, int16_t n, uint8_t* b) { return write_row(x, y, n, b); }, 'r'},
        {[](int16_t x, int16_t y, int16_t n, uint8_t* b) { return write_column(x, y, n, b); }, 'c'},
    };
    for (auto [op, slot] : ops) {
        uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        calls.clear();
        // A count below 1 returns 0 before the driver is reached; otherwise the count itself comes
        // back.
        EXPECT_EQ(op(3, 4, 0, buffer), 0);
        EXPECT_EQ(op(3, 4, -3, buffer), 0);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(buffer[0], 1);
        EXPECT_EQ(op(3, 4, 8, buffer), 8);
        EXPECT_EQ(calls, (std::vector<Call>{{slot, 3, 4, 8, 0, 0}}));
    }
}

}  // namespace
}  // namespace kvtest
