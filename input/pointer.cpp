// The direct calls on the mouse driver (interrupt 33h) and the installing
// of the event handler.
#include "input/input.h"
#include "pc/pc.h"

namespace {

// Handler bookkeeping: what was installed before ours.
struct HandlerSave {
    uint16_t mask;
    pc::MouseHandler handler;
    bool installed;
};

HandlerSave saved;
// Without a driver function 3 changes no register, so it hands back what
// it was given: no buttons and the position last set or read, which config
// stores at its exit unchanged (docs/BEHAVIOUR.md, Mends).
int16_t last_x, last_y;

pc::Regs mouse_call(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = function;
    r.cx = cx;
    r.dx = dx;
    pc::int86(0x33, r);
    return r;
}

}  // namespace

uint16_t pointer_reset() {
    pc::disable();
    pc::Regs r = mouse_call(0x00);
    pc::enable();
    return r.ax;
}

int16_t pointer_install() {
    if (saved.installed) return -1;
    pc::disable();
    pc::Regs v;
    v.ah = 0x35;
    v.al = 0x33;
    pc::int86(0x21, v);
    if (v.es == 0 && v.bx == 0) {
        pc::enable();
        return 0;
    }
    pc::Regs r = mouse_call(0x21);
    if (r.ax == 0x21 || r.bx == 0) {
        pc::enable();
        return 0;
    }
    mouse_call(0x08, 0, 480);
    pc::Regs s;
    s.ax = 0x14;
    s.cx = POINTER_EVENT_MASK;
    s.ptr = reinterpret_cast<void*>(&pointer_event);
    pc::int86(0x33, s);
    saved.mask = s.cx;
    saved.handler = reinterpret_cast<pc::MouseHandler>(s.ptr);
    saved.installed = true;
    pc::enable();
    return -1;
}

void pointer_remove() {
    if (!saved.installed) return;
    pc::disable();
    pc::Regs s;
    s.ax = 0x14;
    s.cx = saved.mask;
    s.ptr = reinterpret_cast<void*>(saved.handler);
    pc::int86(0x33, s);
    saved.installed = false;
    pc::enable();
}

uint16_t pointer_get(int16_t* x, int16_t* y) {
    pc::Regs r;
    r.ax = 0x03;
    r.cx = static_cast<uint16_t>(last_x);
    r.dx = static_cast<uint16_t>(last_y);
    pc::int86(0x33, r);
    last_x = static_cast<int16_t>(r.cx);
    last_y = static_cast<int16_t>(r.dx);
    *x = last_x;
    *y = last_y;
    return r.bx;
}

void pointer_set_limits(const Rect& r) {
    pc::disable();
    mouse_call(0x07, static_cast<uint16_t>(r.x0), static_cast<uint16_t>(r.x1));
    mouse_call(0x08, static_cast<uint16_t>(r.y0), static_cast<uint16_t>(r.y1));
    pc::enable();
}

void pointer_set_pos(int16_t x, int16_t y) {
    last_x = x;
    last_y = y;
    pc::disable();
    mouse_call(0x04, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    pc::enable();
}

void input_reset() {
    saved = HandlerSave{};
    last_x = last_y = 0;
    key_ring = KeyRing{};
    mouse_state = MouseState{};
    mouse_state.pressed_item = NO_PRESSED_ITEM;
}
