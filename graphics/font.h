// The stroke font: glyphs as line strokes on a 256 x 256 design box,
// scaled to the current character cell and drawn through the write mode.
#pragma once

#include <array>
#include <cstdint>

void set_char_size(int16_t width, int16_t height);
// The current cell, as last given to set_char_size: what text is laid out in.
int16_t char_width();
int16_t char_height();
void draw_char(uint8_t code);
void draw_text(const char* text);

// The glyphs: font_glyphs[code] is the offset in font_strokes of the
// glyph's byte pairs (gx, gy), gx 0 left .. 252, gy 0 bottom .. 255 top.
// A pair (GLYPH_LIFT, 0) lifts the pen, (GLYPH_END, 0) ends the glyph.
// Codes without strokes share one empty glyph at offset 0.
enum : uint8_t { GLYPH_LIFT = 0xFE, GLYPH_END = 0xFF };
extern const std::array<uint16_t, 256> font_glyphs;
extern const uint8_t font_strokes[];
extern const uint16_t font_strokes_size;  // bytes of stroke data
