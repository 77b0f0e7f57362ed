// Message boxes.
#include "ui/message_box.h"

#include <cstring>

#include "graphics/font.h"
#include "graphics/video.h"
#include "ui/saved_area.h"
#include "ui/text_box.h"
#include "ui/wait.h"

// Saves the pixels under the box before drawing over them, and frees the saved area only after it
// has been put back.
void message_box(int16_t x, int16_t y, const char* text) {
    const int cw = char_width(), ch = char_height();
    const int n = static_cast<int>(std::strlen(text));
    // Ten characters in 8 x 16 cells give x1 = x + 12 + 80 and y1 = y + 32.
    const Rect r = {x, y, static_cast<int16_t>(x + static_cast<int>(1.5 * cw) + n * cw),
                    static_cast<int16_t>(y + 2 * ch)};
    set_palette_entry(96, 40, 0, 0);  // dark red
    SavedArea area = alloc_saved_area(r, 96);
    if (!area) return;  // the memory failure box has been shown instead
    draw_text_box(r, area, text, 64, 96, 70);
    wait_for_user();
    restore_area(r, area);
    free_saved_area(area, r);
}
