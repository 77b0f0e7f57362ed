// The busy box of a capture. Nothing else draws while a capture runs (the
// cursor is hidden, the mouse handler never draws), so toggling the same
// pixels a second time puts the screen back exactly.
#include "image/capture_busy.h"

#include <cmath>
#include <cstring>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"

const CaptureProgress capture_busy_box = {capture_busy_waiting, capture_busy_reading, capture_busy_finished};

namespace {

const char WAITING[] = "Exposing -- Esc aborts";
const char READING[] = "Reading out";

const char* shown = nullptr;  // the text in the box; null = no box

// Every pixel of the box's face XOR the overlay colour, row by row (the
// drivers' box fill only replaces).
void toggle_face(const Rect& b) {
    uint8_t row[2048];
    const int16_t right = b.x1 < max_x() ? b.x1 : max_x();
    const int16_t bottom = b.y1 < max_y() ? b.y1 : max_y();
    const int16_t width = static_cast<int16_t>(right - b.x0 + 1);
    if (width < 1 || width > static_cast<int16_t>(sizeof row)) return;
    for (int16_t y = b.y0; y <= bottom; ++y) {
        read_row(b.x0, y, width, row);
        for (int16_t i = 0; i < width; ++i) row[i] ^= 128;
        write_row(b.x0, y, width, row);
    }
}

// A frame just inside the box and the text, both XOR over the face: their
// pixels show the screen as it was, a picture cut out of the magenta.
void toggle_text(const Rect& b, const char* text) {
    move_to(static_cast<int16_t>(b.x0 + char_width()), static_cast<int16_t>(b.y0 + 1.5 * char_height()));
    draw_text(text);
}

void toggle_frame(const Rect& b) {
    frame_rect({static_cast<int16_t>(b.x0 + 2), static_cast<int16_t>(b.y0 + 2), static_cast<int16_t>(b.x1 - 2),
                static_cast<int16_t>(b.y1 - 2)});
}

// Runs f with the overlay colour in XOR mode, and
// puts the graphics state back.
template <class F>
void in_xor(F f) {
    const int16_t colour = get_color(), mode = get_write_mode();
    set_color(128);
    set_write_mode(WRITE_XOR);
    f(capture_busy_rect());
    set_write_mode(mode);
    set_color(colour);
}

}  // namespace

Rect capture_busy_rect() {
    const int16_t cw = char_width(), ch = char_height();
    const auto x = static_cast<int16_t>(std::floor(max_x() * 0.17 + 0.5));
    const auto y = static_cast<int16_t>(std::floor(max_y() * 0.55 + 0.5));
    const auto w = static_cast<int16_t>((std::strlen(WAITING) + 2) * cw);
    return {x, y, static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + 2 * ch - 1)};
}

void capture_busy_waiting() {
    if (shown) return;
    in_xor([](const Rect& b) {
        toggle_face(b);
        toggle_frame(b);
        toggle_text(b, WAITING);
    });
    shown = WAITING;
}

void capture_busy_reading() {
    if (!shown) return;
    in_xor([](const Rect& b) {
        toggle_text(b, shown);
        toggle_text(b, READING);
    });
    shown = READING;
}

void capture_busy_finished() {
    if (!shown) return;
    in_xor([](const Rect& b) {
        toggle_text(b, shown);
        toggle_frame(b);
        toggle_face(b);
    });
    shown = nullptr;
}
