// The busy box of a capture: while config's capture waits for data and
// reads out, a box over the place of the exposure dialog says so (and that
// Esc aborts the wait); when the capture ends, on any path, the screen
// under it comes back as it was.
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
