// What the adapter's own files share: video memory and the A000 window, the
// chip family behind the standard VGA register files, the DAC, and the
// host screen's hooks. Nothing outside the adapter includes this.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/settings.h"

namespace pc::svga {

constexpr uint32_t WINDOW_LINEAR = 0xA0000, WINDOW_SIZE = 0x10000;

// --- the core (svga.cpp) ------------------------------------------------------

// All of video memory, as the adapter sees it.
uint8_t* memory();
uint32_t memory_size();
// Puts the A000 window at a 4 KiB aligned byte offset of video memory; an
// offset past the end wraps, as the address lines of a smaller memory do.
void place_window(uint32_t offset);

struct VideoMode {
    int number;
    bool graphics;
    int width, height;     // pixels (graphics modes)
    int columns, rows;     // character cells the BIOS keeps in its data area
};
// The mode the screen is in.
const VideoMode& current_mode();
// The visible screen of a graphics mode, width x height colour numbers row
// after row: a pointer into video memory, or into scratch when the screen
// wraps past the end of a small memory.
const uint8_t* visible_pixels(std::vector<uint8_t>& scratch);

// A chip family's registers. The standard sequencer, graphics controller and
// CRT controller ask the chip first about every index; a chip answers only
// its own extended registers and returns false for the rest.
class Chip {
public:
    virtual ~Chip() = default;
    virtual bool seq_in(uint8_t, uint8_t&) { return false; }
    virtual bool seq_out(uint8_t, uint8_t) { return false; }
    virtual bool gc_in(uint8_t, uint8_t&) { return false; }
    virtual bool gc_out(uint8_t, uint8_t) { return false; }
    virtual bool crtc_in(uint8_t, uint8_t&) { return false; }
    virtual bool crtc_out(uint8_t, uint8_t) { return false; }
    // Ports of its own (claimed at power-on; the bus is cleared at power-off).
    virtual void claim() {}
    // A mode set puts the window back at the start of video memory.
    virtual void reset_bank() = 0;
    // The chip's identification in the video ROM image.
    virtual void rom(uint8_t* image) = 0;
};

std::unique_ptr<Chip> make_tseng();                          // svga_tseng.cpp
std::unique_ptr<Chip> make_trident(uint32_t memory_bytes);   // svga_trident.cpp
std::unique_ptr<Chip> make_paradise(uint32_t memory_bytes);  // svga_paradise.cpp

// --- the DAC (vga_dac.cpp) ------------------------------------------------------

using Rgb = std::array<uint8_t, 3>;  // 6-bit levels, red, green, blue

void dac_power_on();
void dac_set(unsigned index, uint8_t red, uint8_t green, uint8_t blue);
Rgb dac_get(unsigned index);
// The 256 entries, three levels each.
const uint8_t* dac_levels();
// What a mode set loads: the 256-colour default for graphics modes, the 64
// EGA colours (and black above them) for text.
void dac_load_default(bool graphics);

// --- the host screen (svga_screen.cpp) -----------------------------------------------

// The screenshot at the end, and the window when wanted and there is an adapter.
void screen_power_on(const Settings& s, bool adapter);
void screen_power_off();
// The mode changed: the window follows (shown, resized or hidden).
void screen_mode_changed();
// The adapter wrote to what the screen shows (a palette entry, a mode set's
// clearing) outside the watched windows: the screen counts as written.
void screen_written();

}  // namespace pc::svga
