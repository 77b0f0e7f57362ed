// Test support for the adapter: register access as the drivers do it, the
// bank selection of each chip family, the video BIOS, and palette PNGs read
// back with libpng (tests/support/palette_png.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/svga_adapter.h"
#include "tests/support/machine_test.h"
#include "tests/support/palette_png.h"

namespace kvtest {

inline uint8_t reg_in(uint16_t index_port, uint8_t index) {
    pc::outp(index_port, index);
    return pc::inp(static_cast<uint16_t>(index_port + 1));
}

inline void reg_out(uint16_t index_port, uint8_t index, uint8_t value) {
    pc::outp(index_port, index);
    pc::outp(static_cast<uint16_t>(index_port + 1), value);
}

inline pc::Regs bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    pc::int86(0x10, r);
    return r;
}

// Places the window at a byte offset of video memory as the family's driver
// does: 64 KiB banks on Tseng and Trident, 4 KiB units on Paradise.
inline void select_bank(pc::Video v, uint32_t offset) {
    switch (v) {
        case pc::Video::tseng:
            pc::outp(0x3CD, static_cast<uint8_t>((offset >> 16) * 0x11));
            break;
        case pc::Video::paradise:
            pc::outpw(0x3CE, 0x050F);
            pc::outpw(0x3CE, static_cast<uint16_t>((offset >> 12) << 8 | 0x09));
            break;
        default: {
            pc::outp(0x3C4, 0x0E);
            uint8_t held = pc::inp(0x3C5);
            pc::outp(0x3C5, static_cast<uint8_t>(((held & 0xF0) | (offset >> 16)) ^ 0x02));
            break;
        }
    }
}

// Stores width x height colour numbers through the A000 window, moving the
// window as a driver does.
inline void paint(pc::Video v, int width, int height, const std::vector<uint8_t>& pixels) {
    uint32_t unit = v == pc::Video::paradise ? 0x1000 : 0x10000;
    for (uint32_t off = 0; off < static_cast<uint32_t>(width * height); ++off) {
        uint32_t base = off / unit * unit;
        if (off == base) select_bank(v, base);
        *pc::far_ptr(0xA000, static_cast<uint16_t>(off - base)) = pixels[off];
    }
}

inline uint8_t level8(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// A test picture: every colour number, in a pattern that differs on every
// row of a bank boundary.
inline std::vector<uint8_t> test_picture(int width, int height) {
    std::vector<uint8_t> p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 3 + y * 7 + (x >> 5));
    return p;
}

}  // namespace kvtest
