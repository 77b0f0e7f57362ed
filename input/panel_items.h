// A panel as the mouse tracker reads it: the items' rectangles, key codes
// and states, and the work rectangle where drags are taken. The toolkit
// (ui/) fills these records, lays them out, scales and draws them; the
// tracker only reads them, at interrupt time.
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
