// Waiting for a key or a click.
#include "ui/wait.h"

#include "input/input.h"

uint16_t buttons_held() {
    int16_t x = 0, y = 0;
    return pointer_get(&x, &y);
}

void wait_buttons_up() {
    while (buttons_held() != 0) {
    }
}

namespace {

void drain_keys() {
    while (key_peek()) key_read();
}

}  // namespace

void wait_for_user() {
    wait_buttons_up();
    drain_keys();
    while (!key_peek() && buttons_held() == 0) {
    }
    wait_buttons_up();
    // The tracker pushes a click's key code on release: throw it away too.
    drain_keys();
}
