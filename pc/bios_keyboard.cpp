// BIOS keyboard, interrupt 16h, and its type-ahead buffer in the BIOS data
// area. A keystroke is a word: scan code in the high byte, character in the
// low byte, as a PC keyboard gives them; the grey cursor block of the
// enhanced keyboard has the character E0h. Like the clone BIOSes that do not
// discard extended keystrokes, functions 00h/01h answer as 10h/11h do, E0h
// included.
//
// Interrupt 16h functions answered:
//   00h, 10h  wait for and read a keystroke   -> AH = scan code, AL = character
//   01h, 11h  test for a keystroke            -> ZF = 1 none; else ZF = 0, AX = keystroke (kept)
//   02h       shift flags                     -> AL = 0040:0017
//
// BIOS data area: 0040:001A head, 0040:001C tail (offsets from 0040:0000),
// 0040:001E..003D the buffer of 16 words (15 keystrokes: full when the tail
// is one word behind the head), 0040:0080/0082 buffer start and end.
#include <cstdint>

#include "pc/devices.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint16_t BUF_START = 0x1E, BUF_END = 0x3E;
bool on = false;

uint16_t word_at(unsigned off) {
    const uint8_t* p = far_ptr(0x40, static_cast<uint16_t>(off));
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void set_word(unsigned off, uint16_t v) {
    uint8_t* p = far_ptr(0x40, static_cast<uint16_t>(off));
    p[0] = v & 0xFF, p[1] = v >> 8;
}

uint16_t next(uint16_t at) { return at + 2 >= BUF_END ? BUF_START : at + 2; }

bool empty() { return word_at(0x1A) == word_at(0x1C); }

uint16_t take() {
    uint16_t head = word_at(0x1A);
    uint16_t w = word_at(head);
    set_word(0x1A, next(head));
    return w;
}

}  // namespace

// A keystroke arrives; false when the buffer is full (a PC beeps and drops it).
bool keyboard_put(uint16_t word) {
    if (!on) return false;
    uint16_t tail = word_at(0x1C);
    if (next(tail) == word_at(0x1A)) return false;
    set_word(tail, word);
    set_word(0x1C, next(tail));
    return true;
}

bool keyboard_waiting() { return on && !empty(); }

void keyboard_power_on(const Settings&) {
    set_word(0x1A, BUF_START);
    set_word(0x1C, BUF_START);
    set_word(0x80, BUF_START);
    set_word(0x82, BUF_END);
    on = true;
    set_service(0x16, 0xF000, 0xE82E, [](Regs& r) {
        switch (r.ah) {
            case 0x00:
            case 0x10:
                // The BIOS waits with interrupts on, so the mouse runs meanwhile.
                while (empty()) {
                    if (in_interrupt()) return;  // nothing can arrive: do not hang
                    enable();
                    poll(PollKind::keyboard);
                    disable();
                }
                r.ax = take();
                break;
            case 0x01:
            case 0x11:
                poll(PollKind::keyboard);
                r.zflag = empty() ? 1 : 0;
                if (!r.zflag) r.ax = word_at(word_at(0x1A));
                break;
            case 0x02: r.al = *far_ptr(0x40, 0x17); break;
            default: break;
        }
    });
}

void keyboard_power_off() { on = false; }

}  // namespace pc
