// The memory failure box.
#include "ui/memory_error.h"

#include <cmath>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "ui/wait.h"

void memory_error_screen() {
    if (display_state() != 1) return;
    const int cw = char_width(), ch = char_height();
    // 35 cells wide and 3 high, centred horizontally, its top one cell
    // above the middle of the screen.
    const int cx = static_cast<int>(std::floor((max_x() + 1) * 0.5));
    const int cy = static_cast<int>(std::floor((max_y() + 1) * 0.5));
    const int x0 = cx + (-35 * cw) / 2, y0 = cy - ch;
    const Rect b = {static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                    static_cast<int16_t>(x0 + 35 * cw), static_cast<int16_t>(y0 + 3 * ch)};

    set_write_mode(WRITE_REPLACE);
    set_palette_entry(96, 40, 0, 0);  // dark red
    fill_rect_in(b, 96);
    set_color(64);
    frame_rect({static_cast<int16_t>(b.x0 + cw / 2), static_cast<int16_t>(b.y0 + ch / 4),
                static_cast<int16_t>(b.x1 - cw / 2), static_cast<int16_t>(b.y1 - ch / 4)});
    set_color(70);
    set_char_size(static_cast<int16_t>(cw), static_cast<int16_t>(ch));
    const auto tx = static_cast<int16_t>(b.x0 + 2 * cw);
    const auto ty = static_cast<int16_t>(b.y0 + static_cast<int>(1.5 * ch));
    move_to(tx, ty);
    draw_text("ERROR -- Not enough MAIN MEMORY");
    move_to(tx, static_cast<int16_t>(ty + ch));
    draw_text("    Hit any key to continue    ");
    wait_for_user();
    fill_rect_in(b, 64);  // the box stays black; nothing under it comes back
}
