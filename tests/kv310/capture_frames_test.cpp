// The board with the host's capture: two regions of different binnings
// captured by capture_regions, each region's image in EMS and the frame
// file of KVPC_FRAMES holding the same binned sums at the CCD pixels they
// summed, and zeros elsewhere.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "camera/board.h"
#include "config/record.h"
#include "ems/ems.h"
#include "image/capture.h"
#include "tests/kv310/kv310_test.h"

namespace {

constexpr int W = 64, H = 32, PRE = 4, POST = 6, LEN = PRE + W + POST;

class CaptureFrames : public kvtest::MachineTest {
protected:
    void SetUp() override {
        ems_layer_reset();
        config_record_reset();
        power(pc::PIECE_EMS | pc::PIECE_BOARD | pc::PIECE_CLOCK | pc::PIECE_KEYBOARD, [&](pc::Settings& s) {
            s.ccd.width = W, s.ccd.height = H, s.ccd.prescan = PRE, s.ccd.postscan = POST;
            s.ccd.bias = 0, s.ccd.noise = 0, s.ccd.dark = 0, s.ccd.gain = 2, s.ccd.scene = "ramp";
            s.frames_dir = (out / "frames").string();
        });
        camera = CameraDescription{};
        camera.Serial_size = W, camera.Parallel_size = H, camera.Prescan = PRE, camera.Postscan = POST;
        camera.Parallel_delay = 1, camera.Parallel_states = 1;
        camera.mode = 0x220 / 16 % 32;
        camera.Preamp_delay = 100;
        camera.ad = 2 | 16 << 3;  // electronics type 2, 16 bits: program D
        ASSERT_EQ(board_setup(camera), 0);
        Exposure = 100, Light_exposure = 1, Clear_count = 2, High_gain = 0;
    }
    void TearDown() override {
        ems_layer_reset();
        config_record_reset();
        kvtest::MachineTest::TearDown();
    }
    kvtest::TempDir out;
};

int ramp_sum(int s0, int sb, int l0, int pb) {
    int v = 0;
    for (int l = l0; l < l0 + pb; ++l)
        for (int s = s0; s < s0 + sb; ++s) v += s + l;
    return v;
}

TEST_F(CaptureFrames, RegionImagesAndTheFrameFileAgree) {
    // B comes first in the caller's list; A starts lower, so both cross the band 6..9.
    const CaptureRegion regions[2] = {{30, 53, 6, 17, 3, 2}, {4, 19, 2, 9, 2, 2}};
    uint16_t handles[2] = {0, 0};
    ASSERT_EQ(capture_regions(regions, handles, 2), CAPTURE_OK);

    std::vector<int> map(LEN * H, 0);
    for (int r = 0; r < 2; ++r) {
        const CaptureRegion& g = regions[r];
        int cols = (g.serial_last - g.serial_first + 1) / g.serial_bin;
        int rows = (g.parallel_last - g.parallel_first + 1) / g.parallel_bin;
        std::vector<uint16_t> image(static_cast<std::size_t>(rows * cols));
        ASSERT_GE(ems_seek(handles[r], 0), 0);
        ASSERT_EQ(ems_read(handles[r], image.data(), static_cast<uint16_t>(image.size() * 2)),
                  static_cast<int32_t>(image.size() * 2));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                int s0 = g.serial_first + x * g.serial_bin, l0 = g.parallel_first + y * g.parallel_bin;
                int want = ramp_sum(s0, g.serial_bin, l0, g.parallel_bin);
                EXPECT_EQ(image[y * cols + x], want) << "region " << r << " " << x << "," << y;
                for (int l = l0; l < l0 + g.parallel_bin; ++l)
                    for (int s = s0; s < s0 + g.serial_bin; ++s) map[l * LEN + PRE + s] = want;
            }
        ems_free(handles[r]);
    }
    ems_forget();

    std::string path = (out / "frames" / "frame-0001.fits").string();
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_diskfile(&f, path.c_str(), READONLY, &status), 0) << path;
    int bitpix = 0, naxis = 0;
    long axes[2] = {0, 0};
    fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
    ASSERT_EQ(axes[0], LEN);
    ASSERT_EQ(axes[1], H);
    std::vector<uint16_t> pixels(LEN * H);
    long first[2] = {1, 1};
    fits_read_pix(f, TUSHORT, first, LEN * H, nullptr, pixels.data(), nullptr, &status);
    char band[FLEN_VALUE] = {};
    fits_read_key(f, TSTRING, "BAND2", band, nullptr, &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
    for (int l = 0; l < H; ++l)
        for (int c = 0; c < LEN; ++c) EXPECT_EQ(pixels[l * LEN + c], map[l * LEN + c]) << "line " << l << " column " << c;
    EXPECT_STREQ(band, "lines 6-9 pbin 2 sbin 2,3");
    EXPECT_FALSE(std::filesystem::exists(out / "frames" / "frame-0002.fits"));
}

// In virtual time a board poll moves machine time on by a step in which
// fast electronics digitise hundreds of pixels, also between the readout's
// read of the FIFO status (under half) and of the board status (the list
// done); the last drain takes at most 2048 words, so the board ends a list
// only once the FIFO is under half. Whatever the frame's size, every pixel
// reaches EMS and none is left in the FIFO.
class CaptureEveryPixel : public kvtest::MachineTest {
protected:
    void TearDown() override {
        ems_layer_reset();
        config_record_reset();
        kvtest::MachineTest::TearDown();
    }
};

TEST_F(CaptureEveryPixel, WhateverTheFrameSizeAndElectronics) {
    constexpr int LINES = 50;
    for (uint8_t ad : {uint8_t(3 | 12 << 3), uint8_t(2 | 16 << 3)}) {
        for (int w = 40; w < 400; w += 7) {
            SCOPED_TRACE("A/D byte " + std::to_string(ad) + ", " + std::to_string(w) + " pixels a line");
            ems_layer_reset();
            config_record_reset();
            power(pc::PIECE_EMS | pc::PIECE_BOARD | pc::PIECE_CLOCK | pc::PIECE_KEYBOARD, [&](pc::Settings& s) {
                s.ccd.width = w, s.ccd.height = LINES, s.ccd.prescan = 0, s.ccd.postscan = 0;
                s.ccd.bias = 0, s.ccd.noise = 0, s.ccd.dark = 0, s.ccd.gain = 2, s.ccd.scene = "ramp";
            });
            CameraDescription camera{};
            camera.Serial_size = static_cast<uint16_t>(w), camera.Parallel_size = LINES;
            camera.Parallel_delay = 1, camera.Parallel_states = 1;
            camera.mode = 0x220 / 16 % 32;
            camera.ad = ad;
            ASSERT_EQ(board_setup(camera), 0);
            Exposure = 10, Light_exposure = 1, Clear_count = 1, High_gain = 0;
            const CaptureRegion whole[1] = {{0, static_cast<int16_t>(w - 1), 0, LINES - 1, 1, 1}};
            uint16_t handle[1] = {0};
            ASSERT_EQ(capture_regions(whole, handle, 1), CAPTURE_OK);
            EXPECT_EQ(pc::kv310::board_fifo_count(), 0u);
            std::vector<uint16_t> image(static_cast<std::size_t>(w) * LINES);
            ASSERT_GE(ems_seek(handle[0], 0), 0);
            ASSERT_EQ(ems_read(handle[0], image.data(), static_cast<uint16_t>(image.size() * 2)),
                      static_cast<int32_t>(image.size() * 2));
            int wrong = 0;
            for (int p = 0; p < LINES; ++p)
                for (int c = 0; c < w; ++c) wrong += image[static_cast<std::size_t>(p) * w + c] != c + p;
            EXPECT_EQ(wrong, 0);
            ems_free(handle[0]);
            ems_forget();
            pc::power_off();
        }
    }
}

}  // namespace
