// capture_command: the Capture button of the region edit screen.
#include "camera/board.h"
#include "camera/board_lists.h"
#include "config/exit.h"
#include "config/globals.h"
#include "config/record.h"
#include "ems/ems.h"
#include "image/capture.h"
#include "image/capture_busy.h"
#include "image/display.h"
#include "input/input.h"
#include "regions/capture_command.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"
#include "ui/panel_tables.h"
#include "ui/range_bar.h"
#include "ui/value_entry.h"

namespace {

// Limits of the values the grey-level bar's boxes take.
constexpr int32_t RANGE_MIN = -2147483647, RANGE_MAX = 2147483647;

}  // namespace

// Runs one full-frame capture from exposure entry to drawn picture. The dialog edits a local copy,
// so cancelling leaves both Exposure and the held frame as they were.
int16_t capture_command() {
    int32_t exposure = static_cast<int32_t>(Exposure);
    if (exposure_dialog(1, &exposure) != 0) return 1;
    Exposure = static_cast<uint32_t>(exposure);

    // The old frame goes before the new capture, so a failed capture leaves none. The zeroed
    // handle matters: the field editor restores outlines from the frame only while image_handle is
    // nonzero.
    if (image_handle != 0) {
        ems_cache_flush();
        ems_free(image_handle);
        image_handle = 0;
    }
    // Bounds are inclusive: a serial size of 512 gives 0 to 511.
    const CaptureRegion whole = {0, static_cast<int16_t>(camera.Serial_size - 1), 0,
                                 static_cast<int16_t>(camera.Parallel_size - 1), 1, 1};
    const bool frame_transfer = board_copy.frame_transfer != 0;
    if (frame_transfer) board_open_shutter();
    // Set for this capture only, and cleared before the status test so the failure return also
    // leaves it null.
    capture_progress = &capture_busy_box;
    const int16_t status = capture_regions(&whole, &image_handle, 1);
    capture_progress = nullptr;
    if (status != CAPTURE_OK) {
        if (frame_transfer) board_close_shutter();
        return status;
    }
    if (frame_transfer) {
        board_close_shutter();
        board_idle();
    }

    int32_t min = 0, max = 0;
    image_min_max(image_handle, ccd_rect, &min, &max, swap_axes, PIXEL_U16);
    // Set before drawing, which takes its black and white levels from here.
    display_range.low = min;
    display_range.high = max;
    range_bar_show(region_edit_panel.items[EDIT_RANGE_BAR].rect, max, min, max, min, RANGE_MIN, RANGE_MAX);
    // A waiting key would stop the drawing.
    while (key_peek() != 0) key_read();
    // Only lack of memory ends the program; a drawing stopped by a key still returns 0.
    if (draw_image(image_handle, ccd_rect, image_rect, static_cast<int16_t>(camera.Serial_size), display_range.low,
                   display_range.high, mirror_x, mirror_y, swap_axes, PIXEL_U16) == IMAGE_NO_MEMORY)
        config_exit(11);
    return 0;
}
