// The pixel, row, column and box routines of the chips whose bank is a
// 64 KB unit (Tseng and Trident): pixel (x, y) is at y * stride + x, the
// bank is bits 16-19 of that offset and the window offset its low 16 bits.
// BANK says how the family writes and advances its bank register:
//   set(bank)               writes the register, returns the value written
//   column_advance(held)    moves the window 64 KB on inside put_column
//   block_advance(held)     the same inside fill_box, get_row and put_row
// With stride 640 a row may straddle two banks and is split in two blocks;
// with stride 1024 a bank holds 64 whole rows and nothing is split.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/driver.h"

template <class BANK, uint32_t STRIDE>
struct Banked64 {
    static constexpr bool SPLITS = 0x10000 % STRIDE != 0;

    static uint32_t offset(uint16_t x, uint16_t y) { return static_cast<uint32_t>(y) * STRIDE + x; }
    static uint8_t start(uint32_t off) { return BANK::set(static_cast<uint8_t>((off >> 16) & 0x0F)); }

    template <PixelOp OP>
    static void pixel(uint16_t x, uint16_t y, uint8_t value) {
        uint32_t off = offset(x, y);
        start(off);
        apply<OP>(window(off), value);
    }

    static uint8_t get_pixel(uint16_t x, uint16_t y) {
        uint32_t off = offset(x, y);
        start(off);
        return *window(off);
    }

    static void put_column(uint16_t x, uint16_t y, uint16_t count, const uint8_t* source) {
        uint32_t off = offset(x, y);
        uint8_t held = start(off);
        uint32_t w = off & 0xFFFF;
        for (uint16_t i = 0; i < count; ++i) {
            *window(w) = source[i];
            w += STRIDE;
            if (w > 0xFFFF) {
                w &= 0xFFFF;
                BANK::column_advance(held);
            }
        }
    }

    static void fill_box(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t colour) {
        uint32_t off = offset(x, y);
        uint8_t held = start(off);
        uint32_t w = off & 0xFFFF;
        for (uint16_t row = 0; row < height; ++row) {
            bool advanced = false;
            if (SPLITS && w + width > 0xFFFF) {
                uint32_t first = 0x10000 - w;
                std::memset(window(w), colour, first);
                BANK::block_advance(held);
                std::memset(window(0), colour, width - first);
                advanced = true;
            } else {
                std::memset(window(w), colour, width);
            }
            w += STRIDE;
            if (w > 0xFFFF) {
                w &= 0xFFFF;
                if (!advanced) BANK::block_advance(held);
            }
        }
    }

    // Copies between the row at (x, y) and the buffer, in at most two blocks.
    template <bool TO_SCREEN, class P>
    static void copy_row(uint16_t x, uint16_t y, uint16_t count, P buffer) {
        uint32_t off = offset(x, y);
        uint8_t held = start(off);
        uint32_t w = off & 0xFFFF;
        // A row ending just at the window end carries too: the bank is
        // advanced and nothing is left for the second block.
        const bool split = SPLITS && w + count > 0xFFFF;
        const uint32_t first = split ? 0x10000 - w : count;
        move<TO_SCREEN>(window(w), buffer, first);
        if (split) {
            BANK::block_advance(held);
            move<TO_SCREEN>(window(0), buffer + first, count - first);
        }
    }

    template <bool TO_SCREEN, class P>
    static void move(uint8_t* screen, P buffer, uint32_t n) {
        if constexpr (TO_SCREEN) std::memcpy(screen, buffer, n);
        else std::memcpy(buffer, screen, n);
    }

    static void get_row(uint16_t x, uint16_t y, uint16_t count, uint8_t* dest) {
        copy_row<false>(x, y, count, dest);
    }
    static void put_row(uint16_t x, uint16_t y, uint16_t count, const uint8_t* source) {
        copy_row<true>(x, y, count, source);
    }
};

// The slots of a 64 KB-bank driver of W x H pixels, each behind its entry check.
template <class D, int W, int H, void (*SET_MODE)(int16_t)>
constexpr VideoDriver banked64_slots() {
    VideoDriver v{};
    v.put_column = checked_put_column<W, H, D::put_column>;
    v.set_mode = SET_MODE;
    v.and_pixel = checked_pixel<W, H, D::template pixel<OP_AND>>;
    v.or_pixel = checked_pixel<W, H, D::template pixel<OP_OR>>;
    v.get_pixel = checked_get_pixel<W, H, D::get_pixel>;
    v.put_pixel = checked_pixel<W, H, D::template pixel<OP_STORE>>;
    v.xor_pixel = checked_pixel<W, H, D::template pixel<OP_XOR>>;
    v.fill_box = checked_fill_box<W, H, D::fill_box>;
    v.get_row = checked_get_row<W, H, D::get_row>;
    v.put_row = checked_put_row<W, H, D::put_row>;
    return v;
}
