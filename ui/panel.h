// Panels: a fixed table of rectangular items (buttons, labels, title boxes,
// dialog backgrounds) plus one work rectangle where the mouse draws rubber
// bands. A click on an item is delivered as the item's key code. The records
// are the input layer's, which the tracker reads; the toolkit fills them.
#pragma once

#include <cstdint>

#include "input/panel_items.h"

// Maps every item rectangle and the work rectangle of panel from one
// rectangle onto the other, in place.
void scale_panel(Panel& panel, const Rect& from, const Rect& to);
