// KVPC_FRAMES: every readout as a FITS file, read back with cfitsio.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "tests/kv310/kv310_test.h"

namespace {

using kvtest::BoardTest;
using kvtest::ListWord;
using kvtest::operator+;

// Runs readouts with frame files switched on and reads the files back, comparing image, keywords
// and checksums with the commands that were sent. The primary HDU maps the whole sensor, each
// binned sum repeated over the pixels it came from; the second holds the digitised words in the
// order they were read. Fits loads the map on opening, and read_words() moves on to the second
// HDU, so primary keywords have to be read before it. Frames keeps one temporary directory per
// test, so frame numbers run on when the machine is restarted.
struct Fits {
    int width = 0, height = 0;
    std::vector<uint16_t> map, words;
    fitsfile* f = nullptr;
    int status = 0;

    // A failed open returns early with status set. cfitsio calls do nothing once status holds an
    // error, so one check of status after construction covers the open and the reads.
    explicit Fits(const std::string& path) {
        if (fits_open_diskfile(&f, path.c_str(), READONLY, &status)) return;
        int bitpix = 0, naxis = 0;
        long axes[2] = {0, 0};
        fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
        // The first FITS axis varies fastest, so it is the line length and the map lies line by
        // line, as at() indexes it.
        width = static_cast<int>(axes[0]), height = static_cast<int>(axes[1]);
        map.resize(static_cast<std::size_t>(width) * height);
        // FITS pixel coordinates start at 1, not 0.
        long first[2] = {1, 1};
        fits_read_pix(f, TUSHORT, first, static_cast<LONGLONG>(map.size()), nullptr, map.data(), nullptr, &status);
    }
    ~Fits() {
        int ignore = 0;
        // A separate status is used, so an error recorded while reading does not carry into the
        // close.
        if (f) fits_close_file(f, &ignore);
    }
    bool has(const char* key) {
        char card[FLEN_CARD] = {};
        // The error of an absent keyword stays in this local, which leaves status clean for later
        // calls.
        int st = 0;
        fits_read_card(f, key, card, &st);
        return st == 0;
    }
    // Both checksums of the current HDU hold.
    bool checksums_hold() {
        int data_ok = 0, hdu_ok = 0, st = 0;
        fits_verify_chksum(f, &data_ok, &hdu_ok, &st);
        // cfitsio reports 1 for a correct sum, 0 for a missing one and -1 for a wrong one, so a
        // file without checksums fails as well.
        return st == 0 && data_ok == 1 && hdu_ok == 1;
    }
    std::string text(const char* key) {
        char v[FLEN_VALUE] = {};
        int st = 0;
        fits_read_key(f, TSTRING, key, v, nullptr, &st);
        return st ? "(missing)" : v;
    }
    double number(const char* key) {
        // Returned when the keyword is missing; no test expects -1, so an absent number fails its
        // comparison.
        double v = -1;
        int st = 0;
        fits_read_key(f, TDOUBLE, key, &v, nullptr, &st);
        return v;
    }
    void read_words() {
        int type = 0;
        // HDUs count from 1, the primary being 1. The extension stays current afterwards, and
        // has(), text(), number() and checksums_hold() then refer to it.
        fits_movabs_hdu(f, 2, &type, &status);
        int bitpix = 0, naxis = 0;
        long n = 0;
        fits_get_img_param(f, 1, &bitpix, &naxis, &n, &status);
        words.resize(static_cast<std::size_t>(n));
        long first = 1;
        fits_read_pix(f, TUSHORT, &first, n, nullptr, words.data(), nullptr, &status);
    }
    uint16_t at(int line, int col) const { return map[static_cast<std::size_t>(line) * width + col]; }
};

class Frames : public BoardTest {
protected:
    // Can be called again after a power-off: the directory is the same, so the next file takes the
    // following number.
    void on() {
        start([&](pc::Settings& s) {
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
    // For example, s 4..5 over l 2..3 gives 6 + 7 + 7 + 8 = 28.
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
    EXPECT_EQ(fits.text("BAND1"), "lines 2-3 pbin 2 sbin 2");
    EXPECT_EQ(fits.text("BAND2"), "lines 4-5 pbin 2 sbin 2,3");
    // Successive rows with the same binning join into one band: 6..7 and 8..9 are two rows but one
    // entry.
    EXPECT_EQ(fits.text("BAND3"), "lines 6-9 pbin 2 sbin 3");
    EXPECT_EQ(fits.text("SCENE"), "ramp");
    EXPECT_EQ(fits.number("PRESCAN"), 2);
    EXPECT_EQ(fits.number("EGAIN"), 2);
    fits.read_words();
    EXPECT_EQ(fits.words, words);
}

TEST_F(Frames, HeaderTellsTheExposureAndEachReadoutGetsTheNextNumber) {
    on();
    std::filesystem::create_directories(out / "frames");
    // A file already in the directory must be left alone and still counts for the numbering, so
    // the first readout becomes 8.
    kvtest::write_file(frame(7), "not ours");
    host.capture(kvtest::exposure(250, true) + std::vector<ListWord>{{0x0F, 0x25}, {0x0B, 1}, {0x0E, 37}});
    // A list that digitises nothing must not use up a number either: the next readout is 9, not
    // 10.
    host.run_list({{0x03, 0}});  // no readout: no file
    host.capture(kvtest::exposure(300, false) + std::vector<ListWord>{{0x0B, 1}, {0x0E, 5}});
    ASSERT_TRUE(std::filesystem::exists(frame(8)));
    ASSERT_TRUE(std::filesystem::exists(frame(9)));
    EXPECT_FALSE(std::filesystem::exists(frame(10)));
    Fits light(frame(8)), dark(frame(9));
    EXPECT_EQ(light.number("EXPMS"), 250);
    EXPECT_EQ(light.text("SHUTTER"), "OPEN");
    // The configured 2 e- per unit divided by the factor of 4 that code 0x25 brings.
    EXPECT_EQ(light.number("EGAIN"), 0.5);  // high gain
    EXPECT_EQ(dark.number("EXPMS"), 300);
    EXPECT_EQ(dark.text("SHUTTER"), "CLOSED");
    // The list digitised five pixels of the line, and the count follows that, not the line length
    // of 37.
    EXPECT_EQ(dark.number("NDIGIT"), 5);
    EXPECT_EQ(kvtest::read_file(frame(7)), "not ours");
}

// The standard keywords astronomy tools read: the kind of frame from the
// shutter and the exposure, EXPTIME in seconds, the binning where one
// holds, the image and bias columns, the unit, and no keyword of the
// standard's in another unit. A virtual-clock frame carries no date.
struct Standard {
    const char* name;
    std::vector<ListWord> list;
    const char* type;
    double exptime;
    int xbin, ybin;  // 0: no binning keywords
};

void PrintTo(const Standard& c, std::ostream* os) { *os << c.name; }

class StandardKeys : public Frames, public ::testing::WithParamInterface<Standard> {};

TEST_P(StandardKeys, AreWrittenAsToolsReadThem) {
    const Standard& c = GetParam();
    on();
    host.capture(c.list);
    Fits fits(frame(1));
    ASSERT_EQ(fits.status, 0);
    EXPECT_EQ(fits.text("IMAGETYP"), c.type);
    // Seconds here and milliseconds in EXPMS: the 250 ms exposure reads 0.25 and 250.
    EXPECT_EQ(fits.number("EXPTIME"), c.exptime);
    EXPECT_EQ(fits.number("EXPMS"), c.exptime * 1000);
    EXPECT_EQ(fits.text("BUNIT"), "adu");
    EXPECT_EQ(fits.text("INSTRUME"), "KV310");
    EXPECT_EQ(fits.text("ORIGIN"), "kvpc");
    // Sections count from 1 and include both ends: after 2 prescan columns the 32 image columns
    // are 3..34, and the 3 postscan columns 35..37 serve as bias.
    EXPECT_EQ(fits.text("DATASEC"), "[3:34,1:16]");
    EXPECT_EQ(fits.text("BIASSEC"), "[35:37,1:16]");
    if (c.xbin) {
        EXPECT_EQ(fits.number("XBINNING"), c.xbin);
        EXPECT_EQ(fits.number("YBINNING"), c.ybin);
        EXPECT_EQ(fits.text("CCDSUM"), std::to_string(c.xbin) + " " + std::to_string(c.ybin));
    } else {
        for (const char* k : {"XBINNING", "YBINNING", "CCDSUM"}) EXPECT_FALSE(fits.has(k)) << k;
    }
    for (const char* k : {"EXPOSURE", "TSTART", "DATE", "DATE-OBS", "MJD-OBS"}) EXPECT_FALSE(fits.has(k)) << k;
    EXPECT_TRUE(fits.has("MACHMS"));
    // Checks the primary HDU; the same call after read_words() checks the extension, as it works
    // on the current HDU.
    EXPECT_TRUE(fits.checksums_hold());
    fits.read_words();
    EXPECT_TRUE(fits.checksums_hold()) << "the FIFO extension";
}

const std::vector<ListWord> whole_1x1 = kvtest::full_readout(37, 16);
// The 37 columns include the scan columns; at binning 2 they give 18 values a row and one column
// is left over.
const std::vector<ListWord> whole_2x2 = kvtest::full_readout(37, 16, 2, 2);

// An open shutter makes a LIGHT, a closed one a DARK, and a list without an exposure a BIAS.
// two_regions has no exposure, so it is a BIAS too, and its 2 x 2 and 3 x 2 bins leave no single
// binning to state.
INSTANTIATE_TEST_SUITE_P(
    Frames, StandardKeys,
    ::testing::Values(Standard{"Light", kvtest::exposure(250, true) + whole_1x1, "LIGHT", 0.25, 1, 1},
                      Standard{"Dark", kvtest::exposure(1500, false) + whole_1x1, "DARK", 1.5, 1, 1},
                      Standard{"Bias", whole_1x1, "BIAS", 0, 1, 1},
                      Standard{"Binned", kvtest::exposure(100, true) + whole_2x2, "LIGHT", 0.1, 2, 2},
                      Standard{"TwoBinnings", two_regions, "BIAS", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same run gives the same bytes; the real clock adds the dates of the
// file and of the exposure's start.
TEST_F(Frames, VirtualFramesAreTheSameBytesAndRealOnesCarryTheirDates) {
    const auto list = kvtest::exposure(150, true) + kvtest::full_readout(37, 16);
    on();
    host.capture(list);
    pc::power_off();
    // The second run starts on a fresh machine, so its machine time matches the first run's; only
    // the file number differs.
    on();
    host.capture(list);
    ASSERT_TRUE(std::filesystem::exists(frame(2)));
    {
        // Comparing these keywords first names what differs, which the whole-file comparison below
        // cannot. The block closes both files before they are read as bytes.
        Fits first(frame(1)), second(frame(2));
        for (const char* k : {"MACHMS", "CHECKSUM", "DATASUM"}) EXPECT_EQ(first.text(k), second.text(k)) << k;
    }
    // EXPECT_TRUE on the comparison keeps a failure from printing two whole binary files.
    EXPECT_TRUE(kvtest::read_file(frame(1)) == kvtest::read_file(frame(2))) << "the same bytes";
    pc::power_off();

    start([&](pc::Settings& s) {
        s.ccd.width = 32, s.ccd.height = 16, s.ccd.prescan = 2, s.ccd.postscan = 3;
        s.frames_dir = (out / "frames").string();
        s.clock = pc::ClockKind::real;
    });
    auto utc_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // The two host times bracket the capture, and the file's dates must fall between them.
    const long long before = utc_ms();
    host.capture(list);
    const long long after = utc_ms();
    Fits fits(frame(3));
    ASSERT_EQ(fits.status, 0);
    // DATE-OBS: YYYY-MM-DDThh:mm:ss.sss, read back as milliseconds since 1970.
    auto ms_of = [](const std::string& date) {
        std::tm t{};
        int ms = 0;
        // Accepts six fields as well as seven, so a date without a fraction counts as 0 ms. The
        // fraction is read as a whole number, which is right for three digits: .250 is 250 ms.
        // Text that is no date, such as "(missing)", gives -1 and fails the bounds below.
        if (std::sscanf(date.c_str(), "%d-%d-%dT%d:%d:%d.%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                        &t.tm_min, &t.tm_sec, &ms) < 6)
            return -1LL;
        // std::tm counts years from 1900 and months from 0.
        t.tm_year -= 1900, t.tm_mon -= 1;
        // timegm reads the fields as UTC; mktime would shift them by the host's time zone.
        return static_cast<long long>(timegm(&t)) * 1000 + ms;
    };
    const long long start = ms_of(fits.text("DATE-OBS")), written = ms_of(fits.text("DATE"));
    // One millisecond is allowed for rounding between the two clock readings.
    EXPECT_GE(start, before - 1) << fits.text("DATE-OBS");
    EXPECT_LE(start, after - 150) << fits.text("DATE-OBS") << ": the exposure began 150 ms before the end";
    // The start is cut to its whole second, since DATE may carry no fraction: a start at 12345 ms
    // accepts a DATE of 12000.
    EXPECT_GE(written, start / 1000 * 1000) << fits.text("DATE");
    EXPECT_LE(written, after) << fits.text("DATE");
    // 40587 is the Modified Julian Date of 1 January 1970, and 86400e3 the milliseconds in a day.
    // The tolerance of 1e-6 day is about 86 ms.
    EXPECT_NEAR(fits.number("MJD-OBS"), start / 86400e3 + 40587, 1e-6);
    EXPECT_TRUE(fits.checksums_hold());
}

}  // namespace
