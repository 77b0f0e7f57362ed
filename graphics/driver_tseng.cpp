// The two Tseng drivers, 640 x 480 (mode 2Eh) and 1024 x 768 (mode 38h).
// The segment register at port 3CDh holds the bank in both nibbles: the low
// nibble selects the bank written, the high nibble the bank read.
#include "graphics/banked64.h"

namespace {

constexpr uint16_t SEGMENT_PORT = 0x3CD;

struct TsengBank {
    static uint8_t set(uint8_t bank) {
        uint8_t v = static_cast<uint8_t>(bank * 0x11);
        pc::outp(SEGMENT_PORT, v);
        return v;
    }
    static void column_advance(uint8_t& held) {
        held = static_cast<uint8_t>(held + 0x11);
        pc::outp(SEGMENT_PORT, held);
    }
    static void block_advance(uint8_t& held) { column_advance(held); }
};

using Tseng640 = Banked64<TsengBank, 640>;
using Tseng1024 = Banked64<TsengBank, 1024>;

constexpr ModeInfo MODE_640 = {639, 479, 255, 63, 2};
constexpr ModeInfo MODE_1024 = {1023, 767, 255, 63, 2};

constexpr VideoDriver TSENG_640 = banked64_slots<Tseng640, 640, 480, set_mode_slot<0x2E>>();
constexpr VideoDriver TSENG_1024 = banked64_slots<Tseng1024, 1024, 768, set_mode_slot<0x38>>();

}  // namespace

void install_tseng_640() { install_driver(TSENG_640, MODE_640, 0x2E); }
void install_tseng_1024() { install_driver(TSENG_1024, MODE_1024, 0x38); }
