// The mappings between CCD pixels and screen pixels. They use different
// comparisons and scale factors on purpose: a point mapped to the screen and
// back can land one CCD pixel lower, and the last column and row of an
// enlarged CCD map one pixel beyond image_rect (docs/BEHAVIOUR.md).
#include <algorithm>
#include <cmath>

#include "regions/geometry.h"

namespace {

// floor(offset * mul / div) in floating point; a one-pixel CCD or image
// (div 0) maps every point onto the start (docs/BEHAVIOUR.md, Mends).
int scaled(int offset, int mul, int div) {
    if (div == 0) return 0;
    return static_cast<int>(std::floor(static_cast<double>(offset) * mul / div));
}

int16_t to_screen(int v, int c0, int c1, int s0, int s1) {
    const int cw = c1 - c0, sw = s1 - s0;
    const int mul = cw > sw ? sw : sw + 1;
    return static_cast<int16_t>(s0 + scaled(v - c0, mul, cw));
}

int to_ccd(int v, int c0, int c1, int s0, int s1) {
    const int cw = c1 - c0, sw = s1 - s0;
    const int mul = cw >= sw ? cw : cw + 1;
    return c0 + scaled(v - s0, mul, sw);
}

// v held within c0 .. c1; a CCD of no pixels (c1 below c0) gives c0.
int on_ccd(int v, int c0, int c1) { return std::max(c0, std::min(v, c1)); }

}  // namespace

void ccd_to_screen(int16_t x, int16_t y, int16_t swap, int16_t* sx, int16_t* sy) {
    // (serial, parallel) is display orientation unless the axes are swapped
    // (docs/BEHAVIOUR.md, Mends).
    int px = x, py = y;
    if (swap == 1 && swap_axes) {
        px = y;
        py = x;
    }
    const Rect& c = ccd_rect;
    const Rect& s = image_rect;
    if (mirror_x) px = c.x0 + c.x1 - px;
    if (mirror_y) py = c.y0 + c.y1 - py;
    *sx = to_screen(px, c.x0, c.x1, s.x0, s.x1);
    *sy = to_screen(py, c.y0, c.y1, s.y0, s.y1);
}

void screen_to_ccd(int16_t sx, int16_t sy, int16_t* serial, int16_t* parallel) {
    const Rect& c = ccd_rect;
    const Rect& s = image_rect;
    // Held on the CCD: the far edge of an enlarged image maps one past its
    // last column and row, which a region made from a band must not take
    // (docs/BEHAVIOUR.md, Mends).
    int x = on_ccd(to_ccd(sx, c.x0, c.x1, s.x0, s.x1), c.x0, c.x1);
    int y = on_ccd(to_ccd(sy, c.y0, c.y1, s.y0, s.y1), c.y0, c.y1);
    if (mirror_x) x = c.x1 + c.x0 - x;
    if (mirror_y) y = c.y0 + c.y1 - y;
    *serial = static_cast<int16_t>(swap_axes ? y : x);
    *parallel = static_cast<int16_t>(swap_axes ? x : y);
}

Rect region_display_rect(const Region& r) {
    const auto s0 = r.Ser_offset, p0 = r.Par_offset;
    const auto s1 = static_cast<int16_t>(r.Ser_offset + r.Ser_size - 1);
    const auto p1 = static_cast<int16_t>(r.Par_offset + r.Par_size - 1);
    if (swap_axes) return {p0, s0, p1, s1};
    return {s0, p0, s1, p1};
}
