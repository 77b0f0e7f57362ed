// The busy box of a capture: while config's capture waits for data and
// reads out, a box over the place of the exposure dialog says so (and that
// Esc aborts the wait). It is drawn with the overlay colour in XOR mode and
// drawn again to go, so it needs no memory and every pixel comes back.
#pragma once

#include "graphics/draw.h"
#include "image/capture.h"

void capture_busy_waiting();
void capture_busy_reading();
void capture_busy_finished();

// The three as the capture driver's progress table.
extern const CaptureProgress capture_busy_box;

// The box's rectangle on the current screen and cell.
Rect capture_busy_rect();
