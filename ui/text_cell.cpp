// The standard character cell.
#include "ui/text_cell.h"

#include "graphics/font.h"

void set_standard_cell(int16_t w, int16_t h) { set_char_size(w, h); }
