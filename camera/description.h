// The camera description: the CCD and board data that the board set-up
// reads, with its capability and mode bits. The configuration record holds
// the one in use, loaded from IMAGE.CFG.
#pragma once

#include <cstdint>

// In the field order the board set-up reads it. Every field is 0 until
// load_config sets it.
struct CameraDescription {
    uint16_t Serial_size;      // pixels per CCD row (serial direction)
    uint16_t Parallel_size;    // CCD rows (parallel direction)
    uint16_t Prescan;
    uint16_t Postscan;
    uint16_t Parallel_delay;
    uint16_t Parallel_states;
    uint16_t reserved;         // never set
    uint16_t flags;            // CAP_* bits
    uint8_t reserved_bytes[16];  // never set
    uint16_t mode;             // bits 0-4 base code, bit 5 Frame, bits 6-13 Shutter_o_delay
    uint8_t Shutter_c_delay;
    uint8_t Preamp_delay;
    uint8_t ad;                // bits 0-2 A/D_rate (electronics type), bits 3-7 A/D_bits
};

enum : uint16_t {
    CAP_FRAME = 1 << 0,        // Frame_capable
    CAP_MPP_EXPOSE = 1 << 1,   // MPP_expose_cap
    CAP_MPP_CLOCK = 1 << 2,    // MPP_clock_cap
    CAP_HIGH_HWELL = 1 << 3,   // High_hwell
};
enum : uint16_t {
    MODE_BASE_MASK = 0x001F,
    MODE_FRAME = 1 << 5,
    MODE_SHUTTER_O_SHIFT = 6,
};
