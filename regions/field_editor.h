// The region field editor: opened over the lower part of the region edit
// screen with rEgion, it shows the current region's seven values as buttons
// whose hot letters edit them (binnings, offsets, sizes through the value
// entry dialog; enable and disable), moves to another region with the arrow
// keys, and keeps the region's outline on the picture up to date underneath
// it without closing.
#pragma once

#include "graphics/draw.h"

// Runs the editor over bg (item 10 of region_field_panel) until Close, "C"
// or Esc. A refused offset or size forgets the edit screen's band
// (band.x0 = -1).
void run_field_editor(const Rect& bg, Rect& band);

// The edit screen's rEgion command ("E"): the main buttons switched off and
// rEgion latched down around the editor, and back after it.
void field_editor_command();
