// The busy box of a capture: while config's capture exposes, a box over the
// place of the exposure dialog counts down the exposure left (seconds, or
// minutes for a long one) and says that Esc aborts; while it reads out, how
// far the readout is, in per cent of the words the band table expects.
// When the capture ends, on any path, the screen under it comes back as it
// was.
#pragma once

#include "graphics/draw.h"
#include "image/capture.h"

void capture_busy_waiting();
void capture_busy_still_waiting();
void capture_busy_reading();
void capture_busy_moved(int32_t words, int32_t expected);
void capture_busy_finished();

// The five as the capture driver's progress table.
extern const CaptureProgress capture_busy_box;

// The box's rectangle on the current screen and cell.
Rect capture_busy_rect();
