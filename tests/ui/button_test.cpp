// Corner fills, bevel boxes, items in their four states with their labels
// and hot letters, edge repaints and arrow buttons, read back from the
// screen by colour number.
#include <algorithm>
#include <set>

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "tests/ui/ui_test.h"
#include "ui/arrow_button.h"
#include "ui/bevel.h"
#include "ui/colours.h"
#include "ui/item.h"
#include "ui/panel_tables.h"

namespace kvtest {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet as_set(const std::vector<std::pair<int, int>>& v) { return {v.begin(), v.end()}; }

PixelSet shifted(const PixelSet& s, int dx, int dy) {
    PixelSet out;
    for (auto [x, y] : s) out.emplace(x + dx, y + dy);
    return out;
}

class Buttons : public UiTest {
protected:
    // Pixels of colour inside r grown by m on every side.
    PixelSet in(const Rect& r, int colour, int m = 0) {
        return as_set(where({static_cast<int16_t>(r.x0 - m), static_cast<int16_t>(r.y0 - m),
                             static_cast<int16_t>(r.x1 + m), static_cast<int16_t>(r.y1 + m)},
                            colour));
    }
    // What text looks like drawn at (x, y) in colour on a clean part of the
    // screen, moved back to (x, y).
    PixelSet text_at(int x, int y, const char* text, int colour) {
        const int dy = 150;  // the upper half of the screen is clean
        set_write_mode(WRITE_REPLACE);
        set_color(static_cast<int16_t>(colour));
        move_to(static_cast<int16_t>(x), static_cast<int16_t>(y - dy));
        draw_text(text);
        const Rect area = {static_cast<int16_t>(x - 2), static_cast<int16_t>(y - dy - 30),
                           static_cast<int16_t>(x + 200), static_cast<int16_t>(y - dy + 2)};
        PixelSet s = shifted(in(area, colour), 0, dy);
        fill(area, 0);
        return s;
    }
    const PanelItem& item(int i) { return region_edit_panel.items[i]; }
};

struct CornerCase {
    int kind;
    Rect r;
    PixelSet pixels;
};

const CornerCase CORNERS[] = {
    {LOWER_LEFT, {0, 0, 4, 2}, {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    {UPPER_LEFT, {0, 0, 4, 2}, {{0, 2}, {0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    {UPPER_RIGHT, {0, 0, 4, 2}, {{4, 2}, {2, 1}, {3, 1}, {4, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    {LOWER_RIGHT, {0, 0, 4, 2}, {{4, 0}, {2, 1}, {3, 1}, {4, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    // Height 0: one pixel at the start corner of the kind.
    {LOWER_LEFT, {3, 5, 9, 5}, {{3, 5}}},
    {UPPER_LEFT, {3, 5, 9, 5}, {{3, 5}}},
    {UPPER_RIGHT, {3, 5, 9, 5}, {{9, 5}}},
    {LOWER_RIGHT, {3, 5, 9, 5}, {{9, 5}}},
    // Negative height: nothing.
    {LOWER_LEFT, {3, 6, 9, 5}, {}},
};

TEST_F(Buttons, CornerFills) {
    start(640);
    set_write_mode(WRITE_REPLACE);
    set_color(70);
    const int ox = 100, oy = 100;  // away from the screen's edge
    for (const CornerCase& c : CORNERS) {
        fill({0, 0, 300, 300}, 0);
        fill_corner({static_cast<int16_t>(c.r.x0 + ox), static_cast<int16_t>(c.r.y0 + oy),
                     static_cast<int16_t>(c.r.x1 + ox), static_cast<int16_t>(c.r.y1 + oy)},
                    c.kind);
        EXPECT_EQ(shifted(in({0, 0, 300, 300}, 70), -ox, -oy), c.pixels)
            << "kind " << c.kind << " " << ::testing::PrintToString(c.r);
    }
}

TEST_F(Buttons, CornerFillFollowsTheWriteMode) {
    start(640);
    fill({100, 100, 104, 102}, 5);
    set_write_mode(WRITE_XOR);
    set_color(128);
    fill_corner({100, 100, 104, 102}, LOWER_LEFT);
    EXPECT_EQ(pixel(100, 100), 5 ^ 128);
    EXPECT_EQ(pixel(104, 102), 5 ^ 128);
    EXPECT_EQ(pixel(104, 100), 5);
}

// At 1024 x 768 the bands are 3 pixels: 4 rows and columns from the edge,
// both ends included.
TEST_F(Buttons, BevelBoxBandsAndCutCorners) {
    start(1024);
    const Rect r = {100, 100, 140, 120};
    struct Probe {
        int x, y, raised, sunken;
    } probes[] = {
        {120, 110, 76, 76},  // face
        {120, 103, 73, 74},  // top band, last row
        {120, 104, 76, 76},  // below it
        {103, 110, 73, 74},  // left band
        {120, 117, 74, 73},  // bottom band
        {137, 110, 74, 73},  // right band
        {100, 120, 73, 74},  // lower-left corner: lit half at the outer corner
        {103, 120, 74, 73},
        {140, 100, 74, 73},  // upper-right corner: shaded half at the outer corner
        {137, 100, 73, 74},
    };
    set_write_mode(WRITE_REPLACE);
    draw_bevel_box(r, 76, 73, 74);
    for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.raised) << p.x << "," << p.y;
    draw_bevel_box(r, 76, 74, 73);
    for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.sunken) << p.x << "," << p.y;
}

// With bevels far apart in size the wider band is cut to twice the other.
TEST_F(Buttons, BevelBoxKeepsBandsInProportion) {
    start(640);
    ui_colours.bevel_w = 5;
    ui_colours.bevel_h = 1;
    draw_bevel_box({100, 100, 140, 120}, 76, 73, 74);
    EXPECT_EQ(pixel(102, 110), 73);
    EXPECT_EQ(pixel(103, 110), 76);
    EXPECT_EQ(pixel(138, 110), 74);
    EXPECT_EQ(pixel(137, 110), 76);
}

TEST_F(Buttons, LabelIsCentredAndCut) {
    start(640);
    set_panel(&region_edit_panel);
    region_edit_panel.items[EDIT_ADD].state = ITEM_UP;
    const Rect& add = item(EDIT_ADD).rect;  // (174, 459)-(209, 475): room for 3 characters
    struct {
        const char* label;
        const char* drawn;
        int x;
    } cases[] = {{"Add", "Add", 180}, {"Address", "Add", 180}, {"A", "A", 188}, {"", "", 192}};
    for (const auto& c : cases) {
        draw_item(EDIT_ADD, c.label, -1);
        EXPECT_EQ(in(add, 64), text_at(c.x, 474, c.drawn, 64)) << c.label;
    }
}

TEST_F(Buttons, StatesFrameAndFill) {
    start(640);
    set_panel(&region_edit_panel);
    const Rect& r = item(EDIT_DEL).rect;
    struct {
        uint8_t state;
        int face;
    } cases[] = {{ITEM_UP, 76}, {ITEM_DOWN, 76}, {ITEM_DISABLED, 65}, {ITEM_TITLE, 67}};
    for (const auto& c : cases) {
        fill(full, 0);
        region_edit_panel.items[EDIT_DEL].state = c.state;
        set_write_mode(WRITE_XOR);  // draw_item sets its own mode
        draw_item(EDIT_DEL, "Del", 0);
        EXPECT_EQ(get_write_mode(), WRITE_REPLACE);
        EXPECT_EQ(pixel((r.x0 + r.x1) / 2, r.y0 + 2), c.face) << int(c.state);
        // The black outline lies one pixel outside the item, all round.
        for (int x = r.x0 - 1; x <= r.x1 + 1; ++x) {
            EXPECT_EQ(pixel(x, r.y0 - 1), 64);
            EXPECT_EQ(pixel(x, r.y1 + 1), 64);
        }
        for (int y = r.y0 - 1; y <= r.y1 + 1; ++y) {
            EXPECT_EQ(pixel(r.x0 - 1, y), 64);
            EXPECT_EQ(pixel(r.x1 + 1, y), 64);
        }
        const bool hot = c.state == ITEM_UP || c.state == ITEM_DOWN;
        EXPECT_EQ(in(r, 68).empty(), !hot) << "red letter, state " << int(c.state);
    }
}

TEST_F(Buttons, UnknownStateDrawsNothing) {
    start(640);
    set_panel(&region_edit_panel);
    region_edit_panel.items[EDIT_DEL].state = 7;
    const Pixels before = grab_screen();
    draw_item(EDIT_DEL, "Del", 0);
    EXPECT_EQ(grab_screen(), before);
}

TEST_F(Buttons, HotLetterIsRedAndBold) {
    start(640);
    set_panel(&region_edit_panel);
    const Rect& r = item(EDIT_REGION).rect;
    draw_item(EDIT_REGION, "rEgion", 1);
    // "rEgion" in (299, 459)-(364, 475): its 6 characters start at x = 308.
    PixelSet red = text_at(308 + 8, 474, "E", 68);
    PixelSet bold = text_at(308 + 9, 474, "E", 68);
    red.insert(bold.begin(), bold.end());
    EXPECT_EQ(in(r, 68), red);
}

// A hot index past the end of the label names no letter: none is drawn.
TEST_F(Buttons, HotIndexPastTheLabelDrawsNoLetter) {
    start(640);
    set_panel(&region_edit_panel);
    draw_item(EDIT_DEL, "Del", 3);
    EXPECT_TRUE(in(item(EDIT_DEL).rect, 68).empty());
    EXPECT_FALSE(in(item(EDIT_DEL).rect, 64).empty());
}

// A latched-down button's label and hot letter sink by bevel_w.
TEST_F(Buttons, DownLabelMovesRightByTheBevel) {
    start(1024);
    set_panel(&region_edit_panel);
    const Rect& r = item(EDIT_SAVE).rect;
    region_edit_panel.items[EDIT_SAVE].state = ITEM_UP;
    draw_item(EDIT_SAVE, "Save", 0);
    const PixelSet up_text = in(r, 64), up_hot = in(r, 68);
    region_edit_panel.items[EDIT_SAVE].state = ITEM_DOWN;
    draw_item(EDIT_SAVE, "Save", 0);
    ASSERT_FALSE(up_hot.empty());
    EXPECT_EQ(in(r, 64), shifted(up_text, 3, 0));
    EXPECT_EQ(in(r, 68), shifted(up_hot, 3, 0));
}

TEST_F(Buttons, OneCellWideItemHasAnEmptyLabel) {
    start(640);
    PanelItem items[] = {{{100, 100, 108, 116}, 'X', ITEM_UP}};
    Panel narrow = {1, {0, 0, 0, 0}, items};
    set_panel(&narrow);
    draw_item(0, "Xylophone", -1);
    EXPECT_TRUE(in(items[0].rect, 64).empty());
}

TEST_F(Buttons, EdgesRepaintOnlyTheBands) {
    start(1024);
    set_panel(&region_edit_panel);
    const Rect& r = item(EDIT_DEL).rect;
    draw_item(EDIT_DEL, "Del", 0);
    const Pixels up = grab(r);
    set_write_mode(WRITE_XOR);
    draw_item_edges(item(EDIT_DEL), 1);
    EXPECT_EQ(get_write_mode(), WRITE_XOR);  // the caller's mode comes back
    const Pixels down = grab(r);
    auto in_band = [&](int x, int y) {
        return x <= r.x0 + 3 || x >= r.x1 - 3 || y <= r.y0 + 3 || y >= r.y1 - 3;
    };
    int changed = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            if (up.at(x, y) == down.at(x, y)) continue;
            ++changed;
            EXPECT_TRUE(in_band(x, y)) << x << "," << y;
        }
    EXPECT_GT(changed, 0);
    const int mx = (r.x0 + r.x1) / 2;
    EXPECT_EQ(down.at(mx, r.y0), 74);  // top band shaded
    EXPECT_EQ(down.at(mx, r.y1), 73);  // bottom band lit
    // Lower-left corner: the lit half on the bottom band's side.
    EXPECT_EQ(down.at(r.x0, r.y1), 74);
    EXPECT_EQ(down.at(r.x0 + 3, r.y1), 73);
    set_write_mode(WRITE_REPLACE);
    draw_item_edges(item(EDIT_DEL), 0);
    const Pixels raised = grab(r);
    EXPECT_EQ(raised.at(mx, r.y0), 73);
    EXPECT_EQ(raised.at(mx, r.y1), 74);
    EXPECT_EQ(raised.at(r.x0, r.y1 - 3), 73);  // the lit half on the left band's side
    EXPECT_EQ(raised.at(r.x0, r.y1), 74);
}

// The region edit screen's labels in the cell the font was last given:
// centred and cut by that cell, the hot letter red and bold on its own
// character, and nothing of the label outside the button's frame.
class CellButtons : public Buttons, public ::testing::WithParamInterface<Screen> {};

struct LabelCase {
    int item;
    const char* label;
    int hot;
};

const LabelCase EDIT_LABELS[] = {
    {EDIT_ADD, "Add", 0},         {EDIT_DEL, "Del", 0},   {EDIT_REGION, "rEgion", 1},
    {EDIT_CAPTURE, "Capture", 0}, {EDIT_REDRAW, "Redraw", 0}, {EDIT_SAVE, "Save", 0},
    {EDIT_CANCEL, "Cancel", -1},
};

TEST_P(CellButtons, LabelsLaidOutInTheFontsCell) {
    const Screen& screen = GetParam();
    start(screen);
    set_panel(&region_edit_panel);
    const int cw = screen.cell_w, ch = screen.cell_h;
    for (uint8_t state : {ITEM_UP, ITEM_DOWN})
        for (const LabelCase& c : EDIT_LABELS) {
            SCOPED_TRACE(std::string(c.label) + (state == ITEM_UP ? " up" : " down"));
            fill(full, 0);
            region_edit_panel.items[c.item].state = state;
            const Rect& r = item(c.item).rect;
            draw_item(int16_t(c.item), c.label, int16_t(c.hot));

            const int w = r.x1 - r.x0;
            const std::string cut = std::string(c.label).substr(0, static_cast<size_t>(w / cw - 1));
            const int sink = state == ITEM_DOWN ? ui_colours.bevel_w : 0;
            const int lx = r.x0 + (w - static_cast<int>(cut.size()) * cw) / 2 + 1 + sink;
            const int ly = r.y1 - ((r.y1 - r.y0) - ch) / 2;
            PixelSet red;
            if (c.hot >= 0) {
                const char letter[2] = {c.label[c.hot], '\0'};
                red = text_at(lx + c.hot * cw, ly, letter, 68);
                const PixelSet bold = text_at(lx + c.hot * cw + 1, ly, letter, 68);
                red.insert(bold.begin(), bold.end());
                ASSERT_FALSE(red.empty());
            }
            PixelSet black;
            for (auto p : text_at(lx, ly, cut.c_str(), 64))
                if (!red.count(p)) black.insert(p);
            EXPECT_EQ(in(r, 68), red);
            EXPECT_EQ(in(r, 64), black);

            // Outside the item only the one-pixel black outline.
            const PixelSet around = in(r, 64, 2 * cw);
            for (auto [x, y] : around) {
                const bool inside = x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
                const bool outline = x == r.x0 - 1 || x == r.x1 + 1 || y == r.y0 - 1 || y == r.y1 + 1;
                EXPECT_TRUE(inside || outline) << x << "," << y;
            }
            EXPECT_EQ(in(r, 68, 2 * cw), red);
            // The label keeps off the side bevels.
            const Rect b = bounds(r, 64);
            if (b.x0 >= 0) {
                EXPECT_GT(b.x0, r.x0 + ui_colours.bevel_w);
                EXPECT_LT(std::max<int>(b.x1, red.empty() ? 0 : red.rbegin()->first),
                          r.x1 - ui_colours.bevel_w);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Screens, CellButtons, ::testing::ValuesIn(SCREENS), screen_name);

struct ArrowCase {
    int direction, lit, colour;
    int apex_y, base_y;
};

TEST_F(Buttons, ArrowHeads) {
    start(640);
    const Rect& r = item(EDIT_PREV).rect;  // (254, 459)-(269, 475)
    const ArrowCase cases[] = {{ARROW_UP, 1, 68, 464, 470},
                               {ARROW_UP, 0, 64, 464, 470},
                               {ARROW_DOWN, 1, 68, 470, 464},
                               {ARROW_DOWN, 0, 64, 470, 464}};
    for (const ArrowCase& c : cases) {
        set_write_mode(WRITE_XOR);
        draw_arrow_button(item(EDIT_PREV), c.direction, c.lit);
        EXPECT_EQ(bounds(r, c.colour), (Rect{259, 464, 264, 470})) << c.direction << c.lit;
        EXPECT_EQ(in({254, static_cast<int16_t>(c.apex_y), 269, static_cast<int16_t>(c.apex_y)},
                     c.colour),
                  (PixelSet{{261, c.apex_y}}));
        EXPECT_EQ(in({254, static_cast<int16_t>(c.base_y), 269, static_cast<int16_t>(c.base_y)},
                     c.colour)
                      .size(),
                  6u);
        EXPECT_TRUE(in(r, c.lit ? 64 : 68).empty());
        EXPECT_EQ(pixel(r.x0 + 1, r.y0 + 5), 73);  // the button's lit left band
    }
}

}  // namespace
}  // namespace kvtest
