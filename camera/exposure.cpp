// Exposure timing: a time in milliseconds as (count, scale), the count
// halved and the scale doubled until the count fits 16 bits.
#include "camera/board_lists.h"

ExposureTiming exposure_timing(uint32_t ms) {
    // 2^31 ms and more would need a scale of 65536, which no list word can
    // carry: such times get the longest pair there is (docs/BEHAVIOUR.md).
    if (ms >= 0x80000000u) return {65535, 32768};
    uint32_t scale = 1;
    while (ms > 65535) {
        ms /= 2;
        scale *= 2;
    }
    return {static_cast<uint16_t>(ms), static_cast<uint16_t>(scale)};
}
