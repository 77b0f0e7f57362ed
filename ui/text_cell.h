// The standard character cell of the screen, chosen at start-up from the
// mode (8 x 13 at 640 x 480). Dialogs that draw text in another size go
// back to it when they are done.
#pragma once

#include <cstdint>

extern int16_t standard_cell_w, standard_cell_h;

// Makes (w, h) the standard cell and the current one.
void set_standard_cell(int16_t w, int16_t h);
// Makes the standard cell the current one again.
void use_standard_cell();
