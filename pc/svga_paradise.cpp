// The Paradise (Western Digital) chip: extended registers behind a lock in
// the graphics controller, its memory size, and the bank register that
// places the A000 window in 4 KiB steps.
//
// Graphics controller registers:
//   09h  bank: the window starts at value x 4 KiB
//   0Ah  second bank (kept; the window uses 09h)
//   0Bh  configuration, read only: bits 7-6 memory size (11 = 1 MiB,
//        10 = 512 KiB, 00 = 256 KiB)
//   0Ch-0Eh  further control registers (kept)
//   0Fh  lock: reads what was written last; 05h in bits 0-2 unlocks 09h-0Eh.
//        While locked they read FFh and ignore writes. Comes up locked (02h).
// 09h-0Fh may be written as one word to 3CEh (index low, value high).
#include <cstring>

#include "pc/svga_adapter.h"

namespace pc::svga {
namespace {

class Paradise : public Chip {
public:
    explicit Paradise(uint32_t memory)
        : config_(memory >= 1024 * 1024 ? 0xC5 : memory >= 512 * 1024 ? 0x85 : 0x05) {}

    bool gc_in(uint8_t index, uint8_t& v) override {
        if (index == 0x0F) v = lock_;
        else if (index < 0x09 || index > 0x0E) return false;
        else if (!unlocked()) v = 0xFF;
        else if (index == 0x0B) v = config_;
        else v = regs_[index - 0x09];
        return true;
    }
    bool gc_out(uint8_t index, uint8_t v) override {
        if (index == 0x0F) {
            lock_ = v;
            return true;
        }
        if (index < 0x09 || index > 0x0E) return false;
        if (!unlocked() || index == 0x0B) return true;
        regs_[index - 0x09] = v;
        if (index == 0x09) place_window(v * 0x1000u);
        return true;
    }
    void reset_bank() override {
        regs_[0] = 0;
        place_window(0);
    }
    void rom(uint8_t* image) override {
        std::memcpy(image + 0x40, "Paradise WD90C00 BIOS", 21);
        std::memcpy(image + 0x7D, "VGA=", 4);
    }

private:
    bool unlocked() const { return (lock_ & 0x07) == 0x05; }
    uint8_t config_;
    uint8_t lock_ = 0x02;
    uint8_t regs_[6] = {};  // 09h-0Eh; 0Bh is config_
};

}  // namespace

std::unique_ptr<Chip> make_paradise(uint32_t memory) { return std::make_unique<Paradise>(memory); }

}  // namespace pc::svga
