// Waiting for a key or a click.
#include "ui/wait.h"

#include "input/input.h"

namespace {

uint16_t buttons() {
    int16_t x = 0, y = 0;
    return pointer_get(&x, &y);
}

void drain_buttons() {
    while (buttons() != 0) {
    }
}

void drain_keys() {
    while (key_peek()) key_read();
}

}  // namespace

void wait_for_user() {
    drain_buttons();
    drain_keys();
    while (!key_peek() && buttons() == 0) {
    }
    drain_buttons();
    // The tracker pushes a click's key code on release: throw it away too.
    drain_keys();
}
