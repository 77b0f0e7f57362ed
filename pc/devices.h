// The devices and services kvpc is built of, each in its own file. Power-on
// brings them up in this order and power-off takes them down in reverse.
#pragma once

#include "pc/settings.h"

namespace pc {

void dos_power_on(const Settings& s);      // interrupt 21h (dos.cpp)
void dos_power_off();
void clock_power_on(const Settings& s);    // interrupt 1Ah (bios_clock.cpp)
void clock_power_off();
void text_power_on(const Settings& s);     // interrupt 10h text services (text_screen.cpp)
void text_power_off();
void video_power_on(const Settings& s);    // the adapter and its BIOS (svga.cpp)
void video_power_off();
void keyboard_power_on(const Settings& s); // interrupt 16h (bios_keyboard.cpp)
void keyboard_power_off();
void mouse_power_on(const Settings& s);    // interrupt 33h (mouse_driver.cpp)
void mouse_power_off();
void ems_power_on(const Settings& s);      // interrupt 67h (ems_driver.cpp)
void ems_power_off();
void board_power_on(const Settings& s);    // the KV310 (kv310/board.cpp)
void board_power_off();
void script_power_on(const Settings& s);   // input script and window input (input_events.cpp)
void script_power_off();
// A program's run with no input script: a wait for input that nothing can
// answer (no window) ends it as a used-up script does (input_events.cpp).
void script_none_given();
// The test hooks of a program's run, from the environment, and what a
// fault on purpose calls when it comes (fault_hooks.cpp).
void fault_hooks_from_environment();
void fault_came();

}  // namespace pc
