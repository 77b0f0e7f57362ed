// The edit screen in each of the eight CCD orientations at 640 x 480 and
// 1024 x 768: the indicator bar on the serial-register side, a band drawn
// over CCD serial 20..400, parallel 430..490 (from its far corner back)
// added as a region, its red outline, and the Track record saved for it in
// CCD coordinates whatever way the CCD is turned and mirrored.
#include <string>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

struct OrientCase {
    int width;
    int orient;
    const char* drag;  // x0 y0 x1 y1
    Record saved;      // the band's Track record
    Rect outline;      // its outline, corners ordered
    Rect bar;          // the orientation indicator
};

void PrintTo(const OrientCase& c, std::ostream* os) { *os << c.width << " orient " << c.orient; }

class Orientation : public ConfigRun, public ::testing::WithParamInterface<OrientCase> {};

TEST_P(Orientation, BandSavedAndDrawn) {
    const OrientCase& c = GetParam();
    const int w = c.width, h = w == 640 ? 480 : 768;
    const int bar_top = w == 640 ? 443 : 709;  // item 11, the button bar's background
    make_cfg(cfg(camera_blocks(512, 512, c.orient) + track({{1, 256, 0, 256, 0, 512, 1, 1},
                                                            {1, 100, 300, 100, 100, 200, 2, 2}})));
    const std::string away = "move " + std::to_string(w - 1) + " " + std::to_string(h - 1) + "\n";
    const RunResult r = run(std::string("drag ") + c.drag + "\nkey 'a'\n" + away + "screenshot s.png\nkey 'S'\n",
                            w == 640 ? std::vector<std::string>{} : std::vector<std::string>{"-h"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto saved = saved_track();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[2], c.saved);

    const Shot s = shot("s.png");
    ASSERT_TRUE(s.png.ok);
    const Rect above_bar = {0, 0, int16_t(w - 1), int16_t(bar_top - 1)};
    EXPECT_EQ(s.bounds(C_RED, above_bar), c.outline);
    const int bevel = w == 640 ? 2 : 4;  // bevel bands of 1 + 1 and 3 + 1 pixels
    EXPECT_EQ(s.bounds(C_FACE, above_bar), (Rect{int16_t(c.bar.x0 + bevel), int16_t(c.bar.y0 + bevel),
                                                 int16_t(c.bar.x1 - bevel), int16_t(c.bar.y1 - bevel)}))
        << "the bar's face inside its bevel";
}

const OrientCase CASES[] = {
    {640, 0, "435 412 130 363", {1, 62, 428, 62, 19, 381, 1, 1}, {129, 362, 434, 411}, {114, 0, 525, 12}},
    {640, 1, "514 333 465 28", {1, 62, 428, 62, 19, 381, 1, 1}, {464, 27, 513, 332}, {102, 12, 114, 423}},
    {640, 2, "203 412 508 363", {1, 62, 428, 62, 22, 380, 1, 1}, {202, 362, 507, 411}, {114, 0, 525, 12}},
    {640, 3, "124 333 173 28", {1, 62, 431, 62, 19, 381, 1, 1}, {123, 27, 172, 332}, {525, 12, 537, 423}},
    {640, 4, "435 22 130 71", {1, 62, 431, 62, 19, 381, 1, 1}, {129, 21, 434, 70}, {114, 423, 525, 435}},
    {640, 5, "514 101 465 406", {1, 62, 428, 62, 22, 380, 1, 1}, {464, 100, 513, 405}, {102, 12, 114, 423}},
    {640, 6, "203 22 508 71", {1, 62, 431, 62, 22, 380, 1, 1}, {202, 21, 507, 70}, {114, 423, 525, 435}},
    {640, 7, "124 101 173 406", {1, 62, 431, 62, 22, 380, 1, 1}, {123, 100, 172, 405}, {525, 12, 537, 423}},
    {1024, 0, "649 581 285 524", {1, 61, 429, 61, 19, 381, 1, 1}, {284, 523, 648, 580}, {266, 82, 756, 102}},
    {1024, 1, "745 485 688 121", {1, 61, 429, 61, 19, 381, 1, 1}, {687, 120, 744, 484}, {246, 102, 266, 592}},
    {1024, 2, "372 581 736 524", {1, 61, 429, 61, 21, 381, 1, 1}, {371, 523, 735, 580}, {266, 82, 756, 102}},
    {1024, 3, "276 485 333 121", {1, 61, 431, 61, 19, 381, 1, 1}, {275, 120, 332, 484}, {756, 102, 776, 592}},
    {1024, 4, "649 112 285 169", {1, 61, 431, 61, 19, 381, 1, 1}, {284, 111, 648, 168}, {266, 592, 756, 612}},
    {1024, 5, "745 208 688 572", {1, 61, 429, 61, 21, 381, 1, 1}, {687, 207, 744, 571}, {246, 102, 266, 592}},
    {1024, 6, "372 112 736 169", {1, 61, 431, 61, 21, 381, 1, 1}, {371, 111, 735, 168}, {266, 592, 756, 612}},
    {1024, 7, "276 208 333 572", {1, 61, 431, 61, 21, 381, 1, 1}, {275, 207, 332, 571}, {756, 102, 776, 592}},
};

INSTANTIATE_TEST_SUITE_P(Screens, Orientation, ::testing::ValuesIn(CASES), [](const auto& info) {
    return "at" + std::to_string(info.param.width) + "_orient" + std::to_string(info.param.orient);
});

}  // namespace
}  // namespace kvtest
