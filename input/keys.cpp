// The key ring and the BIOS keyboard: one stream of key codes.
#include "input/input.h"
#include "pc/pc.h"

KeyRing key_ring;

uint16_t key_code_of(uint16_t keystroke) {
    uint8_t scan = keystroke >> 8, ch = keystroke & 0xFF;
    if (ch == 0 || (ch == 0xE0 && scan != 0)) return static_cast<uint16_t>(scan << 8);
    return ch;
}

int16_t key_push(uint16_t code) {
    uint8_t next = (key_ring.write + 1) % KEY_RING_SLOTS;
    if (code == 0 || next == key_ring.read) return -1;
    // The code is stored before the index moves: the reader never sees a
    // slot that is not filled yet.
    key_ring.codes[key_ring.write] = code;
    key_ring.write = next;
    return 0;
}

uint16_t key_peek() {
    if (key_ring.read != key_ring.write) return key_ring.codes[key_ring.read];
    pc::Regs r;
    r.ah = 0x01;
    pc::int86(0x16, r);
    return r.zflag ? 0 : r.ax;
}

uint16_t key_read() {
    if (key_ring.read != key_ring.write) {
        uint16_t code = key_ring.codes[key_ring.read];
        key_ring.read = (key_ring.read + 1) % KEY_RING_SLOTS;
        return code;
    }
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
    return key_code_of(r.ax);
}
