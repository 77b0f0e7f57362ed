// Host input as neutral events, from the window or from an input script
// alike. The mouse driver and the keyboard BIOS take them in.
#pragma once

#include <cstdint>

namespace pc {

enum class MouseButton { left = 0, right = 1, middle = 2 };

void event_pointer_move(int x, int y);  // screen pixels
void event_button(MouseButton b, bool down);
void event_key(uint8_t scan, uint8_t ch);  // one keystroke as the BIOS stores it

// What the input script watches to know the screen is still: the adapter's
// screen_version() unless a test gives its own (null: back to the adapter).
void set_screen_watch(uint64_t (*version)());

}  // namespace pc
