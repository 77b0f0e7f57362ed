// Every driver draws the same picture. One scene of boxes, rows, columns,
// lines, frames and pixels, laid over every bank boundary (the rows that
// straddle two banks at 640 wide, the Paradise window re-base) and past the
// screen edges, is drawn through the drawing operations and on a plain
// array that follows their definitions; the screens must agree pixel for
// pixel by colour number.
#include <cstdio>

#include "graphics/draw.h"
#include "tests/graphics/graphics_test.h"

namespace kvtest {
namespace {

// The operations the scene uses.
struct Canvas {
    virtual ~Canvas() = default;
    // Each step draws through this interface, so the model and the driver get exactly the same
    // calls with the same arguments.
    virtual void mode(int16_t m) = 0;
    virtual void colour(int16_t c) = 0;
    virtual void line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) = 0;
    virtual void fill(Rect r, int16_t c) = 0;
    virtual void frame(Rect r) = 0;
    virtual void frame_out(Rect r) = 0;
    virtual void pixel(int16_t x, int16_t y, int16_t c) = 0;
    virtual void row(int16_t x, int16_t y, int16_t n, const uint8_t* s) = 0;
    virtual void column(int16_t x, int16_t y, int16_t n, const uint8_t* s) = 0;
};

// Keeps no state of its own: the write mode and colour live in the graphics layer, and the counts
// returned by write_row and write_column are not checked here.
struct Screen : Canvas {
    void mode(int16_t m) override { set_write_mode(m); }
    void colour(int16_t c) override { set_color(c); }
    void line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) override { draw_line(x0, y0, x1, y1); }
    void fill(Rect r, int16_t c) override { fill_rect_in(r, c); }
    void frame(Rect r) override { frame_rect(r); }
    void frame_out(Rect r) override { frame_outside(r); }
    void pixel(int16_t x, int16_t y, int16_t c) override { draw_pixel(x, y, c); }
    void row(int16_t x, int16_t y, int16_t n, const uint8_t* s) override { write_row(x, y, n, s); }
    void column(int16_t x, int16_t y, int16_t n, const uint8_t* s) override { write_column(x, y, n, s); }
};

// The picture as the operations define it, on an array. Pixels off the
// screen are simply not there.
struct Model : Canvas {
    int w, h;
    // Row by row, pixel (x, y) at y * w + x, the same layout read_screen returns.
    std::vector<uint8_t> px;
    // The mode and colour must start as the graphics layer does, replace and 0, or the two sides
    // would part before the scene sets them.
    int16_t write_mode = WRITE_REPLACE;
    uint8_t current = 0;

    Model(int width, int height) : w(width), h(height), px(size_t(width) * height, 0) {}

    // Stores the value whatever the write mode; fills, rows and columns use it. Coordinates are 32
    // bits wide so that x + i past 32767 lands off the screen instead of wrapping.
    void put(int32_t x, int32_t y, uint8_t v) {
        if (x >= 0 && x < w && y >= 0 && y < h) px[size_t(y) * w + x] = v;
    }
    // Combines the current colour with the pixel by the write mode; only lines, and through them
    // frames, and single pixels come here.
    void plot(int32_t x, int32_t y) {
        if (x < 0 || x >= w || y < 0 || y >= h) return;
        uint8_t& p = px[size_t(y) * w + x];
        switch (write_mode) {
            case WRITE_AND: p &= current; break;
            case WRITE_OR: p |= current; break;
            case WRITE_XOR: p ^= current; break;
            default: p = current; break;
        }
    }
    // In 64 bits: i * dy reaches 65535 * 65535 on lines across the whole
    // 16-bit plane.
    static int32_t ceil_div(int64_t a, int64_t b) {
        // Rounds up, for b above 0. Division truncates towards zero, which already is upwards for
        // a negative a, so only the other case adds b - 1: 2 over 4 gives 1, and -2 over 4 gives
        // 0.
        return static_cast<int32_t>(a >= 0 ? (a + b - 1) / b : -((-a) / b));
    }

    void mode(int16_t m) override {
        // An unknown mode leaves the old one in force, as set_write_mode does; colour() treats
        // values outside 0..255 the same way.
        if (m >= 0 && m <= 3) write_mode = m;
    }
    void colour(int16_t c) override {
        if (c >= 0 && c <= 255) current = uint8_t(c);
    }
    // Pixel i of the walk: i steps along the major axis, and as many minor
    // steps as keep the error at most half the major distance.
    void line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) override {
        int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
        if (dx > dy) {
            // For (0,0) to (4,2), i * 2 - 2 runs -2, 0, 2, 4, 6, and divided by 4 and rounded up
            // gives rows 0, 0, 1, 1, 2. The first term is negative, which is why ceil_div has to
            // handle that case.
            for (int32_t i = 0; i <= dx; ++i) plot(x0 + sx * i, y0 + sy * ceil_div(int64_t{i} * dy - dx / 2, dx));
        } else if (dy == 0) {
            // Here dx is not above dy, so dy = 0 means both are 0: a single point, kept apart
            // because the general case divides by dy.
            plot(x0, y0);
        } else {
            for (int32_t i = 0; i <= dy; ++i) plot(x0 + sx * ceil_div(int64_t{i} * dx - dy / 2, dy), y0 + sy * i);
        }
    }
    void fill(Rect r, int16_t c) override {
        // Counted in 32 bits, since a 16-bit y could never pass a bottom edge of 32767. Columns
        // are clipped before the loop to keep huge boxes quick; rows off the screen are dropped by
        // put.
        for (int32_t y = std::min(r.y0, r.y1); y <= std::max(r.y0, r.y1); ++y)
            for (int32_t x = std::max<int32_t>(0, std::min(r.x0, r.x1)); x <= std::min<int32_t>(w - 1, std::max(r.x0, r.x1)); ++x)
                put(x, y, uint8_t(c));
    }
    void frame(Rect r) override {
        // Both lines that meet at a corner plot it, so an xor frame leaves its corners as they
        // were.
        line(r.x0, r.y0, r.x1, r.y0);
        line(r.x1, r.y0, r.x1, r.y1);
        line(r.x1, r.y1, r.x0, r.y1);
        line(r.x0, r.y1, r.x0, r.y0);
    }
    void frame_out(Rect r) override {
        // The one-pixel margin is added in int and clamped before narrowing, so a left edge of
        // -32768 stays there instead of wrapping to 32767.
        auto lim = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
        frame(Rect{lim(std::min(r.x0, r.x1) - 1), lim(std::min(r.y0, r.y1) - 1), lim(std::max(r.x0, r.x1) + 1),
                   lim(std::max(r.y0, r.y1) + 1)});
    }
    void pixel(int16_t x, int16_t y, int16_t c) override {
        // Only the upper bound is checked; a negative colour is cut to its low byte, so -1 draws
        // as 255.
        if (c > 255) return;
        // plot takes its colour from current, so the pixel's colour is swapped in and the set
        // colour put back afterwards.
        uint8_t keep = current;
        current = uint8_t(c);
        plot(x, y);
        current = keep;
    }
    void row(int16_t x, int16_t y, int16_t n, const uint8_t* s) override {
        // The source index advances over clipped pixels too: a row starting at x = -10 shows s[10]
        // at the left edge. The source must hold all n bytes, visible or not.
        for (int32_t i = 0; i < n; ++i) put(x + i, y, s[i]);
    }
    void column(int16_t x, int16_t y, int16_t n, const uint8_t* s) override {
        for (int32_t i = 0; i < n; ++i) put(x, y + i, s[i]);
    }
};

// Test data: bytes that differ from their neighbours and from the fills.
const uint8_t* pattern(int seed) {
    static std::vector<uint8_t> data = [] {
        // The 512 spare bytes leave more than 65536 after the largest offset, enough for the
        // longest count in the scene, 32767.
        std::vector<uint8_t> d(65536 + 512);
        // i * 7 alone would repeat every 256 bytes; i / 251 shifts it, so that d[256] is 1 where
        // d[0] is 0 and data from the wrong place is noticed.
        for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 7 + i / 251);
        return d;
    }();
    // Only the low nine bits of the seed count, so seeds 512 apart give the same data.
    return data.data() + (seed & 0x1FF);
}

// Where each 64 KB boundary of video memory falls: (row, column).
std::vector<std::pair<int16_t, int16_t>> boundaries(int w, int h) {
    std::vector<std::pair<int16_t, int16_t>> b;
    // At 640 wide the first boundary is 65536 = 102 * 640 + 256, so row 102, column 256, and there
    // are four in all. At 1024 wide each bank holds exactly 64 rows, so the column is always 0.
    // The row comes first in the pair, unlike in the drawing calls.
    for (int32_t k = 1; k * 65536 / w < h; ++k) b.emplace_back(int16_t(k * 65536 / w), int16_t(k * 65536 % w));
    return b;
}

// Lines, frames and pixels in one write mode, across the boundaries.
void lines(Canvas& c, int16_t w, int16_t h, int16_t mode, int16_t colour) {
    // o moves most of the shapes by 9 pixels per mode, so that the four modes do not simply draw
    // over each other.
    const int16_t W = w - 1, H = h - 1, o = int16_t(mode * 9);
    c.mode(mode);
    c.colour(colour);
    c.line(0, o, W, int16_t(H - o));
    c.line(W, o, 0, int16_t(H - o));
    // Shallow and steep lines around row 102 and column 256, where the first boundary lies at 640
    // wide.
    c.line(o, 100, W, int16_t(106 + o));
    c.line(int16_t(250 + o), 0, int16_t(262 + o), H);
    c.line(0, int16_t(102 + mode), W, int16_t(102 + mode));
    c.line(int16_t(256 + mode), H, int16_t(256 + mode), 0);
    c.line(int16_t(40 + o), 40, int16_t(40 + o), 40);
    c.line(-50, int16_t(10 + o), int16_t(w + 50), int16_t(40 + o));
    c.line(-100, -100, int16_t(w + 100), int16_t(h + 100));
    c.frame(Rect{int16_t(10 + o), 95, int16_t(W - 10), int16_t(110 + o)});
    // Stored right to left and bottom to top; frame_out has to sort the corners before growing the
    // box.
    c.frame_out(Rect{int16_t(600 - o), 300, int16_t(130 + o), 205});
    for (auto [y, bx] : boundaries(w, h)) {
        // The last pixel of one bank and the first of the next. At 1024 wide bx - 1 is -1, and
        // that pixel must draw nothing.
        c.pixel(int16_t(bx - 1), y, int16_t(colour + 1));
        c.pixel(bx, y, int16_t(colour + 2));
    }
    c.pixel(0, 0, 300);  // no such colour: nothing
    c.pixel(W, H, 0x55);
    // The mode is put back but the colour is not: the steps after the line steps draw their frames
    // in the colour left here, so the order of the scene matters.
    c.mode(WRITE_REPLACE);
}

// The scene, in steps; the screens are compared after each step, so that a
// later step cannot cover up a fault of an earlier one.
struct Step {
    const char* name;
    void (*draw)(Canvas& c, int16_t w, int16_t h);
};

const Step SCENE[] = {
    {"full-screen fill", [](Canvas& c, int16_t, int16_t) { c.fill(Rect{-32768, -32768, 32767, 32767}, 17); }},
    {"boxes",
     [](Canvas& c, int16_t w, int16_t h) {
         // 100 rows from row 96 re-base the Paradise window once.
         c.fill(Rect{0, 96, int16_t(w - 1), 195}, 5);
         c.fill(Rect{507, 200, 7, 96}, 6);
         c.fill(Rect{1, 1, int16_t(w - 1), 3}, 8);
         c.fill(Rect{300, 20, 301, int16_t(h - 1)}, 9);
         c.fill(Rect{int16_t(w - 1), int16_t(h - 1), int16_t(w - 1), int16_t(h - 1)}, 10);
         for (auto [y, bx] : boundaries(w, h)) {
             // At 1024 wide the box starts at column -3 and is clipped to four columns.
             c.fill(Rect{int16_t(bx - 3), int16_t(y - 2), int16_t(bx + 3), int16_t(y + 2)}, 11);
             c.fill(Rect{int16_t(bx + 20), int16_t(y - 40), int16_t(bx + 30), int16_t(y + 40)}, 12);
         }
     }},
    {"columns",
     [](Canvas& c, int16_t w, int16_t h) {
         const int16_t columns[] = {0, 1, 127, 128, 255, 256, 383, 384, 511, 512, 600, int16_t(w - 1)};
         for (int16_t x : columns) c.column(x, 0, h, pattern(x));
         // 140 rows are more than a bank holds at either width (102.4 or 64), so each of these
         // columns crosses at least one boundary.
         for (int16_t y0 : {0, 25, 31, 32, 63, 64, 101, 102}) c.column(int16_t(50 + y0), y0, 140, pattern(y0 * 3));
         for (auto [y, bx] : boundaries(w, h)) c.column(int16_t(bx + 1), int16_t(y - 3), 7, pattern(y));
     }},
    {"rows ending at a boundary",
     [](Canvas& c, int16_t w, int16_t h) {
         // The guard keeps the row from starting left of the screen; at 1024 wide bx is 0 and this
         // step draws nothing.
         for (auto [y, bx] : boundaries(w, h))
             if (bx >= 5) c.row(int16_t(bx - 5), y, 5, pattern(y + 1));
     }},
    {"rows starting at a boundary",
     [](Canvas& c, int16_t w, int16_t h) {
         for (auto [y, bx] : boundaries(w, h)) c.row(bx, y, 7, pattern(y + 2));
     }},
    {"rows across a boundary",
     [](Canvas& c, int16_t w, int16_t h) {
         for (auto [y, bx] : boundaries(w, h)) {
             if (bx >= 1) c.row(int16_t(bx - 1), y, 2, pattern(y + 3));
             c.row(0, int16_t(y - 1), w, pattern(y + 4));
             // Starts halfway to the boundary and runs to the right edge: for bx = 256 at 640
             // wide, 512 pixels from column 128, the first 128 of them in the old bank.
             c.row(int16_t(bx / 2), y, int16_t(w - bx / 2), pattern(y + 5));
         }
     }},
    {"whole rows", [](Canvas& c, int16_t w, int16_t h) {
         for (auto [y, bx] : boundaries(w, h)) c.row(0, int16_t(y + 1), w, pattern(y + 6));
         c.row(0, 0, w, pattern(7));
         c.row(0, int16_t(h - 1), w, pattern(8));
     }},
    {"lines, replace", [](Canvas& c, int16_t w, int16_t h) { lines(c, w, h, WRITE_REPLACE, 200); }},
    {"lines, and", [](Canvas& c, int16_t w, int16_t h) { lines(c, w, h, WRITE_AND, 0xF3); }},
    {"lines, or", [](Canvas& c, int16_t w, int16_t h) { lines(c, w, h, WRITE_OR, 0x0C); }},
    {"lines, xor", [](Canvas& c, int16_t w, int16_t h) { lines(c, w, h, WRITE_XOR, 0x81); }},
    {"xor frame twice",
     [](Canvas& c, int16_t w, int16_t h) {
         c.mode(WRITE_XOR);
         // The second frame must undo the first, so the step has to leave the picture it found.
         c.frame(Rect{int16_t(w - 1), int16_t(h - 1), 3, 4});
         c.frame(Rect{int16_t(w - 1), int16_t(h - 1), 3, 4});
         c.mode(WRITE_REPLACE);
     }},
    {"off the screen",
     [](Canvas& c, int16_t w, int16_t h) {
         const std::pair<int16_t, int16_t> off[] = {{-1, 5}, {w, 5}, {5, -1}, {5, h}, {-32768, -32768}, {32767, 32767}};
         for (auto [x, y] : off) c.pixel(x, y, 99);
         // Columns 0 to 19 are visible, and they show the source from its 11th byte on.
         c.row(-10, 50, 30, pattern(1));
         c.row(int16_t(w - 10), 60, 30, pattern(2));
         c.row(-5, -1, 20, pattern(3));
         c.row(0, h, 10, pattern(4));
         c.row(-100, 80, 32767, pattern(5));
         c.column(70, -10, 30, pattern(6));
         c.column(80, int16_t(h - 5), 30, pattern(7));
         c.column(-1, 0, 10, pattern(8));
         c.column(w, 0, 10, pattern(9));
         c.column(90, -100, 32767, pattern(10));
         c.fill(Rect{-20, -20, 10, 10}, 13);
         c.fill(Rect{int16_t(w - 5), int16_t(h - 5), int16_t(w + 50), int16_t(h + 50)}, 14);
         c.fill(Rect{int16_t(w + 1), 0, int16_t(w + 20), 20}, 15);
         // One pixel outside every edge, so nothing may appear; the frame after it lies off the
         // screen as well.
         c.frame_out(Rect{0, 0, int16_t(w - 1), int16_t(h - 1)});
         c.frame(Rect{-10, -10, int16_t(w + 10), int16_t(h + 10)});
         c.line(-30000, -30000, 30000, 30000);
     }},
};

std::vector<uint8_t> read_screen(int w, int h) {
    std::vector<uint8_t> s(size_t(w) * h);
    // Reading goes through the driver's get_row, which crosses the banks too, so a read fault
    // shows up as a difference just like a drawing fault.
    for (int y = 0; y < h; ++y) EXPECT_EQ(read_row(0, int16_t(y), int16_t(w), &s[size_t(y) * w]), w);
    return s;
}

// Mismatches, with the first few named.
std::string differences(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int w) {
    // Equal screens give an empty string, which is what the tests compare with. All mismatches are
    // counted but only the first eight are listed, to keep the message readable.
    std::string out;
    size_t n = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (++n <= 8) {
            char line[80];
            std::snprintf(line, sizeof line, " (%zu,%zu) is %d, not %d;", i % w, i / w, got[i], want[i]);
            out += line;
        }
    }
    return n ? std::to_string(n) + " pixels differ:" + out : "";
}

class Picture : public GraphicsTest, public ::testing::WithParamInterface<DriverCase> {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        const DriverCase& d = GetParam();
        // The adapter is powered before the driver is installed, because installing looks at the
        // video mode the adapter is in.
        power_video(d.video);
        d.install();
        set_graphics(1);
    }
};

TEST_P(Picture, SameAsTheDefinition) {
    const DriverCase& d = GetParam();
    Model model(d.width, d.height);
    Screen screen;
    for (const Step& step : SCENE) {
        step.draw(model, int16_t(d.width), int16_t(d.height));
        step.draw(screen, int16_t(d.width), int16_t(d.height));
        // ASSERT stops at the first bad step; the steps after it would only inherit the
        // difference.
        ASSERT_EQ(differences(read_screen(d.width, d.height), model.px, d.width), "") << "after " << step.name;
    }
    // The single-pixel path reads the boundary rows the same.
    for (auto [y, bx] : boundaries(d.width, d.height))
        for (int16_t dy : {-1, 0, 1})
            for (int16_t x = 0; x < d.width; ++x)
                ASSERT_EQ(video_driver.get_pixel(x, int16_t(y + dy)), model.px[size_t(y + dy) * d.width + x])
                    << x << "," << y + dy;
}

TEST_P(Picture, XorFramesRestoreTheScreen) {
    const DriverCase& d = GetParam();
    for (int16_t y = 0; y < d.height; ++y) write_row(0, y, int16_t(d.width), pattern(y));
    const std::vector<uint8_t> before = read_screen(d.width, d.height);
    set_write_mode(WRITE_XOR);
    set_color(128);
    // Each round ends with the screen restored, so every rectangle starts from the same before
    // picture.
    for (Rect r : {Rect{10, 100, 600, 105}, Rect{630, 420, 250, 90}, Rect{0, 0, int16_t(d.width - 1), int16_t(d.height - 1)}}) {
        frame_rect(r);
        std::vector<uint8_t> want = before;
        int16_t l = std::min(r.x0, r.x1), t = std::min(r.y0, r.y1), rt = std::max(r.x0, r.x1), b = std::max(r.y0, r.y1);
        // The loops leave out the corners, where two xor plots cancel. 128 flips just the top bit,
        // so every other frame pixel is sure to change.
        for (int x = l + 1; x < rt; ++x) want[size_t(t) * d.width + x] ^= 128, want[size_t(b) * d.width + x] ^= 128;
        for (int y = t + 1; y < b; ++y) want[size_t(y) * d.width + l] ^= 128, want[size_t(y) * d.width + rt] ^= 128;
        EXPECT_EQ(differences(read_screen(d.width, d.height), want, d.width), "") << "corners stay";
        frame_rect(r);
        EXPECT_EQ(differences(read_screen(d.width, d.height), before, d.width), "") << "second frame restores";
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Picture, ::testing::ValuesIn(DRIVERS), driver_name);

}  // namespace
}  // namespace kvtest
