// The bevelled look of buttons: a filled box with lit and shaded edges, and
// the diagonal half-fills that cut its mixed corners (also used for arrow
// heads).
#pragma once

#include <cstdint>

#include "graphics/draw.h"

// Which right-angled half of a rectangle fill_corner fills: the half whose
// right angle lies at the named corner.
enum { LOWER_LEFT = 0, UPPER_LEFT = 1, UPPER_RIGHT = 2, LOWER_RIGHT = 3 };

// Filled box framed by light top and left and shaded bottom and right bands,
// in the write mode in force. Exchanging light and shade gives a sunken box.
void draw_bevel_box(const Rect& r, int16_t face, int16_t light, int16_t shade);
// Fills the named half of r with horizontal lines in the current colour and
// write mode.
void fill_corner(const Rect& r, int kind);
