// Region outlines on the image area: drawn in replace mode, and erased by
// redrawing what lies under them (the frame on show, or the grey area).
#include "config/globals.h"
#include "config/record.h"
#include "graphics/video.h"
#include "image/display.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"

namespace {

int16_t lo(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t hi(int16_t a, int16_t b) { return a < b ? b : a; }

// Where outlines may be drawn: image_rect, and the column and row past it
// where an enlarged CCD's last column and row map. The storage half of a
// frame-transfer CCD lies outside it, over the grey-level bar
// (docs/BEHAVIOUR.md, Mends).
Rect outline_area() {
    int16_t ax, ay, bx, by;
    ccd_to_screen(ccd_rect.x0, ccd_rect.y0, 0, &ax, &ay);
    ccd_to_screen(ccd_rect.x1, ccd_rect.y1, 0, &bx, &by);
    return {lo(image_rect.x0, lo(ax, bx)), lo(image_rect.y0, lo(ay, by)), hi(image_rect.x1, hi(ax, bx)),
            hi(image_rect.y1, hi(ay, by))};
}

// The part of a (one-pixel) strip within the area; false when none.
bool clip(Rect& s, const Rect& area) {
    const Rect n = {lo(s.x0, s.x1), lo(s.y0, s.y1), hi(s.x0, s.x1), hi(s.y0, s.y1)};
    s = {hi(n.x0, area.x0), hi(n.y0, area.y0), lo(n.x1, area.x1), lo(n.y1, area.y1)};
    return s.x0 <= s.x1 && s.y0 <= s.y1;
}

int16_t on_ccd(int16_t v, int16_t c0, int16_t c1) { return hi(c0, lo(v, c1)); }

// The outline's rectangle in the current colour and write mode, only what
// lies within the area of the outlines.
void frame_in_area(const Rect& s) {
    const Rect area = outline_area();
    const Rect n = {lo(s.x0, s.x1), lo(s.y0, s.y1), hi(s.x0, s.x1), hi(s.y0, s.y1)};
    if (n.x0 >= area.x0 && n.y0 >= area.y0 && n.x1 <= area.x1 && n.y1 <= area.y1) {
        frame_rect(s);
        return;
    }
    const Rect edges[4] = {{n.x0, n.y0, n.x1, n.y0}, {n.x0, n.y1, n.x1, n.y1},
                           {n.x0, n.y0, n.x0, n.y1}, {n.x1, n.y0, n.x1, n.y1}};
    for (Rect e : edges)
        if (clip(e, area)) draw_line(e.x0, e.y0, e.x1, e.y1);
}

}  // namespace

int16_t draw_region_outline(const Rect& r, int16_t colour, int16_t restore) {
    set_color(colour);
    int16_t sx0, sy0, sx1, sy1;
    ccd_to_screen(r.x0, r.y0, 0, &sx0, &sy0);
    ccd_to_screen(r.x1, r.y1, 0, &sx1, &sy1);
    if (restore == 0) {
        frame_in_area({sx0, sy0, sx1, sy1});
        return 0;
    }
    // Only the four strips under the outline, never the whole picture; of
    // each, the part on the screen's CCD, from the CCD's pixels there.
    const struct {
        Rect ccd, screen;
    } strips[4] = {
        {{r.x0, r.y0, r.x1, r.y0}, {sx0, sy0, sx1, sy0}},  // top
        {{r.x0, r.y1, r.x1, r.y1}, {sx0, sy1, sx1, sy1}},  // bottom
        {{r.x1, r.y0, r.x1, r.y1}, {sx1, sy0, sx1, sy1}},  // right
        {{r.x0, r.y0, r.x0, r.y1}, {sx0, sy0, sx0, sy1}},  // left
    };
    const Rect area = outline_area();
    const Rect& c = ccd_rect;
    for (const auto& s : strips) {
        Rect screen = s.screen;
        if (!clip(screen, area)) continue;
        const Rect ccd = {on_ccd(s.ccd.x0, c.x0, c.x1), on_ccd(s.ccd.y0, c.y0, c.y1), on_ccd(s.ccd.x1, c.x0, c.x1),
                          on_ccd(s.ccd.y1, c.y0, c.y1)};
        if (draw_image(image_handle, ccd, screen, static_cast<int16_t>(camera.Serial_size), display_range.low,
                       display_range.high, mirror_x, mirror_y, swap_axes, PIXEL_U16) != 0)
            return 6;
    }
    return 0;
}

void draw_all_regions() {
    set_write_mode(WRITE_REPLACE);
    for (int32_t i = 0; i < region_count && i < REGION_SLOTS; ++i) {
        const Region& r = regions[i];
        if (r.Active != 1) continue;
        int16_t sx0, sy0, sx1, sy1;
        ccd_to_screen(r.Ser_offset, r.Par_offset, 1, &sx0, &sy0);
        ccd_to_screen(static_cast<int16_t>(r.Ser_offset + r.Ser_size - 1),
                      static_cast<int16_t>(r.Par_offset + r.Par_size - 1), 1, &sx1, &sy1);
        set_color(i == current_region ? OUTLINE_CURRENT : OUTLINE_OTHER);
        frame_in_area({sx0, sy0, sx1, sy1});
    }
}

void draw_outline_of(int32_t i, int16_t colour) {
    draw_region_outline(region_display_rect(regions[i]), colour, 0);
}

void erase_outline_of(int32_t i) {
    // A strip that stops early leaves the rest of the outline as it was.
    draw_region_outline(region_display_rect(regions[i]), IMAGE_GREY, image_handle != 0 ? 1 : 0);
}
