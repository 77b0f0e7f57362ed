// The host side through kvpc's KV310: the set-up, the lists and a capture
// list's readout as the emulated board takes them, its statuses under the
// board's faults, and the board log of the readout.
#include <sstream>
#include <string>
#include <vector>

#include "camera/board_lists.h"
#include "camera/registers.h"
#include "config/record.h"
#include "image/capture_list.h"
#include "pc/kv310/board.h"
#include "tests/camera/camera_test.h"

namespace {

using camtest::description;
using Log = std::vector<std::string>;
using pc::kv310::ListWord;

// An empty text gives no lines at all, and a final newline adds no empty one, so an empty result
// means that nothing was logged.
std::vector<std::string> log_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The power-up is in start() and not in SetUp, because each test chooses its own board settings
// first. A test must call start() before it touches the board.
class Kv310 : public kvtest::MachineTest {
protected:
    void SetUp() override { ems_layer_reset(); }
    void TearDown() override {
        ems_layer_reset();
        MachineTest::TearDown();
    }
    // The board at 0x220 with a 100 x 100 ramp CCD (prescan 10, postscan 20,
    // no bias, noise or dark current) and a log, as the tweak leaves it.
    void start(const std::function<void(pc::Settings&)>& tweak = {}) {
        power(pc::PIECE_BOARD | pc::PIECE_EMS | pc::PIECE_CLOCK, [&](pc::Settings& s) {
            s.ccd.width = 100, s.ccd.height = 100, s.ccd.prescan = 10, s.ccd.postscan = 20;
            s.ccd.bias = 0, s.ccd.noise = 0, s.ccd.dark = 0, s.ccd.scene = "ramp";
            s.board_log = log_path();
            // Runs last, so a test can override any of the defaults above, the log path included.
            if (tweak) tweak(s);
        });
        // These are globals that an earlier test may have changed, so each start puts them back.
        board_copy = BoardCopy{{}, 0, 0, 2, 0, 0};
        board_base = 0x220;
    }
    // Cuts the 512 x 256 of description() down to the size of the CCD that start() gives the
    // board; the two have to agree for the readout to yield the expected pixels.
    CameraDescription ccd(int type, int bits) {
        CameraDescription d = description(type, bits);
        d.Serial_size = 100, d.Parallel_size = 100;
        return d;
    }
    std::string log_path() const { return (dir / "board.log").string(); }
    // Reads the file afresh at each call, so two calls can be compared to see what was logged
    // between them.
    Log board_log() const { return log_lines(kvtest::read_file(dir / "board.log")); }

    kvtest::TempDir dir;
};

// type and bits go in through the description; program and timing are what the board must then
// report.
struct ProgramCase {
    const char* name;
    int type, bits;
    int program;
    uint8_t timing;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class Kv310Program : public Kv310, public ::testing::WithParamInterface<ProgramCase> {};

// The board knows the program downloaded for each kind of electronics and
// holds the parameters the set-up sent.
TEST_P(Kv310Program, RecognisedWithItsTimingAndParameters) {
    const ProgramCase& c = GetParam();
    start();
    ASSERT_EQ(board_setup(ccd(c.type, c.bits)), 0);
    EXPECT_EQ(pc::kv310::board_program(), c.program);
    EXPECT_EQ(pc::kv310::board_timing_value(), c.timing);
    const pc::kv310::Parameters& p = pc::kv310::board_parameters();
    // The expected numbers are those set in description(). The 40 travels inside the mode word,
    // shifted by MODE_SHUTTER_O_SHIFT, so this also checks that it is unpacked.
    EXPECT_EQ(p.parallel_delay, 0x64);
    EXPECT_EQ(p.parallel_states, 3);
    EXPECT_EQ(p.shutter_close, 30);
    EXPECT_EQ(p.shutter_open, 40);
    EXPECT_EQ(p.preamp_delay, 100);
    EXPECT_TRUE(p.mpp_expose);
    EXPECT_TRUE(p.mpp_clock);
}

// The type and the bit count choose together: type 2 takes program 2 at 12 and 14 bits but program
// 3 at 16.
const ProgramCase PROGRAM_CASES[] = {
    {"A", 0, 16, 0, 0x3F}, {"B", 1, 14, 1, 0xFF}, {"CAt12Bits", 2, 12, 2, 0x20},
    {"CAt14Bits", 2, 14, 2, 0x20}, {"D", 2, 16, 3, 0x20}, {"E", 3, 12, 4, 0x05},
};
INSTANTIATE_TEST_SUITE_P(Electronics, Kv310Program, ::testing::ValuesIn(PROGRAM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    const char* name;
    pc::BoardFault fault;
    bool hold_ready;
    int type, bits;
    bool frame;
    int status;
    // -1 stands for no recognised program.
    int program;       // what the board holds after it
    bool board_wrote;  // anything in the board log
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class Kv310Status : public Kv310, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Kv310Status, OfTheSetUp) {
    const StatusCase& c = GetParam();
    start([&](pc::Settings& s) { s.board_fault = c.fault; });
    pc::kv310::board_hold_ready(c.hold_ready);
    CameraDescription d = ccd(c.type, c.bits);
    if (c.frame) d.mode |= MODE_FRAME;
    EXPECT_EQ(board_setup(d), c.status);
    EXPECT_EQ(pc::kv310::board_program(), c.program);
    EXPECT_EQ(!board_log().empty(), c.board_wrote);
    if (c.status != 0) {
        // The description asks for 100, so a 0 shows that a failed set-up never got its parameters
        // to the board.
        EXPECT_EQ(pc::kv310::board_parameters().preamp_delay, 0);
    }
}

// The status alone doesn't tell how far the set-up came. Statuses 2 and 3 are found before
// anything is written, so the log stays empty. Status 4 comes after the download, so program 4 is
// already there. A stuck or deaf board holds its program and still gives 1.
const StatusCase STATUS_CASES[] = {
    {"Ready", pc::BoardFault::none, false, 2, 16, false, 0, 3, true},
    {"Stuck", pc::BoardFault::stuck, false, 2, 16, false, 1, 3, true},
    {"Deaf", pc::BoardFault::deaf, false, 2, 16, false, 1, 3, true},
    {"TakesNoWord", pc::BoardFault::none, true, 2, 16, false, 1, -1, true},
    {"BitCountNotAccepted", pc::BoardFault::none, false, 0, 14, false, 2, -1, false},
    {"UnknownElectronics", pc::BoardFault::none, false, 5, 16, false, 3, -1, false},
    {"FrameNotCapable", pc::BoardFault::none, false, 3, 12, true, 4, 4, true},
};
INSTANTIATE_TEST_SUITE_P(Board, Kv310Status, ::testing::ValuesIn(STATUS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Kv310, IdleAndShutterLists) {
    start();
    CameraDescription d = ccd(2, 16);
    // The capability must go with the mode bit; the mode alone ends in status 4, as
    // FrameNotCapable shows.
    d.flags |= CAP_FRAME;
    d.mode |= MODE_FRAME;
    ASSERT_EQ(board_setup(d), 0);
    EXPECT_EQ(pc::kv310::board_list(), (std::vector<ListWord>{{0x09, 0}, {0x00, 0}}));
    // A baseline, since the set-up may have run lists of its own; only the three calls that follow
    // are counted.
    const unsigned long runs = pc::kv310::board_lists_run();
    EXPECT_EQ(board_idle(), 0);
    EXPECT_EQ(pc::kv310::board_list(), (std::vector<ListWord>{{0x08, 0}, {0x03, 0}, {0x00, 0}}));
    EXPECT_EQ(board_open_shutter(), 0);
    EXPECT_EQ(pc::kv310::board_list(), (std::vector<ListWord>{{0x06, 0}, {0x00, 0}}));
    EXPECT_EQ(board_close_shutter(), 0);
    EXPECT_EQ(pc::kv310::board_list(), (std::vector<ListWord>{{0x07, 0}, {0x00, 0}}));
    EXPECT_EQ(pc::kv310::board_lists_run(), runs + 3);
    // The idle list follows this copy and not the description: once it is cleared the 0x08 word is
    // gone.
    board_copy.frame_transfer = 0;
    EXPECT_EQ(board_idle(), 0);
    EXPECT_EQ(pc::kv310::board_list(), (std::vector<ListWord>{{0x03, 0}, {0x00, 0}}));
}

TEST_F(Kv310, ListsRefusedByAStuckBoard) {
    start([](pc::Settings& s) { s.board_fault = pc::BoardFault::stuck; });
    for (auto run : {board_idle, board_open_shutter, board_close_shutter}) EXPECT_EQ(run(), 1);
    EXPECT_EQ(pc::kv310::board_lists_run(), 0u);
}

// A full-frame capture list on the 100 x 100 CCD: 10000 pixels, read as
// four 2048-word blocks into page 0 and 29 pieces of 64 words into page 1;
// each pixel of the ramp holds s + p.
class Kv310Readout : public Kv310 {
protected:
    // GoogleTest's ASSERT macros can't be used in a function that returns a value, so a failure is
    // returned as handle 0 and the callers assert on it.
    uint16_t capture() {
        if (board_setup(ccd(2, 16)) != 0) return 0;
        Exposure = 20, Light_exposure = 1, Clear_count = 2, High_gain = 0;
        const CaptureRegion full = {0, 99, 0, 99, 1, 1};
        const int16_t index = 0;
        int32_t blocks = 0;
        BandNode* table = nullptr;
        EXPECT_EQ(load_capture_list(&full, 1, &index, &blocks, &table), 0);
        free_band_table(&table);
        EXPECT_EQ(blocks, 4);
        // One block beyond the whole ones, for the rest of the frame: 5 x 4096 = 20480 bytes hold
        // the 20000 of 10000 pixels.
        const uint16_t raw = ems_alloc(static_cast<uint32_t>(blocks + 1) * 4096);
        if (raw == 0) return 0;
        // Emptied before the list runs, so that the data bit polled below can only mean words of
        // this capture.
        board_reset_fifo();
        board_command(KV_CMD_RUN_LIST);
        // The limit turns a board that never delivers into a test failure instead of an endless
        // loop.
        for (long polls = 0; !(pc::inp(0x221) & KV_FIFO_DATA); ++polls)
            if (polls > 100000000) {
                ADD_FAILURE() << "no data";
                return raw;
            }
        // Set-up and polling may have logged lines too; only those added after this point belong
        // to the readout.
        const size_t before = board_log().size();
        board_readout(raw);
        const Log all = board_log();
        readout_log.assign(all.begin() + static_cast<long>(before), all.end());
        return raw;
    }
    Log readout_log;
};

TEST_F(Kv310Readout, BlocksAndDrainPiecesOfA10000PixelFrame) {
    start();
    const uint16_t raw = capture();
    ASSERT_NE(raw, 0);
    // 10000 words are 4 blocks of 2048 and 1808 more. 28 pieces of 64 cover 1792 of these, so a
    // 29th is needed for the last 16.
    Log expected(4, "+0 insw 2048");
    expected.insert(expected.end(), 29, "+0 insw 64");
    EXPECT_EQ(readout_log, expected);
    EXPECT_NE(pc::inp(0x221) & KV_FIFO_NOT_OVERFLOWED, 0);
    uint8_t* frame = ems_page_frame();
    int wrong = 0;
    for (int k = 0; k < 10000; ++k) {
        // A page of 16384 bytes holds 8192 words, so pixel 8191 is the last in page 0 and pixel
        // 8192 the first in page 1.
        ASSERT_EQ(ems_map(0, raw, static_cast<uint16_t>(k / 8192)), 0);
        const uint16_t w = reinterpret_cast<const uint16_t*>(frame)[k % 8192];
        // Pixel 1234 is column 34 of row 12 and must hold 46. Only the first five wrong pixels are
        // reported.
        if (w != k % 100 + k / 100 && wrong++ < 5) ADD_FAILURE() << "pixel " << k << " holds " << w;
    }
}

// The overflow fault (words lost after the first half-full block): the
// readout stops at the overflow, at most one block read and nothing
// drained, and leaves it for the caller to see.
TEST_F(Kv310Readout, OverflowStopsTheReadout) {
    start([](pc::Settings& s) { s.board_fault = pc::BoardFault::overflow; });
    ASSERT_NE(capture(), 0);
    EXPECT_LE(readout_log.size(), 1u);
    for (const std::string& line : readout_log) EXPECT_EQ(line, "+0 insw 2048");
    // The bit is low while the overflow stands, so a 0 here means that the readout didn't reset
    // the FIFO on its way out.
    EXPECT_EQ(pc::inp(0x221) & KV_FIFO_NOT_OVERFLOWED, 0);
}

}  // namespace
