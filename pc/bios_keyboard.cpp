// BIOS keyboard, interrupt 16h.
// Not yet on this machine: powering it on installs nothing.
#include "pc/devices.h"

namespace pc {

void keyboard_power_on(const Settings&) {}
void keyboard_power_off() {}

}  // namespace pc
