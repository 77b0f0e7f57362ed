// Program-wide values of config that the exit routine and the start-up
// share with the rest of the program.
#pragma once

#include <cstdint>

// 1 when config switched the graphics mode on itself, so the exit puts
// the text mode back.
extern int16_t own_graphics;
// The mouse position: read from IMAGE.CFG at start-up to place the
// pointer, stored back there at every exit.
extern int16_t Cursor_x, Cursor_y;
// EMS handle of the frame on show; 0 = none.
extern uint16_t image_handle;
