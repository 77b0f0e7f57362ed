// Drawing a panel item in its state (raised or latched-down button with its
// label and red hot letter, flat disabled box, title box), and repainting
// only a button's edges for the press feedback.
#pragma once

#include <cstdint>

#include "ui/panel.h"

// Draws item index of the current panel (the one last given to set_panel)
// with label centred in it; hot is the index of the hot letter, -1 for none.
void draw_item(int16_t index, const char* label, int16_t hot);
// Repaints only the bevel of item, raised (0) or sunken (1); face and label
// are not touched.
void draw_item_edges(const PanelItem& item, int16_t sunken);
