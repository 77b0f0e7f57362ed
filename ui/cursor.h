// The program's own mouse cursor: a cross drawn with the overlay colour in
// XOR mode, so drawing it again at the same place removes it.
#pragma once

#include <cstdint>

struct CursorPos {
    int16_t x, y;
};

extern int16_t cursor_shown;  // the cross is on the screen
extern CursorPos cursor_pos;  // where it was last drawn
// Arm lengths in pixels, set from the mode at start-up (6 at 640 x 480,
// 10 at 1024 x 768); the screens use them as layout margins too.
extern int16_t cursor_arm_x, cursor_arm_y;

// The cross at (x, y) in the current colour and write mode.
void draw_cross(int16_t x, int16_t y);
// Draws the cross at the mouse position if it is hidden.
void show_cursor();
// Erases the cross if it is shown.
void hide_cursor();

// Back to the state at program start (tests).
void cursor_reset();
