// BIOS clock, interrupt 1Ah.
// Not yet on this machine: powering it on installs nothing.
#include "pc/devices.h"

namespace pc {

void clock_power_on(const Settings&) {}
void clock_power_off() {}

}  // namespace pc
