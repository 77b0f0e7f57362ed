// The input poll with the press feedback on panel items.
#include "ui/poll.h"

#include "graphics/video.h"
#include "input/input.h"
#include "ui/cursor.h"
#include "ui/item.h"

uint8_t highlighted_item = 0xFF;

namespace {

constexpr uint8_t NO_ITEM = 0xFF;

// Redraws the edges of item p: sunken when pressed, else its own look.
void press_look(const MouseState& m, uint8_t p, bool pressed) {
    if (!m.panel || p >= m.panel->item_count) return;
    const PanelItem& item = m.panel->items[p];
    if (item.state == ITEM_UP) draw_item_edges(item, pressed ? 1 : 0);
    if (item.state == ITEM_DOWN) draw_item_edges(item, pressed ? 0 : 1);
}

}  // namespace

uint16_t poll_input() {
    if (!cursor_shown) return 0;
    uint16_t key = 0;
    if (key_peek()) key = key_read();

    // The tracker changes the record at interrupt time: work on a copy.
    const MouseState m = mouse_state;
    const uint8_t p = m.pressed_item;
    if (m.pressed_buttons != 0 && p != highlighted_item) {
        hide_cursor();
        press_look(m, p, true);
        highlighted_item = p;
        set_write_mode(WRITE_XOR);
        set_color(128);
        show_cursor();
    } else if (m.pressed_buttons == 0 && p != NO_ITEM) {
        // The press has ended, by a click or by a release elsewhere.
        hide_cursor();
        press_look(m, p, false);
        mouse_state.pressed_item = NO_ITEM;
        highlighted_item = NO_ITEM;
        set_write_mode(WRITE_XOR);
        set_color(128);
        show_cursor();
    }

    int16_t x = 0, y = 0;
    pointer_get(&x, &y);
    if (x != cursor_pos.x || y != cursor_pos.y) {
        draw_cross(cursor_pos.x, cursor_pos.y);
        draw_cross(x, y);
        cursor_pos = {x, y};
    }
    return key;
}

void poll_reset() { highlighted_item = NO_ITEM; }
