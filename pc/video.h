// What the rest of kvpc needs of the adapter's screen: whether it changed,
// screenshots, and the host window's event pump.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// A number that changes whenever the screen was written since the previous
// call: a store into video memory through its window or into the text page,
// a palette entry, a mode set - whatever the value, the one already there
// included.
uint64_t screen_version();
// True when certainly nothing was written to the screen since the last
// screen_version() (a cheap test, no look).
bool screen_untouched();
// Writes the screen as it is now as an 8-bit palette PNG, replacing the
// file safely or not at all; false on error, with why set (without the path).
bool write_screenshot(const std::string& path, std::string& why);
bool write_screenshot(const std::string& path);
// Handles the host window's pending events and refreshes it when due (at
// most 60 times a second, and only when the screen changed).
void window_pump();
// Redraws the window now, due or not (tests, benchmarks).
void window_refresh();
// True while a host window serves the machine: one was wanted and the display
// let it open. Otherwise the run is headless.
bool window_open();

}  // namespace pc
