// Test support for the EMS layer: a machine with only the EMS driver, the
// layer put back to a program's start, and a known byte pattern in pages.
#pragma once

#include <cstring>

#include "ems/ems.h"
#include "pc/pc.h"
#include "tests/support/machine_test.h"

namespace emstest {

constexpr uint32_t PAGE = 16384;

// The byte a handle's pages hold at position p after fill().
inline uint8_t pattern(uint32_t p) { return static_cast<uint8_t>(p * 7 + p / PAGE * 13 + 1); }

// Direct driver call, for what the layer does not offer.
inline pc::Regs ems_call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0, uint16_t bx = 0, void* ptr = nullptr) {
    pc::Regs r;
    r.ah = ah, r.al = al, r.dx = dx, r.bx = bx, r.ptr = ptr;
    pc::int86(0x67, r);
    return r;
}

inline void set_name(uint16_t handle, const char* name) {
    char n[8] = {};
    std::memcpy(n, name, strnlen(name, 8));
    pc::Regs r = ems_call(0x53, 0x01, handle, 0, n);
    ASSERT_EQ(r.ah, 0);
}

class EmsTest : public kvtest::MachineTest {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        ems_layer_reset();
        MachineTest::TearDown();
    }
    void start(const std::function<void(pc::Settings&)>& tweak = {}) {
        ems_layer_reset();
        power(pc::PIECE_EMS, tweak);
    }

    uint8_t* frame() { return pc::far_ptr(0xD000, 0); }

    uint16_t alloc_pages(uint16_t pages) {
        pc::Regs r = ems_call(0x43, 0, 0, pages);
        EXPECT_EQ(r.ah, 0);
        return r.dx;
    }

    // Fills the handle's pages with pattern() through physical page 3,
    // behind the stream's back (so the stream is told to forget).
    void fill(uint16_t handle) {
        int16_t pages = ems_handle_pages(handle);
        for (int l = 0; l < pages; ++l) {
            ASSERT_EQ(ems_map(3, handle, static_cast<uint16_t>(l)), 0);
            for (uint32_t i = 0; i < PAGE; ++i) frame()[3 * PAGE + i] = pattern(l * PAGE + i);
        }
        ems_forget();
    }

    // The byte at position p of the handle, read through physical page 3.
    uint8_t at(uint16_t handle, uint32_t p) {
        EXPECT_EQ(ems_map(3, handle, static_cast<uint16_t>(p / PAGE)), 0);
        ems_forget();
        return frame()[3 * PAGE + p % PAGE];
    }
};

}  // namespace emstest
