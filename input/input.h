// Input: one stream of key codes (the key ring, filled by the mouse event
// handler, then the BIOS keyboard), the record of what the mouse has done
// (MouseState), the direct calls on the mouse driver, and the millisecond
// delay. The mouse event handler turns a click on a panel item into the
// item's key code and records rubber-band drags in the panel's work area;
// it runs at interrupt time and never draws.
#pragma once

#include <cstdint>

#include "input/panel_items.h"

// Key codes: ASCII in the low byte, or the scan code in the high byte with
// the low byte 0. Screen buttons deliver the same codes.
enum : uint16_t {
    KEY_BACKSPACE = 0x0008,
    KEY_TAB = 0x0009,
    KEY_ENTER = 0x000D,
    KEY_ESC = 0x001B,
    KEY_F1 = 0x3B00,
    KEY_F2 = 0x3C00,
    KEY_F3 = 0x3D00,
    KEY_F4 = 0x3E00,
    KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000,
    KEY_F7 = 0x4100,
    KEY_F8 = 0x4200,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_PGUP = 0x4900,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_PGDN = 0x5100,
    KEY_INSERT = 0x5200,
    KEY_DELETE = 0x5300,
};

// Button codes of the tracker: 0 release, 1 left, 2 right, 4 middle press.
enum : uint8_t { BUTTON_RELEASE = 0, BUTTON_LEFT = 1, BUTTON_RIGHT = 2, BUTTON_MIDDLE = 4 };

enum : uint8_t { NO_PRESSED_ITEM = 0xFF };

// Event mask the handler is installed with: every press and release.
enum : uint16_t { POINTER_EVENT_MASK = 0x7E };

enum { KEY_RING_SLOTS = 16 };

// 16 slots, one writer (the tracker), one reader (key_read); empty when the
// indexes are equal, full at 15 codes.
struct KeyRing {
    uint16_t codes[KEY_RING_SLOTS];
    uint8_t write;
    uint8_t read;
};

struct MouseState {
    uint8_t drag_active;      // a button that went down in the drag area is held
    uint8_t drag_done;        // a completed drag waits in drag_rect
    Rect drag_rect;           // press point, release point; not ordered
    int16_t press_x, press_y; // start of the drag in progress
    uint8_t pressed_buttons;  // button code of a press on an item not yet released
    uint8_t pressed_item;     // index of that item; NO_PRESSED_ITEM = none
    Panel* panel;             // the current panel
};

extern MouseState mouse_state;
extern KeyRing key_ring;

// Returns after ceil(ms / 55) ticks of the BIOS clock; 0 returns at once.
void delay_ms(uint16_t ms);
// The BIOS clock: ticks since midnight, 18.2 a second, TICKS_PER_DAY a day.
inline constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
uint32_t clock_ticks();
// Ticks from then to now, across one midnight.
uint32_t ticks_since(uint32_t then);

// Mouse function 0: 0xFFFF when a driver answered, 0 otherwise.
uint16_t pointer_reset();
// Installs pointer_event: -1 installed, 0 no usable mouse driver.
int16_t pointer_install();
// Puts the previous handler and its mask back, if ours was installed.
void pointer_remove();
// Position in pixels and the button bits (bit 0 left, 1 right, 2 middle).
uint16_t pointer_get(int16_t* x, int16_t* y);
void pointer_set_limits(const Rect& r);
void pointer_set_pos(int16_t x, int16_t y);

// The mouse driver's event handler (interrupt time).
void pointer_event(uint16_t mask, uint16_t buttons, uint16_t x, uint16_t y);
// The button code of a driver event mask.
uint8_t button_code(uint16_t mask);
// Turns a press (code AND 7 non-zero) or a release (0) at (x, y) into drag
// state, item presses and key codes.
void track_mouse(uint8_t code, int16_t x, int16_t y);

// Makes panel current: its work rectangle becomes the drag area, and any
// press or drag in progress is forgotten. Returns 0.
int16_t set_panel(Panel* panel);

// Appends a code to the key ring: 0, or -1 (nothing stored) for code 0 or a
// full ring.
int16_t key_push(uint16_t code);
// 0 when no key waits; else the next ring code or the BIOS's raw keystroke
// word (not taken). Only a test before key_read.
uint16_t key_peek();
// The next key code: from the ring, else from the BIOS (waiting for one).
uint16_t key_read();
// The key code of a BIOS keystroke word.
uint16_t key_code_of(uint16_t keystroke);

// Back to the state at program start (tests).
void input_reset();
