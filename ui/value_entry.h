// Value entry: small pop-up boxes that take a 16-bit or 32-bit number from
// the keyboard, with the value's current setting in the prompt, limits
// that a typed number must keep, Esc to cancel and a click as Enter; and
// the exposure time dialog built on the 32-bit one.
#pragma once

#include <cstdint>

// Both return 0 when done, 1 when cancelled (Esc, or no memory for the
// screen under the box). The value changes only when a number was typed
// and lay in smallest .. largest; it is truncated toward zero.
int16_t enter_int(int16_t x, int16_t y, int16_t frame_colour, int16_t field_colour, int16_t text_colour,
                  int16_t smallest, int16_t largest, const char* prompt, int16_t* value);
int16_t enter_long(int16_t x, int16_t y, int16_t frame_colour, int16_t field_colour, int16_t text_colour,
                   int32_t smallest, int32_t largest, const char* prompt, int32_t* value);

// Paints the character one cell left of the current position in the field
// colour and leaves the position there, the text colour set.
void erase_char_left(uint8_t character, int16_t y, int16_t field_colour, int16_t text_colour);

// Asks for the exposure time in units of unit milliseconds (60000 minutes,
// 1000 seconds, otherwise milliseconds); exposure is in milliseconds.
int16_t exposure_dialog(int32_t unit, int32_t* exposure);
