// The captured frame on the screen of the built config, as a user sees it:
// one frame of a scene with no symmetry drawn in each of the eight CCD
// orientations at 640 x 480 and 1024 x 768 is the picture of orientation 0
// turned and mirrored; and a display range typed into the grey-level bar's
// boxes, however wide, draws grey levels only.
#include <algorithm>
#include <string>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

// A 512 x 512 PGM whose level runs three times faster along the serial
// axis than along the parallel one, wrapping: turned or mirrored, it is
// another picture.
std::string skewed_pgm() {
    std::string s = "P5\n512 512\n255\n";
    for (int p = 0; p < 512; ++p)
        for (int x = 0; x < 512; ++x) s += static_cast<char>(((3 * x + p) % 512) / 2);
    return s;
}

struct TurnCase {
    int width, orient;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.width << " orient " << c.orient; }

class Turned : public ConfigRun, public ::testing::WithParamInterface<TurnCase> {
protected:
    // Captures the scene with the CCD in orientation `orient`; gives the
    // screen once the frame is drawn and the image area (grey before it).
    Shot capture(int orient, Rect& area) {
        const TurnCase& c = GetParam();
        std::string text = read_file(source_path("data/IMAGE.CFG.txt"));
        const std::string entry = "\"CCD_orient\"       u8  0";
        const size_t at = text.find(entry);
        EXPECT_NE(at, std::string::npos);
        text[at + entry.size() - 1] = static_cast<char>('0' + orient);
        make_cfg(text);
        const int h = c.width == 640 ? 480 : 768;
        const std::string away = "move " + std::to_string(c.width - 1) + " " + std::to_string(h - 1) + "\n";
        const std::string name = "orient" + std::to_string(orient) + ".png";
        const RunResult r = run(away + "screenshot empty.png\nkey 'C'\ntype 250\nkey Enter\nscreenshot " + name +
                                    "\nkey Esc\n",
                                c.width == 640 ? std::vector<std::string>{} : std::vector<std::string>{"-h"},
                                {{"KVPC_CCD", "size=512x512 bias=0 noise=0 dark=0 scene=skewed.pgm"}});
        EXPECT_EQ(r.status, 0) << r.err;
        const int buttons_top = c.width == 640 ? 443 : 709;
        // Region 0's red outline runs along three of its edges.
        const Shot empty = shot("empty.png");
        const Rect above = {0, 0, int16_t(c.width - 1), int16_t(buttons_top - 1)};
        const Rect grey = empty.bounds(C_GREY, above), red = empty.bounds(C_RED, above);
        area = {std::min(grey.x0, red.x0), std::min(grey.y0, red.y0), std::max(grey.x1, red.x1),
                std::max(grey.y1, red.y1)};
        return shot(name);
    }
};

// swap_axes (bit 0) transposes, then mirror_x (bit 1) and mirror_y (bit 2)
// mirror on the screen.
TEST_P(Turned, IsThePictureTurnedAndMirrored) {
    const TurnCase& c = GetParam();
    write_file(folder / "skewed.pgm", skewed_pgm());
    Rect a{}, b{};
    const Shot base = capture(0, a), turned = capture(c.orient, b);
    ASSERT_TRUE(base.png.ok && turned.png.ok);
    const int w = a.x1 - a.x0 + 1, h = a.y1 - a.y0 + 1;
    ASSERT_EQ(w, h) << "a square CCD in a square area";
    ASSERT_EQ(b.x1 - b.x0 + 1, w);
    ASSERT_EQ(b.y1 - b.y0 + 1, h);

    long same = 0, levels = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int u = x, v = y;
            if (c.orient & 2) u = w - 1 - u;
            if (c.orient & 4) v = h - 1 - v;
            if (c.orient & 1) std::swap(u, v);
            const int want = base.at(a.x0 + u, a.y0 + v), got = turned.at(b.x0 + x, b.y0 + y);
            if (want >= 64 || got >= 64) continue;  // a region's outline in one of them
            ASSERT_EQ(got, want) << "at " << x << ", " << y << " of the image area";
            ++same;
            levels |= 1L << got;
        }
    EXPECT_GT(same, static_cast<long>(w) * h * 9 / 10);
    EXPECT_GT(__builtin_popcountl(levels), 40) << "a picture of many grey levels";
}

std::vector<TurnCase> turn_cases() {
    std::vector<TurnCase> v;
    for (int width : {640, 1024})
        for (int orient = 1; orient < 8; ++orient) v.push_back({width, orient});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Screens, Turned, ::testing::ValuesIn(turn_cases()), [](const auto& info) {
    return "at" + std::to_string(info.param.width) + "_orient" + std::to_string(info.param.orient);
});

// A minimum typed at the least value the box takes puts every value of the
// ramp (28 .. 976 sampled) at the top of a range 2147484623 wide: Redraw
// shows grey levels 62 and 63 only.
TEST_F(ConfigRun, WidestTypedRangeDrawsGreyLevels) {
    const RunResult r = run("move 600 200\nkey 'C'\ntype 250\nkey Enter\nclick 40 450\ntype -2147483647\n"
                            "key Enter\nmove 600 200\nkey 'R'\nscreenshot redrawn.png\nkey Esc\n",
                            {}, {{"KVPC_CCD", "scene=ramp bias=0 noise=0 dark=0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot s = shot("redrawn.png");
    ASSERT_TRUE(s.png.ok);
    long shown = 0;
    for (int y = 18; y <= 429; ++y)
        for (int x = 114; x <= 525; ++x) {
            const int c = s.at(x, y);
            if (c == C_RED || c == C_BLUE) continue;  // the region outlines
            ASSERT_TRUE(c == 62 || c == 63) << "colour " << c << " at " << x << ", " << y;
            ++shown;
        }
    EXPECT_GT(shown, 150000);
}

}  // namespace
}  // namespace kvtest
