// The orientation indicator: a raised bar along the serial register, just
// outside the image, with a black arrow head at the amplifier's end
// pointing out along the register.
#include "graphics/video.h"
#include "regions/edit_screen.h"
#include "regions/orientation.h"
#include "ui/bevel.h"
#include "ui/colours.h"
#include "ui/cursor.h"

namespace {

int16_t w16(int v) { return static_cast<int16_t>(v); }

}  // namespace

void draw_orientation_indicator(const Rect& s, uint8_t orient) {
    const int a = cursor_arm_x, b = cursor_arm_y;
    const int bw = ui_colours.bevel_w, bh = ui_colours.bevel_h;
    const Orientation o = orientation_of(orient);

    Rect bar{};
    switch (o.serial_register) {
        case Edge::top: bar = {s.x0, w16(s.y0 - 3 * b), s.x1, w16(s.y0 - b)}; break;
        case Edge::bottom: bar = {s.x0, w16(s.y1 + b), s.x1, w16(s.y1 + 3 * b)}; break;
        case Edge::left: bar = {w16(s.x0 - 3 * a), s.y0, w16(s.x0 - a), s.y1}; break;
        case Edge::right: bar = {w16(s.x1 + a), s.y0, w16(s.x1 + 3 * a), s.y1}; break;
    }
    set_write_mode(WRITE_REPLACE);
    draw_bevel_box(bar, ui_colours.face_colour, ui_colours.light_colour, ui_colours.shade_colour);

    set_color(FRAME_BLACK);
    const bool horizontal = o.serial_register == Edge::top || o.serial_register == Edge::bottom;
    const bool at_left = o.amplifier == Corner::top_left || o.amplifier == Corner::bottom_left;
    const bool at_top = o.amplifier == Corner::top_left || o.amplifier == Corner::top_right;
    if (horizontal) {
        // Apex bw inside the end, base 2a from it, on the middle line y0 + b.
        const int mid = bar.y0 + b;
        if (at_left) {
            fill_corner({w16(bar.x0 + bw), w16(bar.y0 + bh), w16(bar.x0 + 2 * a), w16(mid)}, LOWER_RIGHT);
            fill_corner({w16(bar.x0 + bw), w16(mid), w16(bar.x0 + 2 * a), w16(bar.y1 - bh)}, UPPER_RIGHT);
        } else {
            fill_corner({w16(bar.x1 - 2 * a), w16(bar.y0 + bh), w16(bar.x1 - bw), w16(mid)}, LOWER_LEFT);
            fill_corner({w16(bar.x1 - 2 * a), w16(mid), w16(bar.x1 - bw), w16(bar.y1 - bh)}, UPPER_LEFT);
        }
    } else {
        // Apex bh inside the end, base 2b from it, on the middle line x0 + a.
        const int mid = bar.x0 + a;
        if (at_top) {
            fill_corner({w16(bar.x0 + bw), w16(bar.y0 + bh), w16(mid), w16(bar.y0 + 2 * b)}, LOWER_RIGHT);
            fill_corner({w16(mid), w16(bar.y0 + bh), w16(bar.x1 - bw), w16(bar.y0 + 2 * b)}, LOWER_LEFT);
        } else {
            fill_corner({w16(bar.x0 + bw), w16(bar.y1 - 2 * b), w16(mid), w16(bar.y1 - bh)}, UPPER_RIGHT);
            fill_corner({w16(mid), w16(bar.y1 - 2 * b), w16(bar.x1 - bw), w16(bar.y1 - bh)}, UPPER_LEFT);
        }
    }
}
