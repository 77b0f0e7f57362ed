// The panel tables in the layout space. The live panels are copies of these
// constant tables, scaled in place at start-up.
#include "ui/panel_tables.h"

#include <array>

#include "input/input.h"

namespace {

// Background items come after the items they enclose: the hit test takes
// the first item containing the point.
constexpr std::array<PanelItem, 12> edit_layout = {{
    {{1594, 2875, 1687, 2975}, KEY_UP, ITEM_UP},
    {{31, 2875, 1031, 2975}, 0, ITEM_TITLE},
    {{1094, 2875, 1312, 2975}, 'A', ITEM_DISABLED},
    {{1344, 2875, 1562, 2975}, 'D', ITEM_UP},
    {{1875, 2875, 2281, 2975}, 'E', ITEM_UP},
    {{2312, 2875, 2719, 2975}, 'C', ITEM_UP},
    {{2750, 2875, 3156, 2975}, 'R', ITEM_DISABLED},
    {{3219, 2875, 3562, 2975}, 'S', ITEM_UP},
    {{3594, 2875, 3969, 2975}, KEY_F10, ITEM_UP},
    {{1719, 2875, 1812, 2975}, KEY_DOWN, ITEM_UP},
    {{31, 2781, 3969, 2862}, 'L', ITEM_DISABLED},
    {{18, 2775, 3987, 2987}, 0, ITEM_DISABLED},
}};
// scale_panel does not reorder the corners of a work rectangle, so the order written here carries
// through to pixels.
constexpr Rect edit_work = {62, 18, 3987, 2794};

// A row's position is its item index, so the rows must stay in step with the FIELD_ constants: row
// 7, KEY_UP, is FIELD_PREV.
constexpr std::array<PanelItem, 11> field_layout = {{
    {{1281, 2312, 2250, 2406}, 'B', ITEM_DISABLED},
    {{1281, 2437, 2250, 2531}, 'O', ITEM_DISABLED},
    {{1281, 2562, 2250, 2656}, 'S', ITEM_DISABLED},
    {{1281, 2687, 2250, 2781}, 'R', ITEM_DISABLED},
    {{2312, 2312, 3281, 2406}, 'I', ITEM_DISABLED},
    {{2312, 2437, 3281, 2531}, 'F', ITEM_DISABLED},
    {{2312, 2562, 3281, 2656}, 'P', ITEM_DISABLED},
    {{1594, 2875, 1687, 2975}, KEY_UP, ITEM_UP},
    {{1719, 2875, 1812, 2975}, KEY_DOWN, ITEM_UP},
    {{2531, 2719, 3281, 2812}, KEY_F10, ITEM_UP},
    {{1219, 2250, 3344, 2875}, 0, ITEM_DISABLED},
}};
// Ends at y = 2156, above the dialog background that starts at 2250.
constexpr Rect field_work = {62, 18, 3987, 2156};

constexpr std::array<PanelItem, 4> question_layout = {{
    {{3000, 2531, 3875, 2625}, 0, ITEM_TITLE},
    {{3000, 2656, 3406, 2750}, 'Y', ITEM_UP},
    {{3469, 2656, 3875, 2750}, 'N', ITEM_UP},
    {{2937, 2469, 3937, 2812}, 0, ITEM_DISABLED},
}};
// Scaling from LAYOUT_SPACE turns this into a single point at the target's top-left corner.
constexpr Rect question_work = {0, 0, 0, 0};

// Writable copies, since scale_panel overwrites the rectangles; the constexpr layouts keep the
// values that a reset needs.
constinit std::array<PanelItem, 12> edit_items = edit_layout;
constinit std::array<PanelItem, 11> field_items = field_layout;
constinit std::array<PanelItem, 4> question_items = question_layout;

// N is deduced from both arrays, so a layout and a live table of different lengths do not compile.
template <std::size_t N>
void load(Panel& panel, std::array<PanelItem, N>& items, const std::array<PanelItem, N>& layout,
          const Rect& work) {
    // Copies rectangles, keys and states into the same storage, so pointers to the items stay
    // valid.
    items = layout;
    panel = {static_cast<int16_t>(N), work, items.data()};
}

}  // namespace

// The counts are written out here, so a new row changes this number as well as the array sizes.
constinit Panel region_edit_panel = {12, edit_work, edit_items.data()};
constinit Panel region_field_panel = {11, field_work, field_items.data()};
constinit Panel save_changes_panel = {4, question_work, question_items.data()};

// Scaling works in place, so a second scaling needs this first: x = 2000 mapped onto 0..639 gives
// 319, and mapping that again would give 50.
void panel_tables_reset() {
    load(region_edit_panel, edit_items, edit_layout, edit_work);
    load(region_field_panel, field_items, field_layout, field_work);
    load(save_changes_panel, question_items, question_layout, question_work);
}
