// The simulated CCD's physics as a user planning a readout relies on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tests/kv310/kv310_test.h"

namespace {

using kvtest::BoardTest;
using kvtest::exposure;
using kvtest::full_readout;
using kvtest::ListWord;
using kvtest::operator+;

// Powers a simulated board with a chosen sensor, runs command lists through it and compares the
// digitised values with numbers worked out from the scene, bias, dark rate, gain and A/D range. A
// test fills a Ccd and hands it to on(), which starts the machine, and then calls frame(), which
// clears, exposes and reads out. on() has to come first, because frame() takes its line length and
// height from the copy on() keeps. Charge is in electrons; a value is the bias plus the charge
// divided by the gain, cut off at the A/D range.
struct Ccd {
    int w = 64, h = 64, pre = 0, post = 0;
    double bias = 0, noise = 0, dark = 0, gain = 1;
    std::string scene = "flat:0";
    unsigned seed = 1;
    int len() const { return pre + w + post; }
};

class Physics : public BoardTest {
protected:
    // Keeps a copy of the settings for frame(), so changing the caller's Ccd afterwards has no
    // effect until the next on(). Program 3 digitises to 16 bits, which leaves room for a full
    // pixel at gain 2 (50000 units above the bias).
    void on(const Ccd& c, int program = 3) {
        ccd = c;
        start(
            [&](pc::Settings& s) {
                s.ccd.width = c.w, s.ccd.height = c.h, s.ccd.prescan = c.pre, s.ccd.postscan = c.post;
                s.ccd.bias = c.bias, s.ccd.noise = c.noise, s.ccd.dark = c.dark, s.ccd.gain = c.gain;
                s.ccd.scene = c.scene, s.ccd.seed = c.seed;
            },
            program);
    }
    // Clears the sensor, exposes, reads the whole sensor out at the binning.
    std::vector<double> frame(const std::vector<ListWord>& expose, int sb = 1, int pb = 1,
                              std::vector<ListWord> before = {}) {
        // Shifts twice the sensor's height, 128 lines for 64, so that charge left by an earlier
        // frame is gone before the exposure. The commands in before run ahead of this, which is
        // how a test sets a gain code for its frame.
        std::vector<ListWord> l = before + std::vector<ListWord>{{0x0A, static_cast<uint16_t>(2 * ccd.h)}} +
                                  expose + full_readout(ccd.len(), ccd.h, sb, pb);
        std::vector<uint16_t> words = host.capture(l);
        // Integer division drops columns and lines that do not fill a bin: 21 columns at sb 2 give
        // 10 values a row. EXPECT stands here because GoogleTest's ASSERT needs a function
        // returning void.
        EXPECT_EQ(words.size(), static_cast<std::size_t>(ccd.len() / sb * (ccd.h / pb)));
        return {words.begin(), words.end()};
    }
    Ccd ccd;
};

// --- the ramp ----------------------------------------------------------------

struct Binning {
    int sb, pb;
};

class Ramp : public Physics, public ::testing::WithParamInterface<Binning> {};

TEST_P(Ramp, GivesExactlySPlusPAndTheirSumsWhateverTheExposure) {
    Ccd c;
    c.w = 16, c.h = 12, c.pre = 2, c.post = 3, c.gain = 2, c.scene = "ramp";
    on(c);
    const int sb = GetParam().sb, pb = GetParam().pb;
    // The ramp depends on position alone, so 0 ms in the dark and 700 ms of light must give the
    // same sums.
    for (bool light : {false, true}) {
        std::vector<double> f = frame(exposure(light ? 700 : 0, light), sb, pb);
        int cols = c.len() / sb;
        for (int r = 0; r < c.h / pb; ++r)
            for (int k = 0; k < cols; ++k) {
                double want = 0;
                for (int p = r * pb; p < r * pb + pb; ++p)
                    for (int col = k * sb; col < k * sb + sb; ++col)
                        if (col >= c.pre && col < c.pre + c.w) want += col - c.pre + p;
                ASSERT_EQ(f[r * cols + k], want) << "row " << r << " pixel " << k << " light " << light;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Board, Ramp,
                         ::testing::Values(Binning{1, 1}, Binning{2, 1}, Binning{1, 2}, Binning{3, 2},
                                           Binning{4, 4}),
                         [](const ::testing::TestParamInfo<Binning>& i) {
                             return std::to_string(i.param.sb) + "x" + std::to_string(i.param.pb);
                         });

// --- charge, noise and saturation ---------------------------------------------

TEST_F(Physics, PrescanAndPostscanHoldOnlyTheBias) {
    Ccd c;
    c.w = 32, c.h = 16, c.pre = 5, c.post = 7, c.bias = 1000, c.dark = 50, c.gain = 2, c.scene = "flat:2000";
    on(c);
    std::vector<double> f = frame(exposure(1000, true));
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.len(); ++x) {
            // 2000 e- at gain 2 lift a lit pixel about 1000 above the bias with some 22 units of
            // counting noise, so 1800 leaves a wide margin. Read noise is 0, which allows the
            // exact comparison in the scan columns; the dark current must not show there either.
            double v = f[y * c.len() + x];
            if (x < c.pre || x >= c.pre + c.w) EXPECT_EQ(v, 1000) << x << "," << y;
            else EXPECT_GT(v, 1800) << x << "," << y;
        }
}

TEST_F(Physics, BinningSumsChargeWithItsCountingNoise) {
    Ccd c;
    // The gain stays at 1, so one unit is one electron. At another gain the variance over the mean
    // would not come out as 1.
    c.scene = "flat:5000";
    on(c);
    std::vector<double> one = frame(exposure(1000, true));
    std::vector<double> four = frame(exposure(1000, true), 2, 2);
    EXPECT_NEAR(kvtest::mean(one), 5000, 50);
    EXPECT_NEAR(kvtest::mean(four) / kvtest::mean(one), 4.0, 0.04);
    // Counting noise: the variance of a sum of electrons is its mean.
    for (const auto* f : {&one, &four}) {
        double m = kvtest::mean(*f), sd = kvtest::stddev(*f);
        // The 2 x 2 frame has 1024 values, whose variance itself scatters by about 4 %, hence the
        // wide tolerance.
        EXPECT_NEAR(sd * sd / m, 1.0, 0.15);
    }
}

TEST_F(Physics, ReadNoiseOncePerBinnedPixel) {
    Ccd c;
    // The bias keeps the noise well away from zero, below which an unsigned word cannot follow it.
    c.noise = 20, c.bias = 1000;
    on(c);
    std::vector<double> one = frame({}), sixteen = frame({}, 4, 4);
    EXPECT_NEAR(kvtest::stddev(one), 20, 2);
    EXPECT_NEAR(kvtest::stddev(sixteen), 20, 3);  // not 80
    EXPECT_NEAR(kvtest::mean(sixteen), 1000, 3);  // one bias per value
}

// One electronics program and serial binning, with the exact value each pixel must read. Two full
// wells summed would be 1000 + 200000 / 2 = 101000, so the 16-bit range holds them at 65535.
struct Saturation {
    const char* name;
    int program, sb;
    double want;
    // By default a bright light through the open shutter; else dark
    // current alone, behind the closed one.
    const char* scene = "flat:1000000";
    double dark = 0;
    bool open = true;
};

// GoogleTest prints a parameter through this overload; without it a failing case would show the
// struct's raw bytes.
void PrintTo(const Saturation& s, std::ostream* os) { *os << s.name; }

class Saturates : public Physics, public ::testing::WithParamInterface<Saturation> {};

// A full pixel holds 100000 e-: 1000 + 100000 / 2 units; the A/D clips at
// its bit count.
TEST_P(Saturates, AtFullWellAndAtTheAdRange) {
    const Saturation& s = GetParam();
    Ccd c;
    c.w = 16, c.h = 8, c.bias = 1000, c.gain = 2, c.scene = s.scene, c.dark = s.dark;
    on(c, s.program);
    std::vector<double> f = frame(exposure(1000, s.open), s.sb);
    // Exact equality works despite counting noise: the charge offered is ten full wells, so the
    // ceiling cuts off all of the scatter.
    for (double v : f) ASSERT_EQ(v, s.want);
}

INSTANTIATE_TEST_SUITE_P(Board, Saturates,
                         ::testing::Values(Saturation{"FullWell16Bit", 3, 1, 51000},
                                           Saturation{"BinnedPast16Bits", 3, 2, 65535},
                                           Saturation{"FullWellPast14Bits", 1, 1, 16383},
                                           Saturation{"FullWellPast12Bits", 4, 1, 4095},
                                           // 1000000 e-/s for a second: ten full wells.
                                           Saturation{"DarkAloneAtFullWell", 3, 1, 51000, "flat:0", 1e6, false},
                                           Saturation{"DarkAloneBinnedAtTwoFullWells", 3, 2, 65535, "flat:0", 1e6,
                                                      false},
                                           Saturation{"DarkAlonePast12Bits", 4, 1, 4095, "flat:0", 1e6, false}),
                         [](const ::testing::TestParamInfo<Saturation>& i) { return std::string(i.param.name); });

// Full well is a ceiling: a pixel that nearly fills (99.9 % of it from
// light, or dark charge growing to it) never reads above a full one, its counting noise
// notwithstanding; only the read noise after the well scatters it. Many
// such pixels do reach the ceiling.
struct NearFull {
    const char* name;
    double noise;
    int sb;
    bool light;
};

void PrintTo(const NearFull& p, std::ostream* os) { *os << p.name; }

class NearFullWell : public Physics, public ::testing::WithParamInterface<NearFull> {};

TEST_P(NearFullWell, NeverReadsAboveAFullPixel) {
    const NearFull& p = GetParam();
    Ccd c;
    c.bias = 1000, c.gain = 4, c.noise = p.noise;
    // 999000 e-/s for 100 ms is 99900 e-, only 100 short of full, while the counting noise is
    // about 316 e-, so many pixels would overshoot without the ceiling. The dark case has 96000 e-
    // after 100 ms and needs about 4 ms more to fill.
    if (p.light) c.scene = "flat:999000";
    else c.dark = 960000;  // the lines read later fill up as they wait
    on(c);
    // At gain 4 this is 26000 for a single pixel and 51000 for two summed.
    const double full = 1000 + p.sb * 100000 / 4.0;  // a full pixel, or sb of them summed
    // Read noise is given in electrons: 8 e- are 2 units, so the slack is 12. Without read noise
    // it is 0 and the limit is strict.
    const double slack = 6 * p.noise / 4;              // the read noise's reach
    std::vector<double> f = frame(exposure(100, p.light), p.sb);
    EXPECT_LE(*std::max_element(f.begin(), f.end()), full + slack);
    // The upper bound alone would also pass for a frame that stayed far below full, so at least a
    // tenth of the pixels must be seen at the top.
    long at_top = std::count_if(f.begin(), f.end(), [&](double v) { return v >= full - slack; });
    EXPECT_GT(at_top, static_cast<long>(f.size() / 10)) << "pixels that filled";
}

INSTANTIATE_TEST_SUITE_P(Board, NearFullWell,
                         ::testing::Values(NearFull{"Light", 0, 1, true}, NearFull{"LightReadNoise", 8, 1, true},
                                           NearFull{"LightBinned", 8, 2, true}, NearFull{"Dark", 0, 1, false},
                                           NearFull{"DarkReadNoise", 8, 1, false}),
                         [](const ::testing::TestParamInfo<NearFull>& i) { return std::string(i.param.name); });

TEST_F(Physics, DarkCurrentGrowsWithTime) {
    Ccd c;
    c.dark = 100, c.scene = "flat:100000";  // light that a closed shutter keeps out
    on(c);
    double one = kvtest::mean(frame(exposure(1000, false)));
    double four = kvtest::mean(frame(exposure(4000, false)));
    EXPECT_NEAR(one, 100, 10);
    // Dark charge gathered during the readout is in both means and cancels; three more seconds at
    // 100 e-/s leave 300.
    EXPECT_NEAR(four - one, 300, 15);
}

TEST_F(Physics, TheShutterDecidesLight) {
    Ccd c;
    c.scene = "flat:1000";
    on(c);
    EXPECT_NEAR(kvtest::mean(frame(exposure(2000, true))), 2000, 20);
    std::vector<double> dark = frame(exposure(2000, false));
    // Bias, noise and dark current are all 0 here, so a single electron of light in a pixel would
    // show.
    EXPECT_EQ(*std::max_element(dark.begin(), dark.end()), 0);
}

// Frame transfer: the half nearest the serial register is the masked
// storage; the exposed image moves there and is read while the rest waits.
TEST_F(Physics, FrameTransferReadsTheStorageHalf) {
    Ccd c;
    c.w = 8, c.h = 8, c.scene = "flat:1000";
    on(c);
    host.run_list({{0x06, 0}});  // the shutter stays open
    std::vector<ListWord> ft = {{0x08, 0}, {0x0A, 8}, {0x04, 1000}, {0x05, 1}, {0x0A, 4}, {0x09, 0}};
    std::vector<uint16_t> words = host.capture(ft + full_readout(8, 8));
    ASSERT_EQ(words.size(), 64u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Single pixels of 1000 e- scatter by about 32, so 150 is nearly five standard
            // deviations.
            if (y < 4) EXPECT_NEAR(words[y * 8 + x], 1000, 150) << x << "," << y;
            else EXPECT_EQ(words[y * 8 + x], 0) << x << "," << y;
        }
}

struct Gain {
    const char* name;
    int program;
    uint16_t code;
    // The signal relative to low gain. It is 1 for code 0 and for a code that belongs to another
    // type of electronics, which must not switch the gain.
    double factor;
};

class GainCode : public Physics, public ::testing::WithParamInterface<Gain> {};

TEST_P(GainCode, SelectsHighGainForItsElectronics) {
    Ccd c;
    c.w = 16, c.h = 16, c.gain = 4, c.scene = "flat:4000";
    on(c, GetParam().program);
    double m = kvtest::mean(frame(exposure(1000, true), 1, 1, {{0x0F, GetParam().code}}));
    // 4000 e- at gain 4 are 1000 units, or 4000 at high gain, a mean that still fits under the
    // 4095 limit of program 4.
    EXPECT_NEAR(m, 1000 * GetParam().factor, 30 * GetParam().factor);
}

INSTANTIATE_TEST_SUITE_P(Board, GainCode,
                         ::testing::Values(Gain{"Type0High", 0, 0x79, 4}, Gain{"Type1High", 1, 0xB5, 4},
                                           Gain{"Type2High", 3, 0x25, 4}, Gain{"Type3High", 4, 0x25, 4},
                                           Gain{"Type2Low", 2, 0, 1}, Gain{"Type2WithType0Code", 3, 0x79, 1}),
                         [](const ::testing::TestParamInfo<Gain>& i) { return std::string(i.param.name); });

TEST_F(Physics, SameSeedSameFrame) {
    auto take = [&](unsigned seed) {
        Ccd c;
        c.scene = "stars", c.noise = 8, c.dark = 0.5, c.bias = 1000, c.gain = 2, c.seed = seed;
        on(c);
        std::vector<double> f = frame(exposure(500, true));
        // Each take ends its machine, so the next frame starts from its seed and not from the
        // state an earlier one left.
        pc::power_off();
        return f;
    };
    std::vector<double> a = take(7), b = take(7), other = take(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    // 500 units above the bias are 1000 e-, far beyond what read noise of 8 e- and the small dark
    // current can reach.
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 1500);  // some star
}

// --- time ----------------------------------------------------------------------

TEST_F(Physics, ExposureLastsItsTimeInMachineTime) {
    Ccd c;
    c.w = 4, c.h = 4;
    on(c);
    uint64_t t0 = pc::now_us();
    host.capture(exposure(1500, true) + full_readout(4, 4));
    EXPECT_GE(pc::now_us() - t0, 1'500'000u);
}

TEST_F(Physics, InRealTimeAnExposureTakesWallTime) {
    start(
        [](pc::Settings& s) {
            // Calls start() directly because on() has no way to choose the clock.
            s.clock = pc::ClockKind::real;
            s.ccd.width = 4, s.ccd.height = 4, s.ccd.prescan = 0, s.ccd.postscan = 0;
        },
        3);
    auto t0 = std::chrono::steady_clock::now();
    std::vector<uint16_t> words = host.capture(exposure(150, true) + full_readout(4, 4));
    EXPECT_EQ(words.size(), 16u);
    // Only a lower bound is checked, as the host's load can lengthen the run. The steady clock is
    // not moved by changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
}

}  // namespace
