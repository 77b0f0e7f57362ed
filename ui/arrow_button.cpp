// Arrow buttons.
#include "ui/arrow_button.h"

#include "graphics/video.h"
#include "ui/bevel.h"
#include "ui/colours.h"

// Paints the raised face, then builds the arrow head from two mirrored corner fills in one colour.
// Replace mode is set first because both halves cover the middle column, which XOR would cancel;
// it is still in force on return.
void draw_arrow_button(const PanelItem& item, int direction, int lit) {
    const Rect& r = item.rect;
    set_write_mode(WRITE_REPLACE);
    draw_bevel_box(r, ui_colours.face_colour, ui_colours.light_colour, ui_colours.shade_colour);
    set_color(lit ? ui_colours.hot_colour : ui_colours.text_colour);

    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    // With x0 = 0 and x1 = 30, left, mid and right are 10, 15 and 20.
    const auto left = static_cast<int16_t>(r.x0 + w / 3);
    const auto mid = static_cast<int16_t>(r.x0 + w / 2);
    const auto right = static_cast<int16_t>(r.x1 - w / 3);
    const auto top = static_cast<int16_t>(r.y0 + h / 3);
    const auto bottom = static_cast<int16_t>(r.y1 - h / 3);
    // Two right-angled halves meeting on the middle column make the head.
    if (direction == ARROW_UP) {
        fill_corner({left, top, mid, bottom}, LOWER_RIGHT);
        fill_corner({mid, top, right, bottom}, LOWER_LEFT);
    } else {
        fill_corner({left, top, mid, bottom}, UPPER_RIGHT);
        fill_corner({mid, top, right, bottom}, UPPER_LEFT);
    }
}
