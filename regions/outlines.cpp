// Region outlines on the image area: drawn in replace mode, and erased by
// redrawing what lies under them (the frame on show, or the grey area).
#include "config/globals.h"
#include "config/record.h"
#include "graphics/video.h"
#include "image/display.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"

int16_t draw_region_outline(const Rect& r, int16_t colour, int16_t restore) {
    set_color(colour);
    int16_t sx0, sy0, sx1, sy1;
    ccd_to_screen(r.x0, r.y0, 0, &sx0, &sy0);
    ccd_to_screen(r.x1, r.y1, 0, &sx1, &sy1);
    if (restore == 0) {
        frame_rect({sx0, sy0, sx1, sy1});
        return 0;
    }
    // Only the four strips under the outline, never the whole picture.
    const struct {
        Rect ccd, screen;
    } strips[4] = {
        {{r.x0, r.y0, r.x1, r.y0}, {sx0, sy0, sx1, sy0}},  // top
        {{r.x0, r.y1, r.x1, r.y1}, {sx0, sy1, sx1, sy1}},  // bottom
        {{r.x1, r.y0, r.x1, r.y1}, {sx1, sy0, sx1, sy1}},  // right
        {{r.x0, r.y0, r.x0, r.y1}, {sx0, sy0, sx0, sy1}},  // left
    };
    for (const auto& s : strips) {
        if (draw_image(image_handle, s.ccd, s.screen, static_cast<int16_t>(camera.Serial_size),
                       display_range.low, display_range.high, mirror_x, mirror_y, swap_axes,
                       PIXEL_U16) != 0)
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
        frame_rect({sx0, sy0, sx1, sy1});
    }
}

void draw_outline_of(int32_t i, int16_t colour) {
    draw_region_outline(region_display_rect(regions[i]), colour, 0);
}

void erase_outline_of(int32_t i) {
    // A strip that stops early leaves the rest of the outline as it was.
    draw_region_outline(region_display_rect(regions[i]), IMAGE_GREY, image_handle != 0 ? 1 : 0);
}
