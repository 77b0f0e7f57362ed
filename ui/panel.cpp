// Scaling a panel from the layout space to pixels, done once at start-up.
#include "ui/panel.h"

#include <utility>

namespace {

int16_t map(int16_t v, int16_t from0, double scale, int16_t to0) {
    return static_cast<int16_t>((v - from0) * scale + to0);  // truncates toward zero
}

}  // namespace

void scale_panel(Panel& panel, const Rect& from, const Rect& to) {
    double sx = static_cast<double>(to.x1 - to.x0) / (from.x1 - from.x0);
    double sy = static_cast<double>(to.y1 - to.y0) / (from.y1 - from.y0);
    for (int i = 0; i < panel.item_count; ++i) {
        Rect& r = panel.items[i].rect;
        r.x0 = map(r.x0, from.x0, sx, to.x0);
        r.x1 = map(r.x1, from.x0, sx, to.x0);
        r.y0 = map(r.y0, from.y0, sy, to.y0);
        r.y1 = map(r.y1, from.y0, sy, to.y0);
        if (r.x1 < r.x0) std::swap(r.x0, r.x1);
        if (r.y0 > r.y1) std::swap(r.y0, r.y1);
    }
    // The work rectangle keeps its corner order.
    Rect& w = panel.work_rect;
    w.x0 = map(w.x0, from.x0, sx, to.x0);
    w.x1 = map(w.x1, from.x0, sx, to.x0);
    w.y0 = map(w.y0, from.y0, sy, to.y0);
    w.y1 = map(w.y1, from.y0, sy, to.y0);
}
