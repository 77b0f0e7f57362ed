// BIOS text services of interrupt 10h on the host terminal.
// Not yet on this machine: powering it on installs nothing.
#include "pc/devices.h"

namespace pc {

void text_power_on(const Settings&) {}
void text_power_off() {}

}  // namespace pc
