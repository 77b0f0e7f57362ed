// The fixed board lists and the exposure timing, from the board's side.
#include <string>
#include <vector>

#include "camera/board_lists.h"
#include "camera/registers.h"
#include "tests/camera/camera_test.h"

namespace {

using camtest::BoardTest;
using Log = std::vector<std::string>;

struct ListCase {
    const char* name;
    int16_t (*run)();
    // Copied into board_copy before the run; the two idle cases differ in nothing else that goes
    // in.
    bool frame_transfer;
    // The complete log expected, in order: +3=F7 is a write of F7 to register 3, C1C is command
    // 1C, and W000008 is a 24-bit word with its opcode in the last two digits.
    Log log;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class FixedList : public BoardTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FixedList, Words) {
    const ListCase& c = GetParam();
    board_copy.frame_transfer = c.frame_transfer;
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(board->log, c.log);
}

// Each list opens with command 1C, closes its words with W000000 and is started by 1E. Frame
// transfer puts opcode 8 ahead of opcode 3 in the idle list.
const ListCase LIST_CASES[] = {
    {"IdleFrameTransfer", board_idle, true, {"+3=F7", "C1C", "W000008", "W000003", "W000000", "C1E"}},
    {"Idle", board_idle, false, {"+3=F7", "C1C", "W000003", "W000000", "C1E"}},
    {"OpenShutter", board_open_shutter, false, {"C1C", "W000006", "W000000", "C1E"}},
    {"CloseShutter", board_close_shutter, true, {"C1C", "W000007", "W000000", "C1E"}},
};
INSTANTIATE_TEST_SUITE_P(Lists, FixedList, ::testing::ValuesIn(LIST_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Status reads of a list: the ready bit before each of its words, the
// waits for idle (none after the idle list's start, one after a shutter
// list's).
TEST_F(BoardTest, FinalWaitOnlyAfterShutterLists) {
    board_idle();
    EXPECT_EQ(board->reads_of(KV_STATUS), 2 + 1);
    board_open_shutter();
    // The count runs on from the idle list's 3 reads: two words add 2, and the waits before and
    // after the shutter list add 2, giving 7.
    EXPECT_EQ(board->reads_of(KV_STATUS), 3 + 2 + 2);
}

TEST_F(BoardTest, ListsRefusedWhileACommandIsPending) {
    board->stuck = true;
    for (auto run : {board_idle, board_open_shutter, board_close_shutter}) EXPECT_EQ(run(), 1);
    // Only words are checked, because the idle list also writes register 3.
    EXPECT_EQ(board->words.size(), 0u);
}

// A board that stops taking words ends the list with status 1 before it is
// started.
TEST_F(BoardTest, ListToADeafBoardIsNotStarted) {
    board->never_ready = true;
    EXPECT_EQ(board_close_shutter(), 1);
    EXPECT_EQ(board->log, (Log{"C1C"}));
}

TEST_F(BoardTest, ResetFifoPulsesBit0) {
    board_reset_fifo();
    EXPECT_EQ(board->log, (Log{"+3=FE", "+3=FF"}));
}

struct TimingCase {
    const char* name;
    uint32_t ms;
    uint16_t count, scale;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class Timing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Timing, CountAndScale) {
    const ExposureTiming t = exposure_timing(GetParam().ms);
    EXPECT_EQ(t.count, GetParam().count);
    EXPECT_EQ(t.scale, GetParam().scale);
}

// The scale is the smallest power of two that brings ms / scale, rounded down, into 16 bits:
// 100000 gives 50000 x 2. It stops at 32768, so from 2^31 ms on, where the quotient would be 65536
// or more, the count is held at 65535.
const TimingCase TIMING_CASES[] = {
    {"Zero", 0, 0, 1},
    {"Ms20", 20, 20, 1},
    {"Ms65535", 65535, 65535, 1},
    {"Ms65536", 65536, 32768, 2},
    {"Ms100000", 100000, 50000, 2},
    {"Ms131071", 131071, 65535, 2},
    {"Ms131072", 131072, 32768, 4},
    {"Ms2p31Minus1", 0x7FFFFFFFu, 65535, 32768},
    {"Ms2p31", 0x80000000u, 65535, 32768},
    {"MsMax", 0xFFFFFFFFu, 65535, 32768},
};
INSTANTIATE_TEST_SUITE_P(Exposures, Timing, ::testing::ValuesIn(TIMING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
