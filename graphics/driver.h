// What the five video drivers share: the installation steps, the 64 KB
// window at segment A000, and the discarding of pixels off the screen.
// Each driver's slots are its raw routines, which assume on-screen
// arguments, wrapped by the entry checks below.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/video.h"
#include "pc/pc.h"

// The driver's constant mode record, its BIOS mode and its own slots
// (slots 2-7 and 9-12); fills the table as every installer does.
void install_driver(const VideoDriver& own, const ModeInfo& mode, uint16_t bios_mode);

// Video BIOS function 0: sets a mode.
void bios_set_mode(uint8_t mode);

// Slot set_mode: the driver's graphics mode, or text mode 3.
template <uint8_t MODE>
void set_mode_slot(int16_t on) { bios_set_mode(on ? MODE : 0x03); }

inline uint8_t* window(uint32_t offset) { return pc::far_ptr(0xA000, static_cast<uint16_t>(offset)); }

// Pixel operations: the byte each single-pixel routine applies.
enum PixelOp { OP_STORE, OP_AND, OP_OR, OP_XOR };

template <PixelOp OP>
inline void apply(uint8_t* p, uint8_t v) {
    if constexpr (OP == OP_STORE) *p = v;
    else if constexpr (OP == OP_AND) *p &= v;
    else if constexpr (OP == OP_OR) *p |= v;
    else *p ^= v;
}

// Entry checks. Callers keep to the screen, but a stray pixel must never
// reach video memory (see docs/BEHAVIOUR.md, "Mends"): off-screen pixels are
// dropped, runs and boxes cut to the screen, off-screen pixels read as 0.
// The cut costs a few compares per call, never per pixel.
struct Run {
    uint16_t first, count, skip;  // on-screen part and how many were cut before it
};

inline bool clip_run(int16_t first, int16_t count, int limit, Run& out) {
    int32_t a = first, b = static_cast<int32_t>(first) + count;
    if (a < 0) a = 0;
    if (b > limit) b = limit;
    if (a >= b) return false;
    out = Run{static_cast<uint16_t>(a), static_cast<uint16_t>(b - a), static_cast<uint16_t>(a - first)};
    return true;
}

inline bool inside(int16_t v, int limit) { return v >= 0 && v < limit; }

template <int W, int H, void (*RAW)(uint16_t, uint16_t, uint8_t)>
void checked_pixel(int16_t x, int16_t y, int16_t value) {
    if (inside(x, W) && inside(y, H)) RAW(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint8_t>(value));
}

template <int W, int H, uint8_t (*RAW)(uint16_t, uint16_t)>
int16_t checked_get_pixel(int16_t x, int16_t y) {
    if (!inside(x, W) || !inside(y, H)) return 0;
    return RAW(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

template <int W, int H, void (*RAW)(uint16_t, uint16_t, uint16_t, const uint8_t*)>
void checked_put_row(int16_t x, int16_t y, int16_t count, const uint8_t* source) {
    Run r;
    if (inside(y, H) && clip_run(x, count, W, r)) RAW(r.first, static_cast<uint16_t>(y), r.count, source + r.skip);
}

template <int W, int H, void (*RAW)(uint16_t, uint16_t, uint16_t, uint8_t*)>
void checked_get_row(int16_t x, int16_t y, int16_t count, uint8_t* dest) {
    if (count <= 0) return;
    Run r;
    if (!inside(y, H) || !clip_run(x, count, W, r)) {
        std::memset(dest, 0, static_cast<uint16_t>(count));
        return;
    }
    std::memset(dest, 0, r.skip);
    RAW(r.first, static_cast<uint16_t>(y), r.count, dest + r.skip);
    std::memset(dest + r.skip + r.count, 0, static_cast<uint16_t>(count - r.skip - r.count));
}

template <int W, int H, void (*RAW)(uint16_t, uint16_t, uint16_t, const uint8_t*)>
void checked_put_column(int16_t x, int16_t y, int16_t count, const uint8_t* source) {
    Run r;
    if (inside(x, W) && clip_run(y, count, H, r)) RAW(static_cast<uint16_t>(x), r.first, r.count, source + r.skip);
}

template <int W, int H, void (*RAW)(uint16_t, uint16_t, uint16_t, uint16_t, uint8_t)>
void checked_fill_box(int16_t x, int16_t y, int16_t width, int16_t height, int16_t colour) {
    Run cols, rows;
    if (clip_run(x, width, W, cols) && clip_run(y, height, H, rows))
        RAW(cols.first, rows.first, cols.count, rows.count, static_cast<uint8_t>(colour));
}
