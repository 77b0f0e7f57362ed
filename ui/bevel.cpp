// Bevel boxes and corner fills.
#include "ui/bevel.h"

#include "graphics/video.h"
#include "ui/colours.h"

// Builds the bevel look from solid bands and triangles. fill_corner draws one horizontal line per
// row, growing from the tip to the full width, and draw_bevel_box uses it to split the two corners
// where a light and a shaded band meet.
void fill_corner(const Rect& r, int kind) {
    int h = r.y1 - r.y0;
    if (h < 0) return;
    // A rectangle with x1 - x0 = 6 and h = 3 has slope 2 and line lengths 0, 2, 4, 6; h = 0 would
    // divide by zero, so it gets 1.0.
    double slope = h >= 1 ? static_cast<double>(r.x1 - r.x0) / h : 1.0;
    for (int i = 0; i <= h; ++i) {
        int len = static_cast<int>(i * slope);
        int16_t x = 0, y = 0, to_x = 0;
        switch (kind) {
            case LOWER_LEFT: x = r.x0, y = r.y0 + i, to_x = r.x0 + len; break;
            case UPPER_LEFT: x = r.x0, y = r.y1 - i, to_x = r.x0 + len; break;
            case UPPER_RIGHT: x = r.x1, y = r.y1 - i, to_x = r.x1 - len; break;
            case LOWER_RIGHT: x = r.x1, y = r.y0 + i, to_x = r.x1 - len; break;
            default: return;
        }
        move_to(x, y);
        line_to(to_x, y);
    }
}

void draw_bevel_box(const Rect& r, int16_t face, int16_t light, int16_t shade) {
    int16_t bw = ui_colours.bevel_w, bh = ui_colours.bevel_h;
    // Keep the bands in proportion on screens with very unequal bevels.
    if (2 * bh < bw) bw = static_cast<int16_t>(2 * bh);
    // Widths of 1 and 3 become 1 and 2.
    if (2 * bw < bh) bh = static_cast<int16_t>(2 * bw);

    fill_rect_in(r, face);
    fill_rect_in({r.x0, r.y0, r.x1, static_cast<int16_t>(r.y0 + bh)}, light);
    fill_rect_in({r.x0, static_cast<int16_t>(r.y1 - bh), r.x1, r.y1}, shade);
    // The side bands overpaint the ends of the top and bottom ones, leaving both mixed corners in
    // one colour until they are cut below.
    fill_rect_in({static_cast<int16_t>(r.x1 - bw), r.y0, r.x1, r.y1}, shade);
    fill_rect_in({r.x0, r.y0, static_cast<int16_t>(r.x0 + bw), r.y1}, light);

    // The two mixed corners are cut diagonally.
    Rect lower_left = {r.x0, static_cast<int16_t>(r.y1 - bh), static_cast<int16_t>(r.x0 + bw),
                       r.y1};
    set_color(shade);
    fill_corner(lower_left, LOWER_RIGHT);
    set_color(light);
    fill_corner(lower_left, UPPER_LEFT);

    Rect upper_right = {static_cast<int16_t>(r.x1 - bw), r.y0, r.x1,
                        static_cast<int16_t>(r.y0 + bh)};
    set_color(light);
    fill_corner(upper_right, UPPER_LEFT);
    set_color(shade);
    fill_corner(upper_right, LOWER_RIGHT);
}
