// The arrow buttons that step through the regions: a raised button with a
// filled triangle, red when there is somewhere to step to.
#pragma once

#include <cstdint>

#include "ui/panel.h"

enum { ARROW_UP = 0, ARROW_DOWN = 1 };

void draw_arrow_button(const PanelItem& item, int direction, int lit);
