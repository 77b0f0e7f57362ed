// The standard character cell of the screen, chosen at start-up from the
// mode (8 x 13 at 640 x 480, 12 x 16 with -h). The font keeps the one cell
// there is: buttons, message boxes and dialogs lay their text out in the
// font's current cell (char_width, char_height), and a dialog that draws
// text in another size puts back the cell it found.
#pragma once

#include <cstdint>

// Makes (w, h) the font's cell.
void set_standard_cell(int16_t w, int16_t h);
