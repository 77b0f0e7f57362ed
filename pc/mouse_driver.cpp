// Mouse driver, interrupt 33h: three buttons, positions in screen pixels held
// inside the limits. Pointer and button events from the host (window or
// script) change the driver's state at once and raise the mouse interrupt;
// when the CPU takes it, the installed event handler is called once per
// event whose conditions meet its mask, with the conditions, the buttons
// after the event and the position.
//
// Interrupt 33h functions answered (none at all with KVPC_MOUSE=off):
//   00h  reset                  -> AX = FFFFh, BX = 3 buttons; pointer centred,
//                                  limits 0..639 x 0..199, handler mask 0
//   03h  position and buttons   -> BX = buttons (bit 0 left, 1 right, 2 middle), CX = x, DX = y
//   04h  set position           CX = x, DX = y (held inside the limits)
//   07h  horizontal limits      CX = min, DX = max (exchanged when reversed)
//   08h  vertical limits        CX = min, DX = max (exchanged when reversed)
//   14h  swap event handler     CX = mask, ptr = handler -> CX = previous mask, ptr = previous handler
//   21h  software reset         as 00h
//
// Event conditions: 01h moved, 02h/04h left press/release, 08h/10h right,
// 20h/40h middle.
#include <cstdint>
#include <deque>

#include "pc/devices.h"
#include "pc/machine.h"

namespace pc {
namespace {

struct Event {
    uint16_t conditions, buttons, x, y;
};

constexpr std::size_t MAX_QUEUED = 256;  // events beyond this, with interrupts off for long, are lost

struct Driver {
    bool on = false;
    int x = 0, y = 0;
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    uint16_t buttons = 0;
    uint16_t mask = 0;
    MouseHandler handler = nullptr;
    std::deque<Event> queue;
} mouse;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void hold_inside() {
    mouse.x = clamp(mouse.x, mouse.min_x, mouse.max_x);
    mouse.y = clamp(mouse.y, mouse.min_y, mouse.max_y);
}

void reset() {
    mouse.min_x = 0, mouse.max_x = 639, mouse.min_y = 0, mouse.max_y = 199;
    mouse.x = 320, mouse.y = 100;
    mouse.mask = 0;
    mouse.handler = nullptr;
    mouse.queue.clear();
}

void set_limits(int& lo, int& hi, uint16_t a, uint16_t b) {
    int p = static_cast<int16_t>(a), q = static_cast<int16_t>(b);
    lo = p < q ? p : q;
    hi = p < q ? q : p;
    hold_inside();
}

// The mouse interrupt: the handler sees each event in order.
void take() {
    while (!mouse.queue.empty()) {
        Event e = mouse.queue.front();
        mouse.queue.pop_front();
        if (mouse.handler && (e.conditions & mouse.mask))
            mouse.handler(e.conditions & mouse.mask, e.buttons, e.x, e.y);
    }
}

void raise(uint16_t conditions) {
    if (mouse.queue.size() >= MAX_QUEUED) return;
    mouse.queue.push_back({conditions, mouse.buttons, static_cast<uint16_t>(mouse.x),
                           static_cast<uint16_t>(mouse.y)});
    request_interrupt(take);
}

}  // namespace

void mouse_move_to(int x, int y) {
    if (!mouse.on) return;
    int ox = mouse.x, oy = mouse.y;
    mouse.x = x, mouse.y = y;
    hold_inside();
    if (mouse.x != ox || mouse.y != oy) raise(0x01);
}

void mouse_button(int button, bool down) {
    if (!mouse.on || button < 0 || button > 2) return;
    uint16_t bit = static_cast<uint16_t>(1u << button);
    if (((mouse.buttons & bit) != 0) == down) return;
    mouse.buttons = down ? mouse.buttons | bit : mouse.buttons & ~bit;
    raise(static_cast<uint16_t>((down ? 0x02u : 0x04u) << (2 * button)));
}

void mouse_power_on(const Settings& s) {
    mouse = Driver{};
    if (!s.mouse) return;  // no driver: the vector stays 0000:0000
    mouse.on = true;
    reset();
    set_service(0x33, 0xC800, 0x0100, [](Regs& r) {
        switch (r.ax) {
            case 0x00:
            case 0x21:
                reset();
                r.ax = 0xFFFF;
                r.bx = 3;
                break;
            case 0x03:
                poll(PollKind::mouse);
                r.bx = mouse.buttons;
                r.cx = static_cast<uint16_t>(mouse.x);
                r.dx = static_cast<uint16_t>(mouse.y);
                break;
            case 0x04:
                mouse.x = static_cast<int16_t>(r.cx);
                mouse.y = static_cast<int16_t>(r.dx);
                hold_inside();
                break;
            case 0x07: set_limits(mouse.min_x, mouse.max_x, r.cx, r.dx); break;
            case 0x08: set_limits(mouse.min_y, mouse.max_y, r.cx, r.dx); break;
            case 0x14: {
                uint16_t old_mask = mouse.mask;
                MouseHandler old = mouse.handler;
                mouse.mask = r.cx;
                mouse.handler = reinterpret_cast<MouseHandler>(r.ptr);
                r.cx = old_mask;
                r.ptr = reinterpret_cast<void*>(old);
                break;
            }
            default: break;
        }
    });
}

void mouse_power_off() { mouse = Driver{}; }

}  // namespace pc
