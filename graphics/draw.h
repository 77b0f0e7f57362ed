// Device-independent drawing on the installed video driver: the current
// position, lines, filled and outlined rectangles, pixels, rows, columns.
#pragma once

#include <cstdint>

// Two inclusive corner points, in any order unless an operation says so.
struct Rect {
    int16_t x0, y0, x1, y1;
};

void move_to(int16_t x, int16_t y);
int16_t current_x();
int16_t current_y();
void draw_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void line_to(int16_t x, int16_t y);
void fill_rect_in(const Rect& r, int16_t colour);
void fill_rect(const Rect& r);
void erase_rect(const Rect& r);
void frame_rect(const Rect& r);
void frame_outside(const Rect& r);
void draw_pixel(int16_t x, int16_t y, int16_t colour);
int16_t read_row(int16_t x, int16_t y, int16_t count, uint8_t* dest);
int16_t write_row(int16_t x, int16_t y, int16_t count, const uint8_t* source);
int16_t write_column(int16_t x, int16_t y, int16_t count, const uint8_t* source);
