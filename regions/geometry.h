// The geometry that ties the CCD to the screen: the displayed CCD in
// display orientation (ccd_rect), the screen rectangle it is drawn onto
// (image_rect), and the two mappings between CCD pixels and screen pixels.
// Display orientation is the CCD coordinate pair after the axis swap and
// before mirroring: x is drawn horizontally, y vertically.
#pragma once

#include <cstdint>

#include "config/record.h"
#include "graphics/draw.h"

extern Rect ccd_rect;    // (0, 0, w - 1, h - 1)
extern Rect image_rect;  // screen pixels, set by layout_image_rect

// The displayed CCD from the camera description: all rows, or only the
// image half when the Frame flag (frame transfer) is set; w and h swapped
// with swap_axes.
Rect displayed_ccd();
// The largest rectangle centred in img with the aspect ratio of ccd.
Rect fit_aspect(const Rect& ccd, const Rect& img);
// ccd_rect and image_rect for the installed mode, the scaled region edit
// panel and the camera description, leaving room for the orientation
// indicator on the serial-register side.
void layout_image_rect();

// A CCD point to a pixel. With swap = 1 the point is (serial, parallel);
// with swap = 0 it is in display orientation.
void ccd_to_screen(int16_t x, int16_t y, int16_t swap, int16_t* sx, int16_t* sy);
// A pixel of image_rect back to (serial, parallel), a pixel of the CCD.
void screen_to_ccd(int16_t sx, int16_t sy, int16_t* serial, int16_t* parallel);
// The region's inclusive corners in display orientation.
Rect region_display_rect(const Region& r);
