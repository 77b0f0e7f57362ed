// Character metrics and text: each glyph's strokes are scaled from the
// design box to the current cell and drawn with move_to and line_to, so the
// current colour and write mode apply to text as to any line.
#include "graphics/font.h"

#include "graphics/draw.h"

namespace {

int16_t cell_w = 8;   // W: cell width - 1
int16_t cell_h = 19;  // H: cell height - 1
int16_t spacing = 1;  // added to W for the advance, so cells just touch

// Design coordinate 0..255 to a pixel offset 0..term. The product is kept
// to 16 bits as the font was made for; it is exact for terms up to 128.
int16_t scale(uint8_t g, int16_t term) {
    const auto product = static_cast<int16_t>(g * term);
    return static_cast<int16_t>(product / 255);
}

}  // namespace

void set_char_size(int16_t width, int16_t height) {
    cell_w = static_cast<int16_t>(width - 1);
    cell_h = static_cast<int16_t>(height - 1);
}

int16_t char_width() { return static_cast<int16_t>(cell_w + 1); }
int16_t char_height() { return static_cast<int16_t>(cell_h + 1); }

void draw_char(uint8_t code) {
    const int16_t bx = current_x();
    const int16_t by = current_y();
    bool pen_down = false;
    for (const uint8_t* p = font_strokes + font_glyphs[code]; p[0] != GLYPH_END; p += 2) {
        if (p[0] == GLYPH_LIFT) {
            pen_down = false;
            continue;
        }
        const auto px = static_cast<int16_t>(bx + scale(p[0], cell_w));
        const auto py = static_cast<int16_t>(by - scale(p[1], cell_h));
        if (pen_down) {
            line_to(px, py);
        } else {
            move_to(px, py);
            pen_down = true;
        }
    }
    move_to(static_cast<int16_t>(bx + cell_w + spacing), by);
}

void draw_text(const char* text) {
    for (; *text != '\0'; ++text) draw_char(static_cast<uint8_t>(*text));
}
