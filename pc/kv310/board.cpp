// The KV310 board at its port base.
// Not yet on this machine: powering it on installs nothing.
#include "pc/devices.h"

namespace pc {

void board_power_on(const Settings&) {}
void board_power_off() {}

}  // namespace pc
