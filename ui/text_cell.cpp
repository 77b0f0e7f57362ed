// The standard character cell.
#include "ui/text_cell.h"

#include "graphics/font.h"

int16_t standard_cell_w = 8, standard_cell_h = 13;

void set_standard_cell(int16_t w, int16_t h) {
    standard_cell_w = w;
    standard_cell_h = h;
    set_char_size(w, h);
}

void use_standard_cell() { set_char_size(standard_cell_w, standard_cell_h); }
