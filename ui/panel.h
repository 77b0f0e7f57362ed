// Panels: a fixed table of rectangular items (buttons, labels, title boxes,
// dialog backgrounds) plus one work rectangle where the mouse draws rubber
// bands. A click on an item is delivered as the item's key code.
#pragma once

#include <cstdint>

#include "graphics/draw.h"

enum : uint8_t { ITEM_UP = 0, ITEM_DOWN = 1, ITEM_DISABLED = 2, ITEM_TITLE = 3 };

struct PanelItem {
    Rect rect;     // inclusive; layout space in the tables, pixels after scale_panel
    uint16_t key;  // key code a click delivers; 0 = nothing
    uint8_t state;
};

struct Panel {
    int16_t item_count;
    Rect work_rect;
    PanelItem* items;
};

// Maps every item rectangle and the work rectangle of panel from one
// rectangle onto the other, in place.
void scale_panel(Panel& panel, const Rect& from, const Rect& to);
