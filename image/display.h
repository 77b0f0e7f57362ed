// The image display: a frame held in EMS (rows of unsigned 16-bit values,
// fetched through the record cache) shown in grey levels 0..63 in any
// screen rectangle, scaled by nearest neighbour, mirrored and transposed
// as the CCD's orientation asks; and the quick estimate of a frame's
// smallest and largest value that proposes a display range.
#pragma once

#include <cstdint>

#include "graphics/draw.h"

enum : int16_t {
    PIXEL_U16 = 5,          // the only pixel type: unsigned 16-bit values
    IMAGE_NO_MEMORY = -6,   // draw_image's working storage could not be had
};

// Draws the source rectangle of the frame (frame coordinates in screen
// orientation: with swap, x counts rows and y runs along a row) into the
// destination rectangle, low drawn black and high white (high < low gives
// the inverted picture). Corners in any order. Stops early when a key is
// pressed; returns the last key waiting at the end (used up), 0 when none,
// or IMAGE_NO_MEMORY with nothing drawn.
int16_t draw_image(uint16_t handle, const Rect& source, const Rect& dest, int16_t row_length, int32_t low,
                   int32_t high, int16_t flip_x, int16_t flip_y, int16_t swap, int16_t pixel_type);

// A sparse scan of the whole frame's rectangle for its smallest and largest
// value.
void image_min_max(uint16_t handle, const Rect& whole, int32_t* min, int32_t* max, int16_t swap,
                   int16_t pixel_type);
