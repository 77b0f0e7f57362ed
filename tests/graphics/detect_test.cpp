// Adapter detection on every kind of adapter kvpc offers, the probes'
// register sequences on chips made up by port spies, and the choice of
// driver for the flags found.
#include <map>

#include "tests/graphics/graphics_test.h"

namespace kvtest {
namespace {

// One row of the detection table: the adapter to power up, the exact flags word detect_adapter
// must return for it, and the video mode that the chosen driver must then set.
struct AdapterCase {
    const char* name;
    pc::Video video;
    uint16_t flags;
    uint8_t mode_low, mode_high;  // mode of the driver chosen without and with hi_res; 0 none
};

// A VGA display gives the base value 06h and the chip adds its bits: 10h for Tseng, 08h for
// Paradise, 20h for Trident and 40h more with 1 MB. So trident is 06h + 20h + 40h = 66h, while
// trident256 stays at 06h and, like a plain VGA, gets no driver.
const AdapterCase ADAPTERS[] = {
    {"tseng", pc::Video::tseng, 0x16, 0x2E, 0x38},
    {"paradise", pc::Video::paradise, 0x0E, 0x5F, 0x5F},
    {"trident", pc::Video::trident, 0x66, 0x5D, 0x62},
    {"trident512", pc::Video::trident512, 0x26, 0x5D, 0x5D},
    {"trident256", pc::Video::trident256, 0x06, 0, 0},
    {"vga", pc::Video::vga, 0x06, 0, 0},
    {"none", pc::Video::none, 0x00, 0, 0},
};

class Detect : public GraphicsTest, public ::testing::WithParamInterface<AdapterCase> {};

// Powers up and resets for each hi_res value, so that the second choice does not build on the
// driver installed by the first.
TEST_P(Detect, FlagsAndDriverChoice) {
    const AdapterCase& c = GetParam();
    for (int16_t hi_res : {0, 1}) {
        power_video(c.video);
        graphics_reset();
        EXPECT_EQ(detect_adapter(), c.flags);
        uint8_t mode = hi_res ? c.mode_high : c.mode_low;
        // An ASSERT, because the mode checks below need an installed driver.
        ASSERT_EQ(install_selected_driver(c.flags, hi_res), mode ? 1 : 0) << "hi_res " << hi_res;
        if (!mode) continue;
        set_graphics(1);
        EXPECT_EQ(current_video_mode(), mode) << "hi_res " << hi_res;
        // Modes 38h and 62h are the 1024-wide ones. Paradise and trident512 keep their 640-wide
        // mode even when hi_res asks for more.
        EXPECT_EQ(max_x(), mode == 0x38 || mode == 0x62 ? 1023 : 639);
        set_graphics(0);
        EXPECT_EQ(current_video_mode(), 0x03);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Detect, ::testing::ValuesIn(ADAPTERS),
                         [](const auto& info) { return std::string(info.param.name); });

// The display combination decides before any chip is probed.
struct DisplayCase {
    uint8_t al, bl;
    uint16_t flags;
};

class DisplayCode : public GraphicsTest, public ::testing::WithParamInterface<DisplayCase> {};

// A Tseng is powered in each case, so a result of 00h shows that the display answer alone ended
// detection; otherwise bit 10h would be set.
TEST_P(DisplayCode, DecidesTheBaseValue) {
    const DisplayCase& c = GetParam();
    power_video(pc::Video::tseng);
    pc::set_service(0x10, 0xC000, 0x1000, [c](pc::Regs& r) {
        if (r.ax == 0x1A00) r.al = c.al, r.bl = c.bl;
    });
    EXPECT_EQ(detect_adapter(), c.flags);
}

// Code 8 gives base 06h and code 7 gives 07h; with the Tseng bit they become 16h and 17h.
INSTANTIATE_TEST_SUITE_P(Tseng, DisplayCode,
                         ::testing::Values(DisplayCase{0x1A, 8, 0x16}, DisplayCase{0x1A, 7, 0x17},
                                           DisplayCase{0x1A, 2, 0x00},  // a non-VGA display
                                           DisplayCase{0x00, 8, 0x00}),  // function not supported
                         Numbered());

// A made-up chip on an index/data port pair: each data read answers the
// register selected last; every write is logged.
struct FakeChip {
    uint16_t index_port;
    std::map<uint8_t, uint8_t> regs;
    std::vector<PortSpy::Write> writes;
    uint8_t selected = 0;

    // The handlers hold this, so the object must not be copied or moved and must live as long as
    // the ports are accessed.
    FakeChip(uint16_t port, std::map<uint8_t, uint8_t> r) : index_port(port), regs(std::move(r)) {
        pc::claim_ports(index_port, 2,
                        pc::PortHandler{[this](uint16_t p) -> uint8_t {
                                            auto it = regs.find(selected);
                                            // The index port and registers missing from the map
                                            // read FFh.
                                            return p == index_port || it == regs.end() ? 0xFF : it->second;
                                        },
                                        [this](uint16_t p, uint8_t v) {
                                            // Data writes are logged but leave regs alone, so a
                                            // register keeps reading its initial value whatever
                                            // the probe stores there.
                                            writes.push_back({p, v});
                                            if (p == index_port) selected = v;
                                        },
                                        nullptr, nullptr});
    }
};

struct ParadiseCase {
    const char* name;
    uint8_t reg0f, reg0b;
    uint16_t bit;
    std::vector<PortSpy::Write> writes;
};

// FFh or 00h at index 0Fh ends the probe after one write. Otherwise 05h goes to 0Fh and 0Bh is
// selected; a plausible value there is followed by writing the old 0Fh value back, 12h in the 512K
// case.
const ParadiseCase PARADISE_PROBES[] = {
    {"index0F_reads_FF", 0xFF, 0x80, 0, {{0x3CE, 0x0F}}},
    {"index0F_reads_00", 0x00, 0x80, 0, {{0x3CE, 0x0F}}},
    {"memory_reads_00", 0x12, 0x00, 0, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x0B}}},
    {"memory_reads_FF", 0x12, 0xFF, 0, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x0B}}},
    {"512K", 0x12, 0x80, 0x08, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x0B}, {0x3CE, 0x0F}, {0x3CF, 0x12}}},
    {"256K", 0x34, 0x40, 0, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x0B}, {0x3CE, 0x0F}, {0x3CF, 0x34}}},
};

// The probes of the chips come after a VGA display has been found.
void answer_display_code_8() {
    pc::set_service(0x10, 0xC000, 0x1000, [](pc::Regs& r) {
        // AL = 1Ah says that the function is supported; BL = 8 leads to base value 06h.
        if (r.ax == 0x1A00) r.al = 0x1A, r.bl = 8;
    });
}

class ParadiseProbe : public GraphicsTest, public ::testing::WithParamInterface<ParadiseCase> {};

TEST_P(ParadiseProbe, RegisterSequence) {
    const ParadiseCase& c = GetParam();
    power_video(pc::Video::vga);
    answer_display_code_8();
    FakeChip chip(0x3CE, {{0x0F, c.reg0f}, {0x0B, c.reg0b}});
    EXPECT_EQ(detect_adapter() & ADAPTER_PARADISE, c.bit);
    // Compares the whole log, so an extra, missing or reordered write to either port fails.
    EXPECT_EQ(chip.writes, c.writes);
}

INSTANTIATE_TEST_SUITE_P(Chips, ParadiseProbe, ::testing::ValuesIn(PARADISE_PROBES),
                         [](const auto& info) { return std::string(info.param.name); });

struct TridentCase {
    uint8_t version, memory;
    uint16_t bits;
};

class TridentProbe : public GraphicsTest, public ::testing::WithParamInterface<TridentCase> {};

// Version and memory size sit behind different port pairs, hence two fakes with separate logs.
TEST_P(TridentProbe, VersionAndMemory) {
    const TridentCase& c = GetParam();
    power_video(pc::Video::vga);
    answer_display_code_8();
    FakeChip seq(0x3C4, {{0x0B, c.version}});
    FakeChip crtc(0x3D4, {{0x1F, c.memory}});
    EXPECT_EQ(detect_adapter() & (ADAPTER_TRIDENT | ADAPTER_TRIDENT_1M), c.bits);
    // The memory size is read only from a chip of version 3 or 4.
    bool known = (c.version & 0x0F) == 3 || (c.version & 0x0F) == 4;
    // Reading a register means selecting its index first, so an empty log proves that the memory
    // size was not asked for.
    EXPECT_EQ(crtc.writes.empty(), !known);
}

// Only the low two bits of the memory value count: FCh has them at 0, so even a version 4 chip
// gets no flag, while 3 adds the 1 MB bit.
INSTANTIATE_TEST_SUITE_P(Chips, TridentProbe,
                         ::testing::Values(TridentCase{0x03, 0x03, 0x60}, TridentCase{0x04, 0x02, 0x20},
                                           TridentCase{0xF3, 0x01, 0x20},  // high nibble ignored
                                           TridentCase{0x04, 0xFC, 0x00},  // 256 KB
                                           TridentCase{0x02, 0x03, 0x00}, TridentCase{0x05, 0x03, 0x00}),
                         Numbered());

}  // namespace
}  // namespace kvtest
