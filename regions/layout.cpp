// The displayed CCD and the image rectangle.
#include <cmath>

#include "graphics/video.h"
#include "regions/geometry.h"
#include "ui/cursor.h"
#include "ui/panel_tables.h"

// Works out which part of the CCD is displayed and where it lies on the screen. layout_image_rect
// stores both rectangles, so the camera description, swap_axes, CCD_orient, the cursor arms and
// the panel's position must be set before it runs.
Rect ccd_rect = {0, 0, 0, 0};
Rect image_rect = {0, 0, 0, 0};

Rect displayed_ccd() {
    int16_t w = static_cast<int16_t>(camera.Serial_size);
    int16_t h = static_cast<int16_t>(camera.Parallel_size);
    // The half is rounded up: 1025 rows give 1024 / 2 + 1 = 513, and 1024 give 512.
    if (camera.mode & MODE_FRAME)
        h = static_cast<int16_t>(static_cast<uint16_t>(camera.Parallel_size - 1) / 2 + 1);
    if (swap_axes) {
        const int16_t t = w;
        w = h;
        h = t;
    }
    return {0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)};
}

Rect fit_aspect(const Rect& ccd, const Rect& img) {
    int cw = ccd.x1 - ccd.x0 + 1, ch = ccd.y1 - ccd.y0 + 1;
    // A zero extent would otherwise divide by zero, here or through r below.
    if (cw == 0) cw = 1;
    if (ch == 0) ch = 1;
    const int sw = img.x1 - img.x0 + 1, sh = img.y1 - img.y0 + 1;
    const double r = static_cast<double>(ch) / cw;
    const int hh = static_cast<int>(std::trunc(sw * r));
    const int ww = static_cast<int>(std::trunc(sh / r));
    const int dH = sh - hh, dW = sw - ww;
    // Picks the side that fills img. A square CCD in 600 x 400 gives hh = 600 and ww = 400, so dH
    // = -200 and dW = 200: full width would not fit, and the height is filled with 100 pixels free
    // left and right.
    const bool full_width = dH < dW ? dH >= 0 : dW < 0;
    if (full_width)
        return {img.x0, static_cast<int16_t>(img.y0 + (sh - hh) / 2), img.x1,
                static_cast<int16_t>(img.y1 + (hh - sh) / 2)};
    return {static_cast<int16_t>(img.x0 + (sw - ww) / 2), img.y0,
            static_cast<int16_t>(img.x1 + (ww - sw) / 2), img.y1};
}

void layout_image_rect() {
    ccd_rect = displayed_ccd();
    const Rect& ccd = ccd_rect;
    const int a = cursor_arm_x, b = cursor_arm_y;
    const int t = region_edit_panel.items[EDIT_BACKGROUND].rect.y0;
    Rect img = {static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(max_x() - a),
                static_cast<int16_t>(t - 2 * a - a / 3)};

    // These are corner differences, one less than the pixel counts.
    const int cw = ccd.x1 - ccd.x0, ch = ccd.y1 - ccd.y0;
    const int iw = img.x1 - img.x0, ih = img.y1 - img.y0;
    if (iw < cw || ih < ch) {
        img = fit_aspect(ccd, img);
    } else if (static_cast<int>(std::trunc(0.67 * iw)) > cw && static_cast<int>(std::trunc(0.67 * ih)) > ch) {
        // Both axes must be below 67 percent: with iw = 610 the limit is 408, so cw may be at most
        // 407.
        img = fit_aspect(ccd, img);  // enlarges
    } else {
        // Centred 1:1, one pixel short of the CCD on each axis (docs/BEHAVIOUR.md).
        img.x0 = static_cast<int16_t>(img.x0 + (iw - cw) / 2);
        img.x1 = static_cast<int16_t>(img.x0 + cw - 1);
        img.y0 = static_cast<int16_t>(img.y0 + (ih - ch) / 2);
        img.y1 = static_cast<int16_t>(img.y0 + ch - 1);
    }

    // The band of the orientation indicator, 2a wide on every side.
    switch (CCD_orient & 7) {
        case 0: case 2: img.y0 = static_cast<int16_t>(img.y0 + 2 * a); break;
        case 1: case 5: img.x0 = static_cast<int16_t>(img.x0 + 2 * a); break;
        case 3: case 7: img.x1 = static_cast<int16_t>(img.x1 - 2 * a); break;
        default: img.y1 = static_cast<int16_t>(img.y1 - 2 * a); break;
    }
    // Taking the strip from one side changed the proportions, so the aspect ratio is fitted again
    // in what remains.
    image_rect = fit_aspect(ccd, img);
}
