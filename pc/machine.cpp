// Power-on and power-off of the whole machine, its settings and exit hooks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "pc/devices.h"
#include "pc/machine.h"

namespace pc {

void memory_reset();
void interrupts_reset();
void ports_reset();
void clock_start(const Settings& s);
void clock_stop();

namespace {

// One row per device; a row takes part when its piece bit is in the mask given to power_on.
struct Device {
    unsigned piece;  // 0: always on
    void (*on)(const Settings&);
    void (*off)();
};

// Order matters: power_on walks this table downwards and power_off upwards, so a device is
// switched off before those listed above it.
const Device devices[] = {
    {0, dos_power_on, dos_power_off},
    {PIECE_CLOCK, clock_power_on, clock_power_off},
    {PIECE_TEXT, text_power_on, text_power_off},
    {PIECE_VIDEO, video_power_on, video_power_off},
    {PIECE_KEYBOARD, keyboard_power_on, keyboard_power_off},
    {PIECE_MOUSE, mouse_power_on, mouse_power_off},
    {PIECE_EMS, ems_power_on, ems_power_off},
    {PIECE_BOARD, board_power_on, board_power_off},
    {PIECE_SCRIPT, script_power_on, script_power_off},
};

Settings current;
unsigned powered_pieces = 0;
bool is_on = false;
std::map<int, ExitHook> exit_hooks;
// Ids only grow and are not reused, so the map's last key is the hook added last.
int next_exit_hook = 1;

// The BIOS data area at 0040:0000, as a PC/AT with 640 KiB leaves it.
void bios_data_area() {
    uint8_t* bda = far_ptr(0x40, 0);
    bda[0x10] = 0x27, bda[0x11] = 0x00;  // equipment: diskettes, 80x25 colour, FPU
    // Low byte first: 640 is 0x280, stored as 0x80, 0x02.
    bda[0x13] = 640 & 0xFF, bda[0x14] = 640 >> 8;
    bda[0x49] = 0x03;                    // video mode
    bda[0x4A] = 80;                      // text columns
    bda[0x84] = 24;                      // text rows - 1
}

}  // namespace

// Each hook leaves the map before it is called, so it may add or remove hooks itself; one added
// meanwhile still runs, since the loop goes on until the map is empty.
void run_exit_hooks() {
    while (!exit_hooks.empty()) {
        auto last = std::prev(exit_hooks.end());
        ExitHook h = std::move(last->second);
        exit_hooks.erase(last);
        h();
    }
}

int add_exit_hook(ExitHook h) {
    exit_hooks[next_exit_hook] = std::move(h);
    return next_exit_hook++;
}

void remove_exit_hook(int id) { exit_hooks.erase(id); }

namespace {
bool failed_unseen = false;
}  // namespace

void note_failure() { failed_unseen = true; }
bool failure_noted() { return failed_unseen; }

const Settings& settings() { return current; }
bool powered() { return is_on; }

void power_on(const Settings& s, unsigned pieces) {
    failed_unseen = false;
    if (is_on) power_off();
    current = s;
    powered_pieces = pieces;
    memory_reset();
    interrupts_reset();
    ports_reset();
    clock_start(s);
    bios_data_area();
    is_on = true;
    for (const Device& d : devices)
        if (d.piece == 0 || (pieces & d.piece)) d.on(current);
}

void power_on() {
    Settings s;
    std::string error;
    if (!parse_settings(environment_settings(), s, error)) {
        std::fprintf(stderr, "kvpc: %s\n", error.c_str());
        std::exit(2);
    }
    if (!s.unknown_names.empty())
        std::fprintf(stderr, "kvpc: %s: not a setting of this machine, ignored\n", s.unknown_names.c_str());
    power_on(s, PIECE_ALL);
    if (s.input.empty()) script_none_given();
    fault_hooks_from_environment();
}

void power_off() {
    if (!is_on) return;
    // Hooks go first, while devices, clock and memory still work and powered() is still true.
    run_exit_hooks();
    for (auto d = std::rbegin(devices); d != std::rend(devices); ++d)
        if (d->piece == 0 || (powered_pieces & d->piece)) d->off();
    clock_stop();
    ports_reset();
    interrupts_reset();
    memory_reset();
    is_on = false;
}

}  // namespace pc
