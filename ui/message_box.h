// The one-line message box: the text in a dark red box, a wait for a key
// or a click, and the screen put back as it was. Callers hide the cross
// cursor around it; the current panel is not touched.
#pragma once

#include <cstdint>

// (x, y) is the box's top-left corner in pixels.
void message_box(int16_t x, int16_t y, const char* text);
