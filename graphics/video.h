// Adapter detection, the five super-VGA video drivers and the graphics
// state every drawing shares: the mode description, the table of driver
// entry points, the current colour and the write mode.
#pragma once

#include <cstdint>

struct ModeInfo {
    int16_t max_x, max_y, max_color, max_level, display_state;
};

// The driver's table of entry points, filled by an installer.
struct VideoDriver {
    void (*read_dac)(int16_t index, int16_t* red, int16_t* green, int16_t* blue);
    void (*write_dac)(int16_t index, int16_t red, int16_t green, int16_t blue);
    void (*put_column)(int16_t x, int16_t y, int16_t count, const uint8_t* source);
    void (*set_mode)(int16_t on);
    void (*and_pixel)(int16_t x, int16_t y, int16_t value);
    void (*or_pixel)(int16_t x, int16_t y, int16_t value);
    int16_t (*get_pixel)(int16_t x, int16_t y);
    void (*put_pixel)(int16_t x, int16_t y, int16_t value);
    void (*plot)(int16_t x, int16_t y, int16_t value);
    void (*xor_pixel)(int16_t x, int16_t y, int16_t value);
    void (*fill_box)(int16_t x, int16_t y, int16_t width, int16_t height, int16_t colour);
    void (*get_row)(int16_t x, int16_t y, int16_t count, uint8_t* dest);
    void (*put_row)(int16_t x, int16_t y, int16_t count, const uint8_t* source);
};

// AdapterFlags bits.
enum : uint16_t {
    ADAPTER_VGA_MASK = 0x07,  // 6 colour, 7 monochrome analog display, 0 no VGA
    ADAPTER_PARADISE = 0x08,
    ADAPTER_TSENG = 0x10,
    ADAPTER_TRIDENT = 0x20,
    ADAPTER_TRIDENT_1M = 0x40,
};

enum { WRITE_REPLACE = 0, WRITE_AND = 1, WRITE_OR = 2, WRITE_XOR = 3 };

extern VideoDriver video_driver;  // the installed driver
extern ModeInfo mode_info;        // the current mode description

uint16_t detect_adapter();
void install_tseng_640();
void install_tseng_1024();
void install_paradise_640();
void install_trident_640();
void install_trident_1024();
// Installs the driver the flags call for: Paradise (always 640 x 480), else
// Tseng, else Trident, the 1024 x 768 one when hi_res is set (on Trident
// only with 1 MB). Returns 1, or 0 when no driver fits.
int16_t install_selected_driver(uint16_t flags, int16_t hi_res);

uint16_t current_video_mode();
void set_graphics(int16_t on);
int16_t display_state();
int16_t max_x();
int16_t max_y();
void set_color(int16_t colour);
int16_t get_color();
void set_write_mode(int16_t mode);
int16_t get_write_mode();
void set_palette_entry(int16_t index, int16_t red, int16_t green, int16_t blue);

// Back to the state before any installer ran (tests).
void graphics_reset();
