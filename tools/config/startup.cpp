// The start-up of config, in its fixed order.
#include "tools/config/startup.h"

#include <cmath>

#include "camera/board.h"
#include "camera/board_lists.h"
#include "config/config_file.h"
#include "config/exit.h"
#include "config/globals.h"
#include "config/record.h"
#include "ems/ems.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"
#include "ui/colours.h"
#include "ui/cursor.h"
#include "ui/panel_tables.h"
#include "ui/saved_area.h"

namespace {

int16_t rounded(double v) { return static_cast<int16_t>(std::floor(v + 0.5)); }

// A config that switches the screen on itself owns it; with -$ a caller's
// screen already in the driver's mode is taken as it is.
void bring_up_screen() {
    if (standalone == 1 || display_state() != 1) {
        own_graphics = 1;
        set_graphics(1);
        load_ui_palette();
        pointer_reset();
    } else {
        set_ui_colours(76, 65, 68, 64, 67, 73, 74);
    }
}

void allocate_saved_areas() {
    const Rect field = region_field_panel.items[FIELD_BACKGROUND].rect;
    const Rect question = save_changes_panel.items[QUESTION_BACKGROUND].rect;
    field_under = alloc_saved_area(field, 65);
    if (field_under) field_pixels = alloc_saved_area(field, 65);
    if (field_pixels) question_under = alloc_saved_area(question, 65);
    if (!question_under) config_exit(11);
}

}  // namespace

LayoutMetrics layout_metrics(int16_t mx, int16_t my, int16_t hi) {
    LayoutMetrics m;
    m.cursor_arm_x = rounded(mx * 0.009375);
    m.cursor_arm_y = rounded(my * 0.0125);
    m.cell_w = hi ? 12 : rounded(mx * 0.0125);
    m.cell_h = hi ? 16 : rounded(my * 0.0270833);
    return m;
}

void config_main(int argc, char** argv) {
    read_options(argc, argv);
    install_selected_driver(detect_adapter(), hi_res);
    bring_up_screen();

    const LayoutMetrics m = layout_metrics(max_x(), max_y(), hi_res);
    cursor_arm_x = m.cursor_arm_x;
    cursor_arm_y = m.cursor_arm_y;
    set_char_size(m.cell_w, m.cell_h);
    set_write_mode(WRITE_XOR);
    set_color(128);
    hide_cursor();
    set_write_mode(WRITE_REPLACE);

    const Rect screen = {0, 0, max_x(), max_y()};
    scale_panel(region_edit_panel, LAYOUT_SPACE, screen);
    scale_panel(region_field_panel, LAYOUT_SPACE, screen);
    scale_panel(save_changes_panel, LAYOUT_SPACE, screen);
    if (standalone) show_banner();
    allocate_saved_areas();

    mirror_x = 0;
    mirror_y = 0;
    image_handle = 0;
    ems_cache_init();  // without EMS only the capture fails
    load_config();
    // Their statuses are not acted on: a capture reports its own.
    board_setup(camera);
    board_idle();
    layout_image_rect();
    load_ui_palette();

    pointer_install();
    set_color(65);
    pointer_set_limits({cursor_arm_x, image_rect.y0, static_cast<int16_t>(max_x() - cursor_arm_x),
                        static_cast<int16_t>(max_y() - cursor_arm_y)});
    // Placed once the limits are the screen's: the driver's reset range is
    // 640 wide and would cut a position on a 1024 x 768 screen
    // (docs/BEHAVIOUR.md, Mends).
    pointer_set_pos(Cursor_x, Cursor_y);
    set_char_size(m.cell_w, m.cell_h);
    changed = 0;

    run_region_edit_screen();
    if (key_peek()) key_read();
    config_exit(0);
}
