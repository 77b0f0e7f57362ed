// The Tseng Labs chip: a segment register that places the A000 window in
// 64 KiB steps, and the name in the video ROM by which it is recognised.
//
// Ports:
//   3CDh  segment select, read/write: bits 0-3 the bank written through the
//         window, bits 4-7 the bank read through it.
// The window is one mapping, so it follows the write bank; the drivers always
// set both nibbles alike, and a read bank that differs is kept but not
// honoured.
//
// ROM: "Tseng Laboratories" at C000:0076.
#include <cstring>

#include "pc/machine.h"
#include "pc/svga_adapter.h"

namespace pc::svga {
namespace {

class Tseng : public Chip {
public:
    void claim() override {
        claim_ports(0x3CD, 1, PortHandler{[this](uint16_t) { return segment_; },
                                          [this](uint16_t, uint8_t v) { select(v); }, nullptr, nullptr});
    }
    void reset_bank() override { select(0); }
    void rom(uint8_t* image) override {
        std::memcpy(image + 0x40, "ET4000 VGA BIOS", 15);
        std::memcpy(image + 0x76, "Tseng Laboratories", 18);
    }

private:
    void select(uint8_t v) {
        segment_ = v;
        place_window((v & 0x0Fu) * WINDOW_SIZE);
    }
    uint8_t segment_ = 0;
};

}  // namespace

std::unique_ptr<Chip> make_tseng() { return std::make_unique<Tseng>(); }

}  // namespace pc::svga
