// One poll of the keyboard and the mouse, as every screen loop calls it:
// the next key code, the pressed look of the button under a held mouse
// button, and the cross following the mouse.
#pragma once

#include <cstdint>

// Item whose pressed look is on the screen; 0xFF = none.
extern uint8_t highlighted_item;

// The next key code, or 0 when none is waiting or the cursor is hidden.
uint16_t poll_input();

// Back to the state at program start (tests).
void poll_reset();
