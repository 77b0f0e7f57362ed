// BIOS clock, interrupt 1Ah: the tick count of the timer at 18.2 Hz
// (1193182 / 65536 ticks a second), counted from machine time since
// power-on, which the machine takes as midnight. The count is also kept in
// the BIOS data area, as the timer interrupt keeps it there.
//
// Interrupt 1Ah functions answered:
//   00h  read tick count     -> CX:DX = ticks since midnight, AL = midnight flag (cleared)
//   01h  set tick count      CX:DX = ticks since midnight
//
// BIOS data area: 0040:006C tick count (4 bytes), 0040:0070 midnight flag.
#include <cstdint>

#include "pc/devices.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint64_t TICKS_PER_DAY = 0x1800B0;
constexpr uint64_t PIT_HZ = 1193182;

uint64_t tick_base = 0;   // ticks added to those counted from machine time
uint64_t days_seen = 0;   // midnights already reported in the flag
int hook = 0;
// The data area holds the count up to this moment of machine time: polls
// come far more often than ticks.
uint64_t fresh_until = 0;
uint32_t fresh_ticks = 0;
// The count's low byte in the data area, looked at on every poll; the
// machine's memory stays where it is once made.
const uint8_t* tick_low = nullptr;

uint64_t ticks_total() { return tick_base + now_us() * PIT_HZ / (65536ull * 1000000ull); }

// Brings the data area up to machine time.
uint32_t refresh() {
    const uint64_t now = now_us();
    if (now < fresh_until && *tick_low == static_cast<uint8_t>(fresh_ticks)) return fresh_ticks;
    uint64_t total = ticks_total();
    uint64_t days = total / TICKS_PER_DAY;
    uint8_t* bda = far_ptr(0x40, 0);
    if (days > days_seen) {
        bda[0x70] = 1;
        days_seen = days;
    }
    auto ticks = static_cast<uint32_t>(total % TICKS_PER_DAY);
    for (int i = 0; i < 4; ++i) bda[0x6C + i] = static_cast<uint8_t>(ticks >> (8 * i));
    // The first microsecond of the next tick.
    const uint64_t counted = total - tick_base + 1;
    fresh_until = static_cast<uint64_t>((static_cast<unsigned __int128>(counted) * 65536ull * 1000000ull + PIT_HZ - 1) / PIT_HZ);
    fresh_ticks = ticks;
    return ticks;
}

// The first moment of the next tick (a wake source of clock polls).
uint64_t next_tick_us() {
    refresh();
    return fresh_until;
}

}  // namespace

void clock_power_on(const Settings&) {
    tick_base = 0;
    days_seen = 0;
    fresh_until = 0;
    tick_low = far_ptr(0x40, 0x6C);
    refresh();
    hook = add_poll_hook([](PollKind) { refresh(); });
    set_tick_wake(next_tick_us);
    set_service(0x1A, 0xF000, 0xFE6E, [](Regs& r) {
        switch (r.ah) {
            case 0x00: {
                poll(PollKind::clock);
                uint32_t ticks = refresh();
                uint8_t* flag = far_ptr(0x40, 0x70);
                r.al = *flag;
                *flag = 0;
                r.cx = static_cast<uint16_t>(ticks >> 16);
                r.dx = static_cast<uint16_t>(ticks);
                break;
            }
            case 0x01: {
                uint64_t want = (static_cast<uint64_t>(r.cx) << 16 | r.dx) % TICKS_PER_DAY;
                uint64_t total = ticks_total();
                uint64_t today = total - total % TICKS_PER_DAY;
                tick_base += today + want - total + TICKS_PER_DAY;  // keeps the day, never negative
                days_seen = ticks_total() / TICKS_PER_DAY;
                fresh_until = 0;
                refresh();
                break;
            }
            default: break;
        }
    });
}

void clock_power_off() {
    set_tick_wake(nullptr);
    remove_poll_hook(hook);
    hook = 0;
}

}  // namespace pc
