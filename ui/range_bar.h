// The grey-level bar of a captured frame: a grey ramp between two value
// boxes, with a marker for the display range's low end (pointing left) and
// one for its high end (pointing right). Dragging a marker or clicking a box
// to type a value changes the display range; a low above the high means an
// inverted picture.
#pragma once

#include <cstdint>

#include "graphics/draw.h"

// The bar as range_bar_show last drew it; kept for the rest of the run.
struct RangeBar {
    int16_t shown;                    // 1 once a bar has been drawn
    Rect low_box, high_box, bar;
    int16_t marker_width;             // (bar right - bar left) / 63
    int32_t scale_low, scale_high;    // values at the bar's left and right ends
    double value_per_pixel;
    int32_t low_limit, high_limit;    // what the boxes accept
    char label_format[12];            // "%Nld", N the widest value's length
    int16_t label_w, label_h;         // the cell of the box labels
    int16_t low_marker_x, high_marker_x;
    int16_t low_drawn, high_drawn;    // whether each marker is on the screen
    int32_t low_shown, high_shown;    // printed in the boxes
    int16_t low_printed, high_printed;
};

extern RangeBar range_bar;

// Draws the bar in r (corners put in order in the caller's rectangle), the
// markers at low_mark and high_mark, the ends valued left_end and right_end
// (right_end = left_end gives left_end + 2). Returns 1, with boxes and
// labels but no ramp or markers, when the ramp's buffer cannot be had.
int16_t range_bar_show(Rect& r, int32_t high_mark, int32_t low_mark, int32_t right_end, int32_t left_end,
                       int32_t low_limit, int32_t high_limit);
// One pass of a screen loop: with a button down on a marker, follows the
// mouse until release; on a box, asks for the new minimum or maximum. The
// values shown in the boxes then go into low and high.
void range_bar_track(int32_t* low, int32_t* high);
int16_t range_bar_x_of(int32_t value);
int32_t range_bar_value_at(int16_t x);
// Prints value in the low box (which = 1) or the high box (0).
void range_bar_label(int32_t value, int16_t which);
// Draws the low (1) or high (0) marker with its tip at x, kept on the bar,
// in the current colour and write mode (in XOR, drawing it again at the
// same place removes it).
void range_bar_marker(int16_t x, int16_t which);

// Back to the state at program start (tests).
void range_bar_reset();
