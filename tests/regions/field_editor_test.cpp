// The region field editor's labels as it draws them over the edit screen:
// each field's button against the same label drawn by draw_item in the
// same state, for no region, a region enabled, one disabled, and one the
// user disables with "R".
#include <string>
#include <vector>

#include "config/globals.h"
#include "config/record.h"
#include "input/input.h"
#include "regions/edit_screen.h"
#include "regions/field_editor.h"
#include "regions/geometry.h"
#include "tests/ui/ui_test.h"
#include "ui/item.h"
#include "ui/panel_tables.h"
#include "ui/saved_area.h"

namespace kvtest {
namespace {

struct Label {
    int16_t item;
    const char* text;
    int16_t hot;
};

struct LabelCase {
    const char* name;
    int regions;     // 0 or 1
    int16_t active;  // the region's Active
    const char* script;
    std::vector<Label> labels;  // as the editor shows them when it reads its last key
};

// Region 0: serial 40..239 binned by 1, parallel 30..179 binned by 2.
const Region REGION = {30, 150, 40, 200, 150, 1, 2, 1};

const std::vector<Label> ENABLED = {
    {FIELD_SER_BIN, "Ser Bin: 1", 4},      {FIELD_SER_OFFSET, "Ser Offset:  40", 4},
    {FIELD_SER_SIZE, "Ser size: 200", 0},  {FIELD_ENABLED, "Region enabled", 0},
    {FIELD_PAR_BIN, "Par bIn: 2", 5},      {FIELD_PAR_OFFSET, "Par oFfset:  30", 5},
    {FIELD_PAR_SIZE, "Par size:  150", 0}, {FIELD_CLOSE, "Close", 0},
};

std::vector<Label> with_enabled(const char* text) {
    std::vector<Label> v = ENABLED;
    v[3].text = text;
    return v;
}

const LabelCase LABEL_CASES[] = {
    // Without a region the fields are flat, in lower case, without hot letters.
    {"NoRegion", 0, 1, "key Esc\n",
     {{FIELD_SER_BIN, "serial bin", -1}, {FIELD_SER_OFFSET, "ser offset", -1}, {FIELD_SER_SIZE, "ser size", -1},
      {FIELD_ENABLED, "region select", -1}, {FIELD_PAR_BIN, "parallel binning", -1},
      {FIELD_PAR_OFFSET, "par offset", -1}, {FIELD_PAR_SIZE, "par size", -1}, {FIELD_CLOSE, "Close", 0}}},
    {"Enabled", 1, 1, "key Esc\n", ENABLED},
    {"Disabled", 1, 0, "key Esc\n", with_enabled("Region disabled")},
    {"DisabledByTheUser", 1, 1, "key 'R'\nkey Esc\n", with_enabled("Region disabled")},
    {"EnabledByTheUser", 1, 0, "key 'R'\nkey Esc\n", ENABLED},
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class FieldLabels : public UiTest, public ::testing::WithParamInterface<LabelCase> {
protected:
    void TearDown() override {
        const Rect bg = region_field_panel.items[FIELD_BACKGROUND].rect;
        free_saved_area(field_pixels, bg);
        free_saved_area(field_under, bg);
        field_pixels = field_under = nullptr;
        UiTest::TearDown();
    }
};

TEST_P(FieldLabels, AreTheLabelsOfTheRegion) {
    const LabelCase& c = GetParam();
    start(640, pc::PIECE_SCRIPT, script(c.script));
    config_record_reset();
    camera.Serial_size = 512;
    camera.Parallel_size = 512;
    layout_image_rect();
    if (c.regions) {
        regions[0] = REGION;
        regions[0].Active = c.active;
        region_count = 1;
        current_region = 0;
    }
    image_handle = 0;
    const Rect bg = region_field_panel.items[FIELD_BACKGROUND].rect;
    field_under = alloc_saved_area(bg, 65);
    field_pixels = alloc_saved_area(bg, 65);
    ASSERT_TRUE(field_under && field_pixels);
    fill(full, 75);
    pointer_set_pos(10, 10);  // the cross away from the editor

    // The editor at each read of the keyboard; the last one is kept.
    Pixels shown;
    const int hook = pc::add_poll_hook([&](pc::PollKind kind) {
        if (kind == pc::PollKind::keyboard) shown = grab(bg);
    });
    Rect band{-1, -1, -1, -1};
    run_field_editor(bg, band);
    pc::remove_poll_hook(hook);
    ASSERT_FALSE(shown.bytes.empty());

    // The same labels drawn over the editor's rectangle, in the states the
    // editor left its items in.
    set_panel(&region_field_panel);
    for (const Label& l : c.labels) {
        const Rect& r = region_field_panel.items[l.item].rect;
        draw_item(l.item, l.text, l.hot);
        EXPECT_EQ(within(shown, r), grab(r)) << l.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, FieldLabels, ::testing::ValuesIn(LABEL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest
