// The graphics state every drawing shares: the table of driver entry points
// (all no_driver until an installer runs), the current mode description,
// colour and write mode, the palette routines common to all drivers, and
// the installation steps.
#include "graphics/driver.h"
#include "graphics/draw.h"
#include "graphics/font.h"

namespace {

// Every slot before installation: the program ends at once, silently.
[[noreturn]] void no_driver() { pc::dos_exit(255); }
// One overload for each slot signature, all ending in the version without arguments. The int16_t
// one needs no return statement because that call never comes back.
void no_driver(int16_t, int16_t*, int16_t*, int16_t*) { no_driver(); }
void no_driver(int16_t, int16_t, int16_t, int16_t) { no_driver(); }
void no_driver(int16_t, int16_t, int16_t, const uint8_t*) { no_driver(); }
void no_driver(int16_t, int16_t, int16_t, uint8_t*) { no_driver(); }
void no_driver(int16_t) { no_driver(); }
void no_driver(int16_t, int16_t, int16_t) { no_driver(); }
int16_t no_driver(int16_t, int16_t) { no_driver(); }
void no_driver(int16_t, int16_t, int16_t, int16_t, int16_t) { no_driver(); }

// Each member's pointer type selects the matching overload, so a slot with a new signature needs
// its own no_driver above.
constexpr VideoDriver NO_DRIVER = {no_driver, no_driver, no_driver, no_driver, no_driver,
                                   no_driver, no_driver, no_driver, no_driver, no_driver,
                                   no_driver, no_driver, no_driver};
constexpr ModeInfo NO_MODE = {0, 0, 0, 0, 2};

// Survives install_driver; only set_color and graphics_reset change it.
int16_t current_colour = 0;

// Palette register read through the video BIOS (function 10h, 15h).
void bios_read_dac(int16_t index, int16_t* red, int16_t* green, int16_t* blue) {
    pc::Regs r;
    r.ax = 0x1015;
    r.bx = static_cast<uint16_t>(index);
    // The BIOS takes the register number in BX and returns red in DH, green in CH and blue in CL.
    pc::int86(0x10, r);
    *red = r.dh;
    *green = r.ch;
    *blue = r.cl;
}

// Palette write through the DAC ports; levels go out as given.
void port_write_dac(int16_t index, int16_t red, int16_t green, int16_t blue) {
    // The index must go first: the DAC then takes three bytes at 3C9h as red, green, blue. Only
    // low bytes are sent, so a level of 256 goes out as 0.
    pc::outp(0x3C8, static_cast<uint8_t>(index));
    pc::outp(0x3C9, static_cast<uint8_t>(red));
    pc::outp(0x3C9, static_cast<uint8_t>(green));
    pc::outp(0x3C9, static_cast<uint8_t>(blue));
}

}  // namespace

// A modifiable copy of the driver's constant table, which lets set_write_mode redirect plot.
VideoDriver video_driver = NO_DRIVER;
ModeInfo mode_info = NO_MODE;

void bios_set_mode(uint8_t mode) {
    pc::Regs r;
    r.ah = 0x00;
    r.al = mode;
    pc::int86(0x10, r);
}

uint16_t current_video_mode() {
    pc::Regs r;
    r.ah = 0x0F;
    pc::int86(0x10, r);
    // AH holds the number of text columns on return, so only AL is the mode.
    return r.al;
}

void install_driver(const VideoDriver& own, const ModeInfo& mode, uint16_t bios_mode) {
    // The whole table is replaced first, then the shared slots are filled in; the other order
    // would lose them. Pointing plot at put_pixel also puts the write mode back to replace.
    video_driver = own;
    video_driver.read_dac = bios_read_dac;
    video_driver.write_dac = port_write_dac;
    video_driver.plot = video_driver.put_pixel;
    mode_info = mode;
    // Installing does not switch modes, it only looks. For a driver with mode 2Eh, 03h gives state
    // 0 and 2Eh gives 1; any other mode keeps the state from the mode record.
    uint16_t now = current_video_mode();
    if (now == 0x03) mode_info.display_state = 0;
    else if (now == bios_mode) mode_info.display_state = 1;
}

void set_graphics(int16_t on) {
    video_driver.set_mode(on);
    mode_info.display_state = on ? 1 : 0;
}

int16_t display_state() { return mode_info.display_state; }
int16_t max_x() { return mode_info.max_x; }
int16_t max_y() { return mode_info.max_y; }

void set_color(int16_t colour) {
    // A colour out of range leaves the previous one in force.
    if (colour >= 0 && colour <= mode_info.max_color) current_colour = colour;
}

int16_t get_color() { return current_colour; }

void set_write_mode(int16_t mode) {
    // Only plot is redirected, so lines and single pixels follow the mode while boxes, rows and
    // columns do not. An unknown mode changes nothing.
    switch (mode) {
        case WRITE_REPLACE: video_driver.plot = video_driver.put_pixel; break;
        case WRITE_AND: video_driver.plot = video_driver.and_pixel; break;
        case WRITE_OR: video_driver.plot = video_driver.or_pixel; break;
        case WRITE_XOR: video_driver.plot = video_driver.xor_pixel; break;
        default: break;
    }
}

int16_t get_write_mode() {
    const VideoDriver& d = video_driver;
    // The mode is not stored but recovered by comparing pointers. Before installation these slots
    // are all the same no_driver, so the first test answers WRITE_REPLACE.
    if (d.plot == d.put_pixel) return WRITE_REPLACE;
    if (d.plot == d.and_pixel) return WRITE_AND;
    if (d.plot == d.or_pixel) return WRITE_OR;
    if (d.plot == d.xor_pixel) return WRITE_XOR;
    return WRITE_REPLACE;
}

void set_palette_entry(int16_t index, int16_t red, int16_t green, int16_t blue) {
    // The index is checked but the levels are not.
    if (index >= 0 && index <= mode_info.max_color) video_driver.write_dac(index, red, green, blue);
}

void graphics_reset() {
    // Drawing ends the program again until an installer runs; the display itself stays in its
    // present mode.
    video_driver = NO_DRIVER;
    mode_info = NO_MODE;
    current_colour = 0;
    move_to(0, 0);
    set_char_size(9, 20);  // the font's initial cell
}
