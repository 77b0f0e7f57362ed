// The region edit screen in both modes as it stands while the field
// editor is open and a typed offset has just been refused: rEgion latched
// down, the rest of the button bar disabled, the editor's fields raised,
// and the message box over it all. Written as a palette PNG while the box
// waits. With KVCAM_UPDATE_DOCS=1 the pictures go to docs/ (they are
// checked in), else to the build tree.
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "graphics/video.h"
#include "input/input.h"
#include "tests/ui/ui_test.h"
#include "ui/arrow_button.h"
#include "ui/colours.h"
#include "ui/cursor.h"
#include "ui/item.h"
#include "ui/message_box.h"
#include "ui/panel_tables.h"

namespace kvtest {
namespace {

struct Label {
    int item;
    const char* text;
    int hot;
    uint8_t state;
};

// The bar while the field editor is open: every main button but rEgion
// disabled, rEgion latched down.
const Label BAR[] = {
    {EDIT_TITLE, "Region Edit Screen", -1, ITEM_TITLE},
    {EDIT_ADD, "Add", 0, ITEM_DISABLED},
    {EDIT_DEL, "Del", 0, ITEM_DISABLED},
    {EDIT_REGION, "rEgion", 1, ITEM_DOWN},
    {EDIT_CAPTURE, "Capture", 0, ITEM_DISABLED},
    {EDIT_REDRAW, "Redraw", 0, ITEM_DISABLED},
    {EDIT_SAVE, "Save", 0, ITEM_DISABLED},
    {EDIT_CANCEL, "Cancel", -1, ITEM_DISABLED},
};

// The field editor on the current region, and its Close button.
const Label FIELDS[] = {
    {FIELD_SER_BIN, "Ser Bin: 1", 4, ITEM_UP},
    {FIELD_SER_OFFSET, "Ser Offset:  40", 4, ITEM_UP},
    {FIELD_SER_SIZE, "Ser size: 200", 0, ITEM_UP},
    {FIELD_ENABLED, "Region enabled", 0, ITEM_UP},
    {FIELD_PAR_BIN, "Par bIn: 2", 5, ITEM_UP},
    {FIELD_PAR_OFFSET, "Par oFfset:  30", 5, ITEM_UP},
    {FIELD_PAR_SIZE, "Par size:  150", 0, ITEM_UP},
    {FIELD_CLOSE, "Close", 0, ITEM_UP},
};

class Screenshot : public UiTest, public ::testing::WithParamInterface<int> {};

TEST_P(Screenshot, RegionEditPanel) {
    const int width = GetParam();
    const std::string name = "region_edit_panel_" + std::to_string(width) + ".png";
    const char* update = std::getenv("KVCAM_UPDATE_DOCS");
    const std::string path = update && *update == '1' ? source_path("docs/" + name)
                                                       : build_path("tests/" + name);
    std::filesystem::remove(path);
    start(width, pc::PIECE_SCRIPT, script("screenshot " + path + "\nkey Enter\n"));

    // The edit screen with two regions, the current one red.
    erase_rect(full);
    set_panel(&region_edit_panel);
    const Rect& work = region_edit_panel.work_rect;
    const Rect image = {static_cast<int16_t>(work.x0 + 2 * cursor_arm_x),
                        static_cast<int16_t>(work.y0 + 3 * cursor_arm_y),
                        static_cast<int16_t>(work.x1 - 2 * cursor_arm_x),
                        static_cast<int16_t>(work.y1 - 3 * cursor_arm_y)};
    fill(region_edit_panel.items[EDIT_BACKGROUND].rect, 65);
    for (const Label& l : BAR) {
        region_edit_panel.items[l.item].state = l.state;
        draw_item(int16_t(l.item), l.text, int16_t(l.hot));
    }
    draw_arrow_button(region_edit_panel.items[EDIT_PREV], ARROW_UP, 1);
    draw_arrow_button(region_edit_panel.items[EDIT_NEXT], ARROW_DOWN, 1);
    fill(image, 75);
    const int w = image.x1 - image.x0, h = image.y1 - image.y0;
    auto outline = [&](int x0, int y0, int x1, int y1, int colour) {
        set_color(static_cast<int16_t>(colour));
        frame_rect({static_cast<int16_t>(image.x0 + w * x0 / 100), static_cast<int16_t>(image.y0 + h * y0 / 100),
                    static_cast<int16_t>(image.x0 + w * x1 / 100), static_cast<int16_t>(image.y0 + h * y1 / 100)});
    };
    outline(8, 6, 47, 36, 68);
    outline(55, 12, 90, 40, 65);

    // The field editor over the lower part of the screen.
    set_panel(&region_field_panel);
    const Rect& bg = region_field_panel.items[FIELD_BACKGROUND].rect;
    fill(bg, 65);
    set_write_mode(WRITE_REPLACE);
    set_color(64);
    frame_rect(bg);
    frame_rect({static_cast<int16_t>(bg.x0 + 3), static_cast<int16_t>(bg.y0 + 3), static_cast<int16_t>(bg.x1 - 3),
                static_cast<int16_t>(bg.y1 - 3)});
    for (const Label& l : FIELDS) {
        region_field_panel.items[l.item].state = l.state;
        draw_item(int16_t(l.item), l.text, int16_t(l.hot));
    }

    const Pixels before = grab_screen();
    message_box(10, 200, "This region overlaps another.");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    EXPECT_EQ(grab_screen(), before);

    // Faces by state, and red hot letters on the raised and latched buttons only.
    const struct {
        const Panel& panel;
        const Label* labels;
        size_t count;
    } groups[] = {{region_edit_panel, BAR, std::size(BAR)}, {region_field_panel, FIELDS, std::size(FIELDS)}};
    for (const auto& g : groups)
        for (const Label* l = g.labels; l != g.labels + g.count; ++l) {
            const Rect& r = g.panel.items[l->item].rect;
            const int face[] = {76, 76, 65, 67};
            EXPECT_EQ(pixel(r.x0 + 2 * ui_colours.bevel_w + 1, r.y0 + ui_colours.bevel_h + 1), face[l->state])
                << l->text;
            EXPECT_EQ(where(r, 68).empty(), l->hot < 0 || l->state >= ITEM_DISABLED) << l->text;
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, Screenshot, ::testing::Values(640, 1024),
                         [](const auto& info) { return info.param == 640 ? "640x480" : "1024x768"; });

}  // namespace
}  // namespace kvtest
