// The grey-level bar: its layout from the rectangle it is given, the ramp,
// the value labels, the two markers (overlay colour, XOR, so drawing one
// again removes it) and the mouse on it.
#include "ui/range_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "pc/pc.h"
#include "ui/bevel.h"
#include "ui/cursor.h"
#include "ui/value_entry.h"

namespace {

constexpr int32_t NOT_SHOWN = -2147483647;

RangeBar initial() {
    RangeBar b{};
    b.low_shown = b.high_shown = NOT_SHOWN;
    return b;
}

}  // namespace

RangeBar range_bar = initial();

namespace {

int32_t clamp32(double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

int printed_length(int32_t v) {
    char text[16];
    return std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
}

Rect ordered(const Rect& r) {
    return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

bool same_rect(const Rect& a, const Rect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

bool inside(const Rect& r, int16_t x, int16_t y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

void overlay() {
    set_color(128);
    set_write_mode(WRITE_XOR);
}

// Takes a marker off the screen. One that is not there (no bar has drawn
// it: the ramp found no memory) is not drawn instead (docs/BEHAVIOUR.md).
void remove_marker(int16_t which) {
    const RangeBar& b = range_bar;
    if (which ? b.low_drawn : b.high_drawn) range_bar_marker(which ? b.low_marker_x : b.high_marker_x, which);
}

// Follows the mouse with one marker while the button is held.
void drag_marker(int16_t which) {
    const RangeBar& b = range_bar;
    const int16_t m = b.marker_width;
    const int16_t lo = which ? b.bar.x0 : static_cast<int16_t>(b.bar.x0 + m);
    const int16_t hi = which ? static_cast<int16_t>(b.bar.x1 - m) : b.bar.x1;
    int16_t x = 0, y = 0;
    while (pointer_get(&x, &y) != 0) {
        const int16_t at = std::clamp(x, lo, hi);
        const int16_t old = which ? b.low_marker_x : b.high_marker_x;
        if (at == old) continue;
        remove_marker(which);
        range_bar_marker(at, which);
        range_bar_label(range_bar_value_at(at), which);
    }
}

// A click on a value box: a new minimum (which = 1) or maximum typed in.
void type_value(int16_t which, int32_t* value, int16_t std_w, int16_t std_h) {
    RangeBar& b = range_bar;
    const Rect& box = which ? b.low_box : b.high_box;
    overlay();
    hide_cursor();
    set_char_size(std_w, std_h);
    enter_long(box.x0, box.y0, 65, 76, 64, b.low_limit, b.high_limit, which ? "New min value" : "New max value",
               value);
    overlay();
    remove_marker(which);
    range_bar_marker(range_bar_x_of(*value), which);
    range_bar_label(*value, which);
    show_cursor();
}

}  // namespace

void range_bar_reset() { range_bar = initial(); }

int16_t range_bar_show(Rect& r, int32_t high_mark, int32_t low_mark, int32_t right_end, int32_t left_end,
                       int32_t low_limit, int32_t high_limit) {
    RangeBar& b = range_bar;
    // The screen's standard cell is the one in force when the bar is drawn.
    const int16_t std_w = char_width(), std_h = char_height();

    // Equal ends span left_end .. left_end + 2, kept inside 32 bits
    // (docs/BEHAVIOUR.md, "Mends").
    b.scale_low = left_end;
    b.scale_high = right_end;
    if (right_end == left_end) {
        b.scale_low = std::min(left_end, INT32_MAX - 2);
        b.scale_high = b.scale_low + 2;
    }
    b.low_limit = low_limit;
    b.high_limit = high_limit;

    const int n = std::max(printed_length(std::max({high_mark, right_end, high_limit})),
                           printed_length(std::min({low_mark, left_end, low_limit})));
    std::snprintf(b.label_format, sizeof b.label_format, "%%%dld", n);

    r = ordered(r);
    const Rect inner{static_cast<int16_t>(r.x0 + 1), static_cast<int16_t>(r.y0 + 1), static_cast<int16_t>(r.x1 - 1),
                     static_cast<int16_t>(r.y1 - 1)};
    b.label_h = static_cast<int16_t>(inner.y1 - inner.y0 - 1);
    b.label_w = static_cast<int16_t>(std::trunc(b.label_h * 0.62));
    if (b.label_h > std_h) b.label_w = std_w, b.label_h = std_h;

    const Rect old_bar = b.bar;
    const int16_t label_span = static_cast<int16_t>(b.label_w * n + 3);
    b.low_box = {inner.x0, inner.y0, static_cast<int16_t>(inner.x0 + label_span), inner.y1};
    b.high_box = {static_cast<int16_t>(inner.x1 - label_span), inner.y0, inner.x1, inner.y1};
    const int16_t gap = static_cast<int16_t>(std::floor(max_x() * 0.01 + 0.5));
    b.bar = ordered({static_cast<int16_t>(b.low_box.x1 + gap), inner.y0, static_cast<int16_t>(b.high_box.x0 - gap),
                     inner.y1});
    const int16_t width = static_cast<int16_t>(b.bar.x1 - b.bar.x0);
    const bool same_place = b.shown && same_rect(b.bar, old_bar);
    b.marker_width = static_cast<int16_t>(width / 63);
    b.value_per_pixel = (static_cast<double>(b.scale_high) - b.scale_low) / std::max<int16_t>(width, 1);
    b.shown = 1;

    set_write_mode(WRITE_REPLACE);
    set_color(65);
    frame_outside(r);
    set_color(64);
    frame_outside(b.low_box);
    frame_outside(b.high_box);
    frame_outside(b.bar);
    fill_rect_in(b.low_box, 76);
    fill_rect_in(b.high_box, 76);

    b.low_printed = b.high_printed = 0;
    b.low_shown = b.high_shown = NOT_SHOWN;
    range_bar_label(low_mark, 1);
    range_bar_label(high_mark, 0);

    auto* ramp = static_cast<uint8_t*>(pc::far_alloc(static_cast<std::size_t>(width) + 1));
    if (!ramp) {
        // The bar keeps what it showed, markers too: they are still where
        // they were if the bar is. The cell is put back all the same
        // (docs/BEHAVIOUR.md, "Mends").
        if (!same_place) b.low_drawn = b.high_drawn = 0;
        set_char_size(std_w, std_h);
        return 1;
    }
    for (int i = 0; i <= width; ++i) ramp[i] = static_cast<uint8_t>(std::trunc(i * 63.0 / std::max<int16_t>(width, 1)));
    // Every column of the bar, its last one included, where the high
    // marker's tip lies at the top value (docs/BEHAVIOUR.md, Mends).
    for (int16_t y = inner.y0; y <= inner.y1; ++y) write_row(b.bar.x0, y, static_cast<int16_t>(width + 1), ramp);
    pc::far_free(ramp);
    b.low_drawn = b.high_drawn = 0;  // painted over

    overlay();
    range_bar_marker(range_bar_x_of(low_mark), 1);
    range_bar_marker(range_bar_x_of(high_mark), 0);
    set_char_size(std_w, std_h);
    return 0;
}

int16_t range_bar_x_of(int32_t value) {
    const RangeBar& b = range_bar;
    const double width = b.bar.x1 - b.bar.x0;
    const double x = width / (static_cast<double>(b.scale_high) - b.scale_low) *
                         (static_cast<double>(value) - b.scale_low) + b.bar.x0;
    return static_cast<int16_t>(std::clamp(std::trunc(x), static_cast<double>(b.bar.x0), static_cast<double>(b.bar.x1)));
}

int32_t range_bar_value_at(int16_t x) {
    const RangeBar& b = range_bar;
    return clamp32(b.scale_low + std::trunc((x - b.bar.x0) * b.value_per_pixel));
}

void range_bar_label(int32_t value, int16_t which) {
    RangeBar& b = range_bar;
    const Rect& box = which ? b.low_box : b.high_box;
    int32_t& shown = which ? b.low_shown : b.high_shown;
    int16_t& printed = which ? b.low_printed : b.high_printed;
    set_write_mode(WRITE_REPLACE);
    set_char_size(b.label_w, b.label_h);
    char text[24];
    // Whether a value is printed is kept apart from the value, so that the
    // least value, -2147483647, is also painted over (docs/BEHAVIOUR.md).
    if (printed) {
        std::snprintf(text, sizeof text, b.label_format, static_cast<long>(shown));
        set_color(76);
        move_to(static_cast<int16_t>(box.x0 + 1), box.y1);
        draw_text(text);
    }
    std::snprintf(text, sizeof text, b.label_format, static_cast<long>(value));
    set_color(64);
    move_to(static_cast<int16_t>(box.x0 + 1), box.y1);
    draw_text(text);
    shown = value;
    printed = 1;
    overlay();
}

void range_bar_marker(int16_t x, int16_t which) {
    RangeBar& b = range_bar;
    const int16_t m = b.marker_width;
    const int16_t top = b.bar.y0, bottom = b.bar.y1;
    const int16_t mid = static_cast<int16_t>(top + (bottom - top) / 2);
    if (which) {
        x = std::clamp(x, b.bar.x0, std::max(b.bar.x0, static_cast<int16_t>(b.bar.x1 - m)));
        b.low_marker_x = x;
        b.low_drawn ^= 1;
        const int16_t right = static_cast<int16_t>(x + m);
        fill_corner({x, top, right, mid}, LOWER_RIGHT);
        fill_corner({x, mid, right, bottom}, UPPER_RIGHT);
        draw_line(x, mid, right, mid);
    } else {
        x = std::clamp(x, std::min(b.bar.x1, static_cast<int16_t>(b.bar.x0 + m)), b.bar.x1);
        b.high_marker_x = x;
        b.high_drawn ^= 1;
        const int16_t left = static_cast<int16_t>(x - m);
        fill_corner({left, top, x, mid}, LOWER_LEFT);
        fill_corner({left, mid, x, bottom}, UPPER_LEFT);
        draw_line(left, mid, x, mid);
    }
}

void range_bar_track(int32_t* low, int32_t* high) {
    RangeBar& b = range_bar;
    // Before the first bar there is nothing to press on (docs/BEHAVIOUR.md).
    if (!b.shown) return;
    const int16_t std_w = char_width(), std_h = char_height();
    int16_t x = 0, y = 0;
    if (pointer_get(&x, &y) == 0) return;

    if (inside(b.bar, x, y)) {
        overlay();
        hide_cursor();
        // Only a marker on the screen can be taken.
        const int16_t m = b.marker_width;
        if (b.low_drawn && x >= b.low_marker_x && x <= b.low_marker_x + m)
            drag_marker(1);
        else if (b.high_drawn && x >= b.high_marker_x - m && x <= b.high_marker_x)
            drag_marker(0);
        show_cursor();
        *low = b.low_shown;
        *high = b.high_shown;
    } else if (inside(b.low_box, x, y)) {
        type_value(1, low, std_w, std_h);
    } else if (inside(b.high_box, x, y)) {
        type_value(0, high, std_w, std_h);
    }
    set_char_size(std_w, std_h);
}
