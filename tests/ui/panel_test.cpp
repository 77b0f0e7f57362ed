// The panel tables scaled to both screen modes, the bevel sizes, the
// palette, and scaling onto a rectangle whose corners are exchanged.
#include <array>

#include "graphics/video.h"
#include "tests/ui/ui_test.h"
#include "ui/colours.h"
#include "ui/panel_tables.h"

namespace kvtest {
namespace {

// Checks the global panel tables, interface colours and palette as they stand once start has
// brought up a 640 or 1024 wide screen. The tests share those globals, so the expected pixels hold
// only for the mode started last, and a test that visits both modes powers off between the two
// starts. The mirrored scaling test instead hands scale_panel a panel of its own and starts no
// screen.
class Panels : public UiTest {};

struct ScaledCase {
    int width;
    Panel* panel;
    int item;  // -1: the work rectangle
    Rect pixels;
};

// Each mode has its own measured corners because the 1024 figures are not the 640 ones times 1.6:
// 174 * 1.6 is 278.4, yet 279 is expected, and 4 gives 7.
const ScaledCase SCALED[] = {
    {640, &region_edit_panel, EDIT_ADD, {174, 459, 209, 475}},
    {640, &region_edit_panel, EDIT_CAPTURE, {369, 459, 434, 475}},
    {640, &region_edit_panel, EDIT_TITLE, {4, 459, 164, 475}},
    {640, &region_edit_panel, EDIT_PREV, {254, 459, 269, 475}},
    {640, &region_edit_panel, -1, {9, 2, 637, 446}},
    {640, &region_field_panel, FIELD_BACKGROUND, {194, 359, 534, 459}},
    {640, &save_changes_panel, QUESTION_BACKGROUND, {469, 394, 629, 449}},
    {1024, &region_edit_panel, EDIT_ADD, {279, 735, 335, 760}},
    {1024, &region_edit_panel, EDIT_CAPTURE, {591, 735, 695, 760}},
    {1024, &region_edit_panel, EDIT_TITLE, {7, 735, 263, 760}},
    {1024, &region_edit_panel, EDIT_CANCEL, {919, 735, 1015, 760}},
    {1024, &region_edit_panel, -1, {15, 4, 1019, 714}},
    {1024, &region_field_panel, FIELD_BACKGROUND, {311, 575, 855, 735}},
    {1024, &save_changes_panel, QUESTION_BACKGROUND, {751, 631, 1007, 719}},
};

TEST_F(Panels, ScaledToBothModes) {
    for (int width : {640, 1024}) {
        start(width);
        for (const ScaledCase& c : SCALED) {
            if (c.width != width) continue;
            const Rect& got = c.item < 0 ? c.panel->work_rect : c.panel->items[c.item].rect;
            EXPECT_EQ(got, c.pixels) << width << " item " << c.item;
        }
        pc::power_off();
    }
}

TEST_F(Panels, KeysAndStatesSurviveScaling) {
    start(640);
    // Letter keys are plain characters; a key without a character has its scan code in the high
    // byte and zero below, as 0x4800 for Up. Items that answer to no key hold 0.
    struct {
        int item;
        uint16_t key;
        uint8_t state;
    } expected[] = {{EDIT_PREV, 0x4800, ITEM_UP},  {EDIT_TITLE, 0, ITEM_TITLE},
                    {EDIT_ADD, 'A', ITEM_DISABLED}, {EDIT_REGION, 'E', ITEM_UP},
                    {EDIT_REDRAW, 'R', ITEM_DISABLED}, {EDIT_CANCEL, 0x4400, ITEM_UP},
                    {EDIT_NEXT, 0x5000, ITEM_UP},  {EDIT_BACKGROUND, 0, ITEM_DISABLED}};
    EXPECT_EQ(region_edit_panel.item_count, 12);
    EXPECT_EQ(region_field_panel.item_count, 11);
    EXPECT_EQ(save_changes_panel.item_count, 4);
    for (const auto& e : expected) {
        EXPECT_EQ(region_edit_panel.items[e.item].key, e.key) << e.item;
        EXPECT_EQ(region_edit_panel.items[e.item].state, e.state) << e.item;
    }
}

// Backgrounds lie after the items they enclose, so the hit test, which
// takes the first item containing the point, finds every button itself.
TEST_F(Panels, HitTestFindsButtonsBeforeBackgrounds) {
    start(640);
    for (Panel* p : {&region_edit_panel, &region_field_panel, &save_changes_panel})
        for (int i = 0; i < p->item_count - 1; ++i) {  // all but the background
            const Rect& r = p->items[i].rect;
            const int x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
            int first = 0;
            // The search needs no end check: the centre of item i lies inside item i, so it stops
            // there at the latest. Stopping earlier means a previous item covers that centre and
            // would take the press. Edges count as inside.
            while (!(x >= p->items[first].rect.x0 && x <= p->items[first].rect.x1 &&
                     y >= p->items[first].rect.y0 && y <= p->items[first].rect.y1))
                ++first;
            EXPECT_EQ(first, i) << "panel of " << p->item_count << " items";
        }
}

// Onto a rectangle with exchanged corners, items are put back in order but
// the work rectangle keeps the order the mapping gives it.
TEST_F(Panels, MirroredTargetReordersItemsOnly) {
    PanelItem items[] = {{{0, 0, 100, 50}, 'X', ITEM_UP}};
    Panel p = {1, {10, 20, 30, 40}, items};
    // The mapping is 200 - 2 * v on both axes. The item's x 0 and 100 become 200 and 0, its y 0
    // and 50 become 200 and 100, then each pair is sorted. The work rectangle's 10, 20, 30, 40
    // become 180, 160, 140, 120 and stay unsorted.
    scale_panel(p, {0, 0, 100, 100}, {200, 200, 0, 0});
    EXPECT_EQ(items[0].rect, (Rect{0, 100, 200, 200}));
    EXPECT_EQ(p.work_rect, (Rect{180, 160, 140, 120}));
    EXPECT_EQ(items[0].key, 'X');
}

TEST_F(Panels, BevelSizesFollowTheMode) {
    start(640);
    EXPECT_EQ(ui_colours.bevel_w, 1);
    EXPECT_EQ(ui_colours.bevel_h, 1);
    pc::power_off();
    start(1024);
    EXPECT_EQ(ui_colours.bevel_w, 3);
    EXPECT_EQ(ui_colours.bevel_h, 3);
    // These are palette indices from 64 up: face 76 is the grey of level 40, light 73 level 55 and
    // shade 74 level 16.
    EXPECT_EQ(ui_colours.face_colour, 76);
    EXPECT_EQ(ui_colours.flat_colour, 65);
    EXPECT_EQ(ui_colours.hot_colour, 68);
    EXPECT_EQ(ui_colours.text_colour, 64);
    EXPECT_EQ(ui_colours.title_colour, 67);
    EXPECT_EQ(ui_colours.light_colour, 73);
    EXPECT_EQ(ui_colours.shade_colour, 74);
}

TEST_F(Panels, PaletteLeavesTheUnusedEntriesAlone) {
    start(640);
    auto dac = [](int i) {
        int16_t r = 0, g = 0, b = 0;
        video_driver.read_dac(static_cast<int16_t>(i), &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    // Set before the load, with a colour the load writes nowhere, so any overwriting shows.
    set_palette_entry(100, 1, 2, 3);  // an entry the program does not load
    load_ui_palette();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(dac(i), (std::array<int, 3>{i, i, i})) << i;
    const std::array<int, 3> named[] = {{0, 0, 0},   {0, 0, 63},   {0, 63, 0},   {0, 63, 63},
                                        {63, 0, 0},  {63, 0, 63},  {63, 63, 0},  {63, 63, 35},
                                        {63, 63, 63}, {55, 55, 55}, {16, 16, 16}, {32, 32, 32},
                                        {40, 40, 40}};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(dac(64 + i), named[i]) << 64 + i;
    EXPECT_EQ(dac(100), (std::array<int, 3>{1, 2, 3}));
    // XOR drawing with colour 128 moves a pixel from 0..127 into this half, as 76 to 204, so one
    // colour throughout makes the overlay look the same over any background.
    for (int i = 128; i < 256; ++i) EXPECT_EQ(dac(i), (std::array<int, 3>{63, 0, 63})) << i;
}

}  // namespace
}  // namespace kvtest
