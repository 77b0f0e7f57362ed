// Leaving the edit screen: Save, and "Save changes?" on F10 or Esc after a
// change. A save that could not write everything is said so before the
// program ends (docs/BEHAVIOUR.md, Mends).
#include "config/config_file.h"
#include "config/exit.h"
#include "config/record.h"
#include "graphics/video.h"
#include "regions/edit_commands.h"
#include "regions/edit_screen.h"
#include "ui/cursor.h"
#include "ui/item.h"
#include "ui/message_box.h"
#include "ui/panel_tables.h"
#include "ui/poll.h"

#include "input/input.h"

namespace {

// Our text for a save that did not go through whole.
constexpr char SAVE_FAILED[] = "Not all regions and settings could be saved.";

int16_t w16(int v) { return static_cast<int16_t>(v); }

// The question box; the answer "Y" or "N". The box stays: the program ends.
uint16_t ask_save_changes() {
    hide_cursor();
    set_panel(&save_changes_panel);
    const Rect box = save_changes_panel.items[QUESTION_BACKGROUND].rect;
    save_area(box, question_under);
    fill_rect_in(box, OUTLINE_OTHER);
    set_write_mode(WRITE_REPLACE);
    set_color(FRAME_BLACK);
    frame_rect(box);
    frame_rect({w16(box.x0 + 3), w16(box.y0 + 3), w16(box.x1 - 3), w16(box.y1 - 3)});
    draw_item(QUESTION_TITLE, "Save changes?", -1);
    draw_item(QUESTION_YES, "Yes", 0);
    draw_item(QUESTION_NO, "No", 0);
    set_write_mode(WRITE_XOR);
    set_color(128);
    show_cursor();
    uint16_t key;
    do key = fold_case(poll_input());
    while (key != 'Y' && key != 'N');
    hide_cursor();
    return key;
}

}  // namespace

// A save that did not go through whole ends the program with 22, the
// status of a save that could not open the file, after its own box: a
// failed save never ends with 0 (docs/BEHAVIOUR.md, Mends).
void save_and_report() {
    if (save_config() == 0) return;
    message_box(10, 200, SAVE_FAILED);
    if (key_peek()) key_read();
    config_exit_told(22);
}

void save_command() { save_and_report(); }

void leave_command() {
    if (!changed) return;
    if (ask_save_changes() == 'Y') save_and_report();
}
