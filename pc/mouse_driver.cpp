// Mouse driver, interrupt 33h.
// Not yet on this machine: powering it on installs nothing.
#include "pc/devices.h"

namespace pc {

void mouse_power_on(const Settings&) {}
void mouse_power_off() {}

}  // namespace pc
