// Rubber bands and their normalising.
#include "ui/rubber_band.h"

#include <algorithm>
#include <utility>

#include "input/input.h"
#include "ui/cursor.h"
#include "ui/poll.h"

int16_t banding = 0;

uint16_t poll_rubber_band(Rect& band, const Rect& limit) {
    if (!cursor_shown) return 0;  // a hidden cursor sees no input at all
    const MouseState m = mouse_state;
    mouse_state.drag_done = 0;
    int16_t mx = 0, my = 0;
    pointer_get(&mx, &my);
    const uint16_t key = poll_input();

    if (m.drag_active != 1) {
        // The band stays on the screen as the last poll of the drag left it.
        banding = 0;
        return key;
    }
    mx = std::min(std::max(mx, limit.x0), limit.x1);
    my = std::min(std::max(my, limit.y0), limit.y1);
    if (!banding) {
        if (band.x0 >= 0) frame_rect(band);  // only one band on the screen
        band = {mx, my, mx, my};
        frame_rect(band);
        banding = 1;
    } else if (band.x0 >= 0 && (mx != band.x1 || my != band.y1)) {
        // A band the caller took away during the drag (x0 < 0) is not on the
        // screen: it stays away until the next drag (docs/BEHAVIOUR.md, Mends).
        frame_rect(band);
        band.x1 = mx;
        band.y1 = my;
        frame_rect(band);
    }
    return key;
}

void normalise_rect(Rect& r, const Rect& limit) {
    if (r.x1 < r.x0) std::swap(r.x0, r.x1);
    if (r.y0 > r.y1) std::swap(r.y0, r.y1);
    if (r.x0 < limit.x0) r.x0 = static_cast<int16_t>(limit.x0 + 1);
    if (r.x1 > limit.x1) r.x1 = static_cast<int16_t>(limit.x1 - 1);
    if (r.y0 < limit.y0) r.y0 = static_cast<int16_t>(limit.y0 + 1);
    if (r.y1 > limit.y1) r.y1 = static_cast<int16_t>(limit.y1 - 1);
}

void rubber_band_reset() { banding = 0; }
