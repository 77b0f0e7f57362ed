// The colour roles of buttons and boxes, the bevel sizes of the current
// mode, and the palette the whole program draws with.
#pragma once

#include <cstdint>

struct UiColours {
    int16_t face_colour;   // face of buttons and arrow buttons
    int16_t flat_colour;   // fill of disabled boxes
    int16_t hot_colour;    // hot-key letter; lit arrow head
    int16_t text_colour;   // labels, outlines, unlit arrow head
    int16_t title_colour;  // fill of title boxes
    int16_t light_colour;  // lit bevel edges
    int16_t shade_colour;  // shaded bevel edges
    int16_t bevel_w;       // width of the vertical bevel bands, pixels
    int16_t bevel_h;       // height of the horizontal bevel bands, pixels
};

extern UiColours ui_colours;

// Stores the roles and sizes the bevels from the current mode, so it is
// called once the graphics mode is set.
void set_ui_colours(int16_t face, int16_t flat, int16_t hot, int16_t text, int16_t title,
                    int16_t light, int16_t shade);
// Loads the program's palette (grey ramp, UI colours, overlay colour) and
// the program's colour roles.
void load_ui_palette();
// That palette's 6-bit DAC levels: the grey ramp 0..63, the named colours
// 64..76, the overlay colour 128..255; 77..127, which the mode sets, as 0.
void ui_palette_levels(uint8_t levels[256][3]);
