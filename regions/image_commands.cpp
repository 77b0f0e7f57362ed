// display_range_pass, capture_key_command and redraw_command.
#include "regions/image_commands.h"

#include "config/exit.h"
#include "config/globals.h"
#include "config/record.h"
#include "graphics/video.h"
#include "image/display.h"
#include "regions/capture_command.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"
#include "ui/panel_tables.h"
#include "ui/range_bar.h"

void display_range_pass() { range_bar_track(&display_range.low, &display_range.high); }

void capture_key_command() {
    const int16_t result = capture_command();
    set_write_mode(WRITE_REPLACE);
    // A capture that drew nothing left the band on the screen: the outlines
    // go under it (docs/BEHAVIOUR.md, Mends).
    if (result != 0) {
        toggle_band(edit_state.band);
        draw_all_regions();
        toggle_band(edit_state.band);
        return;
    }
    draw_all_regions();
    set_edit_item(EDIT_REDRAW, ITEM_UP);
    set_edit_item(EDIT_ADD, ITEM_DISABLED);
    edit_state.band.x0 = -1;
    edit_state.image_shown = 1;
    edit_state.add_armed = 1;
}

void redraw_command() {
    if (!edit_state.image_shown) return;
    // The band stays: off the screen while the picture and the outlines are
    // drawn, back over them after (docs/BEHAVIOUR.md, Mends).
    toggle_band(edit_state.band);
    // A capture that failed after a frame was shown left none: the empty
    // image area, as before the first capture (docs/BEHAVIOUR.md).
    if (image_handle == 0) {
        fill_rect_in(image_rect, IMAGE_GREY);
    } else if (draw_image(image_handle, ccd_rect, image_rect, static_cast<int16_t>(camera.Serial_size),
                          display_range.low, display_range.high, mirror_x, mirror_y, swap_axes,
                          PIXEL_U16) == IMAGE_NO_MEMORY) {
        config_exit(11);
    }
    set_write_mode(WRITE_REPLACE);
    draw_all_regions();
    toggle_band(edit_state.band);
}
