// board_readout from the board's side: the block and drain pieces it reads
// from the FIFO, and where the words land in EMS.
#include <cstring>
#include <string>
#include <vector>

#include "camera/board_lists.h"
#include "tests/camera/camera_test.h"

namespace {

using camtest::BoardTest;

constexpr uint16_t UNTOUCHED = 0x5555;

class Readout : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        frame = ems_page_frame();
        ASSERT_NE(frame, nullptr);
        handle = ems_alloc(3 * 16384);
        ASSERT_NE(handle, 0);
        for (uint16_t p = 0; p < 3; ++p) {
            ASSERT_EQ(ems_map(0, handle, p), 0);
            std::vector<uint16_t> fill(8192, UNTOUCHED);
            std::memcpy(frame, fill.data(), 16384);
        }
    }
    // Word k of the handle.
    uint16_t word(long k) {
        EXPECT_EQ(ems_map(0, handle, static_cast<uint16_t>(k / 8192)), 0);
        uint16_t w;
        std::memcpy(&w, frame + (k % 8192) * 2, 2);
        return w;
    }
    uint8_t* frame = nullptr;
    uint16_t handle = 0;
};

struct ReadoutCase {
    const char* name;
    long pixels;
    std::vector<int> runs;  // words read from the data port without a status read between
};

void PrintTo(const ReadoutCase& c, std::ostream* os) { *os << c.name; }

class ReadoutPieces : public Readout, public ::testing::WithParamInterface<ReadoutCase> {};

std::vector<int> blocks_then_pieces(int blocks, int pieces) {
    std::vector<int> runs(blocks, 2048);
    runs.insert(runs.end(), pieces, 64);
    return runs;
}

// Whole blocks at each half-full signal, then the rest in 64-word pieces
// into the next place of the page (a new page after four blocks); the last
// piece reads past the data.
TEST_P(ReadoutPieces, BlocksAndDrain) {
    const ReadoutCase& c = GetParam();
    board->play(c.pixels);
    board_readout(handle);
    EXPECT_EQ(board->data_runs, c.runs);
    long read = 0;
    for (int r : c.runs) read += r;
    for (long k = 0; k < c.pixels; ++k)
        if (word(k) != static_cast<uint16_t>(k)) {
            ADD_FAILURE() << "word " << k << " holds " << word(k);
            break;
        }
    for (long k = c.pixels; k < read; ++k) EXPECT_EQ(word(k), 0xDEAD) << k;
    EXPECT_EQ(word(read), UNTOUCHED);
}

const ReadoutCase READOUT_CASES[] = {
    {"Pixels10000", 10000, blocks_then_pieces(4, 29)},
    {"Pixels8192", 8192, blocks_then_pieces(4, 0)},
    {"Pixels2048", 2048, blocks_then_pieces(1, 0)},
    {"Pixels2100", 2100, blocks_then_pieces(1, 1)},
    {"Pixels100", 100, blocks_then_pieces(0, 2)},
    {"Pixels0", 0, {}},
    {"Pixels24000", 24000, blocks_then_pieces(11, 23)},
};
INSTANTIATE_TEST_SUITE_P(Frames, ReadoutPieces, ::testing::ValuesIn(READOUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Overflow before any data: back at once, no word read, nothing mapped
// over what physical page 3 showed.
TEST_F(Readout, OverflowSeenBeforeData) {
    const uint16_t other = ems_alloc(16384);
    ASSERT_EQ(ems_map(3, other, 0), 0);
    std::memset(frame + 3 * 16384, 0x77, 16);
    board->play(10000, 300, true);
    board_readout(handle);
    EXPECT_TRUE(board->data_runs.empty());
    EXPECT_EQ(board->reads_of(0x1), 1);
    EXPECT_EQ(frame[3 * 16384], 0x77);
    EXPECT_EQ(word(0), UNTOUCHED);
}

// A host too slow for the board: the readout stops at the overflow and
// leaves it for the caller to see.
TEST_F(Readout, OverflowDuringTheReadoutStopsIt) {
    board->play(100000, 5000);
    board_readout(handle);
    EXPECT_TRUE(board->data_runs.empty());
    EXPECT_EQ(pc::inp(0x221) & 0x80, 0);
}

}  // namespace
