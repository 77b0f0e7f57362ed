// Saved areas: the pixels of a screen rectangle kept in memory row by row,
// so a dialog drawn over the screen can put it back. An area does not know
// its rectangle; every operation is given the one it was allocated for.
#pragma once

#include <cstdint>

#include "graphics/draw.h"

// One pointer per row of the rectangle, each to one byte per pixel of it.
using SavedArea = uint8_t**;

// All rows or none: on failure everything obtained so far is released, the
// memory failure box is shown and null is returned. Rows are filled with
// the colour fill.
SavedArea alloc_saved_area(const Rect& r, int16_t fill);
// Nothing for null.
void free_saved_area(SavedArea area, const Rect& r);
void save_area(const Rect& r, SavedArea area);     // screen -> area
void restore_area(const Rect& r, SavedArea area);  // area -> screen
// For each row: screen row -> into, then from -> screen row. Calling it
// again with into and from exchanged undoes it.
void swap_area(const Rect& r, SavedArea into, SavedArea from);
