// The CCD on the screen: the layouts of the image rectangle at 640 x 480
// and 1024 x 768 for CCDs of several shapes and orientations, fit_aspect,
// and the two mappings with their quirks (the point that comes back one
// pixel lower, the enlarged CCD's last pixel beyond image_rect).
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "config/record.h"
#include "graphics/video.h"
#include "regions/geometry.h"
#include "tests/ui/ui_test.h"
#include "ui/cursor.h"

namespace kvtest {
namespace {

struct Camera {
    uint16_t serial, parallel;
    uint8_t orient;
    bool frame;
};

// The screen config brings up, and the camera as load_config leaves it.
class Geometry : public UiTest {
protected:
    void set_up(int width, const Camera& c) {
        start(width);
        cursor_arm_x = static_cast<int16_t>(std::floor(max_x() * 0.009375 + 0.5));
        cursor_arm_y = static_cast<int16_t>(std::floor(max_y() * 0.0125 + 0.5));
        config_record_reset();
        camera.Serial_size = c.serial;
        camera.Parallel_size = c.parallel;
        camera.mode = c.frame ? MODE_FRAME : 0;
        CCD_orient = c.orient;
        swap_axes = static_cast<int16_t>(c.orient & 1);
        mirror_x = static_cast<int16_t>(c.orient & 2);
        mirror_y = static_cast<int16_t>(c.orient & 4);
        layout_image_rect();
    }
};

struct LayoutCase {
    const char* name;
    int width;
    Camera camera;
    Rect ccd, image;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public Geometry, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, ImageRect) {
    const LayoutCase& c = GetParam();
    set_up(c.width, c.camera);
    EXPECT_EQ(ccd_rect, c.ccd);
    EXPECT_EQ(image_rect, c.image);
}

const LayoutCase LAYOUTS[] = {
    {"ccd512_orient0", 640, {512, 512, 0, false}, {0, 0, 511, 511}, {114, 18, 525, 429}},
    {"ccd1024x256", 640, {1024, 256, 0, false}, {0, 0, 1023, 255}, {28, 151, 611, 296}},
    {"ccd384x576_orient1", 640, {384, 576, 1, false}, {0, 0, 575, 383}, {44, 30, 606, 404}},
    {"ccd100x80_enlarged", 640, {100, 80, 0, false}, {0, 0, 99, 79}, {62, 18, 577, 429}},
    {"frame_transfer_512x1024", 640, {512, 1024, 0, true}, {0, 0, 511, 511}, {114, 18, 525, 429}},
    // The band on the other sides: below for 4 and 6, right for 3 and 7.
    {"ccd512_orient4", 640, {512, 512, 4, false}, {0, 0, 511, 511}, {114, 6, 525, 417}},
    {"ccd512_orient3", 640, {512, 512, 3, false}, {0, 0, 511, 511}, {108, 12, 519, 423}},
    // At 1024 x 768 a 512 x 512 CCD is first centred 1:1 (one pixel short),
    // then fitted below the band.
    {"ccd512_1024", 1024, {512, 512, 0, false}, {0, 0, 511, 511}, {266, 112, 756, 602}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Layout, ::testing::ValuesIn(LAYOUTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitAspect, Cases) {
    struct Case {
        Rect ccd, img, fitted;
    } cases[] = {
        {{0, 0, 511, 511}, {6, 6, 633, 429}, {108, 6, 531, 429}},   // full height
        {{0, 0, 1023, 255}, {6, 6, 633, 429}, {6, 139, 633, 296}},  // full width
        {{0, 0, 0, 0}, {0, 0, 9, 9}, {0, 0, 9, 9}},                 // a one-pixel CCD
        {{0, 0, 9, 9}, {0, 0, 9, 9}, {0, 0, 9, 9}},                 // already fitting
    };
    for (const Case& c : cases) EXPECT_EQ(fit_aspect(c.ccd, c.img), c.fitted);
}

struct Point {
    int16_t x, y;
    bool operator==(const Point&) const = default;
};
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

Point to_screen(int16_t x, int16_t y, int16_t swap = 0) {
    Point p;
    ccd_to_screen(x, y, swap, &p.x, &p.y);
    return p;
}
Point to_ccd(int16_t x, int16_t y) {
    Point p;
    screen_to_ccd(x, y, &p.x, &p.y);
    return p;
}

struct MapCase {
    const char* name;
    Camera camera;
    bool to_ccd;        // screen_to_ccd instead of ccd_to_screen
    int16_t swap;       // ccd_to_screen's swap argument
    Point from, to;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class Mapping : public Geometry, public ::testing::WithParamInterface<MapCase> {};

TEST_P(Mapping, Point) {
    const MapCase& c = GetParam();
    set_up(640, c.camera);
    EXPECT_EQ(c.to_ccd ? to_ccd(c.from.x, c.from.y) : to_screen(c.from.x, c.from.y, c.swap), c.to);
}

const MapCase MAPPINGS[] = {
    {"origin", {512, 512, 0, false}, false, 0, {0, 0}, {114, 18}},
    {"last_pixel", {512, 512, 0, false}, false, 0, {511, 511}, {525, 429}},
    {"reduced", {512, 512, 0, false}, false, 0, {100, 200}, {194, 178}},
    {"back_one_lower", {512, 512, 0, false}, true, 0, {194, 178}, {99, 198}},
    {"mirror_x", {512, 512, 2, false}, false, 0, {100, 200}, {444, 178}},
    {"mirror_x_back", {512, 512, 2, false}, true, 0, {444, 178}, {101, 198}},
    {"mirror_y", {512, 512, 4, false}, false, 0, {100, 200}, {194, 256}},  // image_rect from y 6
    {"enlarged_last_pixel_beyond", {100, 80, 0, false}, false, 0, {99, 79}, {578, 430}},
    {"enlarged_origin", {100, 80, 0, false}, false, 0, {0, 0}, {62, 18}},
    // The far edge of an enlarged image is the last column and row, not one
    // past them (and, mirrored, the first, not -1).
    {"enlarged_edge_back_on_the_ccd", {100, 80, 0, false}, true, 0, {577, 429}, {99, 79}},
    {"enlarged_mirrored_edge_back_on_the_ccd", {100, 80, 2, false}, true, 0, {577, 429}, {0, 79}},
    // Unswapped CCD: (serial, parallel) is already display orientation.
    {"serial_parallel_unswapped", {512, 512, 0, false}, false, 1, {100, 200}, {194, 178}},
    // Swapped CCD: serial is drawn vertically.
    {"serial_parallel_swapped", {384, 576, 1, false}, false, 1, {0, 575}, {606, 30}},
    {"display_swapped", {384, 576, 1, false}, false, 0, {575, 0}, {606, 30}},
    {"swapped_back", {384, 576, 1, false}, true, 0, {606, 30}, {0, 575}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Mapping, ::testing::ValuesIn(MAPPINGS),
                         [](const auto& info) { return std::string(info.param.name); });

// In every orientation the corners of an enlarged image map back onto the
// CCD's corner pixels: a band dragged to its edge ends at the last column
// and row, never one past them (or at -1, mirrored).
TEST_F(Geometry, EnlargedCornersMapOntoTheCcdsCorners) {
    for (uint8_t orient = 0; orient < 8; ++orient) {
        SCOPED_TRACE("CCD_orient " + std::to_string(orient));
        set_up(640, {100, 80, orient, false});
        std::set<std::pair<int, int>> corners;
        for (int16_t x : {image_rect.x0, image_rect.x1})
            for (int16_t y : {image_rect.y0, image_rect.y1}) {
                const Point p = to_ccd(x, y);
                corners.insert({p.x, p.y});
            }
        EXPECT_EQ(corners, (std::set<std::pair<int, int>>{{0, 0}, {0, 79}, {99, 0}, {99, 79}}));
    }
}

// A one-pixel CCD maps every point onto the start of the image instead of
// dividing by zero.
TEST_F(Geometry, OnePixelCcd) {
    set_up(640, {1, 1, 0, false});
    EXPECT_EQ(to_screen(0, 0), (Point{image_rect.x0, image_rect.y0}));
    EXPECT_EQ(to_ccd(image_rect.x0, image_rect.y0), (Point{0, 0}));
}

TEST_F(Geometry, RegionDisplayRect) {
    const Region r = {10, 20, 30, 40, 20, 1, 1, 1};  // par 10..29, ser 30..69
    swap_axes = 0;
    EXPECT_EQ(region_display_rect(r), (Rect{30, 10, 69, 29}));
    swap_axes = 1;
    EXPECT_EQ(region_display_rect(r), (Rect{10, 30, 29, 69}));
    swap_axes = 0;
}

}  // namespace
}  // namespace kvtest
