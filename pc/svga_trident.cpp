// The Trident chip: its version, its memory size and the bank register that
// places the A000 window in 64 KiB steps.
//
// Registers:
//   sequencer 0Bh  chip version, read only: 04h
//   sequencer 0Eh  bank: bits 0-3 the 64 KiB bank of the window. The chip
//                  inverts bit 1 of every value written, and reads give the
//                  value it holds, so writing (bank XOR 02h) selects bank.
//   CRTC 1Fh       memory size in bits 0-1, read only: 0 = 256 KiB,
//                  1 = 512 KiB, 3 = 1 MiB
// A bank past the end of a smaller memory wraps round to its start.
#include <cstring>

#include "pc/svga_adapter.h"

namespace pc::svga {
namespace {

class Trident : public Chip {
public:
    explicit Trident(uint32_t memory) : memory_code_(memory >= 1024 * 1024 ? 3 : memory >= 512 * 1024 ? 1 : 0) {}

    bool seq_in(uint8_t index, uint8_t& v) override {
        if (index == 0x0B) v = VERSION;
        else if (index == 0x0E) v = bank_;
        else return false;
        return true;
    }
    bool seq_out(uint8_t index, uint8_t v) override {
        if (index == 0x0B) return true;  // the version cannot be written
        if (index != 0x0E) return false;
        hold(v ^ 0x02);
        return true;
    }
    bool crtc_in(uint8_t index, uint8_t& v) override {
        if (index != 0x1F) return false;
        v = memory_code_;
        return true;
    }
    bool crtc_out(uint8_t index, uint8_t) override { return index == 0x1F; }
    void reset_bank() override { hold(0); }
    void rom(uint8_t* image) override { std::memcpy(image + 0x40, "TRIDENT TVGA 8900C BIOS", 23); }

private:
    static constexpr uint8_t VERSION = 0x04;
    void hold(uint8_t v) {
        bank_ = v;
        place_window((v & 0x0Fu) * WINDOW_SIZE);
    }
    uint8_t memory_code_;
    uint8_t bank_ = 0;
};

}  // namespace

std::unique_ptr<Chip> make_trident(uint32_t memory) { return std::make_unique<Trident>(memory); }

}  // namespace pc::svga
