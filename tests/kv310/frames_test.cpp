// KVPC_FRAMES: every readout as a FITS file, read back with cfitsio.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kv310/kv310_test.h"

namespace {

using kvtest::BoardTest;
using kvtest::ListWord;
using kvtest::operator+;

struct Fits {
    int width = 0, height = 0;
    std::vector<uint16_t> map, words;
    fitsfile* f = nullptr;
    // cfitsio calls do nothing once the status they are given is an error, so the first failure
    // stays here and one check after construction covers the open and both reads.
    int status = 0;

    explicit Fits(const std::string& path) {
        if (fits_open_diskfile(&f, path.c_str(), READONLY, &status)) return;
        int bitpix = 0, naxis = 0;
        long axes[2] = {0, 0};
        fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
        width = static_cast<int>(axes[0]), height = static_cast<int>(axes[1]);
        map.resize(static_cast<std::size_t>(width) * height);
        long first[2] = {1, 1};
        fits_read_pix(f, TUSHORT, first, static_cast<LONGLONG>(map.size()), nullptr, map.data(), nullptr, &status);
    }
    ~Fits() {
        int ignore = 0;
        if (f) fits_close_file(f, &ignore);
    }
    std::string text(const char* key) {
        char v[FLEN_VALUE] = {};
        // A status of its own keeps a missing key from blocking later reads through the shared
        // one.
        int st = 0;
        fits_read_key(f, TSTRING, key, v, nullptr, &st);
        return st ? "(missing)" : v;
    }
    double number(const char* key) {
        double v = -1;
        int st = 0;
        fits_read_key(f, TDOUBLE, key, &v, nullptr, &st);
        return v;
    }
    // Moves the file to its second HDU, a one-dimensional image of the words, and leaves it there.
    // Read header keys with text() and number() first, since they look in the current HDU.
    void read_words() {
        int type = 0;
        fits_movabs_hdu(f, 2, &type, &status);
        int bitpix = 0, naxis = 0;
        long n = 0;
        fits_get_img_param(f, 1, &bitpix, &naxis, &n, &status);
        words.resize(static_cast<std::size_t>(n));
        long first = 1;
        fits_read_pix(f, TUSHORT, &first, n, nullptr, words.data(), nullptr, &status);
    }
    // Both indices count from 0 and the column includes the prescan: image column s is at PRESCAN
    // + s. Nothing checks the range.
    uint16_t at(int line, int col) const { return map[static_cast<std::size_t>(line) * width + col]; }
};

class Frames : public BoardTest {
protected:
    void on() {
        start([&](pc::Settings& s) {
            // The line is 2 + 32 + 3 = 37 pixels, the length that two_regions is written for;
            // change them together.
            s.ccd.width = 32, s.ccd.height = 16, s.ccd.prescan = 2, s.ccd.postscan = 3;
            s.ccd.bias = 0, s.ccd.noise = 0, s.ccd.dark = 0, s.ccd.gain = 2, s.ccd.scene = "ramp";
            s.frames_dir = (out / "frames").string();
        });
    }
    std::string frame(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.fits", n);
        return (out / "frames" / name).string();
    }
    kvtest::TempDir out;
};

// Two regions with different binnings, as the capture list reads them:
// A = serial 4..11, lines 2..5, binning 2 x 2; B = serial 16..27, lines
// 4..9, binning 3 x 2 (line length 37).
const std::vector<ListWord> two_regions = {
    {0x0F, 0},
    {0x0A, 2}, {0x0C, 6 * 37},                                                   // lines 0..1
    {0x0D, 2}, {0x0C, 3 * 37}, {0x0B, 2}, {0x0C, 6}, {0x0E, 4}, {0x0C, 21},     // lines 2..3: A
    {0x0B, 2}, {0x0C, 6}, {0x0D, 2}, {0x0E, 4}, {0x0C, 4}, {0x0D, 3}, {0x0E, 4}, {0x0C, 5},  // 4..5: A, B
    {0x01, 2}, {0x0B, 2}, {0x0C, 18}, {0x0E, 4}, {0x0C, 5}, {0x02, 0},          // 6..9: B
    {0x0A, 6},                                                                   // 10..15
    {0x03, 0}};

// The ramp's sum over lines l0..l0+pb-1 and image columns s0..s0+sb-1.
int ramp_sum(int s0, int sb, int l0, int pb) {
    // For s0 = 4, sb = 2, l0 = 2, pb = 2 the sum is 6 + 7 + 7 + 8 = 28.
    int v = 0;
    for (int l = l0; l < l0 + pb; ++l)
        for (int s = s0; s < s0 + sb; ++s) v += s + l;
    return v;
}

TEST_F(Frames, MapHoldsBinnedSumsWhereTheyWereReadAndZerosElsewhere) {
    on();
    std::vector<uint16_t> words = host.capture(two_regions);
    ASSERT_EQ(words.size(), 4u + 8u + 8u);
    Fits fits(frame(1));
    ASSERT_EQ(fits.status, 0);
    ASSERT_EQ(fits.width, 37);
    ASSERT_EQ(fits.height, 16);
    std::vector<int> want(37 * 16, 0);
    auto put = [&](int s0, int sb, int l0, int pb) {
        for (int l = l0; l < l0 + pb; ++l)
            for (int s = s0; s < s0 + sb; ++s) want[l * 37 + 2 + s] = ramp_sum(s0, sb, l0, pb);
    };
    for (int k = 0; k < 4; ++k) put(4 + 2 * k, 2, 2, 2), put(4 + 2 * k, 2, 4, 2);
    for (int k = 0; k < 4; ++k) put(16 + 3 * k, 3, 4, 2), put(16 + 3 * k, 3, 6, 2), put(16 + 3 * k, 3, 8, 2);
    for (int l = 0; l < 16; ++l)
        for (int c = 0; c < 37; ++c) EXPECT_EQ(fits.at(l, c), want[l * 37 + c]) << "line " << l << " column " << c;
    // A band ends where the set of regions being read changes, so the rows shared by A and B form
    // their own band with both serial binnings.
    EXPECT_EQ(fits.text("BAND1"), "lines 2-3 pbin 2 sbin 2");
    EXPECT_EQ(fits.text("BAND2"), "lines 4-5 pbin 2 sbin 2,3");
    EXPECT_EQ(fits.text("BAND3"), "lines 6-9 pbin 2 sbin 3");
    EXPECT_EQ(fits.text("SCENE"), "ramp");
    EXPECT_EQ(fits.number("PRESCAN"), 2);
    EXPECT_EQ(fits.number("EGAIN"), 2);
    fits.read_words();
    // The second HDU keeps the words in the order the host read them, before any placing on the
    // map.
    EXPECT_EQ(fits.words, words);
}

TEST_F(Frames, HeaderTellsTheExposureAndEachReadoutGetsTheNextNumber) {
    on();
    std::filesystem::create_directories(out / "frames");
    // A file numbered 7 is already in the directory, so numbering must go on at 8 and leave this
    // file's contents alone.
    kvtest::write_file(frame(7), "not ours");
    // Code 0x25 selects high gain for program 3, a factor of 4, hence the EGAIN of 2 / 4 = 0.5
    // below.
    host.capture(kvtest::exposure(250, true) + std::vector<ListWord>{{0x0F, 0x25}, {0x0B, 1}, {0x0E, 37}});
    host.run_list({{0x03, 0}});  // no readout: no file
    // Digitises just 5 pixels of one line, which NDIGIT must report. Its file is number 9, as the
    // list before it used up no number.
    host.capture(kvtest::exposure(300, false) + std::vector<ListWord>{{0x0B, 1}, {0x0E, 5}});
    ASSERT_TRUE(std::filesystem::exists(frame(8)));
    ASSERT_TRUE(std::filesystem::exists(frame(9)));
    EXPECT_FALSE(std::filesystem::exists(frame(10)));
    Fits light(frame(8)), dark(frame(9));
    EXPECT_EQ(light.number("EXPOSURE"), 250);
    EXPECT_EQ(light.text("SHUTTER"), "OPEN");
    EXPECT_EQ(light.number("EGAIN"), 0.5);  // high gain
    EXPECT_EQ(dark.number("EXPOSURE"), 300);
    EXPECT_EQ(dark.text("SHUTTER"), "CLOSED");
    EXPECT_EQ(dark.number("NDIGIT"), 5);
    EXPECT_EQ(kvtest::read_file(frame(7)), "not ours");
}

}  // namespace
