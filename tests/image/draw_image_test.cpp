// draw_image on kvpc: a frame in EMS drawn into the 640 x 480 screen and
// read back by colour number. Grey levels on both paths, the scaling
// recurrence, flips and transposition, the early stop on a key and the
// working storage.
#include <algorithm>
#include <ostream>
#include <string>

#include "image/display.h"
#include "tests/image/image_test.h"

namespace kvtest {
namespace {

using Image = ImageTest;

constexpr int PAINT = 200;  // what the screen shows before a draw

// --- grey levels -------------------------------------------------------------

struct GreyCase {
    const char* name;
    int32_t low, high;
    struct Value {
        uint16_t v;
        uint8_t table, direct;  // grey level on each path
    };
    std::vector<Value> values;
};

void PrintTo(const GreyCase& c, std::ostream* os) { *os << c.name; }

const GreyCase GREY_CASES[] = {
    {"normal", 1000, 3000,
     {{0, 0, 0}, {999, 0, 0}, {1000, 0, 0}, {1001, 0, 0}, {2000, 31, 31}, {2999, 62, 62},
      {3000, 63, 63}, {65535, 63, 63}}},
    {"inverted", 3000, 1000,
     {{0, 63, 63}, {999, 63, 63}, {1000, 63, 63}, {2000, 31, 31}, {3000, 0, 0}, {3001, 0, 0},
      {65535, 0, 0}}},
    // A span of 32 halves or less: the table is filled in integers.
    {"narrow", 100, 140, {{99, 0, 0}, {100, 0, 0}, {120, 31, 31}, {139, 59, 61}, {140, 63, 63}}},
    {"span_of_32", 101, 164, {{120, 19, 19}, {163, 61, 62}}},
    // Bounds outside the table only limit which entries are 0 or 63.
    {"wider_than_values", -100, 100000, {{0, 0, 0}, {65535, 41, 41}}},
    {"inverted_wider", 70000, -10, {{0, 62, 62}, {65535, 4, 4}}},
    // A low near the least 32-bit value: v - low passes 32 bits.
    {"widest_range", -2147483647, 2147483647, {{0, 31, 31}, {1, 31, 31}, {40000, 31, 31}, {65535, 31, 31}}},
    {"low_near_the_least", -2147483647, -2147480000, {{0, 63, 63}, {65535, 63, 63}}},
    // low = high: a threshold, the value itself white.
    {"threshold", 500, 500, {{0, 0, 0}, {499, 0, 0}, {500, 63, 63}, {501, 63, 63}, {65535, 63, 63}}},
};

class Grey : public ImageTest, public ::testing::WithParamInterface<GreyCase> {};

// The table path serves a draw of more source pixels than the range holds:
// the frame is 512 x 256 with each value in a band of 8 columns, shown at
// its own size. A single pixel takes the direct path.
TEST_P(Grey, BothPathsGiveTheirLevels) {
    const GreyCase& c = GetParam();
    const auto& values = c.values;
    uint16_t h = frame(512, 256, [&](int x, int) { return values[std::min<size_t>(x / 8, values.size() - 1)].v; });
    paint(PAINT);
    ASSERT_EQ(draw_image(h, {0, 0, 511, 255}, {0, 0, 511, 255}, 512, c.low, c.high, 0, 0, 0, PIXEL_U16), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        const int x = static_cast<int>(i) * 8 + 4;
        EXPECT_EQ(pixel(x, 100), values[i].table) << "table path, value " << values[i].v;
        const int16_t sx = static_cast<int16_t>(i * 8), dx = static_cast<int16_t>(i);
        ASSERT_EQ(draw_image(h, {sx, 0, sx, 0}, {dx, 300, dx, 300}, 512, c.low, c.high, 0, 0, 0, PIXEL_U16), 0);
        EXPECT_EQ(pixel(dx, 300), values[i].direct) << "direct path, value " << values[i].v;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, Grey, ::testing::ValuesIn(GREY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- scaling -------------------------------------------------------------------
// Values 2 * (id mod 64) under the range 0..126 show as id mod 64 on both
// paths, so the screen tells which source row or column each line shows.

uint16_t id_value(int id) { return static_cast<uint16_t>(2 * (id % 64)); }

struct ScaleCase {
    const char* name;
    int S, D;
    std::vector<int> shown;  // source index at each screen position
};

std::vector<int> repeat(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> v;
    for (auto [index, times] : runs) v.insert(v.end(), static_cast<size_t>(times), index);
    return v;
}

std::vector<int> reduce_512_to_256() {
    std::vector<int> v{0};
    for (int r = 1; r <= 509; r += 2) v.push_back(r);
    return v;
}

std::vector<int> enlarge_100_to_300() {
    std::vector<int> v = repeat({{0, 4}});
    for (int r = 1; r <= 98; ++r) v.insert(v.end(), 3, r);
    v.insert(v.end(), 2, 99);
    return v;
}

// s0 + max(0, ceil((k * S - 2 * half) / D)): the closed form of the recurrence.
std::vector<int> closed_form(int S, int D) {
    const int half = (D + 1) / 2;
    std::vector<int> v;
    for (int k = 0; k < D; ++k) {
        const long n = static_cast<long>(k) * S - 2L * half;
        v.push_back(n <= 0 ? 0 : static_cast<int>((n + D - 1) / D));
    }
    return v;
}

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

const ScaleCase SCALE_CASES[] = {
    {"reduce_512_to_256", 512, 256, reduce_512_to_256()},
    {"enlarge_100_to_300", 100, 300, enlarge_100_to_300()},
    // At the same size the first source line is shown twice, the last not.
    {"same_size", 5, 5, {0, 0, 1, 2, 3}},
    {"enlarge_4_to_8", 4, 8, {0, 0, 0, 1, 1, 2, 2, 3}},
    {"reduce_2048_to_480", 2048, 480, closed_form(2048, 480)},
    {"reduce_640_to_333", 640, 333, closed_form(640, 333)},
    {"enlarge_7_to_450", 7, 450, closed_form(7, 450)},
    {"one_to_many", 1, 9, repeat({{0, 9}})},
};

class Scaling : public ImageTest, public ::testing::WithParamInterface<ScaleCase> {
protected:
    static std::vector<uint8_t> expected(const ScaleCase& c) {
        std::vector<uint8_t> v;
        for (int s : c.shown) v.push_back(static_cast<uint8_t>(s % 64));
        return v;
    }
};

TEST_P(Scaling, ColumnsAlongARow) {
    const ScaleCase& c = GetParam();
    uint16_t h = frame(c.S, 2, [](int x, int) { return id_value(x); });
    paint(PAINT);
    const int16_t last = static_cast<int16_t>(c.D - 1);
    ASSERT_EQ(draw_image(h, {0, 0, int16_t(c.S - 1), 0}, {0, 10, last, 10}, int16_t(c.S), 0, 126, 0, 0, 0, PIXEL_U16), 0);
    EXPECT_EQ(row_of(0, 10, c.D), expected(c));
    EXPECT_EQ(pixel(c.D, 10), PAINT);
    EXPECT_EQ(pixel(0, 11), PAINT);
}

TEST_P(Scaling, RowsDownTheScreen) {
    const ScaleCase& c = GetParam();
    if (c.D > 480) GTEST_SKIP() << "taller than the screen";
    uint16_t h = frame(3, c.S, [](int, int y) { return id_value(y); });
    paint(PAINT);
    const int16_t last = static_cast<int16_t>(c.D - 1);
    ASSERT_EQ(draw_image(h, {0, 0, 0, int16_t(c.S - 1)}, {20, 0, 20, last}, 3, 0, 126, 0, 0, 0, PIXEL_U16), 0);
    EXPECT_EQ(column_of(20, 0, c.D), expected(c));
    EXPECT_EQ(pixel(21, 0), PAINT);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scaling, ::testing::ValuesIn(SCALE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- orientation -----------------------------------------------------------------

// A frame of 13 x 9 distinct values drawn into 20 x 15 pixels, and its
// transpose (9 rows of 13) drawn with swap: the same picture.
class Orientation : public ImageTest {
protected:
    static constexpr int W = 13, H = 9;
    const Rect dest{50, 60, 69, 74};
    static uint16_t value(int x, int y) { return id_value(y * W + x); }

    std::vector<uint8_t> picture() const {
        std::vector<uint8_t> p;
        for (int y = dest.y0; y <= dest.y1; ++y) {
            auto r = row_of(dest.x0, y, dest.x1 - dest.x0 + 1);
            p.insert(p.end(), r.begin(), r.end());
        }
        return p;
    }
    std::vector<uint8_t> draw(uint16_t h, int16_t fx, int16_t fy, int16_t swap, const Rect& d) {
        paint(PAINT);
        // In screen orientation either way: with swap, x counts the W rows.
        const Rect source{0, 0, W - 1, H - 1};
        EXPECT_EQ(draw_image(h, source, d, swap ? H : W, 0, 126, fx, fy, swap, PIXEL_U16), 0);
        return picture();
    }
};

TEST_F(Orientation, FlipsMirrorInsideTheRectangleAndSwapTransposes) {
    const uint16_t plain = frame(W, H, value);
    const uint16_t transposed = frame(H, W, [](int x, int y) { return value(y, x); });
    const int w = dest.x1 - dest.x0 + 1, hgt = dest.y1 - dest.y0 + 1;

    const auto p = draw(plain, 0, 0, 0, dest);
    std::vector<uint8_t> mirrored_x(p.size()), mirrored_y(p.size()), both(p.size());
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            mirrored_x[y * w + x] = p[y * w + (w - 1 - x)];
            mirrored_y[y * w + x] = p[(hgt - 1 - y) * w + x];
            both[y * w + x] = p[(hgt - 1 - y) * w + (w - 1 - x)];
        }
    EXPECT_EQ(p.front(), 0);  // the first stored value at the top left, the last at the bottom right
    EXPECT_EQ(p.back(), (W * H - 1) % 64);

    const Rect reversed{dest.x1, dest.y1, dest.x0, dest.y0};
    EXPECT_EQ(draw(plain, 0, 0, 0, reversed), p) << "corners in any order";
    EXPECT_EQ(draw(plain, 1, 0, 0, dest), mirrored_x);
    EXPECT_EQ(draw(plain, 0, 1, 0, dest), mirrored_y);
    EXPECT_EQ(draw(plain, 1, 1, 0, dest), both);
    // With swap, x counts stored rows and y runs along them; flips still act
    // on the screen.
    EXPECT_EQ(draw(transposed, 0, 0, 1, dest), p);
    EXPECT_EQ(draw(transposed, 1, 0, 1, dest), mirrored_x);
    EXPECT_EQ(draw(transposed, 0, 1, 1, dest), mirrored_y);
    EXPECT_EQ(draw(transposed, 1, 1, 1, dest), both);
    EXPECT_EQ(pixel(dest.x1 + 1, dest.y0), PAINT);
    EXPECT_EQ(pixel(dest.x0, dest.y1 + 1), PAINT);
}

// A transposed picture is the same picture however its columns reach the
// screen: in bands of columns written as rows (two here, the first partly
// left of the screen), one by one when there is no memory for a band, and
// with the columns of a row the record cache cannot deliver left as they
// were.
class Transposed : public ImageTest {
protected:
    static constexpr int W = 300, H = 100;
    const Rect dest{-1760, 0, 639, 479};  // 2400 x 480: more than one band holds
    const Rect screen{0, 0, 639, 479};
    static uint16_t value(int x, int y) { return id_value(y * 7 + x); }

    std::vector<uint8_t> picture() const {
        std::vector<uint8_t> p;
        for (int y = screen.y0; y <= screen.y1; ++y) {
            auto r = row_of(screen.x0, y, screen.x1 - screen.x0 + 1);
            p.insert(p.end(), r.begin(), r.end());
        }
        return p;
    }
    std::vector<uint8_t> draw(uint16_t h, int16_t fx, int16_t fy, int16_t swap, int fail = 0) {
        paint(PAINT);
        const long blocks = pc::far_outstanding();
        pc::far_fail_nth(fail);
        EXPECT_EQ(draw_image(h, {0, 0, W - 1, H - 1}, dest, swap ? H : W, 0, 126, fx, fy, swap, PIXEL_U16), 0);
        pc::far_fail_nth(0);
        EXPECT_EQ(pc::far_outstanding(), blocks);
        return picture();
    }
};

TEST_F(Transposed, BandsGiveThePlainPicture) {
    const uint16_t plain = frame(W, H, value);
    const uint16_t transposed = frame(H, W, [](int x, int y) { return value(y, x); });
    for (int16_t fx : {0, 1})
        for (int16_t fy : {0, 1}) {
            const auto p = draw(plain, fx, fy, 0);
            EXPECT_EQ(draw(transposed, fx, fy, 1), p) << "flip_x " << fx << ", flip_y " << fy;
            // The band's two buffers: the draw's fourth and fifth blocks,
            // after the index table, the line and the grey table.
            EXPECT_EQ(draw(transposed, fx, fy, 1, 4), p) << "no memory for the band, flip_x " << fx;
            EXPECT_EQ(draw(transposed, fx, fy, 1, 5), p) << "no memory for its rows, flip_x " << fx;
        }
}

// Stored rows of 3000 values: row 2 is the first that crosses an EMS page,
// which the record cache copies into a block of its own; without that block
// the row cannot be delivered.
TEST_F(Image, TransposedColumnsOfAnUndeliveredRowKeptAsTheyWere) {
    const uint16_t h = frame(3000, 8, [](int x, int y) { return id_value(x + 9 * y); });
    for (int16_t fx : {0, 1}) {
        paint(PAINT);
        ASSERT_EQ(draw_image(h, {0, 0, 7, 2999}, {10, 10, 17, 409}, 3000, 0, 60000, fx, 0, 1, PIXEL_U16), 0);
        std::vector<std::vector<uint8_t>> whole;
        for (int x = 10; x <= 17; ++x) whole.push_back(column_of(x, 10, 400));
        // 8 rows on 8 columns: columns show rows 0, 0, 1, ..., 6; row 2 is on
        // the fourth column from the side the picture starts at.
        paint(PAINT);
        pc::far_fail_nth(5);  // index table, line, the band's two buffers, row 2's copy
        ASSERT_EQ(draw_image(h, {0, 0, 7, 2999}, {10, 10, 17, 409}, 3000, 0, 60000, fx, 0, 1, PIXEL_U16), 0);
        pc::far_fail_nth(0);
        const int kept = fx ? 17 - 3 : 10 + 3;
        for (int x = 10; x <= 17; ++x) {
            if (x == kept)
                EXPECT_EQ(column_of(x, 10, 400), std::vector<uint8_t>(400, PAINT)) << "flip_x " << fx;
            else
                EXPECT_EQ(column_of(x, 10, 400), whole[x - 10]) << "flip_x " << fx << ", column " << x;
        }
    }
}

// Stored row r is shown as screen column dx + r' at its scaled position:
// 8 rows on 4 columns are rows 0, 1, 3, 5.
TEST_F(Image, SwapShowsStoredRowsAsColumns) {
    uint16_t h = frame(3, 8, [](int, int y) { return id_value(y); });
    for (int16_t fx : {0, 1}) {
        paint(PAINT);
        ASSERT_EQ(draw_image(h, {0, 0, 7, 2}, {100, 100, 103, 102}, 3, 0, 126, fx, 0, 1, PIXEL_U16), 0);
        const std::vector<uint8_t> want = fx ? std::vector<uint8_t>{5, 3, 1, 0} : std::vector<uint8_t>{0, 1, 3, 5};
        for (int y = 100; y <= 102; ++y) EXPECT_EQ(row_of(100, y, 4), want) << "flip_x " << fx << ", y " << y;
        EXPECT_EQ(pixel(100, 103), PAINT);
    }
}

// A sub-rectangle of the source shows where its part of the frame is.
TEST_F(Image, SourceRectangleAnywhereInTheFrame) {
    uint16_t h = frame(40, 30, [](int x, int y) { return id_value(x + y); });
    paint(PAINT);
    // Source columns 10..19 of rows 5..9 enlarged twice: screen position k
    // shows source 10 + max(0, ceil((k * 10 - 20) / 20)).
    ASSERT_EQ(draw_image(h, {19, 9, 10, 5}, {0, 0, 19, 9}, 40, 0, 126, 0, 0, 0, PIXEL_U16), 0);
    EXPECT_EQ(row_of(0, 0, 6), (std::vector<uint8_t>{15, 15, 15, 16, 16, 17}));
    EXPECT_EQ(column_of(0, 0, 6), (std::vector<uint8_t>{15, 15, 15, 16, 16, 17}));
}

// Source positions beyond the row's end are shown as its last value, never
// read from beyond it; a row length no record can hold draws nothing.
TEST_F(Image, PositionsOutsideTheRowHeldAtItsEnd) {
    uint16_t h = frame(4, 4, [](int x, int) { return id_value(x + 1); });
    paint(PAINT);
    ASSERT_EQ(draw_image(h, {-3, 0, 11, 3}, {0, 0, 14, 3}, 4, 0, 126, 0, 0, 0, PIXEL_U16), 0);
    EXPECT_EQ(row_of(0, 2, 15), (std::vector<uint8_t>{1, 1, 1, 1, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4}));
    paint(PAINT);
    EXPECT_EQ(draw_image(h, {0, 0, 3, 3}, {0, 0, 3, 3}, 0, 0, 126, 0, 0, 0, PIXEL_U16), 0);
    EXPECT_EQ(draw_image(h, {0, 0, 3, 3}, {0, 0, 3, 3}, 8193, 0, 126, 0, 0, 0, PIXEL_U16), 0);
    EXPECT_EQ(row_of(0, 0, 4), std::vector<uint8_t>(4, PAINT));
}

// --- keys --------------------------------------------------------------------------

class Keys : public ImageTest {
protected:
    uint16_t h = 0;
    void SetUp() override {
        ImageTest::SetUp();
        h = frame(64, 200, [](int, int y) { return id_value(y); });
        paint(PAINT);
    }
    int16_t draw() { return draw_image(h, {0, 0, 63, 199}, {0, 0, 63, 199}, 64, 0, 126, 0, 0, 0, PIXEL_U16); }
    // Screen rows of the rectangle that were written.
    int drawn_rows() {
        int n = 0;
        while (n < 200 && pixel(10, n) != PAINT) ++n;
        for (int y = n; y < 200; ++y) EXPECT_EQ(pixel(10, y), PAINT) << "row " << y << " after the stop";
        return n;
    }
};

TEST_F(Keys, NoKeyDrawsAllAndGivesZero) {
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(drawn_rows(), 200);
}

TEST_F(Keys, KeyBeforeTheCallStopsBeforeTheFirstRowAndIsUsedUp) {
    pc::event_key(0x2D, 'x');
    EXPECT_EQ(draw(), 'x');
    EXPECT_EQ(drawn_rows(), 0);
    EXPECT_EQ(key_peek(), 0);

    ASSERT_EQ(key_push('C'), 0);  // a click on a button
    EXPECT_EQ(draw(), 'C');
    EXPECT_EQ(drawn_rows(), 0);
    EXPECT_EQ(key_peek(), 0);
}

TEST_F(Keys, EveryWaitingKeyTakenTheLastGiven) {
    ASSERT_EQ(key_push('R'), 0);
    pc::event_key(0x1E, 'a');
    pc::event_key(0x48, 0xE0);  // grey Up
    EXPECT_EQ(draw(), static_cast<int16_t>(KEY_UP));
    EXPECT_EQ(key_peek(), 0);
}

TEST_F(Keys, KeyDuringTheDrawLeavesTheRestAsItWas) {
    int polls = 0;
    const int hook = pc::add_poll_hook([&](pc::PollKind k) {
        if (k == pc::PollKind::keyboard && ++polls == 40) pc::event_key(0x01, 0x1B);
    });
    const long blocks = pc::far_outstanding();
    EXPECT_EQ(draw(), KEY_ESC);
    pc::remove_poll_hook(hook);
    const int rows = drawn_rows();
    EXPECT_GT(rows, 10);
    EXPECT_LT(rows, 100);
    EXPECT_EQ(key_peek(), 0);
    EXPECT_EQ(pc::far_outstanding(), blocks);
}

// Transposed, a stop leaves every column reached drawn and the rest as
// they were, whichever side the picture starts at.
TEST_F(Keys, KeyDuringATransposedDraw) {
    const uint16_t t = frame(200, 64, [](int, int y) { return id_value(y + 1); });
    for (int16_t fx : {0, 1}) {
        paint(PAINT);
        int polls = 0;
        const int hook = pc::add_poll_hook([&](pc::PollKind k) {
            if (k == pc::PollKind::keyboard && ++polls == 40) pc::event_key(0x01, 0x1B);
        });
        EXPECT_EQ(draw_image(t, {0, 0, 63, 199}, {0, 0, 63, 199}, 200, 0, 126, fx, 0, 1, PIXEL_U16), KEY_ESC);
        pc::remove_poll_hook(hook);
        int drawn = 0;
        for (int i = 0; i < 64; ++i) {
            const int x = fx ? 63 - i : i;
            if (pixel(x, 100) == PAINT) break;
            ++drawn;
        }
        EXPECT_GT(drawn, 10) << "flip_x " << fx;
        EXPECT_LT(drawn, 60) << "flip_x " << fx;
        for (int i = 0; i < 64; ++i) {
            const int x = fx ? 63 - i : i;
            EXPECT_EQ(column_of(x, 0, 200) == std::vector<uint8_t>(200, PAINT), i >= drawn)
                << "flip_x " << fx << ", column " << x;
        }
    }
}

// --- working storage ------------------------------------------------------------------

struct MemoryCase {
    const char* name;
    int fail;               // the nth far allocation of the call fails
    int32_t low, high;      // a range narrow enough for the table path, or not
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

const MemoryCase MEMORY_CASES[] = {
    {"index_table", 1, 0, 126},
    {"line_buffer", 2, 0, 126},
    {"grey_table", 3, 0, 126},
    {"index_table_direct", 1, 0, 60000},
};

class Memory : public ImageTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(Memory, NothingDrawnNothingKept) {
    uint16_t h = frame(64, 64, [](int x, int) { return id_value(x); });
    paint(PAINT);
    const long blocks = pc::far_outstanding();
    pc::far_fail_nth(GetParam().fail);
    EXPECT_EQ(draw_image(h, {0, 0, 63, 63}, {0, 0, 127, 127}, 64, GetParam().low, GetParam().high, 0, 0, 0, PIXEL_U16),
              IMAGE_NO_MEMORY);
    pc::far_fail_nth(0);
    EXPECT_EQ(pc::far_outstanding(), blocks);
    for (int y = 0; y < 128; y += 9) EXPECT_EQ(row_of(0, y, 128), std::vector<uint8_t>(128, PAINT)) << y;
}

INSTANTIATE_TEST_SUITE_P(Allocations, Memory, ::testing::ValuesIn(MEMORY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The direct path takes no grey table: with the range wider than the
// pixels a third failing allocation is never reached.
TEST_F(Image, WideRangeNeedsNoGreyTable) {
    uint16_t h = frame(64, 64, [](int x, int) { return static_cast<uint16_t>(x * 1000); });
    paint(PAINT);
    pc::far_fail_nth(3);
    EXPECT_EQ(draw_image(h, {0, 0, 63, 63}, {0, 0, 63, 63}, 64, 0, 63000, 0, 0, 0, PIXEL_U16), 0);
    pc::far_fail_nth(0);
    EXPECT_LE(pixel(63, 5), 63);
}

}  // namespace
}  // namespace kvtest
