// Adapter detection: the display combination code, then the Tseng ROM
// signature, the Trident version and memory size, and the Paradise memory
// size behind its unlock. Each probe adds its bits; nothing is undone.
// Also the choice of driver for the flags found.
#include <cstring>

#include "graphics/video.h"
#include "pc/pc.h"

namespace {

uint16_t display_base() {
    pc::Regs r;
    r.ax = 0x1A00;
    pc::int86(0x10, r);
    if (r.al != 0x1A) return 0;
    if (r.bl == 8) return 6;  // VGA, colour analog display
    if (r.bl == 7) return 7;  // VGA, monochrome analog display
    return 0;
}

uint16_t probe_tseng() {
    return std::memcmp(pc::far_ptr(0xC000, 0x0076), "Tseng", 5) == 0 ? ADAPTER_TSENG : 0;
}

uint16_t probe_trident() {
    pc::outp(0x3C4, 0x0B);
    uint8_t version = pc::inp(0x3C5) & 0x0F;
    if (version != 3 && version != 4) return 0;
    pc::outp(0x3D4, 0x1F);
    switch (pc::inp(0x3D5) & 0x03) {
        case 1:
        case 2: return ADAPTER_TRIDENT;
        case 3: return ADAPTER_TRIDENT | ADAPTER_TRIDENT_1M;
        default: return 0;  // 256 KB
    }
}

uint16_t probe_paradise() {
    pc::outp(0x3CE, 0x0F);
    uint8_t kept = pc::inp(0x3CF);
    if (kept == 0x00 || kept == 0xFF) return 0;
    pc::outp(0x3CF, 0x05);
    pc::outp(0x3CE, 0x0B);
    uint8_t memory = pc::inp(0x3CF);
    if (memory == 0x00 || memory == 0xFF) return 0;
    pc::outp(0x3CE, 0x0F);
    pc::outp(0x3CF, kept);
    return memory & 0x80 ? ADAPTER_PARADISE : 0;
}

}  // namespace

uint16_t detect_adapter() {
    uint16_t flags = display_base();
    if (flags == 0) return 0;
    flags |= probe_tseng();
    flags |= probe_trident();
    flags |= probe_paradise();
    return flags;
}

int16_t install_selected_driver(uint16_t flags, int16_t hi_res) {
    if (flags & ADAPTER_PARADISE) {
        install_paradise_640();
    } else if (flags & ADAPTER_TSENG) {
        if (hi_res) install_tseng_1024();
        else install_tseng_640();
    } else if (flags & (ADAPTER_TRIDENT | ADAPTER_TRIDENT_1M)) {
        // 1024 x 768 x 256 needs 768 KB: only the 1 MB chip gets it
        // (see docs/BEHAVIOUR.md, "Mends").
        if (hi_res && (flags & ADAPTER_TRIDENT_1M)) install_trident_1024();
        else install_trident_640();
    } else {
        return 0;
    }
    return 1;
}
