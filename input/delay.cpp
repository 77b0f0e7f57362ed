// The BIOS clock as the program reads it, and the millisecond delay counted
// in its ticks.
#include "input/input.h"
#include "pc/pc.h"

uint32_t clock_ticks() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x1A, r);
    return static_cast<uint32_t>(r.cx) << 16 | r.dx;
}

uint32_t ticks_since(uint32_t then) {
    const uint32_t now = clock_ticks();
    return now >= then ? now - then : now + TICKS_PER_DAY - then;  // past midnight
}

void delay_ms(uint16_t ms) {
    uint32_t ticks = (static_cast<uint32_t>(ms) + 54) / 55;
    if (ticks == 0) return;
    const uint32_t start = clock_ticks();
    while (ticks_since(start) < ticks) {
    }
}
