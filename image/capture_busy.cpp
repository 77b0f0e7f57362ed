// The busy box of a capture, in the look of the value entry dialog it
// follows. The screen under it is kept in a buffer of its own, taken
// quietly: without memory the capture runs without the box rather than
// with the memory failure box, which would leave a black box behind.
#include "image/capture_busy.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/record.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "pc/pc.h"
#include "ui/text_box.h"

const CaptureProgress capture_busy_box = {capture_busy_waiting, capture_busy_reading, capture_busy_finished,
                                          capture_busy_still_waiting, capture_busy_moved};

namespace {

// The widest text the box shows, which sets its width.
const char WIDEST[] = "Exposing: 71583 min left -- Esc aborts";
const char WAITING[] = "Waiting for the data -- Esc aborts";
// The dialog's colours: frame blue, face grey, text black.
constexpr int16_t FRAME = 65, FACE = 76, TEXT = 64;
// Exposures left longer than this are counted in minutes.
constexpr uint64_t MINUTES_FROM_MS = 120000;

// The screen under the box in the saved-area layout (a pointer per row),
// rows and pointers in one block; null = no box on the screen.
SavedArea under = nullptr;
char shown[64];            // the text on the screen
uint32_t exposure_start;   // clock ticks when the list started

SavedArea take_area(const Rect& r) {
    const size_t w = static_cast<size_t>(r.x1 - r.x0 + 1), h = static_cast<size_t>(r.y1 - r.y0 + 1);
    auto* block = static_cast<uint8_t*>(pc::far_alloc(h * sizeof(uint8_t*) + w * h));
    if (!block) return nullptr;
    auto rows = reinterpret_cast<uint8_t**>(block);
    for (size_t y = 0; y < h; ++y) rows[y] = block + h * sizeof(uint8_t*) + y * w;
    return rows;
}

// Draws the box with text over the screen (first) or over itself; only a
// text that differs from the one shown is drawn again.
void show(const char* text, bool first) {
    if (!first && std::strcmp(text, shown) == 0) return;
    std::snprintf(shown, sizeof shown, "%s", text);
    const int16_t colour = get_color(), mode = get_write_mode();
    if (first) draw_text_box(capture_busy_rect(), under, text, FRAME, FACE, TEXT);
    else paint_text_box(capture_busy_rect(), text, FRAME, FACE, TEXT);
    set_write_mode(mode);
    set_color(colour);
}

// How much of the exposure is left by the BIOS clock, rounded up: seconds,
// or minutes for a long one; once it is over, that the data are awaited
// (docs/BEHAVIOUR.md).
void exposure_text(char* text, size_t size) {
    const uint64_t gone_ms = uint64_t{ticks_since(exposure_start)} * 65536 * 1000 / 1193182;
    if (gone_ms >= Exposure) {
        std::snprintf(text, size, "%s", WAITING);
        return;
    }
    const uint64_t left = Exposure - gone_ms;
    if (left > MINUTES_FROM_MS)
        std::snprintf(text, size, "Exposing: %llu min left -- Esc aborts",
                      static_cast<unsigned long long>((left + 59999) / 60000));
    else
        std::snprintf(text, size, "Exposing: %llu s left -- Esc aborts",
                      static_cast<unsigned long long>((left + 999) / 1000));
}

}  // namespace

Rect capture_busy_rect() {
    const int16_t cw = char_width(), ch = char_height();
    const auto x = static_cast<int16_t>(std::floor(max_x() * 0.17 + 0.5));
    const auto y = static_cast<int16_t>(std::floor(max_y() * 0.55 + 0.5));
    const auto w = static_cast<int16_t>((std::strlen(WIDEST) + 2) * cw);
    return {x, y, static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + 2 * ch - 1)};
}

void capture_busy_waiting() {
    if (under) return;
    under = take_area(capture_busy_rect());
    if (!under) return;
    exposure_start = clock_ticks();
    char text[64];
    exposure_text(text, sizeof text);
    show(text, true);
}

void capture_busy_still_waiting() {
    if (!under) return;
    char text[64];
    exposure_text(text, sizeof text);
    show(text, false);
}

void capture_busy_reading() {
    if (!under) return;
    show("Reading out: 0 %", false);
}

void capture_busy_moved(int32_t words, int32_t expected) {
    if (!under || expected <= 0) return;
    const int64_t per_cent = words >= expected ? 100 : int64_t{words} * 100 / expected;
    char text[64];
    std::snprintf(text, sizeof text, "Reading out: %d %%", static_cast<int>(per_cent));
    show(text, false);
}

void capture_busy_finished() {
    if (!under) return;
    restore_area(capture_busy_rect(), under);
    pc::far_free(under);
    under = nullptr;
}
