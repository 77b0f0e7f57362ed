// Device-independent drawing on the installed driver's table: the current
// position, Bresenham lines through slot plot, filled and outlined
// rectangles, single pixels, and rows and columns copied to and from the
// screen.
#include <cstdlib>

#include "graphics/draw.h"
#include "graphics/video.h"

namespace {

constexpr int16_t BACKGROUND_COLOUR = 0;

int16_t pos_x = 0, pos_y = 0;

// Keeps a coordinate computed one pixel outside a rectangle within 16 bits;
// the clamped value is off the screen just as the true one is.
int16_t saturate(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

void move_to(int16_t x, int16_t y) {
    pos_x = x;
    pos_y = y;
}

int16_t current_x() { return pos_x; }
int16_t current_y() { return pos_y; }

// The minor coordinate steps only when the error exceeds half the major
// distance, so a line and its reverse need not cover the same pixels.
void draw_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    int16_t colour = get_color();
    int32_t dx = std::abs(int32_t{x1} - x0), dy = std::abs(int32_t{y1} - y0);
    int16_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    int32_t error = 0;
    int16_t x = x0, y = y0;
    if (dx > dy) {
        int32_t half = dx / 2;
        while (x != x1) {
            video_driver.plot(x, y, colour);
            error += dy;
            if (error > half) {
                error -= dx;
                y = static_cast<int16_t>(y + sy);
            }
            x = static_cast<int16_t>(x + sx);
        }
    } else {
        int32_t half = dy / 2;
        while (y != y1) {
            video_driver.plot(x, y, colour);
            error += dx;
            if (error > half) {
                error -= dy;
                x = static_cast<int16_t>(x + sx);
            }
            y = static_cast<int16_t>(y + sy);
        }
    }
    video_driver.plot(x, y, colour);
}

void line_to(int16_t x, int16_t y) {
    draw_line(pos_x, pos_y, x, y);
    move_to(x, y);
}

// The box is cut to the screen here in 32 bits, where its width cannot
// wrap round (see docs/BEHAVIOUR.md, "Mends"); one call of fill_box all the
// same, even when nothing is left of it.
void fill_rect_in(const Rect& r, int16_t colour) {
    int32_t left = r.x0 < r.x1 ? r.x0 : r.x1, right = r.x0 < r.x1 ? r.x1 : r.x0;
    int32_t top = r.y0 < r.y1 ? r.y0 : r.y1, bottom = r.y0 < r.y1 ? r.y1 : r.y0;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > mode_info.max_x) right = mode_info.max_x;
    if (bottom > mode_info.max_y) bottom = mode_info.max_y;
    int32_t width = right < left ? 0 : right - left + 1;
    int32_t height = bottom < top ? 0 : bottom - top + 1;
    video_driver.fill_box(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(width),
                          static_cast<int16_t>(height), colour);
}

void fill_rect(const Rect& r) { fill_rect_in(r, get_color()); }
void erase_rect(const Rect& r) { fill_rect_in(r, BACKGROUND_COLOUR); }

void frame_rect(const Rect& r) {
    move_to(r.x0, r.y0);
    line_to(r.x1, r.y0);
    line_to(r.x1, r.y1);
    line_to(r.x0, r.y1);
    line_to(r.x0, r.y0);
}

void frame_outside(const Rect& r) {
    int16_t left = saturate(int32_t{r.x0 < r.x1 ? r.x0 : r.x1} - 1);
    int16_t top = saturate(int32_t{r.y0 < r.y1 ? r.y0 : r.y1} - 1);
    int16_t right = saturate(int32_t{r.x0 < r.x1 ? r.x1 : r.x0} + 1);
    int16_t bottom = saturate(int32_t{r.y0 < r.y1 ? r.y1 : r.y0} + 1);
    frame_rect(Rect{left, top, right, bottom});
}

// Only the upper bound is checked, as ever: a negative colour draws its
// low byte (docs/BEHAVIOUR.md, "Kept on purpose").
void draw_pixel(int16_t x, int16_t y, int16_t colour) {
    if (colour <= mode_info.max_color) video_driver.plot(x, y, colour);
}

int16_t read_row(int16_t x, int16_t y, int16_t count, uint8_t* dest) {
    if (count < 1) return 0;
    video_driver.get_row(x, y, count, dest);
    return count;
}

int16_t write_row(int16_t x, int16_t y, int16_t count, const uint8_t* source) {
    if (count < 1) return 0;
    video_driver.put_row(x, y, count, source);
    return count;
}

int16_t write_column(int16_t x, int16_t y, int16_t count, const uint8_t* source) {
    if (count < 1) return 0;
    video_driver.put_column(x, y, count, source);
    return count;
}
