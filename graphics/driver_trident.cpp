// The two Trident drivers, 640 x 480 (mode 5Dh) and 1024 x 768 (mode 62h).
// The bank is the low nibble of sequencer index 0Eh; the chip inverts bit 1
// of what is written there, so every write is XORed with 02h, while a read
// gives the bank as it stands.
#include "graphics/banked64.h"

namespace {

constexpr uint16_t SEQ_INDEX = 0x3C4, SEQ_DATA = 0x3C5;
constexpr uint8_t BANK_INDEX = 0x0E;

uint8_t trident_set(uint8_t bank) {
    pc::outp(SEQ_INDEX, BANK_INDEX);
    uint8_t v = pc::inp(SEQ_DATA);
    v = static_cast<uint8_t>(((v & 0xF0) | bank) ^ 0x02);
    pc::outp(SEQ_DATA, v);
    return v;
}

// Advance from the value this routine wrote last.
void advance_held(uint8_t& held) {
    held = static_cast<uint8_t>(((held ^ 0x02) + 1) ^ 0x02);
    pc::outp(SEQ_DATA, held);
}

// Advance from the register as it reads back.
void advance_read_back(uint8_t& held) {
    pc::outp(SEQ_INDEX, BANK_INDEX);
    held = static_cast<uint8_t>((pc::inp(SEQ_DATA) + 1) ^ 0x02);
    pc::outp(SEQ_DATA, held);
}

struct Trident640Bank {
    static uint8_t set(uint8_t bank) { return trident_set(bank); }
    static void column_advance(uint8_t& held) { advance_held(held); }
    static void block_advance(uint8_t& held) { advance_read_back(held); }
};

struct Trident1024Bank {
    static uint8_t set(uint8_t bank) { return trident_set(bank); }
    static void column_advance(uint8_t& held) { advance_read_back(held); }
    static void block_advance(uint8_t& held) { advance_read_back(held); }
};

using Trident640 = Banked64<Trident640Bank, 640>;
using Trident1024 = Banked64<Trident1024Bank, 1024>;

constexpr ModeInfo MODE_640 = {639, 479, 255, 63, 2};
constexpr ModeInfo MODE_1024 = {1023, 767, 255, 63, 2};

constexpr VideoDriver TRIDENT_640 = banked64_slots<Trident640, 640, 480, set_mode_slot<0x5D>>();
constexpr VideoDriver TRIDENT_1024 = banked64_slots<Trident1024, 1024, 768, set_mode_slot<0x62>>();

}  // namespace

void install_trident_640() { install_driver(TRIDENT_640, MODE_640, 0x5D); }
void install_trident_1024() { install_driver(TRIDENT_1024, MODE_1024, 0x62); }
