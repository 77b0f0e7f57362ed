// The wait every message box ends with: one key press or one mouse click.
// A key typed before the wait does not end it, and the key or click that
// does end it is used up, a click on a button underneath included. Also
// the mouse buttons held, for dialogs that wait for them to be let go of.
#pragma once

#include <cstdint>

void wait_for_user();

// The mouse buttons held now, and a wait until none is.
uint16_t buttons_held();
void wait_buttons_up();
