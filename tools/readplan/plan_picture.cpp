// The picture of a plan.
#include "tools/readplan/plan_picture.h"

#include <algorithm>
#include <cstdlib>

#include "config/record.h"
#include "graphics/font.h"
#include "pc/files.h"
#include "regions/geometry.h"
#include "regions/orientation.h"
#include "ui/colours.h"

namespace readplan {
namespace {

// config's colours (its palette: grey levels 0..63, then these).
enum : uint8_t {
    // Indexes into the palette. grey returns 0..63, so image pixels never collide with these.
    // COLOURS is the number of entries write_plan_picture passes on, not a colour, and must stay
    // above the highest index in use.
    BLACK = 64, BLUE = 65, RED = 68, WHITE = 72, LIGHT = 73, SHADE = 74, EMPTY = 75, FACE = 76,
    COLOURS = 77,
};
// Must be at least 3 * ARM, the far side of the bar. With 32 against 24, 8 black pixels remain
// outside it.
constexpr int MARGIN = 32;  // room for the register bar on every side
constexpr int ARM = 8;      // the indicator's unit: bar 2 x ARM wide, ARM from the CCD
constexpr int BEVEL = 2;
constexpr int CELL_W = 10, CELL_H = 16;

// Draws into a Picture it only refers to, so the picture must outlive it and have its size and
// pixels set before the first call.
struct Canvas {
    Picture& p;
    // Every primitive ends here, and pixels outside the picture are dropped. The others can
    // therefore draw across the edge without checks of their own.
    void put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < p.width && y < p.height) p.pixels[static_cast<size_t>(y) * p.width + x] = c;
    }
    // Both corners are included; a rectangle whose end lies before its start draws nothing.
    void fill(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) put(x, y, c);
    }
    void frame(int x0, int y0, int x1, int y1, int t, uint8_t c) {
        fill(x0, y0, x1, y0 + t - 1, c);
        fill(x0, y1 - t + 1, x1, y1, c);
        fill(x0, y0, x0 + t - 1, y1, c);
        fill(x1 - t + 1, y0, x1, y1, c);
    }
    void line(int x0, int y0, int x1, int y1, uint8_t c) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        // Bresenham's line in integers. err tells which axis lags behind, and both steps may be
        // taken in one round, which gives a diagonal move. The end test comes after put, so a line
        // of a single point is still drawn.
        int err = dx + dy;
        for (;;) {
            put(x0, y0, c);
            put(x0 + 1, y0, c);  // two pixels wide, as a label must be read
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    // The stroke font's glyph of code with its cell's top left at (x, y).
    void glyph(int x, int y, uint8_t code, uint8_t c) {
        bool down = false;
        int px = 0, py = 0;
        for (const uint8_t* s = font_strokes + font_glyphs[code]; s[0] != GLYPH_END; s += 2) {
            // A lift takes up a whole pair of bytes like a point does, so continue steps over
            // both. The next point then only sets the position and draws no line to it.
            if (s[0] == GLYPH_LIFT) {
                down = false;
                continue;
            }
            // Scales 0..255 to the cell and turns y over, as the font counts upwards: s[0] = 128
            // gives column 5, s[1] = 255 row 0 and s[1] = 0 row 15.
            const int gx = x + s[0] * CELL_W / 256, gy = y + (255 - s[1]) * CELL_H / 256;
            if (down) line(px, py, gx, gy, c);
            px = gx, py = gy, down = true;
        }
    }
    // A filled triangle: apex, and a base through (bx, by) perpendicular to
    // the apex's axis, half as long as half_base on each side.
    void arrow(int ax, int ay, int bx, int by, int half_base, uint8_t c) {
        const int length = std::max(std::abs(bx - ax), std::abs(by - ay));
        for (int i = 0; i <= length; ++i) {
            // The width grows from 0 at the apex to half_base at the base: with a length of 14 and
            // a half_base of 6, step 7 gives 3. A length of 0 would divide by zero and takes the
            // full base.
            const int half = length ? half_base * i / length : half_base;
            if (ax == bx) {
                const int y = ay + (by > ay ? i : -i);
                fill(ax - half, y, ax + half, y, c);
            } else {
                const int x = ax + (bx > ax ? i : -i);
                fill(x, ay - half, x, ay + half, c);
            }
        }
    }
};

// Display pixel x of an axis of n pixels to the picture's first pixel of it.
int to_picture(const Picture& p, long x) { return p.margin + static_cast<int>(x * p.zoom / p.shrink); }

// The picture's pixel rectangle of the display rectangle r (inclusive),
// mirrored as config mirrors the screen axes.
void picture_rect(const Picture& p, Rect r, int w, int h, int& x0, int& y0, int& x1, int& y1) {
    long a0 = r.x0, a1 = r.x1, b0 = r.y0, b1 = r.y1;
    // Mirroring swaps the two ends, so a0 stays the smaller one. On an axis of 512 pixels,
    // 100..149 becomes 362..411.
    if (mirror_x) a0 = w - 1 - r.x1, a1 = w - 1 - r.x0;
    if (mirror_y) b0 = h - 1 - r.y1, b1 = h - 1 - r.y0;
    x0 = to_picture(p, a0), y0 = to_picture(p, b0);
    // Takes the start of the next pixel less one, so a zoomed pixel is covered whole: at zoom 2,
    // pixel 3 spans 38..39 with the margin of 32. When shrinking, max keeps a narrow region at
    // least one pixel wide.
    x1 = std::max(x0, to_picture(p, a1 + 1) - 1), y1 = std::max(y0, to_picture(p, b1 + 1) - 1);
}

uint8_t grey(uint16_t v, uint16_t lo, uint16_t hi) {
    // A flat image has no range to divide by, so its common value becomes the middle grey 32.
    // Otherwise the range is linear: with lo 100 and hi 300, a value of 200 gives 31.
    if (hi <= lo) return v < lo ? 0 : v > hi ? 63 : 32;
    if (v <= lo) return 0;
    if (v >= hi) return 63;
    return static_cast<uint8_t>((v - lo) * 63 / (hi - lo));
}

void draw_ccd(Canvas& c, const Plan& plan, const std::vector<RegionPixels>& images, int w, int h) {
    struct Shown {
        const PlannedRegion* region;
        const RegionPixels* image;
        uint16_t lo, hi;
    };
    std::vector<Shown> shown;
    for (size_t i = 0; i < plan.regions.size() && i < images.size(); ++i) {
        const RegionPixels& im = images[i];
        // A region without an image is left out, so its area keeps the EMPTY colour.
        if (im.values.empty() || im.columns < 1) continue;
        // Stretched between the values of its darkest and brightest 0.5 %,
        // so that a few bright stars leave the sky visible.
        std::vector<uint16_t> sorted = im.values;
        // An image of 262144 pixels ignores 1310 at each end. Below 200 pixels the cut is 0, and
        // lo and hi are the true extremes.
        const size_t cut = sorted.size() / 200;
        // nth_element puts only the wanted value in its place, which costs less than a full sort.
        // It reorders the copy, so the image itself keeps its layout.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(cut), sorted.end());
        const uint16_t lo = sorted[cut];
        std::nth_element(sorted.begin(), sorted.end() - 1 - static_cast<long>(cut), sorted.end());
        const uint16_t hi = sorted[sorted.size() - 1 - cut];
        shown.push_back({&plan.regions[i], &im, lo, hi});
    }
    const Picture& p = c.p;
    const int cw = to_picture(p, w) - p.margin, ch = to_picture(p, h) - p.margin;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // Goes backwards from the picture to the CCD: first the scale of to_picture, then the
            // mirroring, then the exchange of the axes. Each picture pixel is thus filled once,
            // with no gaps when zoomed.
            long dx = static_cast<long>(x) * p.shrink / p.zoom, dy = static_cast<long>(y) * p.shrink / p.zoom;
            if (mirror_x) dx = w - 1 - dx;
            if (mirror_y) dy = h - 1 - dy;
            const long serial = swap_axes ? dy : dx, line = swap_axes ? dx : dy;
            uint8_t colour = EMPTY;
            for (const Shown& s : shown) {
                const CaptureRegion& r = s.region->read;
                // Integer division rounds towards zero, so a pixel just before the region would
                // also give column 0: (98 - 100) / 4 is 0. That is why the test below compares
                // serial and line with the region's start as well.
                const long col = (serial - r.serial_first) / std::max<int16_t>(r.serial_bin, 1);
                const long row = (line - r.parallel_first) / std::max<int16_t>(r.parallel_bin, 1);
                if (serial < r.serial_first || line < r.parallel_first || col >= s.image->columns ||
                    row >= s.image->rows)
                    continue;
                colour = grey(s.image->values[static_cast<size_t>(row * s.image->columns + col)], s.lo, s.hi);
                // The first region in the plan's order that covers the pixel supplies it.
                break;
            }
            c.put(p.margin + x, p.margin + y, colour);
        }
}

void draw_regions(Canvas& c, const Plan& plan, int w, int h) {
    const Picture& p = c.p;
    const int thick = p.zoom > 1 ? 2 : 1;
    for (const PlannedRegion& r : plan.regions) {
        // The outline shows the region as asked for, while draw_ccd places the image by read.
        // Where whole bins trim the region, the frame can reach beyond its image.
        const CaptureRegion& a = r.asked;
        // Turns the inclusive ends back into offset and size, the reverse of capture_region_of,
        // because region_display_rect takes a Region.
        Region region{a.parallel_first, static_cast<int16_t>(a.parallel_last - a.parallel_first + 1),
                      a.serial_first,   static_cast<int16_t>(a.serial_last - a.serial_first + 1),
                      0, a.serial_bin, a.parallel_bin, 1};
        int x0, y0, x1, y1;
        picture_rect(p, region_display_rect(region), w, h, x0, y0, x1, y1);
        const uint8_t colour = r.faulty ? RED : BLUE;
        c.frame(x0, y0, x1, y1, thick, colour);
        const std::string label = std::to_string(r.number);
        const int lx = x0 + thick + 1, ly = y0 + thick + 1;
        // Two pixels are left free on each side of the digits: a number of two digits gets a box
        // 24 pixels wide.
        c.fill(lx, ly, lx + static_cast<int>(label.size()) * CELL_W + 3, ly + CELL_H - 1, colour);
        for (size_t k = 0; k < label.size(); ++k)
            c.glyph(lx + 2 + static_cast<int>(k) * CELL_W, ly, static_cast<uint8_t>(label[k]), WHITE);
    }
}

// The serial register as a raised bar along its edge, ARM outside the CCD,
// with a black arrow head at the amplifier's end pointing out along it.
void draw_indicator(Canvas& c, int x0, int y0, int x1, int y1) {
    const Orientation o = orientation_of(CCD_orient);
    int bx0 = x0, by0 = y0, bx1 = x1, by1 = y1;
    switch (o.serial_register) {
        // With y0 at 32 the bar covers rows 8..24, which are 17 rows with their middle at 16, the
        // by0 + ARM used for the arrow.
        case Edge::top: by0 = y0 - 3 * ARM, by1 = y0 - ARM; break;
        case Edge::bottom: by0 = y1 + ARM, by1 = y1 + 3 * ARM; break;
        case Edge::left: bx0 = x0 - 3 * ARM, bx1 = x0 - ARM; break;
        case Edge::right: bx0 = x1 + ARM, bx1 = x1 + 3 * ARM; break;
    }
    c.fill(bx0, by0, bx1, by1, FACE);
    c.fill(bx0, by0, bx1, by0 + BEVEL - 1, LIGHT);
    c.fill(bx0, by0, bx0 + BEVEL - 1, by1, LIGHT);
    // Drawn after the light edges, so the shade wins in the two corners where they meet.
    c.fill(bx0, by1 - BEVEL + 1, bx1, by1, SHADE);
    c.fill(bx1 - BEVEL + 1, by0, bx1, by1, SHADE);
    const bool horizontal = o.serial_register == Edge::top || o.serial_register == Edge::bottom;
    const bool at_left = o.amplifier == Corner::top_left || o.amplifier == Corner::bottom_left;
    const bool at_top = o.amplifier == Corner::top_left || o.amplifier == Corner::top_right;
    const int half = ARM - BEVEL;
    if (horizontal) {
        const int mid = by0 + ARM;
        // The apex lies just inside the bevel at the amplifier's end, and the base 2 * ARM from
        // that end of the bar.
        if (at_left) c.arrow(bx0 + BEVEL, mid, bx0 + 2 * ARM, mid, half, BLACK);
        else c.arrow(bx1 - BEVEL, mid, bx1 - 2 * ARM, mid, half, BLACK);
    } else {
        const int mid = bx0 + ARM;
        if (at_top) c.arrow(mid, by0 + BEVEL, mid, by0 + 2 * ARM, half, BLACK);
        else c.arrow(mid, by1 - BEVEL, mid, by1 - 2 * ARM, half, BLACK);
    }
}

}  // namespace

Picture plan_picture(const Plan& plan, const std::vector<RegionPixels>& images) {
    const Rect ccd = displayed_ccd();
    // x1 and y1 are inclusive, hence the + 1. The lower bound of 1 keeps the divisions below from
    // meeting a zero length.
    const int w = std::max(1, ccd.x1 + 1), h = std::max(1, ccd.y1 + 1);
    Picture p;
    const int longest = std::max(w, h);
    p.margin = MARGIN;
    // Whole factors only: a longest side of 200 is zoomed by 2 to 400, while 300 stays as it is.
    // Above 2048 the shrink factor rounds up, so 2049 already halves. Zoom and shrink are never
    // both above 1.
    p.zoom = longest < 512 ? std::max(1, 512 / longest) : 1;
    p.shrink = longest > 2048 ? (longest + 2047) / 2048 : 1;
    // to_picture reads margin, zoom and shrink, so these must be set before this line.
    const int cw = to_picture(p, w) - p.margin, ch = to_picture(p, h) - p.margin;
    p.width = cw + 2 * MARGIN;
    p.height = ch + 2 * MARGIN;
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, BLACK);
    Canvas c{p};
    // The order matters: the outlines and labels go over the images and would be lost beneath
    // them.
    draw_ccd(c, plan, images, w, h);
    draw_regions(c, plan, w, h);
    draw_indicator(c, MARGIN, MARGIN, MARGIN + cw - 1, MARGIN + ch - 1);
    return p;
}

int write_plan_picture(const std::string& path, const Picture& picture, std::string& why) {
    // config's palette, its 6-bit levels widened as the screenshots widen them.
    uint8_t levels[256][3], palette[COLOURS * 3];
    ui_palette_levels(levels);
    for (int i = 0; i < COLOURS; ++i)
        for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<uint8_t>(levels[i][k] << 2 | levels[i][k] >> 4);
    return pc::write_palette_png(path.c_str(), picture.width, picture.height, picture.pixels.data(), palette, COLOURS,
                                 why);
}

}  // namespace readplan
