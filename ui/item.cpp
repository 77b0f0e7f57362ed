// Items of a panel in their four states.
#include "ui/item.h"

#include <cstring>

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "ui/bevel.h"
#include "ui/colours.h"

namespace {

constexpr int LABEL_MAX = 80;
char label_buffer[LABEL_MAX];

}  // namespace

void draw_item(int16_t index, const char* label, int16_t hot) {
    const PanelItem& item = mouse_state.panel->items[index];
    const Rect& r = item.rect;
    set_write_mode(WRITE_REPLACE);

    const int cw = char_width(), ch = char_height();  // the cell last set
    int n_max = (r.x1 - r.x0) / cw - 1;
    // Items too narrow or too wide for a label are never drawn by the
    // program; keep them inside the buffer all the same.
    if (n_max < 0) n_max = 0;
    if (n_max > LABEL_MAX - 1) n_max = LABEL_MAX - 1;
    std::strncpy(label_buffer, label, static_cast<std::size_t>(n_max));
    label_buffer[n_max] = '\0';

    const int n = static_cast<int>(std::strlen(label_buffer));
    const int xoff = ((r.x1 - r.x0) - n * cw) / 2 + 1;
    const int yoff = ((r.y1 - r.y0) - ch) / 2;
    auto lx = static_cast<int16_t>(r.x0 + xoff);
    const auto ly = static_cast<int16_t>(r.y1 - yoff);

    const UiColours& c = ui_colours;
    switch (item.state) {
        case ITEM_UP:
            draw_bevel_box(r, c.face_colour, c.light_colour, c.shade_colour);
            break;
        case ITEM_DOWN:
            draw_bevel_box(r, c.face_colour, c.shade_colour, c.light_colour);
            lx = static_cast<int16_t>(lx + c.bevel_w);  // the label sinks with the button
            break;
        case ITEM_DISABLED: fill_rect_in(r, c.flat_colour); break;
        case ITEM_TITLE: fill_rect_in(r, c.title_colour); break;
        default: return;
    }
    set_color(c.text_colour);
    frame_outside(r);
    move_to(lx, ly);
    draw_text(label_buffer);

    if ((item.state != ITEM_UP && item.state != ITEM_DOWN) || hot < 0) return;
    // A hot index past the label's end names no letter (docs/BEHAVIOUR.md, Mends).
    if (hot >= static_cast<int>(std::strlen(label))) return;
    // Drawn twice, a pixel apart: the hot letter stands out bold over the label.
    const auto hx = static_cast<int16_t>(lx + hot * cw);
    const auto letter = static_cast<uint8_t>(label[hot]);
    set_color(c.hot_colour);
    move_to(hx, ly);
    draw_char(letter);
    move_to(static_cast<int16_t>(hx + 1), ly);
    draw_char(letter);
}

void draw_item_edges(const PanelItem& item, int16_t sunken) {
    const int16_t mode = get_write_mode();
    set_write_mode(WRITE_REPLACE);
    const Rect& r = item.rect;
    const int16_t bw = ui_colours.bevel_w, bh = ui_colours.bevel_h;
    int16_t tl = ui_colours.light_colour, br = ui_colours.shade_colour;
    if (sunken) tl = ui_colours.shade_colour, br = ui_colours.light_colour;

    fill_rect_in({r.x0, r.y0, r.x1, static_cast<int16_t>(r.y0 + bh)}, tl);
    fill_rect_in({r.x0, static_cast<int16_t>(r.y1 - bh), r.x1, r.y1}, br);
    fill_rect_in({static_cast<int16_t>(r.x1 - bw), r.y0, r.x1, r.y1}, br);
    fill_rect_in({r.x0, r.y0, static_cast<int16_t>(r.x0 + bw), r.y1}, tl);

    const Rect corners[2] = {
        {r.x0, static_cast<int16_t>(r.y1 - bh), static_cast<int16_t>(r.x0 + bw), r.y1},
        {static_cast<int16_t>(r.x1 - bw), r.y0, r.x1, static_cast<int16_t>(r.y0 + bh)},
    };
    for (const Rect& corner : corners) {
        if (sunken) {
            fill_rect_in(corner, br);
            set_color(tl);
            fill_corner(corner, UPPER_LEFT);
        } else {
            fill_rect_in(corner, tl);
            set_color(br);
            fill_corner(corner, LOWER_RIGHT);
        }
    }
    set_write_mode(mode);
}
