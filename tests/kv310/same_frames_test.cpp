// Frames a user has taken before are taken again bit for bit: for the same
// seed and settings every readout gives the words it always gave, however
// the simulation does its work and however often the host polls. Each
// case's checksum was recorded from the board once each pixel took the next
// noise deviate whatever the runs it was digitised in; a change to how
// light, dark charge, noise or the conversion are computed that moves a
// single word fails here.
#include <gtest/gtest.h>

#include <string>

#include "tests/kv310/kv310_test.h"

namespace {

using kvtest::BoardTest;
using kvtest::exposure;
using kvtest::full_readout;
using kvtest::ListWord;
using kvtest::operator+;

struct Case {
    const char* name;
    const char* scene;
    int sb, pb;
    // Lines dumped before the readout starts (a partial readout), and
    // whether the shutter stays open while the lines are read.
    int skip_lines;
    bool open_during_readout;
    bool frame_transfer;
    uint32_t checksum;
};

uint32_t fnv1a(const std::vector<uint16_t>& words) {
    uint32_t h = 2166136261u;
    for (uint16_t w : words)
        for (int b = 0; b < 2; ++b) h = (h ^ ((w >> (8 * b)) & 0xFF)) * 16777619u;
    return h;
}

class SameFrames : public BoardTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SameFrames, AsTheyAlwaysWere) {
    const Case& c = GetParam();
    constexpr int W = 96, H = 64, PRE = 10, POST = 20, LEN = PRE + W + POST;
    auto power = [&] {
        start([&](pc::Settings& s) {
            s.ccd.width = W, s.ccd.height = H, s.ccd.prescan = PRE, s.ccd.postscan = POST;
            s.ccd.bias = 1000, s.ccd.noise = 8, s.ccd.dark = 0.5, s.ccd.gain = 2;
            s.ccd.scene = c.scene, s.ccd.seed = 5;
        });
        if (c.frame_transfer) host.run_list({{0x06, 0}});
    };
    power();
    std::vector<ListWord> l = {{0x0A, 2 * H}};
    if (c.frame_transfer) {
        l = l + std::vector<ListWord>{{0x08, 0}, {0x0A, H}, {0x04, 700}, {0x05, 1}, {0x0A, H / 2}, {0x09, 0}};
    } else if (c.open_during_readout) {
        l = l + std::vector<ListWord>{{0x04, 700}, {0x06, 0}, {0x05, 1}};
    } else {
        l = l + exposure(700, true);
    }
    if (c.skip_lines) l.push_back({0x0A, static_cast<uint16_t>(c.skip_lines)});
    l = l + full_readout(LEN, H - c.skip_lines, c.sb, c.pb);
    if (c.open_during_readout) l.push_back({0x07, 0});
    std::vector<uint16_t> words = host.capture(l);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(fnv1a(words), c.checksum) << "0x" << std::hex << fnv1a(words);

    // The same again, with a host that drains the FIFO in small pieces as
    // the words come, its reads spread out over machine time.
    power();
    host.send_list(l);
    host.reset_fifo();
    host.command(0x1E);
    std::vector<uint16_t> again;
    for (unsigned n = 0; !host.finished() || (host.in(1) & 0x40); ++n) {
        pc::advance_us(n % 7);
        while ((host.in(1) & 0x40) && again.size() < words.size() + 1) again.push_back(pc::inpw(host.base()));
    }
    EXPECT_EQ(again.size(), words.size());
    EXPECT_EQ(fnv1a(again), fnv1a(words)) << "the same frame, read another way";
}

INSTANTIATE_TEST_SUITE_P(
    Board, SameFrames,
    ::testing::Values(Case{"Stars", "stars", 1, 1, 0, false, false, 0x74afc1cbu},
                      Case{"StarsBinned3x2", "stars", 3, 2, 0, false, false, 0x6f6e97e7u},
                      Case{"StarsPartial", "stars", 1, 1, 40, false, false, 0x39862531u},
                      Case{"StarsShutterOpenWhileRead", "stars", 1, 1, 0, true, false, 0x1318aabdu},
                      Case{"StarsOpenBinned2x4", "stars", 2, 4, 8, true, false, 0x7f50247cu},
                      Case{"StarsFrameTransfer", "stars", 1, 1, 0, false, true, 0x9b600f9du},
                      Case{"Flat", "flat:3000", 1, 1, 0, false, false, 0xfd14db83u},
                      Case{"Ramp", "ramp", 2, 2, 0, false, false, 0x0be05d99u}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
