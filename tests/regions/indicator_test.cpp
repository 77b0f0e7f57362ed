// The orientation indicator for all eight orientations: the bar on the
// serial-register side and the arrow head at the amplifier's end, its apex
// on the bar's middle line pointing along the register.
#include <string>

#include "graphics/video.h"
#include "regions/edit_screen.h"
#include "tests/ui/ui_test.h"
#include "ui/colours.h"

namespace kvtest {
namespace {

struct IndicatorCase {
    uint8_t orient;
    Rect bar;
    char head;  // the end the head lies at: 'l', 'r', 't', 'b'
};

void PrintTo(const IndicatorCase& c, std::ostream* os) { *os << int(c.orient); }

class Indicator : public UiTest, public ::testing::WithParamInterface<IndicatorCase> {};

// Beside s = (100, 100, 300, 200) at 640 x 480: arms 6, bevels 1.
TEST_P(Indicator, BarAndHead) {
    const IndicatorCase& c = GetParam();
    start(640);
    erase_rect(full);
    const Rect s = {100, 100, 300, 200};
    draw_orientation_indicator(s, c.orient);

    Rect drawn = {-1, -1, -1, -1};
    for (int colour = 1; colour < 256; ++colour) {
        const Rect b = bounds(full, colour);
        if (b.x0 < 0) continue;
        if (drawn.x0 < 0) drawn = b;
        drawn = {std::min(drawn.x0, b.x0), std::min(drawn.y0, b.y0), std::max(drawn.x1, b.x1),
                 std::max(drawn.y1, b.y1)};
    }
    EXPECT_EQ(drawn, c.bar) << "nothing but the bar";
    const Rect& r = c.bar;
    Rect head{};
    switch (c.head) {
        case 'l': head = {int16_t(r.x0 + 1), int16_t(r.y0 + 1), int16_t(r.x0 + 12), int16_t(r.y1 - 1)}; break;
        case 'r': head = {int16_t(r.x1 - 12), int16_t(r.y0 + 1), int16_t(r.x1 - 1), int16_t(r.y1 - 1)}; break;
        case 't': head = {int16_t(r.x0 + 1), int16_t(r.y0 + 1), int16_t(r.x1 - 1), int16_t(r.y0 + 12)}; break;
        default: head = {int16_t(r.x0 + 1), int16_t(r.y1 - 12), int16_t(r.x1 - 1), int16_t(r.y1 - 1)}; break;
    }
    EXPECT_EQ(bounds(r, 64), head);
    // The apex: one pixel at the end, on the middle line.
    const bool horizontal = c.head == 'l' || c.head == 'r';
    const int end = c.head == 'l' ? head.x0 : c.head == 'r' ? head.x1 : c.head == 't' ? head.y0 : head.y1;
    const Rect apex_line = horizontal ? Rect{int16_t(end), r.y0, int16_t(end), r.y1}
                                      : Rect{r.x0, int16_t(end), r.x1, int16_t(end)};
    const auto apex = where(apex_line, 64);
    ASSERT_EQ(apex.size(), 1u);
    if (horizontal)
        EXPECT_EQ(apex[0].second, r.y0 + 6);
    else
        EXPECT_EQ(apex[0].first, r.x0 + 6);
}

const IndicatorCase INDICATORS[] = {
    {0, {100, 82, 300, 94}, 'l'},  {1, {82, 100, 94, 200}, 't'},  {2, {100, 82, 300, 94}, 'r'},
    {3, {306, 100, 318, 200}, 't'}, {4, {100, 206, 300, 218}, 'l'}, {5, {82, 100, 94, 200}, 'b'},
    {6, {100, 206, 300, 218}, 'r'}, {7, {306, 100, 318, 200}, 'b'},
};

INSTANTIATE_TEST_SUITE_P(Orientations, Indicator, ::testing::ValuesIn(INDICATORS),
                         [](const auto& info) { return "orient" + std::to_string(info.param.orient); });

TEST(FoldCase, LettersOnly) {
    EXPECT_EQ(fold_case('a'), 'A');
    EXPECT_EQ(fold_case('z'), 'Z');
    EXPECT_EQ(fold_case('A'), 'A');
    EXPECT_EQ(fold_case('{'), '{');
    EXPECT_EQ(fold_case('`'), '`');
    EXPECT_EQ(fold_case(0x4800), 0x4800);
    EXPECT_EQ(fold_case(0x1E61), 0x1E61) << "a scan code in the high byte is no letter";
}

}  // namespace
}  // namespace kvtest
