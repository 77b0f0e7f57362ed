// The standard character cell of the screen, chosen at start-up from the
// mode (8 x 13 at 640 x 480) and given with set_standard_cell. Buttons,
// message boxes and dialogs lay their text out in it; a dialog that draws
// text in another size goes back to it when it is done.
#pragma once

#include <cstdint>

extern int16_t standard_cell_w, standard_cell_h;

// Makes (w, h) the standard cell and the current one.
void set_standard_cell(int16_t w, int16_t h);
// Makes the standard cell the current one again.
void use_standard_cell();
