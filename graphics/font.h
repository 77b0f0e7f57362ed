// The stroke font: glyphs as line strokes on a 256 x 256 design box,
// scaled to the current character cell and drawn through the write mode.
#pragma once

#include <cstdint>

void set_char_size(int16_t width, int16_t height);
void draw_char(uint8_t code);
void draw_text(const char* text);
