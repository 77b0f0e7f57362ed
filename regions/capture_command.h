// The Capture command of the region edit screen: asks for the exposure
// time, lets go of the frame on show, captures the whole CCD as one region
// into the image handle and shows it with its grey-level bar; the display
// range becomes the frame's estimated minimum and maximum.
#pragma once

#include <cstdint>

// 0 when a frame was captured and shown, 1 when the exposure dialog was
// cancelled (the frame on show stays), else the capture's status (no frame
// is held then). Ends the program with status 11 when the frame cannot be
// drawn for want of memory.
int16_t capture_command();
