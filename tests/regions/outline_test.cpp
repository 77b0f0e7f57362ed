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
    // With frame_transfer the CCD has 1024 rows, of which the image half,
    // the frame's 512, is shown.
    void show_frame(uint8_t orient, uint16_t (*value)(int s, int p), bool frame_transfer = false) {
        start(640, pc::PIECE_EMS);
        ems_layer_reset();
        ASSERT_EQ(ems_cache_init(), 1);
        config_record_reset();
        camera.Serial_size = SIZE;
        camera.Parallel_size = frame_transfer ? 2 * SIZE : SIZE;
        camera.mode = frame_transfer ? MODE_FRAME : 0;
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

// With frame transfer the image half (rows 0..511) fills image_rect (114,
// 18, 525, 429): a region reaching into the storage half (rows 400..540)
// and one lying in it (515..540), which would map to screen rows 432..452, are
// outlined and erased only within image_rect, over the frame or the grey
// area, and nothing below it (the grey-level bar's place) is touched.
TEST_F(OverFrame, StorageHalfIsNotOutlined) {
    for (bool frame_held : {true, false}) {
        SCOPED_TRACE(frame_held ? "over a frame" : "over the grey area");
        show_frame(0, [](int, int) { return uint16_t(700); }, true);
        if (!frame_held) {
            ems_free(image_handle);
            image_handle = 0;
            fill_rect_in(image_rect, IMAGE_GREY);
        }
        ASSERT_EQ(image_rect, (Rect{114, 18, 525, 429}));
        const Rect below = {0, 430, max_x(), max_y()};
        fill(below, 9);
        const Pixels image_before = grab(image_rect), below_before = grab(below);
        regions[0] = {400, 141, 100, 50, 141, 1, 1, 1};
        regions[1] = {515, 26, 300, 50, 26, 1, 1, 1};
        region_count = 2;
        draw_all_regions();
        EXPECT_TRUE(grab(below) == below_before) << "drawn below image_rect";
        EXPECT_EQ(bounds(image_rect, OUTLINE_CURRENT), (Rect{194, 339, 233, 429})) << "the part shown";
        EXPECT_EQ(bounds(image_rect, OUTLINE_OTHER).x0, -1) << "none of the one below";
        for (int32_t i : {0, 1}) erase_outline_of(i);
        EXPECT_TRUE(grab(below) == below_before) << "drawn below image_rect";
        EXPECT_TRUE(grab(image_rect) == image_before) << "not all erased";
        draw_outline_of(0, OUTLINE_CURRENT);
        EXPECT_TRUE(grab(below) == below_before) << "drawn below image_rect";
        if (image_handle) ems_free(image_handle);
        image_handle = 0;
        ems_layer_reset();
    }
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
