// Input scripts and window input, delivered as neutral events to the devices.
// Not yet on this machine: events go nowhere.
#include "pc/devices.h"
#include "pc/events.h"

namespace pc {

void script_power_on(const Settings&) {}
void script_power_off() {}

void event_pointer_move(int, int) {}
void event_button(MouseButton, bool) {}
void event_key(uint8_t, uint8_t) {}

}  // namespace pc
