// LIM EMS driver, interrupt 67h, with its page store shared by every program.
// Not yet on this machine: powering it on installs nothing.
#include "pc/devices.h"

namespace pc {

void ems_power_on(const Settings&) {}
void ems_power_off() {}

}  // namespace pc
