// The region commands of the edit screen: Add, Del and the selection keys.
// Each repaints only the outlines it changes.
#include <utility>

#include "config/record.h"
#include "graphics/video.h"
#include "regions/edit_commands.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"
#include "regions/rules.h"
#include "ui/message_box.h"
#include "ui/panel_tables.h"
#include "ui/rubber_band.h"

namespace {

bool current_enabled() {
    return current_region >= 0 && current_region < region_count && regions[current_region].Active == 1;
}

// The XOR band off the screen.
void erase_band() {
    set_write_mode(WRITE_XOR);
    set_color(128);
    frame_rect(edit_state.band);
}

// Recolouring: the current outline blue, the selection moved, the new one red.
// The band comes off the screen while the outlines change under it
// (docs/BEHAVIOUR.md, Mends).
void select(void (*move)()) {
    if (region_count <= 0) return;
    toggle_band(edit_state.band);
    if (current_enabled()) draw_outline_of(current_region, OUTLINE_OTHER);
    move();
    if (current_enabled()) draw_outline_of(current_region, OUTLINE_CURRENT);
    toggle_band(edit_state.band);
}

}  // namespace

void add_command() {
    Rect& band = edit_state.band;
    if (band.x0 < 0 || region_count >= REGION_LIMIT) return;
    normalise_rect(band, image_rect);
    int16_t ser0, par0, ser1, par1;
    screen_to_ccd(band.x0, band.y0, &ser0, &par0);
    screen_to_ccd(band.x1, band.y1, &ser1, &par1);
    // A mirrored axis reverses the corners.
    if (ser0 > ser1) std::swap(ser0, ser1);
    if (par0 > par1) std::swap(par0, par1);
    if (region_overlaps(ser0, ser1, par0, par1, -1)) {
        message_box(10, 200, "This region overlaps another.");
        erase_band();
        band.x0 = -1;
        return;
    }
    erase_band();
    set_write_mode(WRITE_REPLACE);
    if (region_count > 0 && current_enabled()) draw_outline_of(current_region, OUTLINE_OTHER);
    add_region(ser0, par0, ser1, par1);
    draw_outline_of(current_region, OUTLINE_CURRENT);
    draw_arrow_buttons();
    set_edit_item(EDIT_DEL, ITEM_UP);
    set_edit_item(EDIT_ADD, ITEM_DISABLED);
    band.x0 = -1;
    edit_state.add_armed = 1;
    changed = 1;
}

void delete_command() {
    if (region_count <= 0) return;
    toggle_band(edit_state.band);
    if (current_enabled()) erase_outline_of(current_region);
    delete_region();
    if (current_enabled()) draw_outline_of(current_region, OUTLINE_CURRENT);
    toggle_band(edit_state.band);
    draw_arrow_buttons();
    set_edit_item(EDIT_DEL, region_count > 0 ? ITEM_UP : ITEM_DISABLED);
    changed = 1;
}

void previous_command() { select(select_previous_region); }
void next_command() { select(select_next_region); }
