// The region edit screen's button bar in both modes, one item in each
// state and a message box open, written as a palette PNG while the box
// waits. With KVCAM_UPDATE_DOCS=1 the pictures go to docs/ (they are
// checked in), else to the build tree.
#include <cstdlib>
#include <filesystem>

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

// The labels and hot letters of the region edit screen; rEgion latched down
// as while the field editor is open, Add and Redraw disabled.
const Label LABELS[] = {
    {EDIT_TITLE, "Region Edit Screen", -1, ITEM_TITLE},
    {EDIT_ADD, "Add", 0, ITEM_DISABLED},
    {EDIT_DEL, "Del", 0, ITEM_UP},
    {EDIT_REGION, "rEgion", 1, ITEM_DOWN},
    {EDIT_CAPTURE, "Capture", 0, ITEM_UP},
    {EDIT_REDRAW, "Redraw", 0, ITEM_DISABLED},
    {EDIT_SAVE, "Save", 0, ITEM_UP},
    {EDIT_CANCEL, "Cancel", -1, ITEM_UP},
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

    erase_rect(full);
    set_panel(&region_edit_panel);
    const Rect& work = region_edit_panel.work_rect;
    fill({static_cast<int16_t>(work.x0 + 2 * cursor_arm_x), static_cast<int16_t>(work.y0 + 3 * cursor_arm_y),
          static_cast<int16_t>(work.x1 - 2 * cursor_arm_x), static_cast<int16_t>(work.y1 - 3 * cursor_arm_y)},
         75);  // the empty image area
    fill(region_edit_panel.items[EDIT_BACKGROUND].rect, 65);
    for (const Label& l : LABELS) {
        region_edit_panel.items[l.item].state = l.state;
        draw_item(int16_t(l.item), l.text, int16_t(l.hot));
    }
    draw_arrow_button(region_edit_panel.items[EDIT_PREV], ARROW_UP, 1);
    draw_arrow_button(region_edit_panel.items[EDIT_NEXT], ARROW_DOWN, 1);

    const Pixels bar = grab(region_edit_panel.items[EDIT_BACKGROUND].rect);
    message_box(10, 200, "This region overlaps another.");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    EXPECT_EQ(grab(region_edit_panel.items[EDIT_BACKGROUND].rect), bar);

    // Faces by state, and red hot letters on the raised and latched buttons only.
    for (const Label& l : LABELS) {
        const Rect& r = region_edit_panel.items[l.item].rect;
        const int face[] = {76, 76, 65, 67};
        EXPECT_EQ(pixel(r.x0 + 2 * ui_colours.bevel_w + 1, r.y0 + ui_colours.bevel_h + 1), face[l.state])
            << l.text;
        EXPECT_EQ(where(r, 68).empty(), l.hot < 0 || l.state >= ITEM_DISABLED) << l.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Screenshot, ::testing::Values(640, 1024));

}  // namespace
}  // namespace kvtest
