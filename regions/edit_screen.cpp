// The region edit screen: entry, main loop and dispatch.
#include "regions/edit_screen.h"

#include "config/globals.h"
#include "config/record.h"
#include "graphics/video.h"
#include "input/input.h"
#include "regions/edit_commands.h"
#include "regions/field_editor.h"
#include "regions/geometry.h"
#include "regions/image_commands.h"
#include "regions/rules.h"
#include "ui/arrow_button.h"
#include "ui/cursor.h"
#include "ui/item.h"
#include "ui/panel_tables.h"
#include "ui/rubber_band.h"

// Runs the region edit screen as a polling loop: it draws the panel, image area and outlines once,
// then turns each key code into a command from a table. The commands and the loop share
// edit_state, where the rubber band poll leaves its rectangle and the commands find it. Around
// each command the loop hides the cursor and leaves XOR drawing, then restores both unless the
// command ends the screen.
RegionEditState edit_state = {{-1, 0, 0, 0}, 0, 1};
DisplayRange display_range = {0, 0};
SavedArea field_under = nullptr, field_pixels = nullptr, question_under = nullptr;

namespace {

struct ItemLabel {
    const char* text;
    int16_t hot;  // index of the hot letter, -1 = none
};

// Labels of region_edit_panel items 1..8.
constexpr ItemLabel LABELS[] = {
    {"", -1},
    {"Region Edit Screen", -1},
    {"Add", 0},
    {"Del", 0},
    {"rEgion", 1},
    {"Capture", 0},
    {"Redraw", 0},
    {"Save", 0},
    {"Cancel", -1},
};

// The item number indexes LABELS directly, so it must be 1 to 8; entry 0 is a filler.
void draw_edit_item(int16_t item) { draw_item(item, LABELS[item].text, LABELS[item].hot); }

void cursor_up() {
    set_write_mode(WRITE_XOR);
    set_color(128);
    show_cursor();
}

void enter_screen() {
    const Rect screen = {0, 0, max_x(), max_y()};
    erase_rect(screen);
    set_panel(&region_edit_panel);
    fill_rect_in(region_edit_panel.items[EDIT_BACKGROUND].rect, OUTLINE_OTHER);
    draw_orientation_indicator(image_rect, CCD_orient);
    draw_edit_item(EDIT_TITLE);
    draw_edit_item(EDIT_ADD);
    set_edit_item(EDIT_DEL, region_count == 0 ? ITEM_DISABLED : ITEM_UP);
    for (int16_t item = EDIT_REGION; item <= EDIT_CANCEL; ++item) draw_edit_item(item);
    draw_arrow_buttons();
    fill_rect_in(image_rect, IMAGE_GREY);
    // With no regions there is no valid index, and -1 says so to code that tests current_region
    // before indexing regions.
    if (region_count == 0) current_region = -1;
    draw_all_regions();
    // A band left from an earlier run is forgotten here, since its figure went with the erased
    // screen. display_range is not reset.
    edit_state.band.x0 = -1;
    edit_state.image_shown = 0;
    edit_state.add_armed = 1;
    cursor_up();
}

// Add comes on at the first pass that finds a band while there is room.
void arm_add() {
    // Clearing add_armed makes this a one-time step: without it the button would be redrawn on
    // every pass while a band exists. Entering the screen or a successful capture arms it again.
    RegionEditState& s = edit_state;
    if (s.band.x0 < 0 || region_count >= REGION_LIMIT || !s.add_armed) return;
    // The cross may lie over the button: take it away while it is redrawn
    // (docs/BEHAVIOUR.md, Mends).
    hide_cursor();
    set_edit_item(EDIT_ADD, ITEM_UP);
    s.add_armed = 0;
    cursor_up();
}

const EditCommand* command_of(uint16_t key) {
    for (int i = 0; i < edit_command_count; ++i)
        if (edit_commands[i].key == key) return &edit_commands[i];
    // Null is a normal result for an unassigned key, so the caller must test it.
    return nullptr;
}

}  // namespace

const EditCommand edit_commands[] = {
    {'A', add_command, false},
    {'D', delete_command, false},
    {'E', field_editor_command, false},
    {'C', capture_key_command, false},
    {'R', redraw_command, false},
    {'S', save_command, true},
    {KEY_UP, previous_command, false},
    {KEY_DOWN, next_command, false},
    {KEY_F10, leave_command, true},
    {KEY_ESC, leave_command, true},
};
const int edit_command_count = sizeof edit_commands / sizeof edit_commands[0];

// For example 0x64 (d) becomes 0x44 (D), so the table needs capitals only.
uint16_t fold_case(uint16_t key) { return key >= 0x61 && key <= 0x7A ? static_cast<uint16_t>(key - 0x20) : key; }

void set_edit_item(int16_t item, uint8_t state) {
    region_edit_panel.items[item].state = state;
    draw_edit_item(item);
}

void toggle_band(const Rect& band) {
    if (band.x0 < 0) return;
    // Mode and colour are put back at the end because callers go on drawing with their own
    // settings.
    const int16_t mode = get_write_mode(), colour = get_color();
    set_write_mode(WRITE_XOR);
    set_color(128);
    frame_rect(band);
    set_write_mode(mode);
    set_color(colour);
}

void draw_arrow_buttons() {
    const int lit = region_count > 1 ? 1 : 0;
    draw_arrow_button(region_edit_panel.items[EDIT_PREV], ARROW_UP, lit);
    draw_arrow_button(region_edit_panel.items[EDIT_NEXT], ARROW_DOWN, lit);
}

void run_region_edit_screen() {
    enter_screen();
    for (;;) {
        arm_add();
        display_range_pass();
        uint16_t key = poll_rubber_band(edit_state.band, image_rect);
        // Without a key the cursor stays up and the next pass begins.
        if (key == 0) continue;
        key = fold_case(key);
        hide_cursor();
        set_write_mode(WRITE_REPLACE);
        const EditCommand* command = command_of(key);
        if (command) command->run();
        // The table alone decides this, as run returns nothing; the loop does not show the cursor
        // again.
        if (command && command->leaves) return;
        cursor_up();
    }
}
