// The Capture command on kvpc's board, the exposure dialog answered by an
// input script: its result for each way out, the image handle and the
// display range it leaves, the grey-level bar, and no EMS page of a failed
// capture left behind.
#include <string>

#include "camera/board.h"
#include "camera/board_lists.h"
#include "config/globals.h"
#include "config/record.h"
#include "ems/ems.h"
#include "image/capture.h"
#include "pc/machine.h"
#include "regions/capture_command.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"
#include "tests/ui/ui_test.h"
#include "ui/range_bar.h"

namespace kvtest {
namespace {

struct CommandCase {
    const char* name;
    const char* script;
    int16_t result;
    uint32_t exposure;  // Exposure afterwards (100 before)
    pc::BoardFault fault = pc::BoardFault::none;
    bool no_ems = false;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class Command : public UiTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    void TearDown() override {
        ems_cache_flush();
        if (image_handle) ems_free(image_handle);
        image_handle = 0;
        display_range = {0, 0};
        range_bar_reset();
        ems_layer_reset();
        config_record_reset();
        UiTest::TearDown();
    }
};

TEST_P(Command, ResultHandleAndRange) {
    const CommandCase& c = GetParam();
    start(640, pc::PIECE_EMS | pc::PIECE_BOARD | pc::PIECE_SCRIPT, script(c.script), [&](pc::Settings& s) {
        s.board_fault = c.fault;
        if (c.no_ems) s.ems_version = 0;
        s.ccd.scene = "ramp";
        s.ccd.bias = s.ccd.noise = s.ccd.dark = 0;
    });
    ems_layer_reset();
    config_record_reset();
    camera.Serial_size = camera.Parallel_size = 512;
    camera.Prescan = 10;
    camera.Postscan = 20;
    camera.Parallel_delay = 10;
    camera.Parallel_states = 3;
    camera.mode = (0x220 >> 4) & MODE_BASE_MASK;
    camera.ad = 2 | 16 << 3;
    Exposure = 100;
    // A stuck board refuses the set-up too; config goes on all the same.
    const int16_t setup = board_setup(camera);
    if (c.fault != pc::BoardFault::stuck) {
        ASSERT_EQ(setup, 0);
    }
    board_idle();
    layout_image_rect();
    const uint16_t free_pages = ems_free_pages();
    // A frame already on show is let go of by every capture that gets past
    // the dialog.
    uint16_t old_frame = c.no_ems ? 0 : ems_alloc(512 * 512 * 2);
    image_handle = old_frame;
    display_range = {7, 9};
    const long heap_blocks = pc::far_outstanding();

    EXPECT_EQ(capture_command(), c.result);
    EXPECT_EQ(pc::far_outstanding(), heap_blocks) << "a heap block of the capture left";
    EXPECT_EQ(Exposure, c.exposure);
    // A refused board command is status 1 too: only the frame on show
    // tells the two apart.
    if (std::string(c.name) == "cancelled") {
        EXPECT_EQ(image_handle, old_frame) << "the frame on show stays";
        EXPECT_EQ(display_range.low, 7);
        return;
    }
    if (c.result != 0) {
        EXPECT_EQ(image_handle, 0);
        EXPECT_EQ(ems_free_pages(), free_pages) << "a page of the capture left";
        EXPECT_EQ(display_range.low, 7) << "the range stays";
        EXPECT_EQ(range_bar.shown, 0);
        return;
    }
    ASSERT_NE(image_handle, 0);
    EXPECT_EQ(ems_handle_pages(image_handle), 32);
    EXPECT_EQ(ems_free_pages(), free_pages - 32) << "the old frame went";
    // The sampled minimum and maximum of the ramp (serial + line).
    EXPECT_EQ(display_range.low, 28);
    EXPECT_EQ(display_range.high, 976);
    EXPECT_EQ(range_bar.shown, 1);
    EXPECT_EQ(range_bar.scale_low, 28);
    EXPECT_EQ(range_bar.scale_high, 976);
    EXPECT_EQ(range_bar.low_shown, 28);
    EXPECT_EQ(range_bar.high_shown, 976);
    EXPECT_LT(range_bar.low_marker_x, range_bar.high_marker_x) << "low on the left, high on the right";
    // The frame drawn: the top left pixel is the smallest value, black; the
    // bottom right the largest, white.
    EXPECT_EQ(pixel(image_rect.x0, image_rect.y0), 0);
    EXPECT_EQ(pixel(image_rect.x1, image_rect.y1), 63);
}

const CommandCase CASES[] = {
    {"typed_exposure", "type 250\nkey Enter\n", 0, 250},
    {"empty_entry_keeps_the_exposure", "key Enter\n", 0, 100},
    {"cancelled", "type 250\nkey Esc\n", 1, 100},
    {"esc_while_waiting", "type 5000\nkey Enter\nafter 300 key Esc\n", CAPTURE_ABORTED, 5000},
    {"overflow", "key Enter\n", CAPTURE_OVERFLOW, 100, pc::BoardFault::overflow},
    {"no_ems", "key Enter\n", CAPTURE_NO_RAW_EMS, 100, pc::BoardFault::none, true},
    {"board_refuses", "key Enter\n", CAPTURE_REFUSED, 100, pc::BoardFault::stuck},
};

INSTANTIATE_TEST_SUITE_P(Paths, Command, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest
