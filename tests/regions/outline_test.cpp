// Region outlines over a frame held in EMS: erasing one redraws the frame
// under it from four one-pixel strips in every orientation, and a key
// pressed meanwhile stops the erase with 6 and is used up.
#include <cmath>
#include <string>

#include "config/globals.h"
#include "config/record.h"
#include "ems/ems.h"
#include "graphics/video.h"
#include "image/display.h"
#include "input/input.h"
#include "regions/edit_screen.h"
#include "regions/geometry.h"
#include "tests/ui/ui_test.h"
#include "ui/cursor.h"

namespace kvtest {
namespace {

constexpr int SIZE = 512;

class OverFrame : public UiTest {
protected:
    // A 512 x 512 CCD in orientation orient with a frame value(s, p) on
    // show in image_rect.
    void show_frame(uint8_t orient, uint16_t (*value)(int s, int p)) {
        start(640, pc::PIECE_EMS);
        ems_layer_reset();
        ASSERT_EQ(ems_cache_init(), 1);
        config_record_reset();
        camera.Serial_size = SIZE;
        camera.Parallel_size = SIZE;
        CCD_orient = orient;
        swap_axes = int16_t(orient & 1), mirror_x = int16_t(orient & 2), mirror_y = int16_t(orient & 4);
        layout_image_rect();
        image_handle = ems_alloc(SIZE * SIZE * 2);
        ASSERT_NE(image_handle, 0);
        for (int p = 0; p < SIZE; ++p) {
            auto* row = static_cast<uint16_t*>(ems_record(image_handle, int16_t(p), SIZE, 2));
            ASSERT_NE(row, nullptr);
            for (int s = 0; s < SIZE; ++s) row[s] = value(s, p);
        }
        display_range = {0, 2 * (2 * SIZE - 2)};
        ASSERT_EQ(draw_image(image_handle, ccd_rect, image_rect, SIZE, display_range.low, display_range.high,
                             mirror_x, mirror_y, swap_axes, PIXEL_U16),
                  0);
        picture = grab(image_rect);
        regions[0] = {100, 50, 200, 120, 50, 1, 1, 1};  // par 100..149, ser 200..319
        region_count = 1;
        current_region = 0;
    }
    void TearDown() override {
        if (image_handle) ems_free(image_handle);
        image_handle = 0;
        ems_layer_reset();
        UiTest::TearDown();
    }
    Pixels picture;
};

class Orientations : public OverFrame, public ::testing::WithParamInterface<int> {};

TEST_P(Orientations, ErasedOutlineShowsTheFrameAgain) {
    show_frame(uint8_t(GetParam()), [](int s, int p) { return uint16_t(2 * (s + p)); });
    draw_outline_of(0, OUTLINE_CURRENT);
    const Rect around = bounds(image_rect, OUTLINE_CURRENT);
    ASSERT_GE(around.x0, 0);
    EXPECT_GT(around.x1 - around.x0, 30);
    EXPECT_GT(around.y1 - around.y0, 30);
    erase_outline_of(0);
    EXPECT_EQ(bounds(image_rect, OUTLINE_CURRENT).x0, -1) << "no red left";
    // The strips scale on their own, so a pixel may take a neighbouring
    // source pixel: at most one grey level off the whole picture.
    const Pixels now = grab(image_rect);
    int worst = 0;
    for (size_t i = 0; i < now.bytes.size(); ++i) worst = std::max(worst, std::abs(now.bytes[i] - picture.bytes[i]));
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(All, Orientations, ::testing::Range(0, 8),
                         [](const auto& info) { return "orient" + std::to_string(info.param); });

TEST_F(OverFrame, FlatFrameComesBackExactly) {
    show_frame(0, [](int, int) { return uint16_t(700); });
    draw_outline_of(0, OUTLINE_CURRENT);
    erase_outline_of(0);
    EXPECT_EQ(grab(image_rect), picture);
}

TEST_F(OverFrame, KeyStopsTheErase) {
    show_frame(0, [](int, int) { return uint16_t(700); });
    const Rect r = region_display_rect(regions[0]);
    draw_region_outline(r, OUTLINE_CURRENT, 0);
    const Pixels outlined = grab(image_rect);
    key_push('x');
    EXPECT_EQ(draw_region_outline(r, IMAGE_GREY, 1), 6);
    EXPECT_EQ(key_peek(), 0) << "the key is used up";
    EXPECT_EQ(grab(image_rect), outlined) << "stopped before the first line";
}

}  // namespace
}  // namespace kvtest
