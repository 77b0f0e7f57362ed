// The Paradise driver, 640 x 480 (mode 5Fh). The bank register (graphics
// controller index 09h, behind the unlock value 05h at index 0Fh) counts
// 4 KB units, so the window is placed at the first row of the 32-row group
// that holds y (32 x 640 bytes = 5 units): a row never straddles the window.
#include <cstring>

#include "graphics/driver.h"

namespace {

constexpr uint16_t GC_INDEX = 0x3CE, GC_DATA = 0x3CF;
constexpr uint8_t BANK_INDEX = 0x09;
constexpr uint32_t STRIDE = 640;

void write_bank(uint8_t bank) { pc::outpw(GC_INDEX, static_cast<uint16_t>(bank << 8 | BANK_INDEX)); }

// Unlocks the extended registers and places the window for row y; returns
// the bank written and the window offset of (x, y).
uint8_t start(uint16_t x, uint16_t y, uint32_t& w) {
    uint8_t bank = static_cast<uint8_t>((y / 32) * 5);
    pc::outpw(GC_INDEX, 0x050F);
    write_bank(bank);
    w = (y % 32) * STRIDE + x;
    return bank;
}

template <PixelOp OP>
void pixel(uint16_t x, uint16_t y, uint8_t value) {
    uint32_t w;
    start(x, y, w);
    apply<OP>(window(w), value);
}

uint8_t get_pixel(uint16_t x, uint16_t y) {
    uint32_t w;
    start(x, y, w);
    return *window(w);
}

void put_column(uint16_t x, uint16_t y, uint16_t count, const uint8_t* source) {
    uint32_t w;
    uint8_t bank = start(x, y, w);
    for (uint16_t i = 0; i < count; ++i) {
        *window(w) = source[i];
        w += STRIDE;
        if (w > 0xFFFF) {
            w &= 0xFFFF;
            bank = static_cast<uint8_t>(bank + 16);  // 64 KB on
            write_bank(bank);
        }
    }
}

// Re-bases the window 60 KB on whenever the next row starts at F000h or
// beyond, so no row ever reaches the window end.
void fill_box(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t colour) {
    uint32_t w;
    start(x, y, w);
    for (uint16_t row = 0; row < height; ++row) {
        std::memset(window(w), colour, width);
        w += STRIDE;
        if (w >= 0xF000) {
            pc::outp(GC_INDEX, BANK_INDEX);
            write_bank(static_cast<uint8_t>(pc::inp(GC_DATA) + 15));
            w -= 0xF000;
        }
    }
}

void get_row(uint16_t x, uint16_t y, uint16_t count, uint8_t* dest) {
    uint32_t w;
    start(x, y, w);
    std::memcpy(dest, window(w), count);
}

void put_row(uint16_t x, uint16_t y, uint16_t count, const uint8_t* source) {
    uint32_t w;
    start(x, y, w);
    std::memcpy(window(w), source, count);
}

constexpr ModeInfo MODE_640 = {639, 479, 255, 63, 2};

constexpr VideoDriver paradise_slots() {
    VideoDriver v{};
    v.put_column = checked_put_column<640, 480, put_column>;
    v.set_mode = set_mode_slot<0x5F>;
    v.and_pixel = checked_pixel<640, 480, pixel<OP_AND>>;
    v.or_pixel = checked_pixel<640, 480, pixel<OP_OR>>;
    v.get_pixel = checked_get_pixel<640, 480, get_pixel>;
    v.put_pixel = checked_pixel<640, 480, pixel<OP_STORE>>;
    v.xor_pixel = checked_pixel<640, 480, pixel<OP_XOR>>;
    v.fill_box = checked_fill_box<640, 480, fill_box>;
    v.get_row = checked_get_row<640, 480, get_row>;
    v.put_row = checked_put_row<640, 480, put_row>;
    return v;
}

constexpr VideoDriver PARADISE_640 = paradise_slots();

}  // namespace

void install_paradise_640() { install_driver(PARADISE_640, MODE_640, 0x5F); }
