// readplan run as a user runs it, on the simulated CCD's ramp (bias, noise
// and dark current 0: the unbinned pixel at image column s of line p
// digitises to s + p, a binned pixel to the sum of those it bins): the
// table of three regions of different binnings, their FITS images pixel by
// pixel, the picture, every reason of the table with its status, and the
// plan without a board.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "tests/support/image_cfg.h"
#include "tests/support/machine_test.h"
#include "tests/support/palette_png.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

// The CCD of the runs: 128 x 96 pixels, prescan 4, postscan 6, on
// electronics type 2 at 16 bits.
const char RAMP_CCD[] = "size=128x96 prescan=4 postscan=6 bias=0 noise=0 dark=0 scene=ramp";

struct Camera {
    int orient = 0, exposure = 100, serial = 128, parallel = 96, ad_rate = 2, ad_bits = 16;
};

std::string camera(const Camera& c = {}) {
    auto n = [](int v) { return std::to_string(v); };
    return "entry \"Serial_size\" u16 " + n(c.serial) + "\nentry \"Parallel_size\" u16 " + n(c.parallel) +
           "\nentry \"Prescan\" u16 4\nentry \"Postscan\" u16 6\nentry \"Parallel_delay\" u16 10\n"
           "entry \"Parallel_states\" u16 3\nentry \"Exposure\" u32 " + n(c.exposure) +
           "\nentry \"A/D_rate\" u8 " + n(c.ad_rate) + "\nentry \"A/D_bits\" u8 " + n(c.ad_bits) +
           "\nentry \"Light_exposure\" u8 1\nentry \"Clear_count\" u8 2\nentry \"Shutter_o_delay\" u8 10\n"
           "entry \"Shutter_c_delay\" u8 15\nentry \"CCD_orient\" u8 " + n(c.orient) +
           "\nentry \"KV310_base\" u16 0x220\n";
}

// A larger CCD for the EMS a capture needs.
const char WIDE_CCD[] = "size=320x256 prescan=4 postscan=6 bias=0 noise=0 dark=0 scene=ramp";
const Camera WIDE = {.serial = 320, .parallel = 256};
// Three regions of 96 x 64 side by side: raw data of 3 pages, an image of
// 1 page each, all four held at once during the split.
const std::vector<Record> THREE_WIDE = {
    {1, 64, 0, 64, 0, 96, 1, 1}, {1, 64, 0, 64, 100, 96, 1, 1}, {1, 64, 0, 64, 200, 96, 1, 1}};

// Records: Active, Groups, Par_offset, Par_size, Ser_offset, Ser_size,
// Serial_bin, Parallel_bin. Serial 4..35 x lines 2..21 unbinned; serial
// 50..79 x lines 30..49 at 3 x 2; serial 90..120 x lines 60..90 at 4 x 4,
// of which lines 88..90 make no whole bin and serial 118..120 neither.
const std::vector<Record> THREE = {
    {1, 20, 2, 20, 4, 32, 1, 1},
    {1, 20, 30, 20, 50, 30, 3, 2},
    {1, 31, 60, 31, 90, 31, 4, 4},
};

struct Fits {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
    fitsfile* f = nullptr;
    int status = 0;

    explicit Fits(const std::string& path) {
        if (fits_open_diskfile(&f, path.c_str(), READONLY, &status)) return;
        int bitpix = 0, naxis = 0;
        long axes[2] = {0, 0};
        fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
        width = static_cast<int>(axes[0]), height = static_cast<int>(axes[1]);
        pixels.resize(static_cast<size_t>(width) * height);
        long first[2] = {1, 1};
        fits_read_pix(f, TUSHORT, first, static_cast<LONGLONG>(pixels.size()), nullptr, pixels.data(), nullptr,
                      &status);
    }
    ~Fits() {
        int ignore = 0;
        if (f) fits_close_file(f, &ignore);
    }
    Fits(const Fits&) = delete;
    Fits& operator=(const Fits&) = delete;
    long long number(const char* key) {
        long long v = -1;
        int st = 0;
        fits_read_key(f, TLONGLONG, key, &v, nullptr, &st);
        return st ? -1 : v;
    }
    double real(const char* key) {
        double v = -1;
        int st = 0;
        fits_read_key(f, TDOUBLE, key, &v, nullptr, &st);
        return st ? -1 : v;
    }
    std::string text(const char* key) {
        char v[FLEN_VALUE] = {};
        int st = 0;
        fits_read_key(f, TSTRING, key, v, nullptr, &st);
        return st ? "(missing)" : v;
    }
};

class Readplan : public ::testing::Test {
protected:
    void make_cfg(const std::string& text, const std::string& name = "IMAGE.CFG") {
        std::string why;
        ASSERT_TRUE(write_cfg(folder / name, text, &why)) << why << "\n" << text;
    }
    RunResult run(const std::vector<std::string>& args = {}, const std::map<std::string, std::string>& env = {}) {
        std::map<std::string, std::string> e = {
            {"KVPC_CCD", RAMP_CCD}, {"KVPC_CLOCK", "virtual"}, {"KVPC_STATE", (folder / "state").string()}};
        for (const auto& [k, v] : env) e[k] = v;
        return run_program("readplan", args, e, folder.str(), "", 120);
    }
    TempDir folder;
};

// The sum the ramp gives a binned pixel: image columns s0.., lines p0...
long ramp(long s0, long p0, long sb, long pb) {
    long sum = 0;
    for (long i = 0; i < sb; ++i)
        for (long j = 0; j < pb; ++j) sum += (s0 + i) + (p0 + j);
    return sum;
}

TEST_F(Readplan, ThreeBinningsDeliverTheSplitOfTheRamp) {
    make_cfg(cfg(camera() + track(THREE)));
    const std::string before = read_file(folder / "IMAGE.CFG");
    const RunResult r = run({"-c", "out", "-p", "plan.png"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The table: each region's offsets, size, binning and image.
    const char* rows[] = {
        "     1       4        2       32 x 20         1 x 1         32 x 20       1280\n",
        "     2      50       30       30 x 20         3 x 2         10 x 10        200\n",
        "     3      90       60       31 x 31         4 x 4           7 x 7         98\n",
        "total                                                    789 pixels       1578\n",
        "region 3: lines 88..90 are not read (not a whole parallel bin)\n",
        "region 3: serial pixels 118..120 are not digitised (not a whole serial bin)\n",
        "capture list  36 words, the board takes 256\n",
        "EMS           4 pages needed (raw data 1, images 3), 2048 free\n",
        "the capture would succeed\n",
        "written: out/region-1.fits out/region-2.fits out/region-3.fits plan.png\n",
    };
    for (const char* row : rows) EXPECT_NE(r.out.find(row), std::string::npos) << row << "in\n" << r.out;
    // The board's own time: 100 ms exposure, both shutter delays and the
    // clearing before the first data; 789 pixels at 2.1 us and the shifts.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("exposure +([0-9]+)\\.([0-9]{3}) s  from the list's start")))
        << r.out;
    const long exposure_ms = std::stol(m[1]) * 1000 + std::stol(m[2]);
    EXPECT_GE(exposure_ms, 125) << "100 ms and the shutter's 10 + 15 ms";
    EXPECT_LT(exposure_ms, 200);
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("readout +([0-9]+)\\.([0-9]{3}) s  from the first data")))
        << r.out;
    EXPECT_LT(std::stol(m[1]) * 1000 + std::stol(m[2]), 1000);
    EXPECT_EQ(read_file(folder / "IMAGE.CFG"), before) << "readplan never writes the configuration";

    // The images: sizes and every pixel as the split and the ramp give them.
    struct Want {
        int columns, rows;
        long s0, p0, sb, pb;
    };
    const Want want[3] = {{32, 20, 4, 2, 1, 1}, {10, 10, 50, 30, 3, 2}, {7, 7, 90, 60, 4, 4}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("region " + std::to_string(k + 1));
        Fits f((folder / "out" / ("region-" + std::to_string(k + 1) + ".fits")).string());
        ASSERT_EQ(f.status, 0);
        const Want& w = want[k];
        ASSERT_EQ(f.width, w.columns);
        ASSERT_EQ(f.height, w.rows);
        int wrong = 0;
        for (int row = 0; row < w.rows; ++row)
            for (int col = 0; col < w.columns; ++col)
                if (f.pixels[static_cast<size_t>(row) * w.columns + col] !=
                    ramp(w.s0 + col * w.sb, w.p0 + row * w.pb, w.sb, w.pb))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels off the ramp";
        EXPECT_EQ(f.number("REGION"), k + 1);
        EXPECT_EQ(f.number("SEROFF"), w.s0);
        EXPECT_EQ(f.number("PAROFF"), w.p0);
        EXPECT_EQ(f.number("SERBIN"), w.sb);
        EXPECT_EQ(f.number("PARBIN"), w.pb);
        EXPECT_EQ(f.number("XBINNING"), w.sb);
        EXPECT_EQ(f.number("YBINNING"), w.pb);
        EXPECT_EQ(f.text("CCDSUM"), std::to_string(w.sb) + " " + std::to_string(w.pb));
        EXPECT_EQ(f.text("DETSEC"), "[" + std::to_string(w.s0 + 1) + ":" + std::to_string(w.s0 + w.columns * w.sb) +
                                        "," + std::to_string(w.p0 + 1) + ":" + std::to_string(w.p0 + w.rows * w.pb) +
                                        "]");
        EXPECT_EQ(f.text("CONFIG"), "IMAGE.CFG");
        // The frame keywords of the board's own frame files.
        EXPECT_DOUBLE_EQ(f.real("EXPTIME"), 0.1);
        EXPECT_EQ(f.text("SCENE"), "ramp");
        EXPECT_EQ(f.number("CCDWIDTH"), 128);
        EXPECT_EQ(f.number("NDIGIT"), 789) << "the list's digitised values";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), fs::directory_iterator{}), 3)
        << "one file a region, nothing left beside them";
}

// The region files as astronomy tools take them: fitsverify finds nothing
// to warn of, astropy's CCDData opens each with its unit and binning.
TEST_F(Readplan, RegionFilesPassFitsverifyAndOpenInAstropy) {
    const bool verify = tool("fitsverify -h").out.find("fitsverify") != std::string::npos;
    std::string python;
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (python.empty() && tool(std::string(py) + " -c 'import astropy.nddata'").status == 0) python = py;
    if (!verify && python.empty()) GTEST_SKIP() << "neither fitsverify nor astropy is installed (scripts/setup)";
    make_cfg(cfg(camera() + track(THREE)));
    const RunResult r = run({"-c", "out"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const char* shapes[] = {"adu (20, 32) LIGHT 0.1 1 1\n", "adu (10, 10) LIGHT 0.1 3 2\n", "adu (7, 7) LIGHT 0.1 4 4\n"};
    for (int k = 1; k <= 3; ++k) {
        const std::string f = (folder / "out" / ("region-" + std::to_string(k) + ".fits")).string();
        SCOPED_TRACE(f);
        if (verify) {
            const ToolRun v = tool("fitsverify '" + f + "'");
            EXPECT_NE(v.out.find("**** Verification found 0 warning(s) and 0 error(s). ****"), std::string::npos) << v.out;
        }
        if (!python.empty()) {
            const ToolRun a = tool(python + " -W error -c 'import sys\nfrom astropy.nddata import CCDData\n"
                                            "c = CCDData.read(sys.argv[1])\nh = c.header\n"
                                            "print(c.unit, c.shape, h[\"IMAGETYP\"], h[\"EXPTIME\"], h[\"XBINNING\"], "
                                            "h[\"YBINNING\"])\n' '" + f + "'");
            EXPECT_EQ(a.status, 0) << a.out;
            EXPECT_EQ(a.out, shapes[k - 1]);
        }
    }
}

// The configuration in EMS: readplan plans the pseudo-file IMAGE, as the
// other programs read it, and never the disk file of the same name.
TEST_F(Readplan, ThePseudoFileOfItsName) {
    make_cfg(cfg(camera() + track({THREE[0]})));
    const std::map<std::string, std::string> env = {{"KVPC_STATE", (folder / "state").string()}};
    ASSERT_EQ(run_program("emsfile", {"load", "IMAGE.CFG"}, env, folder.str()).status, 0);
    make_cfg(cfg(camera() + track(THREE)));
    const RunResult r = run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("     1       4        2       32 x 20         1 x 1         32 x 20       1280\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("     2      50"), std::string::npos) << "the disk file's regions\n" << r.out;
    EXPECT_EQ(run_program("emsfile", {"free", "IMAGE"}, env, folder.str()).status, 0);
}

// The picture of the same plan at CCD_orient 0: the 128 x 96 CCD zoomed 4
// times inside a margin of 32, each region's ramp inside its outline, the
// register bar along the top with the arrow head at the left.
TEST_F(Readplan, PictureOfTheRegionsOverTheirImages) {
    make_cfg(cfg(camera() + track(THREE)));
    const RunResult r = run({"-c", "out", "-p", "plan.png"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const PalettePng p = read_palette_png((folder / "plan.png").string());
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.width, 32 + 512 + 32);
    ASSERT_EQ(p.height, 32 + 384 + 32);
    auto at = [&](int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; };
    // CCD pixel (s, p) fills picture pixels 32 + 4s .. 32 + 4s + 3.
    auto ccd = [&](int s, int l) { return at(32 + 4 * s + 1, 32 + 4 * l + 1); };
    EXPECT_EQ(at(5, 5), 64) << "the margin";
    EXPECT_EQ(ccd(60, 70), 75) << "the CCD outside the regions";
    // Region 1 (serial 4..35, lines 2..21): outline 2 pixels wide on its
    // edge, in blue; the ramp grows along both axes.
    for (int x = 48; x <= 175; ++x) EXPECT_EQ(at(x, 40), 65) << x;
    for (int y = 40; y <= 119; ++y) EXPECT_EQ(at(175, y), 65) << y;
    EXPECT_EQ(at(49, 100), 65);
    EXPECT_LT(ccd(12, 15), ccd(30, 15));
    EXPECT_LT(ccd(30, 10), ccd(30, 20));
    EXPECT_LT(ccd(30, 20), 64) << "a grey level";
    // Its number: white strokes on a blue label at the outline's corner.
    int white = 0;
    for (int y = 43; y < 43 + 16; ++y)
        for (int x = 51; x < 51 + 14; ++x) white += at(x, y) == 72;
    EXPECT_GT(white, 10);
    // Region 3's outline covers the region, its image only whole bins:
    // serial 118..120 and lines 88..90 stay the empty CCD's grey.
    EXPECT_EQ(ccd(119, 70), 75);
    EXPECT_EQ(ccd(100, 89), 75);
    EXPECT_LT(ccd(100, 80), 64);
    // The serial register along the top edge, the amplifier at its left.
    EXPECT_EQ(at(300, 16), 76);
    EXPECT_EQ(at(40, 16), 64) << "the arrow head";
    EXPECT_EQ(at(300, 28), 64) << "between the bar and the CCD";
}

// The same regions at other orientations: the picture is the screen's,
// mirrored and swapped as config shows the CCD.
struct OrientCase {
    const char* name;
    int orient;
    int width, height;        // of the picture
    int bar_x, bar_y;         // a pixel of the register bar
    int arrow_x, arrow_y;     // of its arrow head
    int region1_x, region1_y; // a pixel on region 1's outline
};

class ReadplanOrientation : public Readplan, public ::testing::WithParamInterface<OrientCase> {};

TEST_P(ReadplanOrientation, RegisterAndRegionsWhereConfigShowsThem) {
    const OrientCase& c = GetParam();
    make_cfg(cfg(camera({.orient = c.orient}) + track(THREE)));
    const RunResult r = run({"-p", "plan.png"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const PalettePng p = read_palette_png((folder / "plan.png").string());
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    auto at = [&](int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; };
    EXPECT_EQ(at(c.bar_x, c.bar_y), 76);
    EXPECT_EQ(at(c.arrow_x, c.arrow_y), 64);
    EXPECT_EQ(at(c.region1_x, c.region1_y), 65);
}

const OrientCase ORIENTS[] = {
    // 4: the register at the bottom, amplifier bottom left; lines count
    // upwards, so region 1 (lines 2..21) lies near the bottom.
    {"mirrored_vertically", 4, 576, 448, 300, 448 - 17, 40, 448 - 17, 48, 448 - 41},
    // 3: axes swapped, mirrored horizontally: the register on the right,
    // amplifier top right; serial runs down, lines leftwards.
    {"swapped_and_mirrored", 3, 32 + 384 + 32, 32 + 512 + 32, 448 - 17, 300, 448 - 17, 40, 448 - 41, 48},
};

INSTANTIATE_TEST_SUITE_P(Orientations, ReadplanOrientation, ::testing::ValuesIn(ORIENTS),
                         [](const auto& info) { return std::string(info.param.name); });

// Every reason of the table, with its status number and message, and the
// exit status the capture would end with.
// A capture that runs and fails on the board says why nothing was written.
TEST_F(Readplan, CaptureThatFailsOnTheBoardSaysWhyNothingIsWritten) {
    make_cfg(cfg(camera() + track(THREE)));
    const RunResult r = run({"-c", "out"}, {{"KVPC_BOARD_FAULT", "overflow:1"}});
    EXPECT_EQ(r.status, 9) << r.out << r.err;
    EXPECT_NE(r.out.find("nothing captured into out: the run ended with status 9\n"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(folder / "out" / "region-1.fits"));
}

struct ReasonCase {
    const char* name;
    std::string cfg;
    std::map<std::string, std::string> env;
    int status;
    std::vector<std::string> said;  // lines of the table
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class ReadplanReason : public Readplan, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReadplanReason, NamedWithItsStatus) {
    const ReasonCase& c = GetParam();
    make_cfg(c.cfg);
    const RunResult r = run({"-p", "plan.png"}, c.env);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& s : c.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\nin\n" << r.out;
    if (c.status != 0 && c.status != 1) {
        EXPECT_NE(r.out.find("timing        not measured: the capture would fail before its list runs\n"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_TRUE(read_palette_png((folder / "plan.png").string()).ok) << "the picture is drawn all the same";
}

// 16 regions side by side, each starting a line lower than the one
// before and binned serially by 1 to 4 in turn: every band is read with
// a binning word per region.
std::vector<Record> staggered(int count) {
    std::vector<Record> out;
    for (int i = 0; i < count; ++i) out.push_back({1, 20, i, 20, 8 * i, 7, 1 + i % 4, 1});
    return out;
}

std::vector<Record> tiny(int count) {
    std::vector<Record> out;
    for (int i = 0; i < count; ++i) out.push_back({1, 1, 2 * i, 1, 2 * i, 1, 1, 1});
    return out;
}

const ReasonCase REASONS[] = {
    {"overlap", cfg(camera() + track({{1, 20, 2, 20, 4, 32, 1, 1}, {1, 10, 15, 10, 30, 20, 1, 1}})), {}, 15,
     {"status 15: Overlapping regions. (regions 1 and 2 share CCD pixels)\n"}},
    {"beyond_the_ccd_loaded_disabled", cfg(camera() + track({{1, 20, 2, 20, 4, 32, 1, 1}, {1, 10, 0, 10, 120, 20, 1, 1}})),
     {}, 6,
     {"status 6: The specified sub-array extends beyond the CCD. (region 2 at serial 120..139, lines 0..9 lies "
      "beyond the 128 x 96 CCD: IMAGE.CFG has it enabled, config loads it disabled and it is not read)\n",
      "disabled: region 2\n"}},
    {"before_the_ccd", cfg(camera() + track({{1, 10, 0, 10, 65526, 20, 1, 1}})), {}, 6,
     {"status 6: The specified sub-array extends beyond the CCD. (region 1 at serial -10..9, lines 0..9 lies "
      "beyond the 128 x 96 CCD)\n"}},
    {"no_region_enabled", cfg(camera() + track({{0, 20, 2, 20, 4, 32, 1, 1}})), {}, 16,
     {"status 16: Invalid number of regions. (no region is enabled)\n", "disabled: region 1\n"}},
    {"more_records_than_a_capture_takes", cfg(camera() + track(tiny(17))), {}, 16,
     {"status 16: Invalid number of regions. (the Track table holds 17 records: a capture takes at most 16 "
      "regions, and records past the 16th are not read)\n"}},
    {"list_too_long", cfg(camera() + track(staggered(16))), {}, 16,
     {"status 16: Invalid number of regions. (the capture list needs "}},
    {"binning_larger_than_the_region", cfg(camera() + track({{1, 20, 2, 20, 4, 3, 4, 1}})), {}, 10,
     {"status 10: Invalid parallel binning. (region 1 of 3 x 20 pixels cannot be read at binning 4 x 1: a "
      "binning below 1, or larger than the region)\n"}},
    {"binning_zero", cfg(camera() + track({{1, 20, 2, 20, 4, 32, 1, 0}})), {}, 10,
     {"region 1 of 32 x 20 pixels cannot be read at binning 1 x 0"}},
    {"parallel_binnings_in_one_band",
     cfg(camera() + track({{1, 20, 0, 20, 4, 32, 1, 2}, {1, 20, 5, 20, 50, 30, 1, 2}})), {}, 10,
     {"status 10: Invalid parallel binning. (regions 1 and 2 share lines that one pass cannot read"}},
    {"no_ems_driver", cfg(camera() + track(THREE)), {{"KVPC_EMS", "off"}}, 17,
     {"status 17: EMS memory allocation failure. (no EMS driver is installed)\n"}},
    {"raw_data_past_the_free_ems", cfg(camera(WIDE) + track({{1, 256, 0, 256, 0, 320, 1, 1}})),
     {{"KVPC_CCD", WIDE_CCD}, {"KVPC_EMS_PAGES", "4"}}, 17,
     {"EMS           10 pages needed (raw data 10, images 0), 4 free\n",
      "status 17: EMS memory allocation failure. (the raw data need 10 EMS pages; 4 are free)\n"}},
    {"images_past_the_free_ems", cfg(camera(WIDE) + track(THREE_WIDE)), {{"KVPC_CCD", WIDE_CCD}, {"KVPC_EMS_PAGES", "5"}},
     13,
     {"EMS           6 pages needed (raw data 3, images 3), 5 free\n",
      "status 13: EMS memory allocation failure. (the regions' images need 3 EMS pages beside the raw data's 3; 5 "
      "are free)\n"}},
    // One page more and the capture runs: the plan's figure is the capture's.
    {"images_just_fit", cfg(camera(WIDE) + track(THREE_WIDE)), {{"KVPC_CCD", WIDE_CCD}, {"KVPC_EMS_PAGES", "6"}}, 0,
     {"EMS           6 pages needed (raw data 3, images 3), 6 free\n", "the capture would succeed\n"}},
    {"electronics_without_a_program", cfg(camera({.ad_rate = 0, .ad_bits = 14}) + track(THREE)), {}, 2,
     {"status 2: Data bit count doesn't match analog electronics selected. (the board set-up: A/D_rate 0 with "
      "A/D_bits 14 has no sequencer program)\n"}},
    {"unknown_electronics", cfg(camera({.ad_rate = 5}) + track(THREE)), {}, 3,
     {"status 3: Unknown analog electronics selected. (the board set-up: A/D_rate 5 with A/D_bits 16 has no "
      "sequencer program)\n"}},
    {"no_board", cfg(camera() + track(THREE)), {{"KVPC_BOARD", "none"}}, 1,
     {"status 1: The KV310 is unresponsive or missing. (the board set-up: no KV310 answers at 0x220)\n",
      "timing        needs the board: none answers\n", "capture list  36 words, the board takes 256\n"}},
};

INSTANTIATE_TEST_SUITE_P(Reasons, ReadplanReason, ::testing::ValuesIn(REASONS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest
