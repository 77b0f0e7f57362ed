// The CCD orientation on the screen: which screen edge the serial register
// lies on (the edge of parallel row 0) and at which corner its output
// amplifier sits (the end of serial column 0), for each CCD_orient 0..7.
// Bit 0 swaps the axes, bit 1 mirrors the horizontal screen axis, bit 2 the
// vertical one.
#pragma once

#include <cstdint>

enum class Edge : uint8_t { top, left, right, bottom };
enum class Corner : uint8_t { top_left, top_right, bottom_left, bottom_right };

struct Orientation {
    Edge serial_register;
    Corner amplifier;
};

// The orientation of code orient & 7.
Orientation orientation_of(uint8_t orient);
