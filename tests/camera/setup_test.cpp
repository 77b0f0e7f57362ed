// The board primitives and board_setup, from the board's side: the writes
// and words the stand-in board receives, and the statuses.
#include <algorithm>
#include <string>
#include <vector>

#include "camera/programs.h"
#include "camera/registers.h"
#include "tests/camera/camera_test.h"

namespace {

using camtest::BoardTest;
using camtest::description;
using Log = std::vector<std::string>;

// Counts downloaded program words and parameter values alike, since both are logged with a W;
// callers allow for the five values of a full set-up.
int count_words(const Log& log) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e[0] == 'W'; }));
}

bool has_commands(const Log& log) {
    return std::any_of(log.begin(), log.end(), [](const std::string& e) { return e[0] == 'C'; });
}

// The log after the program download (from the write that sets bit 3 of +8).
Log after_download(const Log& log) {
    // An empty result has two meanings: the marker was never written, or nothing followed it.
    // Tests that index into the result check its size first or rely on a set-up that succeeded.
    auto at = std::find(log.begin(), log.end(), "+8=08");
    return at == log.end() ? Log{} : Log(at + 1, log.end());
}

TEST_F(BoardTest, CommandWritesBit7AndRefusesWhilePending) {
    EXPECT_EQ(board_command(0x1C), 0);
    // The command goes to register 9 with bit 7 added: 0x1C | 0x80 = 0x9C.
    EXPECT_EQ(board->writes, (std::vector<std::pair<int, int>>{{9, 0x9C}}));
    board->stuck = true;
    EXPECT_EQ(board_command(0x1E), -1);
    // Still the one write from the first command, so the refused one never reached the register.
    EXPECT_EQ(board->writes.size(), 1u);
}

TEST_F(BoardTest, WordsGoHighByteFirst) {
    EXPECT_EQ(board_send_value(0x1234), 0);
    EXPECT_EQ(board_send_word(0x0E, 0xABCD), 0);
    // A value is sent as 24 bits, so 0x1234 goes out as 00, 12, 34. A word carries its operand in
    // the first two bytes and its opcode in the last: AB, CD, 0E.
    EXPECT_EQ(board->writes, (std::vector<std::pair<int, int>>{
                                 {0xD, 0x00}, {0xE, 0x12}, {0xF, 0x34}, {0xD, 0xAB}, {0xE, 0xCD}, {0xF, 0x0E}}));
}

// A board that never shows the ready bit: the wait gives up, nothing is
// written.
TEST_F(BoardTest, ReadyWaitIsBounded) {
    board->never_ready = true;
    EXPECT_EQ(board_send_value(5), -1);
    EXPECT_EQ(board_send_word(3, 0), -1);
    EXPECT_TRUE(board->writes.empty());
    // Both calls use up the full limit of reads before they give up.
    EXPECT_EQ(board->reads_of(KV_STATUS), 2 * BOARD_WAIT_READS);
}

TEST_F(BoardTest, WaitIdleGivesUpAfter65535Reads) {
    // The result runs opposite to board_command and the send functions: 1 means idle was seen and
    // 0 means the wait ran out.
    EXPECT_EQ(board_wait_idle(), 1);
    EXPECT_EQ(board->reads_of(KV_STATUS), 1);
    board->never_idle = true;
    EXPECT_EQ(board_wait_idle(), 0);
    EXPECT_EQ(board->reads_of(KV_STATUS), 1 + 65535);
}

struct LoadCase {
    const char* name;
    int length;
    // The length itself when the program is taken, 0 when it is refused.
    int result;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadProgram : public BoardTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadProgram, LengthRule) {
    // As long as the longest case, so no length in the table can lead to a read past the end. The
    // i * 7 pattern makes the first three bytes 00, 07, 0E, which shows their order in the first
    // logged word.
    std::vector<uint8_t> bytes(1539);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    const LoadCase& c = GetParam();
    EXPECT_EQ(board_load_program(bytes.data(), static_cast<int16_t>(c.length)), c.result);
    if (c.result == 0) {
        // The length is checked before anything else, so a refused program does not even cause the
        // pulse on register 3.
        EXPECT_TRUE(board->writes.empty());
        return;
    }
    // One entry for each three-byte word plus three register writes, two before the words and one
    // after: 1536 bytes give 512 + 3 = 515.
    ASSERT_EQ(board->log.size(), static_cast<size_t>(c.length / 3 + 3));
    // Bit 2 of register 3 goes low and high again before the first word is sent.
    EXPECT_EQ(board->log.front(), "+3=FB");
    EXPECT_EQ(board->log[1], "+3=FF");
    EXPECT_EQ(board->log[2], "W00070E");  // bytes in stored order
    EXPECT_EQ(board->log.back(), "+8=08");
    EXPECT_EQ(board->words.size(), static_cast<size_t>(c.length / 3));
}

// The length must be positive, a multiple of 3 and at most 512 words. 1539 divides by 3 but makes
// 513 words, 1000 leaves a remainder of 1, and -3 divides by 3 but is negative.
const LoadCase LOAD_CASES[] = {
    {"Words512", 1536, 1536}, {"Words1", 3, 3}, {"Bytes1539", 1539, 0}, {"Bytes1000", 1000, 0}, {"Negative", -3, 0},
};
INSTANTIATE_TEST_SUITE_P(Lengths, LoadProgram, ::testing::ValuesIn(LOAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, DownloadThatStopsTakingWordsGivesZero) {
    board->never_ready = true;
    EXPECT_EQ(board_load_program(sequencer_programs[0].bytes, sequencer_programs[0].length), 0);
    // Bit 3 of register 8 is set only after a complete download, which is what lets after_download
    // use that write as its marker.
    EXPECT_EQ(std::find(board->log.begin(), board->log.end(), "+8=08"), board->log.end());
}

// The five programs: their lengths, the common first words and the word
// by which the board knows each one.
TEST(SequencerPrograms, LengthsAndFirstWords) {
    // Lengths in bytes; divided by 3 they are the word counts the set-up tests expect: 499, 494,
    // 483, 480 and 500.
    const int lengths[] = {1497, 1482, 1449, 1440, 1500};
    const uint8_t timing[] = {0x3F, 0xFF, 0x20, 0x20, 0x05};
    const uint8_t head[] = {0x0A, 0xF0, 0x80, 0x00, 0x00, 0x40, 0x0A, 0xF0, 0x80, 0x00, 0x00, 0x6F, 0x4B, 0x56};
    for (int p = 0; p < PROGRAM_COUNT; ++p) {
        const SequencerProgram& prog = sequencer_programs[p];
        SCOPED_TRACE(p);
        EXPECT_EQ(prog.length, lengths[p]);
        EXPECT_EQ(prog.timing_value, timing[p]);
        EXPECT_TRUE(std::equal(head, head + sizeof head, prog.bytes));
        // The last byte of the fifth word runs from 0x41 to 0x45 and is what tells the programs
        // apart here, as the 14 bytes before it are the same in all five.
        EXPECT_EQ(prog.bytes[14], 0x41 + p);
        const long zeros = std::count(prog.bytes, prog.bytes + prog.length, 0);
        // Fails a table with a large zero-filled part: of 1497 bytes, fewer than 499 may be zero.
        EXPECT_LT(zeros, prog.length / 3);
    }
}

struct ChoiceCase {
    const char* name;
    int type, bits;
    // 0 when a program was found, 2 when the type has none for these bits, 3 for types 4, 5 and 7.
    // With 2 or 3 the words and timing fields are not looked at.
    int status;
    int words;      // program words downloaded
    int timing;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ProgramChoice : public BoardTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ProgramChoice, StatusProgramAndTiming) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(board_setup(description(c.type, c.bits)), c.status);
    if (c.status != 0) {
        // The choice is made before the board is touched, so a refused description leaves it as it
        // was.
        EXPECT_TRUE(board->writes.empty());
        return;
    }
    EXPECT_EQ(count_words(board->log) - 5, c.words);  // five parameter values follow
    const Log rest = after_download(board->log);
    ASSERT_GE(rest.size(), 3u);
    char timing[8];
    std::snprintf(timing, sizeof timing, "+6=%02X", c.timing);
    // The first two entries after the download are writes to register 3; the timing value follows
    // them.
    EXPECT_EQ(rest[2], timing);
}

// Type 2 is the one type here that takes several bit depths: 12 and 14 share the 483-word program,
// while 16 has its own of 480 words, with the same timing value.
const ChoiceCase CHOICE_CASES[] = {
    {"Type0Bits16", 0, 16, 0, 499, 0x3F}, {"Type0Bits14", 0, 14, 2, 0, 0},
    {"Type1Bits14", 1, 14, 0, 494, 0xFF}, {"Type1Bits16", 1, 16, 2, 0, 0},
    {"Type2Bits12", 2, 12, 0, 483, 0x20}, {"Type2Bits14", 2, 14, 0, 483, 0x20},
    {"Type2Bits16", 2, 16, 0, 480, 0x20}, {"Type2Bits10", 2, 10, 2, 0, 0},
    {"Type3Bits12", 3, 12, 0, 500, 0x05}, {"Type3Bits14", 3, 14, 2, 0, 0},
    {"Type4", 4, 16, 3, 0, 0},            {"Type5", 5, 12, 3, 0, 0},
    {"Type7", 7, 0, 3, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Electronics, ProgramChoice, ::testing::ValuesIn(CHOICE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct BaseCase {
    const char* name;
    uint16_t kv310_base;
    uint16_t board_base;
};

void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }

class BaseCode : public BoardTest, public ::testing::WithParamInterface<BaseCase> {};

// KV310_base becomes mode word bits 0-4 (its bits 4..8); the base folds
// into 0x200..0x3F0.
TEST_P(BaseCode, BoardAnswersAtTheFoldedBase) {
    const BaseCase& c = GetParam();
    board.reset();
    board = std::make_unique<kvtest::FakeBoard>(c.board_base);
    EXPECT_EQ(board_setup(description(2, 12, c.kv310_base)), 0);
    EXPECT_EQ(board_base, c.board_base);
    EXPECT_EQ(count_words(board->log), 483 + 5);
}

// Only bits 4 to 8 survive, added to 0x200: 0x100 gives 0x200 + 0x100 = 0x300, and 0x410 gives
// 0x200 + 0x010 = 0x210.
const BaseCase BASE_CASES[] = {
    {"Base220", 0x220, 0x220}, {"Base300", 0x300, 0x300}, {"Base100", 0x100, 0x300},
    {"Base3F0", 0x3F0, 0x3F0}, {"Base200", 0x200, 0x200}, {"Base410", 0x410, 0x210},
};
INSTANTIATE_TEST_SUITE_P(Bases, BaseCode, ::testing::ValuesIn(BASE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, SetupSequenceAndBoardCopy) {
    CameraDescription d = description(2, 14);
    EXPECT_EQ(board_setup(d), 0);
    // Five of the seven commands are followed by a value; 15 and 19 stand alone. The value after
    // 14 is 0x1E = 30, the close delay below, and the one after 13 is 0x28 = 40, the open delay.
    EXPECT_EQ(after_download(board->log),
              (Log{"+3=DF", "+3=D7", "+6=20", "C1A", "W000064", "C1B", "W000003", "C15", "C19", "C14",
                   "W00001E", "C13", "W000028", "C12", "W000064"}));
    EXPECT_EQ(board_copy.words[0], 512);
    EXPECT_EQ(board_copy.words[1], 256);
    EXPECT_EQ(board_copy.words[BC_FLAGS], CAP_MPP_EXPOSE);
    EXPECT_EQ(board_copy.words[8], 0x11);
    EXPECT_EQ(board_copy.words[15], 0xEE00);
    EXPECT_EQ(board_copy.frame_transfer, 0);
    EXPECT_EQ(board_copy.data_bits, 14);
    EXPECT_EQ(board_copy.ad_rate, 2);
    EXPECT_EQ(board_copy.shutter_o_delay, 40);
    EXPECT_EQ(board_copy.shutter_c_delay, 30);
}

TEST_F(BoardTest, FrameTransferRunsTheTransferList) {
    CameraDescription d = description(0, 16);
    // Both are needed: the flag says the CCD can do it and the mode bit asks for it. The mode bit
    // alone ends in status 4.
    d.flags |= CAP_FRAME;
    d.mode |= MODE_FRAME;
    EXPECT_EQ(board_setup(d), 0);
    const Log rest = after_download(board->log);
    // The list comes last, after the parameters: opcode 9 with operand 0, then the closing zero
    // word.
    EXPECT_EQ(Log(rest.end() - 4, rest.end()), (Log{"C1C", "W000009", "W000000", "C1E"}));
    EXPECT_EQ(board_copy.frame_transfer, 1);
}

// Frame wanted on a CCD that cannot: status 4 once the program is down,
// before any parameter.
TEST_F(BoardTest, FrameWithoutCapabilityIs4AfterTheDownload) {
    CameraDescription d = description(0, 16);
    d.mode |= MODE_FRAME;
    EXPECT_EQ(board_setup(d), 4);
    EXPECT_EQ(board->log.back(), "+8=08");
    // Just the 1497 / 3 = 499 program words, without the five parameter values.
    EXPECT_EQ(count_words(board->log), 499);
    // A set-up that fails here has not filled in board_copy.
    EXPECT_EQ(board_copy.data_bits, 0);
}

struct FaultCase {
    const char* name;
    void (*fault)(kvtest::FakeBoard&);
    // Whether the fault lets the program through, so that it is first noticed after the download.
    bool downloaded;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SetupFault : public BoardTest, public ::testing::WithParamInterface<FaultCase> {};

// Every way the board can fail the set-up gives status 1 without any
// parameter command reaching it.
TEST_P(SetupFault, Status1) {
    GetParam().fault(*board);
    EXPECT_EQ(board_setup(description(3, 12)), 1);
    EXPECT_FALSE(has_commands(board->log));
    // The writes to register 3 that follow the marker keep this log non-empty after a complete
    // download, even though no command was sent.
    EXPECT_EQ(!after_download(board->log).empty(), GetParam().downloaded);
}

// Only a missing ready bit stops the download, as each word waits for it. The other two faults let
// the words pass and are met later, before the first parameter command gets out.
const FaultCase FAULT_CASES[] = {
    {"CommandStuck", [](kvtest::FakeBoard& b) { b.stuck = true; }, true},
    {"NeverIdle", [](kvtest::FakeBoard& b) { b.never_idle = true; }, true},
    {"NeverReady", [](kvtest::FakeBoard& b) { b.never_ready = true; }, false},
};
INSTANTIATE_TEST_SUITE_P(Faults, SetupFault, ::testing::ValuesIn(FAULT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The set-up never waits for a command to be taken: one still pending when
// the next comes refuses it.
TEST_F(BoardTest, SlowCommandRefusesTheNext) {
    board->pending_reads = 1;
    EXPECT_EQ(board_setup(description(3, 12)), 1);
    // Command 1A and its value get through; 1B, the next in the normal sequence, finds 1A still
    // pending and ends the set-up.
    EXPECT_EQ(after_download(board->log), (Log{"+3=DF", "+3=D7", "+6=05", "C1A", "W000064"}));
}

}  // namespace
