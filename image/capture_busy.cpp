// The busy box of a capture, in the look of the value entry dialog it
// follows. The screen under it is kept in a buffer of its own, taken
// quietly: without memory the capture runs without the box rather than
// with the memory failure box, which would leave a black box behind.
#include "image/capture_busy.h"

#include <cmath>
#include <cstring>

#include "graphics/font.h"
#include "graphics/video.h"
#include "pc/pc.h"
#include "ui/text_box.h"

const CaptureProgress capture_busy_box = {capture_busy_waiting, capture_busy_reading, capture_busy_finished};

namespace {

const char WAITING[] = "Exposing -- Esc aborts";
const char READING[] = "Reading out";
// The dialog's colours: frame blue, face grey, text black.
constexpr int16_t FRAME = 65, FACE = 76, TEXT = 64;

// The screen under the box in the saved-area layout (a pointer per row),
// rows and pointers in one block; null = no box on the screen.
SavedArea under = nullptr;

SavedArea take_area(const Rect& r) {
    const size_t w = static_cast<size_t>(r.x1 - r.x0 + 1), h = static_cast<size_t>(r.y1 - r.y0 + 1);
    auto* block = static_cast<uint8_t*>(pc::far_alloc(h * sizeof(uint8_t*) + w * h));
    if (!block) return nullptr;
    auto rows = reinterpret_cast<uint8_t**>(block);
    for (size_t y = 0; y < h; ++y) rows[y] = block + h * sizeof(uint8_t*) + y * w;
    return rows;
}

void show(const char* text) {
    const int16_t colour = get_color(), mode = get_write_mode();
    draw_text_box(capture_busy_rect(), under, text, FRAME, FACE, TEXT);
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
    if (under) return;
    under = take_area(capture_busy_rect());
    if (under) show(WAITING);
}

void capture_busy_reading() {
    if (!under) return;
    restore_area(capture_busy_rect(), under);
    show(READING);
}

void capture_busy_finished() {
    if (!under) return;
    restore_area(capture_busy_rect(), under);
    pc::far_free(under);
    under = nullptr;
}
