// Colour roles and the program's palette.
#include "ui/colours.h"

#include <iterator>

#include "graphics/video.h"

UiColours ui_colours;

void set_ui_colours(int16_t face, int16_t flat, int16_t hot, int16_t text, int16_t title,
                    int16_t light, int16_t shade) {
    ui_colours.face_colour = face;
    ui_colours.flat_colour = flat;
    ui_colours.hot_colour = hot;
    ui_colours.text_colour = text;
    ui_colours.title_colour = title;
    ui_colours.light_colour = light;
    ui_colours.shade_colour = shade;
    // 1 pixel at 640 x 480, 3 at 1024 x 768.
    ui_colours.bevel_w = static_cast<int16_t>(max_x() * 0.003);
    ui_colours.bevel_h = static_cast<int16_t>(max_y() * 0.004);
}

namespace {

struct Level {
    int16_t r, g, b;
};

// Entries 64..76; 77..127 are left as the mode set them.
constexpr Level named[] = {
    {0, 0, 0},     // 64 black
    {0, 0, 63},    // 65 blue
    {0, 63, 0},    // 66 green
    {0, 63, 63},   // 67 cyan
    {63, 0, 0},    // 68 red
    {63, 0, 63},   // 69 magenta
    {63, 63, 0},   // 70 yellow
    {63, 63, 35},  // 71 pale yellow
    {63, 63, 63},  // 72 white
    {55, 55, 55},  // 73 light grey
    {16, 16, 16},  // 74 dark grey
    {32, 32, 32},  // 75 mid grey
    {40, 40, 40},  // 76 panel grey
};

}  // namespace

void ui_palette_levels(uint8_t levels[256][3]) {
    for (int i = 0; i < 256; ++i) levels[i][0] = levels[i][1] = levels[i][2] = 0;
    for (int i = 0; i < 64; ++i) levels[i][0] = levels[i][1] = levels[i][2] = static_cast<uint8_t>(i);
    int index = 64;
    for (const Level& c : named) {
        levels[index][0] = static_cast<uint8_t>(c.r), levels[index][1] = static_cast<uint8_t>(c.g);
        levels[index++][2] = static_cast<uint8_t>(c.b);
    }
    // XOR with 128 maps every colour in use onto the overlay colour.
    for (int i = 128; i < 256; ++i) levels[i][0] = 63, levels[i][1] = 0, levels[i][2] = 63;
}

void load_ui_palette() {
    uint8_t levels[256][3];
    ui_palette_levels(levels);
    for (int16_t i = 0; i < 256; ++i) {
        if (i >= 64 + static_cast<int16_t>(std::size(named)) && i < 128) continue;  // as the mode set them
        set_palette_entry(i, levels[i][0], levels[i][1], levels[i][2]);
    }
    set_ui_colours(76, 65, 68, 64, 67, 73, 74);
}
