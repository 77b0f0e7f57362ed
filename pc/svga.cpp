// The super-VGA adapter, its video BIOS and the host screen.
// Not yet on this machine: powering it on installs nothing.
#include "pc/devices.h"
#include "pc/video.h"

namespace pc {

void video_power_on(const Settings&) {}
void video_power_off() {}

uint64_t screen_version() { return 0; }
bool write_screenshot(const std::string&) { return false; }
void window_pump() {}

}  // namespace pc
