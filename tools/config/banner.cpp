// The banner shown while config starts on its own screen.
#include <cstring>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "tools/config/startup.h"

namespace {

constexpr const char* BANNER[2] = {
    "CONFIG",
    "Camera configuration for the KV310 CCD controller",
};

}  // namespace

void show_banner() {
    const int cw = char_width(), ch = char_height();
    set_write_mode(WRITE_REPLACE);
    for (int line = 0; line < 2; ++line) {
        const int n = static_cast<int>(std::strlen(BANNER[line]));
        const int x = (max_x() - n * cw) / 2;
        const int y = line == 0 ? (max_y() - ch) / 2 : (max_y() + ch) / 2;
        move_to(static_cast<int16_t>(x), static_cast<int16_t>(y));
        // Set once, before the first line; the second is drawn in the same colour.
        if (line == 0) set_color(70);
        draw_text(BANNER[line]);
    }
    delay_ms(2000);
}
