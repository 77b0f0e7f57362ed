// The millisecond delay, counted in ticks of the BIOS clock.
#include "input/input.h"
#include "pc/pc.h"

namespace {

constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

uint32_t bios_ticks() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x1A, r);
    return static_cast<uint32_t>(r.cx) << 16 | r.dx;
}

}  // namespace

void delay_ms(uint16_t ms) {
    uint32_t ticks = (static_cast<uint32_t>(ms) + 54) / 55;
    if (ticks == 0) return;
    uint32_t start = bios_ticks();
    for (;;) {
        uint32_t now = bios_ticks();
        uint32_t gone = now >= start ? now - start : now + TICKS_PER_DAY - start;  // past midnight
        if (gone >= ticks) return;
    }
}
