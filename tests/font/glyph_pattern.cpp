// The font's test pattern: every glyph in the standard cells of both screen
// sizes (8 x 13 and 12 x 16) and large (24 x 39), each on a shaded square
// of its cell, and a few lines of text, on the Tseng 640 x 480 screen. Written as a
// screenshot to the path given; docs/glyphs.png is this picture.
#include <cstdio>
#include <vector>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

enum : int16_t { BLACK = 0, YELLOW = 70, WHITE = 72, DARK = 74, MID = 75 };

std::vector<uint8_t> glyph_codes() {
    std::vector<uint8_t> codes = {24, 25, 26, 27};
    for (int c = 33; c <= 126; ++c) codes.push_back(uint8_t(c));
    for (uint8_t c : {128, 135, 139, 155, 246, 248, 253}) codes.push_back(c);
    return codes;
}

void label(int16_t x, int16_t y, const char* text) {
    set_char_size(8, 13);
    set_color(YELLOW);
    move_to(x, y);
    draw_text(text);
}

// The glyphs in rows of per_row cells from (x, y), the bottom-left of the
// first cell, each cell on a shaded square; returns the bottom row of the
// last cells.
int16_t grid(int16_t x, int16_t y, int16_t w, int16_t h, int per_row) {
    const std::vector<uint8_t> codes = glyph_codes();
    set_char_size(w, h);
    for (size_t i = 0; i < codes.size(); ++i) {
        const auto cx = int16_t(x + int(i) % per_row * w);
        const auto cy = int16_t(y + int(i) / per_row * (h + 2));
        const int16_t shade = (int(i) + int(i) / per_row) % 2 ? DARK : MID;
        fill_rect_in(Rect{cx, int16_t(cy - h + 1), int16_t(cx + w - 1), cy}, shade);
        set_color(WHITE);
        move_to(cx, cy);
        draw_char(codes[i]);
    }
    return int16_t(y + (int(codes.size()) - 1) / per_row * (h + 2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyph_pattern OUTPUT.png\n");
        return 2;
    }
    pc::power_on(pc::test_settings(), pc::PIECE_VIDEO);
    detect_adapter();
    install_tseng_640();
    set_graphics(1);
    const int16_t levels[][4] = {{BLACK, 0, 0, 0}, {YELLOW, 63, 63, 0}, {WHITE, 63, 63, 63},
                                 {DARK, 16, 16, 16}, {MID, 26, 26, 26}};
    for (const auto& e : levels) set_palette_entry(e[0], e[1], e[2], e[3]);
    set_write_mode(WRITE_REPLACE);

    // The three grids break their rows at the same glyphs.
    label(8, 16, "8 x 13");
    grid(8, 34, 8, 13, 21);
    label(200, 16, "12 x 16");
    grid(200, 37, 12, 16, 21);
    label(8, 146, "24 x 39");
    int16_t y = grid(8, 190, 24, 39, 21);

    const char* lines[] = {
        "The quick brown fox jumps over the lazy dog. 0123456789",
        "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG! (x=12, y=-3)",
        "Add  Del  rEgion  Capture  Redraw  Save  Cancel  25\xF8" "C  4\xF6" "2  m\xFD",
    };
    set_color(WHITE);
    y = int16_t(y + 8);
    for (const char* line : lines) {
        y = int16_t(y + 14);
        set_char_size(8, 13);
        move_to(8, y);
        draw_text(line);
    }
    y = int16_t(y + 22);
    set_char_size(12, 16);
    move_to(8, y);
    draw_text("Ser Offset: 120  Par bIn: 4  {a|b} [c] <d> ~e^");
    y = int16_t(y + 34);
    set_char_size(16, 26);
    move_to(8, y);
    draw_text("Exposure 1.50 s  -12.5\xF8" "C  Gain 2 e/ADU");

    const bool ok = pc::write_screenshot(argv[1]);
    pc::power_off();
    if (!ok) std::fprintf(stderr, "glyph_pattern: cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}
