// The mouse event handler and its tracker: presses and releases on panel
// items become the items' key codes, presses and releases in the drag area
// become rubber-band drags. Runs at interrupt time; never draws.
#include "input/input.h"
#include "pc/pc.h"

MouseState mouse_state = {0, 0, {0, 0, 0, 0}, 0, 0, 0, NO_PRESSED_ITEM, nullptr};

namespace {

Rect drag_area;  // the current panel's work rectangle

bool inside(const Rect& r, int16_t x, int16_t y) { return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1; }

// Every keystroke waiting in the BIOS goes into the ring first, so that keys
// typed before a click are read before the click's code.
void move_bios_keys() {
    for (;;) {
        pc::Regs r;
        r.ah = 0x01;
        pc::int86(0x16, r);
        if (r.zflag) return;
        r.ah = 0x00;
        pc::int86(0x16, r);
        key_push(key_code_of(r.ax));
    }
}

void press_outside(uint8_t code, int16_t x, int16_t y) {
    // No panel yet (before the first screen): nothing to press. See docs/BEHAVIOUR.md.
    const Panel* p = mouse_state.panel;
    if (!p) return;
    for (int16_t i = 0; i < p->item_count; ++i) {
        const PanelItem& item = p->items[i];
        if (!inside(item.rect, x, y)) continue;
        if (item.state == ITEM_UP || item.state == ITEM_DOWN) {
            mouse_state.pressed_item = static_cast<uint8_t>(i);
            mouse_state.pressed_buttons = code;
        }
        return;
    }
}

void release_outside(int16_t x, int16_t y) {
    if (mouse_state.drag_active) {
        mouse_state.drag_active = 0;  // the drag is abandoned
        return;
    }
    if (mouse_state.pressed_buttons == 0) return;
    mouse_state.pressed_buttons = 0;
    const Panel* p = mouse_state.panel;
    uint8_t i = mouse_state.pressed_item;
    if (!p || !inside(p->items[i].rect, x, y)) return;
    move_bios_keys();
    key_push(p->items[i].key);
}

}  // namespace

uint8_t button_code(uint16_t mask) {
    unsigned p = mask & 0x2A;
    if (p == 0) return BUTTON_RELEASE;
    p >>= 1;
    if (p & 1) return static_cast<uint8_t>(p);
    p >>= 1;
    if (p & 2) return static_cast<uint8_t>(p);
    p >>= 1;
    return static_cast<uint8_t>(p);
}

void track_mouse(uint8_t code, int16_t x, int16_t y) {
    bool press = (code & 7) != 0;
    if (inside(drag_area, x, y)) {
        if (press) {
            if (mouse_state.drag_active) return;
            mouse_state.press_x = x;
            mouse_state.press_y = y;
            mouse_state.drag_active = 1;
        } else if (mouse_state.drag_active) {
            mouse_state.drag_rect = {mouse_state.press_x, mouse_state.press_y, x, y};
            mouse_state.drag_active = 0;
            mouse_state.drag_done = 1;
        } else if (mouse_state.pressed_buttons != 0) {
            mouse_state.pressed_buttons = 0;  // a press released over the work area is cancelled
        }
        return;
    }
    if (press) press_outside(code, x, y);
    else release_outside(x, y);
}

void pointer_event(uint16_t mask, uint16_t, uint16_t x, uint16_t y) {
    pc::disable();
    track_mouse(button_code(mask), static_cast<int16_t>(x), static_cast<int16_t>(y));
    pc::enable();
}

int16_t set_panel(Panel* panel) {
    mouse_state.panel = panel;
    drag_area = panel ? panel->work_rect : Rect{0, 0, 0, 0};
    mouse_state.drag_active = 0;
    mouse_state.drag_done = 0;
    mouse_state.pressed_buttons = 0;
    mouse_state.pressed_item = NO_PRESSED_ITEM;
    return 0;
}
