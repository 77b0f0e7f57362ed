// The region edit screen: the CCD (grey, or the frame on show) with the
// outlines of the readout regions, the button bar, the indicator of the
// serial register and its amplifier. Its main loop reads key codes (a click
// on a button is the button's key) and runs the region commands until the
// user saves or leaves.
#pragma once

#include <cstdint>

#include "graphics/draw.h"
#include "ui/saved_area.h"

// Screen state for one run of the screen.
struct RegionEditState {
    Rect band;            // the rubber band; x0 < 0 = none
    int16_t image_shown;  // a capture has drawn a frame: Redraw is offered
    int16_t add_armed;    // Add may be switched on when a band is there
};
extern RegionEditState edit_state;

// The display range of the frame on show: low drawn black, high white.
struct DisplayRange {
    int32_t low, high;
};
extern DisplayRange display_range;

// Saved areas allocated at start-up, every pixel colour 65: under and of
// the field editor (item 10 of region_field_panel), and under the
// "Save changes?" box (item 3 of save_changes_panel).
extern SavedArea field_under, field_pixels, question_under;

// Colours of the image area.
enum : int16_t {
    IMAGE_GREY = 75,       // the empty image area, erased outlines
    OUTLINE_CURRENT = 68,  // red
    OUTLINE_OTHER = 65,    // blue
    FRAME_BLACK = 64,
};

// Runs the screen; returns when the user has saved or left.
void run_region_edit_screen();

// A lower-case letter's capital; every other code unchanged.
uint16_t fold_case(uint16_t key);

// Draws the outline of r (display orientation) in colour, or with restore
// = 1 redraws the frame on show under it, as four one-pixel strips: 0, or
// 6 when a strip's drawing stopped (a key, or no memory).
int16_t draw_region_outline(const Rect& r, int16_t colour, int16_t restore);
// The outlines of all enabled regions, the current one red.
void draw_all_regions();
// The serial-register bar with its arrow head beside s for orient 0..7.
void draw_orientation_indicator(const Rect& s, uint8_t orient);

// Parts of the screen its commands share.
// The outline of region i in colour (drawn, never restored).
void draw_outline_of(int32_t i, int16_t colour);
// Takes the outline of region i away: the frame under it when one is
// held, the grey image area otherwise.
void erase_outline_of(int32_t i);
// The arrow buttons, lit while there is more than one region.
void draw_arrow_buttons();
// Sets item's state and draws it with its label.
void set_edit_item(int16_t item, uint8_t state);
// A rubber band, an XOR figure, drawn once more when there is one (x0 >= 0):
// it comes off the screen before outlines or the frame are drawn where it
// lies and goes back on after, so it is still the band on the screen.
void toggle_band(const Rect& band);
