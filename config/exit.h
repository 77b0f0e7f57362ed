// The single way config ends, normally or on a fatal error: the frame in
// EMS is released, the mouse position is stored in IMAGE.CFG, the message
// of a fatal code is shown, mouse and screen are put back, and the code
// becomes the exit status.
#pragma once

#include <cstdint>

[[noreturn]] void config_exit(int16_t code);
// config_exit for a failure the user has been told of already in a box of
// its own: the same end, without the code's message box.
[[noreturn]] void config_exit_told(int16_t code);
// Stores the mouse position in the blocks "Cursor_x" and "Cursor_y" of
// IMAGE.CFG; does nothing when the file cannot be opened.
void save_cursor_position();
