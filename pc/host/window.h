// The host window that shows the graphics screen (SDL2), and the host input
// it receives, turned into what a PC would see: pointer positions in screen
// pixels, buttons, and keystrokes as BIOS scan code and character.
// One window per process; everything runs on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::host {

struct WindowEvent {
    enum class Kind { motion, button, key, close } kind;
    int x = 0, y = 0;      // motion and button: screen pixel
    int button = 0;        // 0 left, 1 right, 2 middle
    bool down = false;
    uint8_t scan = 0, ch = 0;
};

// Connects to the host's display; false with a reason when there is none.
bool window_start(std::string& error);
// Closes the window and the connection.
void window_stop();
// Largest zoom 1..4 at which a width x height screen fits the display.
int window_fit_scale(int width, int height);
// Shows the window for a width x height screen at a zoom (creating or
// resizing it); false with a reason on failure.
bool window_show(int width, int height, int scale, std::string& error);
void window_hide();
bool window_visible();
// Shows width x height colour numbers through a palette of 256 colours
// (0x00RRGGBB each).
void window_draw(const uint8_t* pixels, const uint32_t* palette);
// The next pending input of the window; false when there is none.
bool window_next_event(WindowEvent& e);
// Sets when the window needs drawing again (uncovered, shown).
bool window_damaged();

// The colour conversion of window_draw: n colour numbers to 0x00RRGGBB.
void palette_convert(const uint8_t* pixels, std::size_t n, const uint32_t* palette, uint32_t* out);

// The BIOS keystroke of a key, from its SDL scancode and modifier state
// (shift, ctrl, alt, caps lock, num lock); false for keys that give none.
struct KeyState {
    bool shift = false, ctrl = false, alt = false, caps = false, num = false;
};
bool bios_keystroke(int sdl_scancode, const KeyState& mods, uint8_t& scan, uint8_t& ch);

}  // namespace pc::host
