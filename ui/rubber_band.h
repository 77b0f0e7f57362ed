// The rubber band: a rectangle that follows a drag in the current panel's
// work rectangle, drawn in XOR mode, and its normalising against a limit.
#pragma once

#include <cstdint>

#include "graphics/draw.h"

// 1 while poll_rubber_band is stretching a band.
extern int16_t banding;

// poll_input plus band tracking. band belongs to the caller; band.x0 < 0
// means no band is on the screen. The moving corner is kept inside limit.
uint16_t poll_rubber_band(Rect& band, const Rect& limit);
// Orders the corners of r and pulls them strictly inside limit; a corner
// lying on the limit stays where it is.
void normalise_rect(Rect& r, const Rect& limit);

// Back to the state at program start (tests).
void rubber_band_reset();
