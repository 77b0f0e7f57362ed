// run_field_editor and its field commands. Outline changes under the
// editor are made on the real picture: the editor's pixels are swapped out
// (into field_pixels, the screen under it back from field_under), the
// outlines updated, and the editor swapped back in.
#include "regions/field_editor.h"

#include <cstdio>

#include "config/globals.h"
#include "config/record.h"
#include "graphics/video.h"
#include "input/input.h"
#include "regions/edit_commands.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"
#include "regions/rules.h"
#include "ui/cursor.h"
#include "ui/item.h"
#include "ui/message_box.h"
#include "ui/panel_tables.h"
#include "ui/poll.h"
#include "ui/saved_area.h"
#include "ui/value_entry.h"

namespace {

// The dialog's colours: frame blue, field grey, text black.
constexpr int16_t ENTRY_FRAME = 65, ENTRY_FIELD = 76, ENTRY_TEXT = 64;
// The binning prompts open this many pixels left of their fields.
constexpr int16_t BIN_PROMPT_LEFT = 60;

const char OVERLAPS[] = "This region overlaps another.";
const char OUTSIDE[] = "This track exceeds detector dimensions.";

Rect editor_bg;             // the editor's rectangle while it is open
const Rect* editor_band;    // the edit screen's rubber band

Region& current() { return regions[current_region]; }

void cursor_up() {
    set_write_mode(WRITE_XOR);
    set_color(128);
    show_cursor();
}

// The screen under the editor comes back, the editor's pixels kept, and
// the edit screen's band comes off it while outlines change ...
void panel_out() {
    swap_area(editor_bg, field_pixels, field_under);
    toggle_band(*editor_band);
}
// ... and both go back over it (docs/BEHAVIOUR.md, Mends).
void panel_in() {
    toggle_band(*editor_band);
    swap_area(editor_bg, field_under, field_pixels);
}

void draw_field(int16_t item, const char* format, int value, int16_t hot) {
    char label[48];
    std::snprintf(label, sizeof label, format, value);
    draw_item(item, label, hot);
}

void draw_enabled_field() {
    draw_item(FIELD_ENABLED, current().Active ? "Region enabled" : "Region disabled", 0);
}

// The seven fields: the current region's values, or the lower-case
// disabled labels when there is none.
void field_display() {
    static const char* const NONE[] = {"serial bin", "ser offset",       "ser size", "region select",
                                       "parallel binning", "par offset", "par size"};
    Panel& p = region_field_panel;
    if (current_region < 0 || current_region >= region_count) {
        for (int16_t i = FIELD_SER_BIN; i <= FIELD_PAR_SIZE; ++i) {
            p.items[i].state = ITEM_DISABLED;
            draw_item(i, NONE[i], -1);
        }
        return;
    }
    for (int16_t i = FIELD_SER_BIN; i <= FIELD_PAR_SIZE; ++i) p.items[i].state = ITEM_UP;
    const Region& r = current();
    draw_field(FIELD_SER_BIN, "Ser Bin: %d", r.Serial_bin, 4);
    draw_field(FIELD_SER_OFFSET, "Ser Offset:  %d", r.Ser_offset, 4);
    draw_field(FIELD_SER_SIZE, "Ser size: %d", r.Ser_size, 0);
    draw_enabled_field();
    draw_field(FIELD_PAR_BIN, "Par bIn: %d", r.Parallel_bin, 5);
    draw_field(FIELD_PAR_OFFSET, "Par oFfset:  %d", r.Par_offset, 5);
    draw_field(FIELD_PAR_SIZE, "Par size:  %d", r.Par_size, 0);
}

int16_t entry(int16_t item, int16_t left_shift, int16_t smallest, int16_t largest, const char* prompt,
              int16_t* value) {
    const Rect& r = region_field_panel.items[item].rect;
    return enter_int(static_cast<int16_t>(r.x0 - left_shift), r.y0, ENTRY_FRAME, ENTRY_FIELD, ENTRY_TEXT,
                     smallest, largest, prompt, value);
}

// A binning factor: typed straight into the region; the table counts as
// changed even when the entry was cancelled.
void binning_command(int16_t item, int16_t Region::*field, int16_t Region::*size, const char* prompt,
                     const char* format, int16_t hot) {
    Region& r = current();
    entry(item, BIN_PROMPT_LEFT, 0, r.*size, prompt, &(r.*field));
    draw_field(item, format, r.*field, hot);
    changed = 1;
}

struct OffsetOrSize {
    int16_t item;
    int16_t Region::*field;
    const char* prompt;
    const char* format;  // the label after the change
    int16_t hot;
    // The largest value, and for a size the binning it clamps.
    int16_t (*largest)(const Region&);
    int16_t smallest;
    int16_t Region::*bin;       // null for an offset
    int16_t bin_item;
    const char* bin_format;
    int16_t bin_hot;
};

const OffsetOrSize SER_OFFSET = {
    FIELD_SER_OFFSET, &Region::Ser_offset, "Enter new serial offset", "Ser Offset:  %d", 4,
    [](const Region& r) { return static_cast<int16_t>(camera.Serial_size - r.Ser_size); }, 0,
    nullptr, 0, nullptr, 0};
const OffsetOrSize PAR_OFFSET = {
    FIELD_PAR_OFFSET, &Region::Par_offset, "Enter new parallel offset", "Par oFfset:  %d", 5,
    [](const Region& r) { return static_cast<int16_t>(camera.Parallel_size - r.Par_size); }, 0,
    nullptr, 0, nullptr, 0};
const OffsetOrSize SER_SIZE = {
    FIELD_SER_SIZE, &Region::Ser_size, "Enter new serial size", "Ser Size:  %d", 0,
    [](const Region& r) { return static_cast<int16_t>(camera.Serial_size - r.Ser_offset); }, 1,
    &Region::Serial_bin, FIELD_SER_BIN, "Ser Bin: %d", 4};
const OffsetOrSize PAR_SIZE = {
    FIELD_PAR_SIZE, &Region::Par_size, "Enter new parallel size", "Par size:  %d", 0,
    [](const Region& r) { return static_cast<int16_t>(camera.Parallel_size - r.Par_offset); }, 1,
    &Region::Parallel_bin, FIELD_PAR_BIN, "Par bIn: %d", 5};

void offset_or_size_command(const OffsetOrSize& c, Rect& band) {
    Region& r = current();
    int16_t value = r.*c.field;
    if (entry(c.item, 0, c.smallest, c.largest(r), c.prompt, &value) != 0) return;
    Region candidate = r;
    candidate.*c.field = value;
    if (region_overlaps(candidate.Ser_offset, candidate.Ser_offset + candidate.Ser_size - 1,
                        candidate.Par_offset, candidate.Par_offset + candidate.Par_size - 1, current_region)) {
        message_box(10, 200, OVERLAPS);
        set_write_mode(WRITE_XOR);
        set_color(128);
        band.x0 = -1;
        return;
    }
    const Rect old_outline = region_display_rect(r);
    r.*c.field = value;
    const Rect new_outline = region_display_rect(r);
    if (r.Active) {
        panel_out();
        draw_region_outline(old_outline, IMAGE_GREY, image_handle != 0 ? 1 : 0);
        set_write_mode(WRITE_REPLACE);
        draw_region_outline(new_outline, OUTLINE_CURRENT, 0);
        panel_in();
    }
    if (c.bin && r.*c.bin > r.*c.field) {
        r.*c.bin = r.*c.field;
        draw_field(c.bin_item, c.bin_format, r.*c.bin, c.bin_hot);
    }
    draw_field(c.item, c.format, r.*c.field, c.hot);
    changed = 1;
}

void enable_command() {
    Region& r = current();
    if (!region_in_detector(r)) {
        message_box(10, 200, OUTSIDE);
        return;
    }
    r.Active = r.Active == 0 ? 1 : 0;
    panel_out();
    const Rect outline = region_display_rect(r);
    if (r.Active) draw_region_outline(outline, OUTLINE_CURRENT, 0);
    else draw_region_outline(outline, IMAGE_GREY, image_handle != 0 ? 1 : 0);
    panel_in();
    draw_enabled_field();
    changed = 1;
}

// Up and Down: the outlines recoloured on the real picture, then the new
// region's values.
void select_command(void (*command)()) {
    // The edit screen's selection takes the band off the screen itself.
    swap_area(editor_bg, field_pixels, field_under);
    set_write_mode(WRITE_REPLACE);
    command();
    swap_area(editor_bg, field_under, field_pixels);
    field_display();
}

// One key: true when it closes the editor.
bool field_command(uint16_t key, Rect& band) {
    if (key == KEY_F10 || key == 'C' || key == KEY_ESC) return true;
    if (region_count == 0) return false;
    switch (key) {
        case 'B':
            binning_command(FIELD_SER_BIN, &Region::Serial_bin, &Region::Ser_size, "Enter serial binning factor",
                            "Ser Bin: %d", 4);
            break;
        case 'I':
            binning_command(FIELD_PAR_BIN, &Region::Parallel_bin, &Region::Par_size,
                            "Enter parallel binning factor", "Par bIn: %d", 5);
            break;
        case 'O': offset_or_size_command(SER_OFFSET, band); break;
        case 'F': offset_or_size_command(PAR_OFFSET, band); break;
        case 'S': offset_or_size_command(SER_SIZE, band); break;
        case 'P': offset_or_size_command(PAR_SIZE, band); break;
        case 'R': enable_command(); break;
        case KEY_UP: select_command(previous_command); break;
        case KEY_DOWN: select_command(next_command); break;
        default: break;
    }
    return false;
}

}  // namespace

void run_field_editor(const Rect& bg, Rect& band) {
    editor_bg = bg;
    editor_band = &band;
    set_panel(&region_field_panel);
    swap_area(bg, field_under, field_pixels);
    set_write_mode(WRITE_REPLACE);
    set_color(FRAME_BLACK);
    frame_rect(bg);
    frame_rect({static_cast<int16_t>(bg.x0 + 3), static_cast<int16_t>(bg.y0 + 3), static_cast<int16_t>(bg.x1 - 3),
                static_cast<int16_t>(bg.y1 - 3)});
    field_display();
    draw_item(FIELD_CLOSE, "Close", 0);
    cursor_up();
    for (;;) {
        uint16_t key = poll_input();
        if (key == 0) continue;
        key = fold_case(key);
        hide_cursor();
        set_write_mode(WRITE_REPLACE);
        const bool close = field_command(key, band);
        cursor_up();
        if (close) break;
    }
    hide_cursor();
    swap_area(bg, field_pixels, field_under);
    cursor_up();
}

void field_editor_command() {
    const int16_t off[] = {EDIT_ADD, EDIT_DEL, EDIT_CAPTURE, EDIT_REDRAW, EDIT_SAVE, EDIT_CANCEL};
    for (int16_t item : off) set_edit_item(item, ITEM_DISABLED);
    set_edit_item(EDIT_REGION, ITEM_DOWN);
    run_field_editor(region_field_panel.items[FIELD_BACKGROUND].rect, edit_state.band);
    // The cross may lie over a button redrawn here: off the screen until the
    // loop puts it back (docs/BEHAVIOUR.md, Mends).
    hide_cursor();
    set_panel(&region_edit_panel);
    // A band the editor forgot (an overlap refused) leaves Add to the next
    // band, as Add and Capture do (docs/BEHAVIOUR.md, Mends).
    if (edit_state.band.x0 < 0) edit_state.add_armed = 1;
    if (edit_state.band.x0 >= 0 && region_count < REGION_LIMIT) set_edit_item(EDIT_ADD, ITEM_UP);
    if (region_count > 0) set_edit_item(EDIT_DEL, ITEM_UP);
    const int16_t back_on[] = {EDIT_REGION, EDIT_CAPTURE, EDIT_SAVE, EDIT_CANCEL};
    for (int16_t item : back_on) set_edit_item(item, ITEM_UP);
    if (edit_state.image_shown) set_edit_item(EDIT_REDRAW, ITEM_UP);
}
