// The adapter as the drivers and the BIOS callers see it: each kind's probe
// registers, the three families' bank registers and where they put the
// A000 window, the DAC, the video BIOS functions and the start mode.
#include <algorithm>
#include <cstring>

#include "pc/devices.h"
#include "pc/text_screen.h"
#include "tests/svga/svga_test.h"

namespace kvtest {
namespace {

using pc::Video;
using pc::svga::memory;
using pc::svga::memory_size;

// Drives an emulated display adapter through its ports, its A000 window and interrupt 10h, and
// checks what comes back. The tests power a machine through power_video, then use reg_in, reg_out
// and bios from the support header. window_at is the shared proof that the window sits at a given
// byte of video memory, since it checks the mapping in both directions. Parameterised suites run
// one body over a table of adapters that holds the expected answers. Steps build on the index,
// bank or palette left by earlier ones, so the order of accesses within a test matters.
class Adapter : public MachineTest {
protected:
    // extra is ORed onto the video piece, so a test can power further pieces beside it. The
    // default start mode 03h is 80-column text; a test that needs graphics passes a mode or sets
    // one through the BIOS.
    void power_video(Video v, int start_mode = 0x03, unsigned extra = 0) {
        power(pc::PIECE_VIDEO | extra, [&](pc::Settings& s) {
            s.video = v;
            s.start_mode = start_mode;
        });
    }
};

// The window shows video memory from offset on: a store through it lands
// there, and what is there reads through it.
::testing::AssertionResult window_at(uint32_t offset) {
    uint8_t* w = pc::far_ptr(0xA000, 0);
    // The first and last byte of the 64 KiB window and two between them, so a window mapped only
    // in part fails.
    for (uint32_t off : {0x0000u, 0x1234u, 0x8000u, 0xFFFFu}) {
        // Video memory wraps: with 1 MiB and offset FF000h, the probe at 1234h belongs at 100234h,
        // which is 00234h.
        uint32_t at = (offset + off) % memory_size();
        // The value depends on the bank as well as the place, so data left by another bank is
        // unlikely to match. Bank 1 (offset 10000h) at off 0 gives 0 + 10h + 1 = 11h.
        uint8_t v = static_cast<uint8_t>(off * 7 + (offset >> 12) + 1);
        w[off] = v;
        if (memory()[at] != v)
            return ::testing::AssertionFailure() << "a store at A000:" << std::hex << off << " is not at " << at;
        // Now the other direction: the byte is changed behind the window. XOR A5h flips four bits,
        // so a window that still showed the stored value would be caught.
        memory()[at] = static_cast<uint8_t>(v ^ 0xA5);
        if (w[off] != (v ^ 0xA5))
            return ::testing::AssertionFailure() << "memory at " << std::hex << at << " is not seen at A000:" << off;
    }
    return ::testing::AssertionSuccess();
}

// --- probes -------------------------------------------------------------------

struct Kind {
    const char* name;
    Video video;
    // Bytes of video memory, compared with memory_size().
    uint32_t memory;
    // Decides two answers: the name in the ROM at offset 76h, and whether port 3CDh reads back
    // what was written.
    bool tseng;
    int trident_memory;  // CRTC 1Fh size code, -1: not a Trident
    // Whether index 0Fh of 3CEh is a lock with further registers behind it.
    bool paradise;
};

// Shared by the Probe and DisplayCombination suites. The names become test name suffixes, so they
// must be unique and hold only letters, digits and underscores.
const Kind KINDS[] = {
    {"tseng", Video::tseng, 1024 * 1024, true, -1, false},
    {"paradise", Video::paradise, 1024 * 1024, false, -1, true},
    {"trident", Video::trident, 1024 * 1024, false, 3, false},
    {"trident512", Video::trident512, 512 * 1024, false, 1, false},
    {"trident256", Video::trident256, 256 * 1024, false, 0, false},
    {"vga", Video::vga, 256 * 1024, false, -1, false},
};

class Probe : public Adapter, public ::testing::WithParamInterface<Kind> {};

TEST_P(Probe, RegistersAnswerAsTheDriversExpect) {
    const Kind& k = GetParam();
    power_video(k.video);
    EXPECT_EQ(memory_size(), k.memory);

    const uint8_t* rom = pc::far_ptr(0xC000, 0);
    // Asserted rather than expected: without the 55h AAh signature the length byte rom[2] used
    // below would mean nothing.
    ASSERT_EQ(rom[0], 0x55);
    ASSERT_EQ(rom[1], 0xAA);
    uint8_t sum = 0;
    // rom[2] counts blocks of 512 bytes, and all bytes of the ROM must add up to 0 modulo 256. A
    // length byte of 40h would mean 32768 bytes.
    for (unsigned i = 0; i < rom[2] * 512u; ++i) sum = static_cast<uint8_t>(sum + rom[i]);
    EXPECT_EQ(sum, 0) << "ROM checksum";
    // Compares the two truths, so the name must be present on the Tseng and absent on the others.
    EXPECT_EQ(std::memcmp(rom + 0x76, "Tseng", 5) == 0, k.tseng);

    // The low four bits tell the chip version, and 3 or 4 means a Trident. A reading of FFh masks
    // to 0Fh and so is not mistaken for one.
    uint8_t version = reg_in(0x3C4, 0x0B) & 0x0F;
    if (k.trident_memory >= 0) {
        EXPECT_TRUE(version == 3 || version == 4) << int(version);
        EXPECT_EQ(reg_in(0x3D4, 0x1F) & 0x03, k.trident_memory);
    } else {
        EXPECT_FALSE(version == 3 || version == 4) << int(version);
    }

    // Kept so that the Paradise branch can write it back and show that the registers lock again.
    uint8_t lock = reg_in(0x3CE, 0x0F);
    if (k.paradise) {
        EXPECT_TRUE(lock != 0x00 && lock != 0xFF) << int(lock);
        EXPECT_EQ(reg_in(0x3CE, 0x0B), 0xFF) << "locked";
        // The value 05h opens the lock; the same register that read FFh a moment ago must now give
        // a memory size with bit 7 set.
        reg_out(0x3CE, 0x0F, 0x05);
        uint8_t size = reg_in(0x3CE, 0x0B);
        EXPECT_TRUE(size != 0x00 && size != 0xFF && (size & 0x80)) << int(size);
        reg_out(0x3CE, 0x0F, lock);
        EXPECT_EQ(reg_in(0x3CE, 0x0F), lock);
        EXPECT_EQ(reg_in(0x3CE, 0x0B), 0xFF) << "locked again";
    } else {
        EXPECT_TRUE(lock == 0x00 || lock == 0xFF) << int(lock);
        // reg_in left index 0Fh selected, so this data write is the same unlock as above. Index
        // 0Bh must go on reading as the lock register did.
        pc::outp(0x3CF, 0x05);
        EXPECT_EQ(reg_in(0x3CE, 0x0B), lock) << "no extended registers to unlock";
    }

    pc::outp(0x3CD, 0x33);
    // 33h selects bank 3 for both reading and writing on the Tseng; elsewhere nothing answers at
    // this port.
    EXPECT_EQ(pc::inp(0x3CD), k.tseng ? 0x33 : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Probe, ::testing::ValuesIn(KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Adapter, NoVgaAtAll) {
    power_video(Video::none);
    EXPECT_NE(pc::far_ptr(0xC000, 0)[0], 0x55) << "no video ROM";
    for (uint16_t port : {0x3C4, 0x3C5, 0x3C9, 0x3CD, 0x3CF, 0x3D5}) EXPECT_EQ(pc::inp(port), 0xFF) << port;
    // BX carries a marker: it must come back untouched, and AL must not become 1Ah, the sign that
    // the function is supported.
    pc::Regs r = bios(0x1A00, 0x1234);
    EXPECT_NE(r.al, 0x1A);
    EXPECT_EQ(r.bx, 0x1234);
}

// Other families' extended registers are plain VGA registers: they hold
// nothing and move no window.
TEST_F(Adapter, ForeignBankRegistersDoNothing) {
    power_video(Video::tseng);
    // The Trident's bank register, which the Tseng does not have.
    reg_out(0x3C4, 0x0E, 0x05);
    EXPECT_EQ(reg_in(0x3C4, 0x0E), 0xFF);
    // A word write puts the low byte in the index port and the high byte in the data port: 05h to
    // index 0Fh, then 10h to index 09h, the Paradise unlock and bank.
    pc::outpw(0x3CE, 0x050F);
    pc::outpw(0x3CE, 0x1009);
    EXPECT_EQ(reg_in(0x3CE, 0x09), 0xFF);
    EXPECT_TRUE(window_at(0));
    // The standard registers keep what is written.
    reg_out(0x3C4, 0x02, 0x0F);
    reg_out(0x3CE, 0x05, 0x40);
    reg_out(0x3D4, 0x13, 0x50);
    EXPECT_EQ(reg_in(0x3C4, 0x02), 0x0F);
    EXPECT_EQ(reg_in(0x3CE, 0x05), 0x40);
    EXPECT_EQ(reg_in(0x3D4, 0x13), 0x50);
    // The attribute controller takes index and data in turn from 3C0h;
    // reading 3DAh sets it back to the index.
    pc::inp(0x3DA);
    pc::outp(0x3C0, 0x10);
    pc::outp(0x3C0, 0x41);
    // The index and data pair is complete, so this byte is an index again and selects the register
    // read back through 3C1h.
    pc::outp(0x3C0, 0x10);
    EXPECT_EQ(pc::inp(0x3C1), 0x41);
    // The lone index just written left the port waiting for data. Without this read, 1Fh would be
    // stored in register 10h instead of selecting a register.
    pc::inp(0x3DA);
    pc::outp(0x3C0, 0x1F);
    pc::outp(0x3C0, 0x22);
    EXPECT_EQ(pc::inp(0x3C1), 0xFF) << "no such register";
}

// --- banks ----------------------------------------------------------------------

TEST_F(Adapter, TsengSegmentRegister) {
    power_video(Video::tseng);
    EXPECT_TRUE(window_at(0));
    for (uint8_t bank = 0; bank < 16; ++bank) {
        // The low four bits are the write bank and the high four the read bank; times 11h sets
        // both alike, so bank 5 is written as 55h. Sixteen banks of 64 KiB cover the 1 MiB
        // exactly.
        pc::outp(0x3CD, static_cast<uint8_t>(bank * 0x11));
        EXPECT_EQ(pc::inp(0x3CD), bank * 0x11);
        EXPECT_TRUE(window_at(bank * 0x10000u)) << "bank " << int(bank);
    }
    // Read bank 5, write bank 2: the window follows the write bank.
    pc::outp(0x3CD, 0x52);
    EXPECT_EQ(pc::inp(0x3CD), 0x52);
    EXPECT_TRUE(window_at(0x20000));
}

struct TridentCase {
    const char* name;
    Video video;
    uint32_t memory;
};

class TridentBank : public Adapter, public ::testing::WithParamInterface<TridentCase> {};

TEST_P(TridentBank, WrittenXor02ReadsAsHeld) {
    const TridentCase& c = GetParam();
    power_video(c.video);
    // Each pass sets its bank afresh, so the two advances at the end of a pass do not disturb the
    // next.
    for (uint8_t bank = 0; bank < 16; ++bank) {
        // As the drivers set it.
        pc::outp(0x3C4, 0x0E);
        uint8_t v = pc::inp(0x3C5);
        // The high four bits are kept and bit 1 is inverted on the way in. For bank 5 with the
        // high bits clear, 07h is written and 05h reads back.
        uint8_t written = static_cast<uint8_t>(((v & 0xF0) | bank) ^ 0x02);
        pc::outp(0x3C5, written);
        EXPECT_EQ(reg_in(0x3C4, 0x0E) & 0x0F, bank);
        // On smaller memories the banks repeat: with 256 KiB, bank 5 is 50000h modulo 40000h,
        // which is 10000h.
        EXPECT_TRUE(window_at(bank * 0x10000u % c.memory)) << "bank " << int(bank);
        // The bank has four bits, so 15 has no next bank to advance to.
        if (bank == 15) break;
        // Advance from the value held by the routine: XOR 02h, add 1, XOR 02h.
        pc::outp(0x3C5, static_cast<uint8_t>(((written ^ 0x02) + 1) ^ 0x02));
        EXPECT_EQ(reg_in(0x3C4, 0x0E) & 0x0F, bank + 1);
        EXPECT_TRUE(window_at((bank + 1) * 0x10000u % c.memory));
        // Advance by read-back: add 1, XOR 02h.
        pc::outp(0x3C4, 0x0E);
        uint8_t back = pc::inp(0x3C5);
        // The value read back is already the held one, so it needs a single XOR: 6 becomes 7 and
        // is sent as 05h.
        pc::outp(0x3C5, static_cast<uint8_t>((back + 1) ^ 0x02));
        // From bank 14 the second advance would reach 16, beyond four bits, so its result is not
        // checked.
        if (bank + 2 < 16) {
            EXPECT_EQ(reg_in(0x3C4, 0x0E) & 0x0F, bank + 2);
            EXPECT_TRUE(window_at((bank + 2) * 0x10000u % c.memory));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TridentBank,
                         ::testing::Values(TridentCase{"1M", Video::trident, 1024 * 1024},
                                           TridentCase{"512K", Video::trident512, 512 * 1024},
                                           TridentCase{"256K", Video::trident256, 256 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Adapter, ParadiseBankBehindTheLock) {
    power_video(Video::paradise);
    reg_out(0x3CE, 0x09, 0x10);  // locked: ignored
    EXPECT_TRUE(window_at(0));
    pc::outpw(0x3CE, 0x050F);
    // Zero shows that the write made while locked left no trace in the register.
    EXPECT_EQ(reg_in(0x3CE, 0x09), 0x00);
    // Banks count in 4 KiB units, so the window can start inside a 64 KiB block: 100 is 64000h.
    // F0h comes last because the re-base below starts from it; there the window covers the last 64
    // KiB.
    for (unsigned bank : {1u, 5u, 16u, 100u, 0xF0u}) {
        pc::outpw(0x3CE, static_cast<uint16_t>(bank << 8 | 0x09));
        EXPECT_EQ(reg_in(0x3CE, 0x09), bank);
        EXPECT_TRUE(window_at(bank * 0x1000)) << "bank " << bank;
    }
    // The fill routine's re-base: read back, add 15 (60 KiB).
    pc::outp(0x3CE, 0x09);
    uint8_t back = pc::inp(0x3CF);
    // F0h + 15 is FFh, which places the window at FF000h. Just its first 4 KiB lie before the end
    // of the 1 MiB.
    pc::outpw(0x3CE, static_cast<uint16_t>((back + 15) << 8 | 0x09));
    EXPECT_TRUE(window_at(0xFF000)) << "past the end the window wraps to the start";
    pc::outpw(0x3CE, 0x020F);  // lock again
    EXPECT_EQ(reg_in(0x3CE, 0x0F), 0x02);
    EXPECT_EQ(reg_in(0x3CE, 0x09), 0xFF);
    // Bank 0 to index 09h, which would bring the window back to the start if the lock were open.
    pc::outpw(0x3CE, 0x0009);
    EXPECT_TRUE(window_at(0xFF000)) << "locked writes do not move it";
}

TEST_F(Adapter, TheWindowIsRemappedOnlyWhenTheBankChanges) {
    power_video(Video::tseng);
    pc::outp(0x3CD, 0x33);
    // Taken after bank 3 is selected, so remaps made up to this point do not count.
    uint64_t count = pc::remap_count();
    pc::outp(0x3CD, 0x33);
    EXPECT_EQ(pc::remap_count(), count);
    pc::outp(0x3CD, 0x44);
    EXPECT_EQ(pc::remap_count(), count + 1);
    pc::outp(0x3CD, 0x04);  // the read bank alone: the window stays
    EXPECT_EQ(pc::remap_count(), count + 1);
}

// --- DAC -------------------------------------------------------------------------

TEST_F(Adapter, DacPortsAndBios) {
    power_video(Video::tseng);
    // The write index. An entry takes three writes to 3C9h, in the order red, green, blue.
    pc::outp(0x3C8, 10);
    for (uint8_t v : {1, 2, 3, 70, 63, 0x40}) pc::outp(0x3C9, v);  // entries 10 and 11
    EXPECT_EQ(pc::inp(0x3C8), 12) << "the write index moves on after each entry";
    pc::outp(0x3C7, 10);
    // The state reads 3 once an index for reading has been set.
    EXPECT_EQ(pc::inp(0x3C7), 0x03);
    uint8_t got[6];
    for (uint8_t& g : got) g = pc::inp(0x3C9);
    // 70 is 46h, whose low six bits are 6, and 40h leaves 0.
    EXPECT_EQ(std::vector<uint8_t>(got, got + 6), (std::vector<uint8_t>{1, 2, 3, 6, 63, 0}))
        << "levels keep their low 6 bits";

    // Function 1015h returns red in DH, green in CH and blue in CL.
    pc::Regs r = bios(0x1015, 11);
    EXPECT_EQ(r.dh, 6);
    EXPECT_EQ(r.ch, 63);
    EXPECT_EQ(r.cl, 0);

    // An entry left unfinished changes nothing.
    pc::outp(0x3C8, 100);
    pc::outp(0x3C9, 9);
    pc::outp(0x3C9, 9);
    pc::outp(0x3C8, 30);
    r = bios(0x1015, 100);
    EXPECT_EQ(r.dh, 0);  // the text mode palette is black above 63

    // bios takes CX before DX, so green and blue stand before red in the call.
    bios(0x1010, 200, 0x2A15, 0x3F00);  // red 3Fh, green 2Ah, blue 15h
    r = bios(0x1015, 200);
    EXPECT_EQ((std::vector<int>{r.dh, r.ch, r.cl}), (std::vector<int>{0x3F, 0x2A, 0x15}));

    // Levels for two entries, 254 and 255, all below 64 so that they come back unchanged.
    uint8_t block[6] = {10, 20, 30, 40, 50, 60};
    pc::Regs b;
    b.ax = 0x1012, b.bx = 254, b.cx = 3;  // the third entry would be 256: not written
    b.ptr = block;
    pc::int86(0x10, b);
    // Function 1017h reads the two entries back into this buffer; only its first six bytes are
    // compared.
    uint8_t back[9] = {};
    b.ax = 0x1017, b.bx = 254, b.cx = 2, b.ptr = back;
    pc::int86(0x10, b);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(block, block + 6));
}

// --- video BIOS ---------------------------------------------------------------------

struct ModesCase {
    const char* name;
    Video video;
    std::vector<int> modes;  // graphics modes offered
};

// Each family has its own numbers for the same picture size: 640 x 480 is 2Eh, 5Fh or 5Dh.
const ModesCase OFFERED[] = {
    {"tseng", Video::tseng, {0x2E, 0x38}},
    {"paradise", Video::paradise, {0x5F}},
    {"trident", Video::trident, {0x5D, 0x62}},
    {"trident512", Video::trident512, {0x5D}},  // 1024 x 768 needs 768 KiB
    {"trident256", Video::trident256, {}},  // 640 x 480 needs 300 KiB
    {"vga", Video::vga, {}},
};

class Modes : public Adapter, public ::testing::WithParamInterface<ModesCase> {};

TEST_P(Modes, SetAndGet) {
    const ModesCase& c = GetParam();
    power_video(c.video);
    pc::Regs r = bios(0x0F00);
    EXPECT_EQ(r.al, 0x03);
    EXPECT_EQ(r.ah, 80);
    // The list holds the modes of all three families and 13h, which no adapter here offers, so
    // each adapter is also asked for modes it must refuse.
    for (int mode : {0x2E, 0x38, 0x5D, 0x5F, 0x62, 0x13}) {
        // Back to text first, so that a refused mode leaves 03h and not the graphics mode of the
        // pass before.
        bios(0x0003);
        bool offered = std::find(c.modes.begin(), c.modes.end(), mode) != c.modes.end();
        bios(static_cast<uint16_t>(mode));
        r = bios(0x0F00);
        EXPECT_EQ(r.al, offered ? mode : 0x03) << std::hex << mode;
        // The BIOS data area keeps the current mode at 40:49 and must agree with function 0Fh.
        EXPECT_EQ(*pc::far_ptr(0x40, 0x49), r.al);
        if (offered) {
            // Columns are the width in characters of 8 pixels: 1024 / 8 is 128 and 640 / 8 is 80.
            EXPECT_EQ(r.ah, mode == 0x38 || mode == 0x62 ? 128 : 80);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Modes, ::testing::ValuesIn(OFFERED),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Adapter, GraphicsModeSetClearsMemoryAndLoadsTheDefaultPalette) {
    power_video(Video::tseng);
    // Memory, bank and palette entry 32 are all set to something else first, so that the values
    // found after the mode set must come from it.
    std::memset(memory(), 0x5A, memory_size());
    pc::outp(0x3CD, 0x55);
    bios(0x1010, 32, 0, 0);
    bios(0x002E);
    // The first byte, the last visible pixel (640 x 480 - 1) and the last byte of memory: the
    // clear goes beyond the visible screen.
    for (uint32_t off : {0u, 307199u, memory_size() - 1}) EXPECT_EQ(memory()[off], 0) << off;
    EXPECT_EQ(pc::inp(0x3CD), 0x00);
    EXPECT_TRUE(window_at(0));
    struct {
        int index, red, green, blue;
    } defaults[] = {{0, 0, 0, 0},     {1, 0, 0, 42},    {6, 42, 21, 0},   {15, 63, 63, 63},
                    {16, 0, 0, 0},    {31, 63, 63, 63}, {32, 0, 0, 63},   {40, 63, 0, 0},
                    {44, 63, 63, 0},  {56, 31, 31, 63}, {104, 0, 0, 28},  {127, 0, 7, 28},
                    {176, 0, 0, 16},  {247, 11, 12, 16}, {248, 0, 0, 0},  {255, 0, 0, 0}};
    for (const auto& d : defaults) {
        pc::Regs r = bios(0x1015, static_cast<uint16_t>(d.index));
        EXPECT_EQ((std::vector<int>{r.dh, r.ch, r.cl}), (std::vector<int>{d.red, d.green, d.blue})) << d.index;
    }
    // Bit 7 keeps video memory.
    memory()[1000] = 9;
    // B8h sets mode 38h without clearing, and the mode reported leaves bit 7 out.
    bios(0x0080 | 0x38);
    EXPECT_EQ(bios(0x0F00).al, 0x38);
    EXPECT_EQ(memory()[1000], 9);
}

TEST_F(Adapter, TextModeSetClearsThePage) {
    // Starts in graphics so that setting 03h is a real change of mode.
    power_video(Video::tseng, 0x2E);
    std::memset(pc::far_ptr(0xB800, 0), 0x41, 0x8000);
    bios(0x0003);
    EXPECT_EQ(pc::far_ptr(0xB800, 0)[0], ' ');
    EXPECT_EQ(pc::far_ptr(0xB800, 0)[1], 0x07);
    // The last cell of the 32 KiB, far beyond the 4000 bytes of an 80 x 25 page, is cleared too.
    EXPECT_EQ(pc::far_ptr(0xB800, 0x7FFE)[1], 0x07);
    // The BIOS data area holds the number of rows less one.
    EXPECT_EQ(*pc::far_ptr(0x40, 0x84), 24);
}

class DisplayCombination : public Adapter, public ::testing::WithParamInterface<Kind> {};

TEST_P(DisplayCombination, ColourAnalogDisplay) {
    power_video(GetParam().video);
    // BX starts as FFFFh, so both BL = 08h (VGA with a colour analog display) and BH = 00h (no
    // second display) must have been written.
    pc::Regs r = bios(0x1A00, 0xFFFF);
    EXPECT_EQ(r.al, 0x1A);
    EXPECT_EQ(r.bl, 0x08);
    EXPECT_EQ(r.bh, 0x00);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisplayCombination, ::testing::ValuesIn(KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    Video video;
    // columns is what function 0Fh must return in AH.
    int mode, columns;
};

class StartMode : public Adapter, public ::testing::WithParamInterface<StartCase> {};

// The test makes no mode set call; power-on alone must bring the mode, its columns and its
// palette.
TEST_P(StartMode, TheScreenIsInItAtPowerOn) {
    const StartCase& c = GetParam();
    power_video(c.video, c.mode);
    pc::Regs r = bios(0x0F00);
    EXPECT_EQ(r.al, c.mode);
    EXPECT_EQ(r.ah, c.columns);
    EXPECT_EQ(pc::svga::current_mode().graphics, c.mode != 0x03);
    // Entry 32 tells the palettes apart: blue 63 in the graphics default, black in text mode.
    EXPECT_EQ(bios(0x1015, 32).cl, c.mode == 0x03 ? 0 : 63) << "the mode's palette";
}

// The suffix is the mode in decimal, so 38h appears as mode_56.
INSTANTIATE_TEST_SUITE_P(Modes, StartMode,
                         ::testing::Values(StartCase{Video::tseng, 0x03, 80}, StartCase{Video::tseng, 0x38, 128},
                                           StartCase{Video::paradise, 0x5F, 80},
                                           StartCase{Video::trident, 0x5D, 80},
                                           StartCase{Video::trident, 0x62, 128}),
                         [](const auto& info) { return "mode_" + std::to_string(info.param.mode); });

// Interrupt 10h is shared: the text services answer what the adapter does
// not, and take the vector back when the adapter goes.
TEST_F(Adapter, TextServicesBehindTheAdapter) {
    TempDir dir;
    std::FILE* out = std::fopen((dir / "screen").c_str(), "w+");
    ASSERT_NE(out, nullptr);
    power_video(Video::tseng, 0x03, pc::PIECE_TEXT);
    pc::text_screen_attach(out, false);
    bios(0x0E41);  // teletype 'A'
    EXPECT_EQ(pc::far_ptr(0xB800, 0)[0], 'A');
    EXPECT_EQ(bios(0x1A00).al, 0x1A);
    // Takes away the adapter alone, while the text services stay powered.
    pc::video_power_off();
    EXPECT_NE(bios(0x1A00).al, 0x1A);
    bios(0x0E42);
    // Offset 2 is the second cell: the cursor position left by the 'A' is still in use.
    EXPECT_EQ(pc::far_ptr(0xB800, 2)[0], 'B');
    pc::power_off();
    // Detached before the file is closed, so that the text screen is not left with a closed
    // stream.
    pc::text_screen_attach(nullptr, false);
    std::fclose(out);
}

}  // namespace
}  // namespace kvtest
