// The cross cursor.
#include "ui/cursor.h"

#include "graphics/draw.h"
#include "graphics/video.h"
#include "input/input.h"

int16_t cursor_shown = 0;
CursorPos cursor_pos = {0, 0};
int16_t cursor_arm_x = 6, cursor_arm_y = 6;

namespace {

void polyline(int x0, int y0, int x1, int y1, int x2, int y2) {
    move_to(static_cast<int16_t>(x0), static_cast<int16_t>(y0));
    line_to(static_cast<int16_t>(x1), static_cast<int16_t>(y1));
    line_to(static_cast<int16_t>(x2), static_cast<int16_t>(y2));
}

}  // namespace

void draw_cross(int16_t x, int16_t y) {
    const int a = cursor_arm_x, b = cursor_arm_y;
    // The outline of a plus sign three pixels thick, open at the arm ends;
    // the centre row and column stay untouched so the point shows through.
    polyline(x - a, y + 1, x - 1, y + 1, x - 1, y + b);
    polyline(x + 1, y + b, x + 1, y + 1, x + a, y + 1);
    polyline(x + a, y - 1, x + 1, y - 1, x + 1, y - b);
    polyline(x - 1, y - b, x - 1, y - 1, x - a, y - 1);
    // Each inner corner is plotted twice by its polyline; a third time
    // makes every pixel of the outline toggle once in XOR mode.
    const int16_t colour = get_color();
    draw_pixel(static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1), colour);
    draw_pixel(static_cast<int16_t>(x - 1), static_cast<int16_t>(y + 1), colour);
    draw_pixel(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), colour);
    draw_pixel(static_cast<int16_t>(x + 1), static_cast<int16_t>(y - 1), colour);
}

void show_cursor() {
    if (cursor_shown) return;
    int16_t x = 0, y = 0;
    pointer_get(&x, &y);
    draw_cross(x, y);
    cursor_pos = {x, y};
    cursor_shown = 1;
}

void hide_cursor() {
    if (!cursor_shown) return;
    draw_cross(cursor_pos.x, cursor_pos.y);
    cursor_shown = 0;
}

void cursor_reset() {
    cursor_shown = 0;
    cursor_pos = {0, 0};
    cursor_arm_x = 6;
    cursor_arm_y = 6;
}
