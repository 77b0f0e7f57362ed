// The framed text box of message boxes and value entry: saves the screen
// under a rectangle and draws a double frame with lines of text in it.
#pragma once

#include <cstdint>

#include "graphics/draw.h"
#include "ui/saved_area.h"

// text may hold several lines separated by carriage returns; they are
// centred vertically and start one cell in from the left.
void draw_text_box(const Rect& r, SavedArea area, const char* text, int16_t frame_colour,
                   int16_t fill_colour, int16_t text_colour);
// The same box drawn again over itself with another text: nothing saved.
void paint_text_box(const Rect& r, const char* text, int16_t frame_colour, int16_t fill_colour,
                    int16_t text_colour);
