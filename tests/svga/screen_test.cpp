// The screen as kvpc hands it to the host without a window: palette PNG
// screenshots (colour numbers and the DAC's palette, read back with libpng),
// the screenshot at program end, and the version number of the screen.
#include <cstring>

#include "pc/video.h"
#include "tests/svga/svga_test.h"

namespace kvtest {
namespace {

using pc::Video;

// Sets up a screen through the BIOS and the A000 window, has it written as a PNG and reads the
// file back to compare sizes, colour numbers and palette. Screenshots come about in two ways: by
// calling write_screenshot, or at power_off when a path was given in the settings. The last test
// writes no file and watches screen_version, which must change with what is visible and stay the
// same otherwise.
struct ModeCase {
    const char* name;
    Video video;
    uint8_t mode;
    int width, height;
};

const ModeCase MODES[] = {
    {"tseng_640", Video::tseng, 0x2E, 640, 480},    {"tseng_1024", Video::tseng, 0x38, 1024, 768},
    {"paradise_640", Video::paradise, 0x5F, 640, 480}, {"trident_640", Video::trident, 0x5D, 640, 480},
    {"trident_1024", Video::trident, 0x62, 1024, 768},
};

class Screen : public MachineTest {
protected:
    // A path given here is where the tests of the program's end look for the picture after
    // power_off.
    void power_video(Video v, const std::string& screenshot = "") {
        power(pc::PIECE_VIDEO, [&](pc::Settings& s) {
            s.video = v;
            s.screenshot = screenshot;
        });
    }
    TempDir dir;
};

class Screenshot : public Screen, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Screenshot, ColourNumbersAndTheDacPalette) {
    const ModeCase& c = GetParam();
    power_video(c.video);
    bios(c.mode);
    std::vector<uint8_t> picture = test_picture(c.width, c.height);
    // Painting comes after the mode set, which would clear the picture again.
    paint(c.video, c.width, c.height, picture);
    bios(0x1010, 1, 0x0203, 0x0100);  // 1: (1, 2, 3)
    bios(0x1010, 77, 0x3F3F, 0x3F00);  // 77: white
    bios(0x1010, 200, 0x1020, 0x3000);  // 200: (48, 32, 16)

    std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(pc::write_screenshot(path));
    PalettePng png = read_palette_png(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(png.pixels == picture) << "pixels keep their colour numbers";
    // Asserted because the loop below indexes all 256 entries.
    ASSERT_EQ(png.palette.size(), 256u);
    for (unsigned i = 0; i < 256; ++i) {
        pc::Regs r = bios(0x1015, static_cast<uint16_t>(i));
        const png_color& p = png.palette[i];
        // The DAC's 6-bit levels are read through the BIOS and widened by level8, which repeats
        // the top two bits at the bottom: 48 becomes 192 + 3 = 195, and 63 becomes 255.
        ASSERT_EQ((std::vector<int>{p.red, p.green, p.blue}),
                  (std::vector<int>{level8(r.dh), level8(r.ch), level8(r.cl)}))
            << "entry " << i;
    }
    // Fixed numbers beside the loop, so that the widening is not checked by level8 alone: 1 gives
    // 4 and 3 gives 12.
    EXPECT_EQ(png.palette[1].red, 4);
    EXPECT_EQ(png.palette[1].blue, 12);
    EXPECT_EQ(png.palette[77].green, 255);
    EXPECT_EQ(png.palette[200].red, 195);
}

INSTANTIATE_TEST_SUITE_P(Modes, Screenshot, ::testing::ValuesIn(MODES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screen, TextModeGivesASmallBlackPicture) {
    power_video(Video::tseng);
    // Fills the 80 x 25 page with a visible character and attribute, so a black picture shows that
    // text is not drawn into it.
    std::memset(pc::far_ptr(0xB800, 0), 0x4F, 4000);
    std::string path = (dir / "text.png").string();
    ASSERT_TRUE(pc::write_screenshot(path));
    PalettePng png = read_palette_png(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 8);
    EXPECT_EQ(png.height, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_FALSE(png.palette.empty());
    // The OR is zero only if all three levels are.
    EXPECT_EQ(png.palette[0].red | png.palette[0].green | png.palette[0].blue, 0);
    EXPECT_EQ(png.pixels, std::vector<uint8_t>(64, 0));
}

TEST_F(Screen, ScreenshotThatCannotBeWritten) {
    power_video(Video::tseng);
    bios(0x002E);
    // The folder "missing" is not created, so the file cannot be opened.
    EXPECT_FALSE(pc::write_screenshot((dir / "missing" / "shot.png").string()));
}

TEST_F(Screen, ScreenshotAtTheEnd) {
    std::string path = (dir / "end.png").string();
    power_video(Video::paradise, path);
    bios(0x005F);
    std::vector<uint8_t> picture = test_picture(640, 480);
    paint(Video::paradise, 640, 480, picture);
    // Nothing calls write_screenshot here; the file read next must come from powering off.
    pc::power_off();
    PalettePng png = read_palette_png(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 640);
    EXPECT_TRUE(png.pixels == picture);
}

TEST_F(Screen, NoVgaEndsWithATextScreenshot) {
    std::string path = (dir / "none.png").string();
    power_video(Video::none, path);
    pc::power_off();
    PalettePng png = read_palette_png(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 8);
    EXPECT_EQ(png.pixels, std::vector<uint8_t>(64, 0));
}

TEST_F(Screen, VersionFollowsWhatIsVisible) {
    power_video(Video::tseng);
    bios(0x002E);
    uint64_t v = pc::screen_version();
    EXPECT_EQ(pc::screen_version(), v) << "nothing changed";

    // A pixel in the last row (bank 4).
    pc::outp(0x3CD, 0x44);
    *pc::far_ptr(0xA000, static_cast<uint16_t>(479 * 640 + 639 - 0x40000)) = 1;
    // The pixel's offset is 479 x 640 + 639 = 4AFFFh, which is AFFFh within bank 4.
    uint64_t after_pixel = pc::screen_version();
    EXPECT_NE(after_pixel, v);
    EXPECT_EQ(pc::screen_version(), after_pixel);

    // Memory past the visible screen is not the screen.
    pc::outp(0x3CD, 0x88);
    *pc::far_ptr(0xA000, 0x100) = 1;
    // Bank 8 at 100h is byte 80100h, beyond the 4B000h bytes that 640 x 480 shows.
    EXPECT_EQ(pc::screen_version(), after_pixel);

    // The same palette entry written again is no change; another level is.
    pc::Regs r = bios(0x1015, 9);
    // Puts the levels back where function 1010h expects them: green and blue in CX, red in DH.
    bios(0x1010, 9, static_cast<uint16_t>(r.ch << 8 | r.cl), static_cast<uint16_t>(r.dh << 8));
    EXPECT_EQ(pc::screen_version(), after_pixel);
    bios(0x1010, 9, 0x0000, 0x0100);
    uint64_t after_palette = pc::screen_version();
    EXPECT_NE(after_palette, after_pixel);

    bios(0x0003);
    uint64_t text = pc::screen_version();
    EXPECT_NE(text, after_palette);
    *pc::far_ptr(0xB800, 3998) = 'x';  // the last cell of the page
    // Row 24, column 79 is 24 x 160 + 79 x 2 = 3998, so a change in the last cell counts even
    // though text screenshots stay black.
    EXPECT_NE(pc::screen_version(), text);
}

}  // namespace
}  // namespace kvtest
