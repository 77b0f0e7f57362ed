// Scenes: the star field, flat light, and image files scaled onto the
// sensor; files that are no image are a bad value.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "pc/host/png.h"
#include "pc/kv310/scene.h"
#include "tests/kv310/kv310_test.h"

namespace {

// The settings not given here keep their defaults, the seed among them, so two calls with the same
// arguments describe the same scene.
pc::CcdSettings sensor(int w, int h, const std::string& scene) {
    pc::CcdSettings c;
    c.width = w, c.height = h, c.scene = scene;
    return c;
}

// ASSERT_TRUE needs a function that returns void, so a failed make_scene is only recorded here and
// the caller goes on with whatever rate then holds.
std::vector<float> rates(const pc::CcdSettings& c) {
    pc::kv310::Scene s;
    std::string why;
    EXPECT_TRUE(pc::kv310::make_scene(c, s, why)) << why;
    return s.rate;
}

// compressed: as a tile-compressed image (an extension after an empty
// primary header, its data smaller than the pixels).
void write_fits(const std::string& path, int w, int h, const std::vector<float>& v, bool compressed = false) {
    // cfitsio calls do nothing more once status is above zero, so the one check at the end covers
    // the whole chain. It leaves only write_fits when it fails; the calling test goes on.
    fitsfile* f = nullptr;
    int status = 0;
    // In cfitsio's file name syntax a leading "!" overwrites a file that is already there, and
    // "[compress R]" asks for Rice compression.
    std::string name = "!" + path + (compressed ? "[compress R]" : "");
    fits_create_file(&f, name.c_str(), &status);
    long axes[2] = {w, h};
    fits_create_img(f, FLOAT_IMG, 2, axes, &status);
    // The count comes from v and not from the axes, so the caller has to pass w * h values to fill
    // the image. The first element is numbered 1, and the parameter is a plain void pointer, hence
    // the cast.
    fits_write_img(f, TFLOAT, 1, static_cast<LONGLONG>(v.size()), const_cast<float*>(v.data()), &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
}

TEST(Scene, ImageFilesAtTheirOwnSizeAndScaled) {
    kvtest::TempDir dir;
    const double top = pc::kv310::FILE_TOP_RATE;
    // Two pixels, dark and bright, in every format.
    kvtest::write_file(dir / "raw.pgm", std::string("P5\n# two\n2 1\n255\n") + '\0' + '\xff');
    // The header's maximum is 100 here, so a sample of 100 is full brightness: samples count
    // relative to that maximum, not to 255.
    kvtest::write_file(dir / "plain.pgm", "P2 2 1 100\n0 100\n");
    // Two bytes a sample, high byte first. The zero bytes are appended as chars because a NUL
    // inside the literal would end the string there.
    kvtest::write_file(dir / "deep.pgm", std::string("P5 2 1 65535\n") + '\0' + '\0' + '\xff' + '\xff');
    // px holds palette indices and grey two RGB entries, black and white, so pixel value 1 is
    // bright only by way of the palette.
    uint8_t px[2] = {0, 1}, grey[6] = {0, 0, 0, 255, 255, 255};
    ASSERT_TRUE(pc::host::write_palette_png((dir / "two.png").string(), 2, 1, px, grey, 2));
    write_fits((dir / "two.fits").string(), 2, 1, {-5.0f, 1234.5f});
    for (const char* name : {"raw.pgm", "plain.pgm", "deep.pgm", "two.png"}) {
        std::string path = (dir / name).string();
        EXPECT_EQ(rates(sensor(2, 1, path)), (std::vector<float>{0.0f, static_cast<float>(top)})) << name;
        // Onto four pixels: bilinear between the two centres.
        std::vector<float> wide = rates(sensor(4, 1, path));
        // The centre of sensor pixel i falls at (i + 0.5) * 2 / 4 - 0.5 in the file: -0.25, 0.25,
        // 0.75 and 1.25. The outer two are held at the edge pixels, the inner two mix them 3:1 and
        // 1:3.
        EXPECT_EQ(wide, (std::vector<float>{0.0f, static_cast<float>(top / 4), static_cast<float>(top * 3 / 4),
                                            static_cast<float>(top)}))
            << name;
    }
    // FITS values are rates already: 1234.5 stays as it is instead of being stretched to top, and
    // the negative -5 comes out as 0.
    EXPECT_EQ(rates(sensor(2, 1, (dir / "two.fits").string())), (std::vector<float>{0.0f, 1234.5f}));
    // The pixels would take 64 * 64 * 4 = 16384 bytes unpacked, so a length check on that figure
    // would wrongly refuse this file. An even picture keeps the scaling out of the result.
    write_fits((dir / "packed.fits").string(), 64, 64, std::vector<float>(64 * 64, 300.0f), true);
    EXPECT_EQ(rates(sensor(8, 8, (dir / "packed.fits").string())), std::vector<float>(64, 300.0f));
    // A larger image onto a smaller sensor.
    EXPECT_EQ(rates(sensor(1, 1, (dir / "two.fits").string())).size(), 1u);
}

TEST(Scene, FlatAndStars) {
    EXPECT_EQ(rates(sensor(3, 2, "flat:42.5")), std::vector<float>(6, 42.5f));
    pc::CcdSettings c = sensor(128, 128, "stars");
    std::vector<float> a = rates(c), b = rates(c);
    EXPECT_EQ(a, b);
    // The seed is the only thing changed, so the difference has to come from it.
    c.seed = 2;
    EXPECT_NE(rates(c), a);
    // Equality holds two rules at once: stars only add to the sky, and some pixels get no star
    // light at all.
    EXPECT_EQ(*std::min_element(a.begin(), a.end()), static_cast<float>(pc::kv310::SKY_RATE));
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 1000.0f);
    pc::kv310::Scene ramp;
    std::string why;
    ASSERT_TRUE(pc::kv310::make_scene(sensor(4, 4, "ramp"), ramp, why));
    // A ramp is carried by its flag alone. Code that uses a Scene has to look at ramp before it
    // indexes rate, which is empty here.
    EXPECT_TRUE(ramp.ramp);
    EXPECT_TRUE(ramp.rate.empty());
}

// name becomes both the file name and the test name, so it must be unique and made of letters and
// digits. bytes is a std::string because some contents hold zero bytes.
struct BadFile {
    const char* name;
    std::string bytes;
};

// A FITS header is made of 80-character cards, filled up with blanks to a block of 2880. Six cards
// make 480 characters, so 2400 blanks follow. Numbers are set flush right in the 20 columns after
// "= ".
std::string fits_header(long w, long h) {
    std::string head;
    for (std::string card : {std::string("SIMPLE  =                    T"), std::string("BITPIX  =                   16"),
                             std::string("NAXIS   =                    2"),
                             "NAXIS1  = " + std::string(20 - std::to_string(w).size(), ' ') + std::to_string(w),
                             "NAXIS2  = " + std::string(20 - std::to_string(h).size(), ' ') + std::to_string(h),
                             std::string("END")})
        head += card + std::string(80 - card.size(), ' ');
    return head + std::string(2880 - head.size(), ' ');
}

// A PNG of the size given whose image data are a few bytes only.
std::string png_header(uint32_t w, uint32_t h) {
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The length counts the data only, while the checksum covers type and data. It is worked out
    // properly so that the decoder gets past it and the size is what has to be refused.
    auto chunk = [&](const std::string& type, const std::string& data) {
        std::string td = type + data;
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : td) {
            crc ^= c;
            // CRC-32 bit by bit: 0u - (crc & 1) is all ones when the low bit is set and zero
            // otherwise, which applies the polynomial without a branch.
            for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return be(static_cast<uint32_t>(data.size())) + td + be(crc ^ 0xFFFFFFFFu);
    };
    // The explicit length keeps the zero bytes, at which the string would otherwise end.
    std::string ihdr = be(w) + be(h) + std::string("\x10\0\0\0\0", 5);  // 16-bit grey
    std::string idat("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);   // zlib of one 0 byte
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// The FITS standard pads a file to whole 2880-byte records, but a file cut
// after its data is read too: its pixels, and nothing past its bytes.
TEST(Scene, FitsWithoutItsLastRecordsPadding) {
    kvtest::TempDir dir;
    kvtest::write_file(dir / "short.fits", fits_header(2, 1) + std::string("\x00\x05\x04\xd2", 4));
    EXPECT_EQ(rates(sensor(2, 1, (dir / "short.fits").string())), (std::vector<float>{5.0f, 1234.0f}));
}

// The parameterised runs are registered as Files/BadScene, a suite apart from the plain
// TEST(BadScene, ...) cases below, so the two fixture classes do not clash.
class BadScene : public ::testing::TestWithParam<BadFile> {};

// As a user meets it: the program does not start; the message names the
// variable and the file.
TEST_P(BadScene, IsABadValueNamingTheFile) {
    kvtest::TempDir dir;
    std::string path = (dir / (std::string(GetParam().name) + ".img")).string();
    kvtest::write_file(path, GetParam().bytes);
    int w, h;
    std::vector<double> v;
    std::string why;
    EXPECT_FALSE(pc::kv310::read_scene_file(path, w, h, v, why));
    kvtest::RunResult r = kvtest::run_program(
        "emsinfo", {}, {{"KVPC_STATE", (dir / "state").string()}, {"KVPC_CCD", "scene=" + path}}, dir.str());
    EXPECT_EQ(r.status, 2);
    // rfind from position 0 can match only at the very start, so nothing may be printed ahead of
    // the message.
    EXPECT_EQ(r.err.rfind("kvpc: KVPC_CCD: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("scene file '" + path + "'"), std::string::npos) << r.err;
}

// 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so a size check has to be done in a wider
// type. The 4000 x 4000 FITS header promises 32,000,000 bytes of 16-bit pixels and one block of
// 2880 follows.
INSTANTIATE_TEST_SUITE_P(
    Files, BadScene,
    ::testing::Values(BadFile{"Text", "hello, world\n"}, BadFile{"Empty", ""},
                      BadFile{"PgmCutShort", std::string("P5 4 4 255\n") + "abc"},
                      BadFile{"PgmBadHeader", "P2 -3 4 255\n"},
                      BadFile{"PngCutShort", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
                      BadFile{"FitsWithoutImage", std::string("SIMPLE  =                    T") + std::string(50, ' ') +
                                                      "END" + std::string(2880 - 83, ' ')},
                      // Headers that claim more than any scene may hold, or
                      // more data than the file has: refused before anything
                      // is allocated for the pixels.
                      BadFile{"HugeRawPgm", "P5 65536 65536 65535\n"},
                      BadFile{"HugePlainPgm", "P2 65536 65536 65535\n1 2 3\n"},
                      BadFile{"PlainPgmCutShort", "P2 4000 4000 255\n1 2 3\n"},
                      BadFile{"HugePng", png_header(65536, 65536)},
                      BadFile{"HugeFits", fits_header(65536, 65536)},
                      BadFile{"FitsDataCutShort", fits_header(4000, 4000) + std::string(2880, '\0')}),
    [](const ::testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

// What is no regular file is refused at once, never waited on (a FIFO
// without a writer) or read without end (a device).
TEST(BadScene, FifoFolderOrDevice) {
    kvtest::TempDir dir;
    std::string fifo = (dir / "scene.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.str(), std::string("/dev/zero")}) {
        kvtest::RunResult r = kvtest::run_program(
            "emsinfo", {}, {{"KVPC_STATE", (dir / "state").string()}, {"KVPC_CCD", "scene=" + path}}, dir.str());
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_NE(r.err.find("scene file '" + path + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
}

TEST(BadScene, MissingFile) {
    kvtest::TempDir dir;
    kvtest::RunResult r = kvtest::run_program(
        "emsinfo", {}, {{"KVPC_STATE", (dir / "state").string()}, {"KVPC_CCD", "scene=gone.pgm"}}, dir.str());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("KVPC_CCD"), std::string::npos);
    // The quote right before the name shows that the relative path is reported as it was given,
    // not made absolute.
    EXPECT_NE(r.err.find("'gone.pgm'"), std::string::npos) << r.err;
}

}  // namespace
