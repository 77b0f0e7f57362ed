// The board's host side: command register, words, program download, FIFO
// flags, NVRAM, faults and the board log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/kv310/kv310_test.h"

namespace {

using kvtest::BoardTest;
using kvtest::ListWord;
using pc::kv310::Taken;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

void small_ccd(pc::Settings& s) {
    s.ccd.width = 16, s.ccd.height = 8, s.ccd.prescan = 2, s.ccd.postscan = 2;
    s.ccd.bias = 0, s.ccd.noise = 0, s.ccd.dark = 0, s.ccd.scene = "ramp";
}

TEST_F(BoardTest, CommandsAndWordsAreTakenInOrder) {
    start(small_ccd);
    EXPECT_EQ(pc::kv310::board_program(), 3);
    pc::kv310::board_forget_taken();
    EXPECT_EQ(host.in(9) & 0x80, 0);
    host.command(0x1A);
    host.value(0x1234);
    host.command(0x15);
    host.send_list({{0x03, 0}, {0x0C, 0x0102}});
    host.word(0x05, 0x0007);  // after the end word: a stray word
    host.command(0x1E);
    using T = Taken;
    std::vector<Taken> want = {{T::command, 0x1A, 0},         {T::value, 0x1A, 0x1234},
                               {T::command, 0x15, 0},         {T::command, 0x1C, 0},
                               {T::list_word, 0, 0x000003},   {T::list_word, 0, 0x01020C},
                               {T::list_word, 0, 0x000000},   {T::stray_word, 0, 0x000705},
                               {T::command, 0x1E, 0}};
    EXPECT_EQ(pc::kv310::board_taken(), want);
    EXPECT_EQ(pc::kv310::board_list(), (std::vector<ListWord>{{0x03, 0}, {0x0C, 0x0102}, {0, 0}}));
    EXPECT_EQ(pc::kv310::board_parameters().parallel_delay, 0x1234);
    EXPECT_TRUE(pc::kv310::board_parameters().mpp_expose);
    EXPECT_EQ(pc::kv310::board_lists_run(), 1u);
    EXPECT_EQ(host.in(9), 0x1E);  // taken: not pending, the last command
}

struct Download {
    const char* name;
    int program;                   // expected
    std::function<std::vector<uint32_t>()> words;
};

class Downloads : public BoardTest, public ::testing::WithParamInterface<Download> {};

TEST_P(Downloads, ProgramIsRecognisedByLengthAndFirstWords) {
    start(small_ccd, -1);
    host.download(GetParam().words());
    EXPECT_EQ(host.in(8) & 0x08, 0x08);
    EXPECT_EQ(pc::kv310::board_program(), GetParam().program);
    // The host side answers either way; only a program makes a list run.
    host.run_list({{0x0E, 4}});
    EXPECT_EQ(host.in(9) & 0x80, 0);
    if (GetParam().program < 0) {
        EXPECT_TRUE(host.idle());
        EXPECT_EQ(host.in(1) & 0x40, 0);
    } else {
        EXPECT_EQ(host.read_out().size(), 4u);
    }
}

std::vector<uint32_t> changed(int index, std::size_t at, uint32_t w) {
    auto v = kvtest::program_words(index);
    v[at] = w;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Board, Downloads,
    ::testing::Values(Download{"A", 0, [] { return kvtest::program_words(0); }},
                      Download{"B", 1, [] { return kvtest::program_words(1); }},
                      Download{"C", 2, [] { return kvtest::program_words(2); }},
                      Download{"D", 3, [] { return kvtest::program_words(3); }},
                      Download{"E", 4, [] { return kvtest::program_words(4); }},
                      Download{"LengthOfAnother", -1,
                               [] {
                                   auto v = kvtest::program_words(0);
                                   v.resize(480);  // D's length with A's name
                                   return v;
                               }},
                      Download{"OneWordShort", -1,
                               [] {
                                   auto v = kvtest::program_words(4);
                                   v.pop_back();
                                   return v;
                               }},
                      Download{"SecondWordWrong", -1, [] { return changed(1, 1, 0x000041); }},
                      Download{"FifthWordWrong", -1, [] { return changed(2, 4, 0x4B5641); }},
                      Download{"Nothing", -1, [] { return std::vector<uint32_t>{}; }}),
    [](const ::testing::TestParamInfo<Download>& i) { return std::string(i.param.name); });

TEST_F(BoardTest, AFailedDownloadLeavesNoProgram) {
    start(small_ccd, 3);
    host.download(changed(3, 3, 0));
    EXPECT_EQ(pc::kv310::board_program(), -1);
    host.run_list({{0x0E, 4}});
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(pc::kv310::board_fifo_count(), 0u);
}

TEST_F(BoardTest, FifoFlagsAndReset) {
    start(small_ccd);
    EXPECT_EQ(host.in(1), 0xA0);  // no overflow, no data, less than half
    host.reset_fifo();
    host.run_list({{0x0E, 1}});
    while (!host.finished()) {
    }
    EXPECT_EQ(host.in(1), 0xE0);  // data
    host.run_list({{0x0E, 2047}});
    while (pc::kv310::board_fifo_count() < 2048) pc::poll(pc::PollKind::board);
    EXPECT_EQ(host.in(1), 0xC0);  // half full
    EXPECT_FALSE(host.finished());  // the list ends once the host has taken the half
    host.reset_fifo();
    EXPECT_EQ(host.in(1), 0xA0);
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(pc::inpw(host.base()), 0);  // an empty FIFO reads 0
}

// A host that falls behind loses nothing: the sequencer waits for room.
TEST_F(BoardTest, FullFifoHoldsTheSequencer) {
    start(small_ccd);
    host.reset_fifo();
    host.run_list({{0x0C, 60}, {0x01, 300}, {0x0B, 1}, {0x0E, 20}, {0x02, 0}});
    pc::advance_us(10'000'000);
    EXPECT_EQ(pc::kv310::board_fifo_count(), 4096u);
    EXPECT_TRUE(pc::kv310::board_list_running());
    std::vector<uint16_t> words = host.read_out();
    ASSERT_EQ(words.size(), 6000u);
    EXPECT_EQ(host.in(1) & 0x80, 0x80);
    // The ramp's lines come in order: line p, image column s gives s + p.
    for (int p = 0; p < 8; ++p)
        for (int s = 0; s < 16; ++s) EXPECT_EQ(words[p * 20 + 2 + s], s + p) << p << " " << s;
}

// The pixel periods of programs A to E: 10, 4, 2, 2 and 1 us, each pixel
// also taking 100 ns of the list word's own.
TEST_F(BoardTest, PixelsArriveAtTheRateOfTheElectronics) {
    const struct {
        int program;
        uint64_t pixel_ns;
    } rates[] = {{0, 10000}, {1, 4000}, {2, 2000}, {3, 2000}, {4, 1000}};
    for (const auto& [program, pixel_ns] : rates) {
        start(small_ccd, program);
        host.reset_fifo();
        host.run_list({{0x0E, 4000}});
        uint64_t per_ns = 100 + pixel_ns;
        uint64_t t0 = pc::now_us();
        pc::advance_us(per_ns * 300 / 1000);
        EXPECT_EQ(pc::kv310::board_fifo_count(), (pc::now_us() - t0) * 1000 / per_ns) << program;
        pc::power_off();
    }
}

// In virtual time a read of the board takes its bus time, 1 us: a wait of
// 65535 reads for the end of a 1 s exposure lasts 65.5 ms and gives up, as
// on a PC, and so does a wait on a board that never ends its list.
TEST_F(BoardTest, BoundedWaitsLastAsLongAsTheirReads) {
    struct Case {
        const char* name;
        pc::BoardFault fault;
        std::vector<ListWord> list;
    } cases[] = {{"exposure", pc::BoardFault::none, {{0x04, 1000}, {0x05, 1}}},
                 {"deaf", pc::BoardFault::deaf, {{0x0A, 1}}}};
    for (const Case& c : cases) {
        start([&](pc::Settings& s) { small_ccd(s), s.board_fault = c.fault; });
        host.run_list(c.list);
        const uint64_t t0 = pc::now_us();
        bool idle = false;
        for (long i = 0; i < 65535 && !idle; ++i) idle = host.idle();
        EXPECT_FALSE(idle) << c.name;
        EXPECT_EQ(pc::now_us() - t0, 65535u) << c.name;
        pc::power_off();
    }
}

TEST_F(BoardTest, UnknownListWordsAreNotedAndSkipped) {
    kvtest::TempDir dir;
    std::string log = (dir / "board.log").string();
    start([&](pc::Settings& s) { small_ccd(s), s.board_log = log; });
    host.reset_fifo();
    host.run_list({{0x1F, 0x1234}, {0x0E, 3}, {0x42, 0}});
    std::vector<uint16_t> words = host.read_out();
    EXPECT_EQ(words.size(), 3u);
    pc::power_off();
    std::string text = kvtest::read_file(log);
    EXPECT_NE(text.find("# unknown list word 1F 1234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# unknown list word 42 0000\n"), std::string::npos) << text;
}

TEST_F(BoardTest, BoardLogHasEveryWriteAndBlockInput) {
    kvtest::TempDir dir;
    std::string log = (dir / "board.log").string();
    kvtest::write_file(log, "earlier\n");  // the log is appended to
    start([&](pc::Settings& s) { small_ccd(s), s.board_log = log; }, -1);
    host.command(0x1A);
    host.value(0x0203);
    host.out(6, 0x20);
    uint16_t buf[4];
    pc::insw(host.base(), buf, 4);
    pc::power_off();
    auto lines = lines_of(kvtest::read_file(log));
    // The parameters of start() come first.
    std::vector<std::string> tail(lines.end() - 6, lines.end());
    EXPECT_EQ(lines.front(), "earlier");
    EXPECT_EQ(tail, (std::vector<std::string>{"+9 9A", "+D 00", "+E 02", "+F 03", "+6 20", "+0 insw 4"}));
}

// A log into a FIFO: one that nobody reads is a bad value at once, not a
// program waiting for a reader; a reader that goes away leaves the
// program running without its log.
TEST(BoardLog, FifoWithoutReaderIsABadValue) {
    kvtest::TempDir dir;
    std::string fifo = (dir / "log.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    kvtest::RunResult r = kvtest::run_program(
        "emsinfo", {}, {{"KVPC_STATE", (dir / "state").string()}, {"KVPC_BOARD_LOG", fifo}}, dir.str());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("kvpc: KVPC_BOARD_LOG: bad value '" + fifo + "'", 0), 0u) << r.err;
}

TEST_F(BoardTest, LogReaderGoneLeavesTheProgramRunning) {
    kvtest::TempDir dir;
    std::string fifo = (dir / "log.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    start([&](pc::Settings& s) { small_ccd(s), s.board_log = fifo; });
    close(reader);
    testing::internal::CaptureStderr();
    host.command(0x1A);
    host.value(7);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pc::kv310::board_parameters().parallel_delay, 7);
    EXPECT_EQ(err, "kvpc: KVPC_BOARD_LOG: the log's reader has gone; no more lines are logged\n");
}

TEST_F(BoardTest, NvramLoadIsKeptForLaterPrograms) {
    start(small_ccd, -1);
    EXPECT_EQ(pc::kv310::board_nvram(), 0);
    EXPECT_EQ(pc::kv310::board_address_mode(), 1);
    // The sequence of the loader: 5 = 1,0,1,0,0; auto address mode (0); two 0 bits.
    host.out(3, 0x10);
    for (int b : {1, 0, 1, 0, 0, 0, 0, 0}) host.out(7, static_cast<uint8_t>(b));
    host.out(3, 0x00);
    EXPECT_EQ(pc::kv310::board_nvram(), 5);
    EXPECT_EQ(pc::kv310::board_address_mode(), 0);
    pc::power_off();
    start(small_ccd, -1);
    EXPECT_EQ(pc::kv310::board_nvram(), 5);
    EXPECT_EQ(pc::kv310::board_address_mode(), 0);
    // A load cut short stores nothing; bits outside a load are not taken.
    host.out(7, 1);
    host.out(3, 0x10);
    for (int b : {1, 1, 1}) host.out(7, static_cast<uint8_t>(b));
    host.out(3, 0x00);
    EXPECT_EQ(pc::kv310::board_nvram(), 5);
}

// What stands in the NVRAM file's place and is no regular file (a FIFO) is
// no stored value, never waited on, and is left as it is: a load holds for
// this program only.
TEST_F(BoardTest, NvramFileThatIsAFifoIsNoValue) {
    ASSERT_EQ(mkfifo((state / "kv310.nvram").c_str(), 0600), 0);
    start(small_ccd, -1);
    EXPECT_EQ(pc::kv310::board_nvram(), 0);
    testing::internal::CaptureStderr();
    host.out(3, 0x10);
    for (int b : {1, 1, 0, 0, 0, 1, 0, 0}) host.out(7, static_cast<uint8_t>(b));
    host.out(3, 0x00);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("kvpc: board NVRAM not kept: ", 0), 0u);
    EXPECT_EQ(pc::kv310::board_nvram(), 3);
    pc::power_off();
    start(small_ccd, -1);
    EXPECT_EQ(pc::kv310::board_nvram(), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(state / "kv310.nvram"));
}

// --- faults ----------------------------------------------------------------

TEST_F(BoardTest, StuckCommandRegisterTakesNothing) {
    start([](pc::Settings& s) { small_ccd(s), s.board_fault = pc::BoardFault::stuck; });
    EXPECT_EQ(pc::kv310::board_program(), 3);  // downloads need no command
    EXPECT_EQ(host.in(9) & 0x80, 0x80);
    pc::kv310::board_forget_taken();
    pc::outp(static_cast<uint16_t>(host.base() + 9), 0x9C);
    EXPECT_EQ(host.in(9) & 0x80, 0x80);
    EXPECT_TRUE(pc::kv310::board_taken().empty());
}

TEST_F(BoardTest, DeafSequencerNeverBecomesIdle) {
    start([](pc::Settings& s) { small_ccd(s), s.board_fault = pc::BoardFault::deaf; });
    EXPECT_EQ(host.in(0xA) & 0x18, 0x18);
    host.reset_fifo();
    host.run_list({{0x0E, 10}});
    pc::advance_us(1000);
    EXPECT_EQ(host.in(0xA) & 0x18, 0x18);
    EXPECT_EQ(host.in(1) & 0x40, 0);  // no data ever
    EXPECT_EQ(pc::kv310::board_parameters().parallel_states, 1);  // the host side still answers
}

TEST_F(BoardTest, OverflowFaultAfterTheFirstHalfFullBlock) {
    start([](pc::Settings& s) { small_ccd(s), s.board_fault = pc::BoardFault::overflow; });
    for (int run = 0; run < 2; ++run) {
        host.reset_fifo();
        EXPECT_EQ(host.in(1) & 0x80, 0x80);
        host.run_list({{0x0E, 3000}});
        std::vector<uint16_t> words = host.read_out();
        EXPECT_EQ(host.in(1) & 0x80, 0) << run;
        EXPECT_LE(words.size(), 2048u);
    }
    // A list that stays within one block is not hit.
    host.reset_fifo();
    EXPECT_EQ(host.capture({{0x0E, 2048}}).size(), 2048u);
    EXPECT_EQ(host.in(1) & 0x80, 0x80);
}

// overflow:N: the first N words of each readout arrive, whole and in
// order, also past several blocks; nothing after them.
TEST_F(BoardTest, OverflowFaultAfterTheWordsAsked) {
    for (unsigned long after : {0ul, 1000ul, 2048ul, 5000ul, 9000ul}) {
        start([&](pc::Settings& s) {
            small_ccd(s);
            s.board_fault = pc::BoardFault::overflow, s.board_overflow_after = after;
        });
        host.reset_fifo();
        host.run_list({{0x0E, 8000}});
        std::vector<uint16_t> words = host.read_out();
        // The rest, as a host would drain it: the list ends once the FIFO is under half.
        for (;;) {
            if (host.in(1) & 0x40) words.push_back(pc::inpw(host.base()));
            else if (host.finished()) break;
            else pc::advance_us(1000);
        }
        EXPECT_EQ(words.size(), std::min(after, 8000ul)) << after;
        EXPECT_EQ(host.in(1) & 0x80, after < 8000 ? 0 : 0x80) << after;
        pc::power_off();
    }
}

TEST_F(BoardTest, HeldReadyBitTakesNoWord) {
    start(small_ccd);
    pc::kv310::board_hold_ready(true);
    EXPECT_EQ(host.in(0xA) & 0x02, 0);
    pc::kv310::board_forget_taken();
    host.out(0xD, 0), host.out(0xE, 0), host.out(0xF, 3);
    EXPECT_TRUE(pc::kv310::board_taken().empty());
}

TEST_F(BoardTest, NoBoardNoPorts) {
    power(pc::PIECE_BOARD, [](pc::Settings& s) { s.board_base = -1; });
    EXPECT_FALSE(pc::kv310::board_present());
    EXPECT_EQ(host.in(0xA), 0xFF);
}

TEST_F(BoardTest, BoardAtAnotherBase) {
    power(pc::PIECE_BOARD, [](pc::Settings& s) { small_ccd(s), s.board_base = 0x300; });
    kvtest::BoardHost at300(0x300);
    at300.load_program(1);
    EXPECT_EQ(pc::kv310::board_program(), 1);
    EXPECT_EQ(host.in(0xA), 0xFF);
}


// Reads of the status ports are busy polls only while the board has work
// that will change what the host sees (a list running, words in the FIFO);
// a board with nothing to do, or one that never will, gives idle polls.
// A poll tells the state the board was in at the host's last access, so
// the one right after a list ended may still count as busy.
pc::PollKind poll_of(const kvtest::BoardHost& host, unsigned r) {
    pc::PollKind seen = pc::PollKind::mouse;
    const int hook = pc::add_poll_hook([&](pc::PollKind k) { seen = k; });
    host.in(r);
    pc::remove_poll_hook(hook);
    return seen;
}

pc::PollKind settled_poll_of(const kvtest::BoardHost& host, unsigned r) {
    host.in(r);
    return poll_of(host, r);
}

TEST_F(BoardTest, PollsAreBusyWhileTheBoardHasWork) {
    using K = pc::PollKind;
    start(small_ccd);
    host.run_list({{0x03, 0}});  // the idle list keeps clearing: no work
    EXPECT_EQ(settled_poll_of(host, 0xA), K::board_idle);
    host.reset_fifo();
    std::vector<ListWord> list = kvtest::exposure(100, false);
    list.push_back({0x0E, 4});
    host.run_list(list);
    EXPECT_EQ(poll_of(host, 0xA), K::board) << "exposing";
    EXPECT_EQ(settled_poll_of(host, 1), K::board);
    pc::advance_us(200000);
    EXPECT_EQ(settled_poll_of(host, 1), K::board) << "the list is over, its words wait in the FIFO";
    for (int i = 0; i < 4; ++i) host.in(0);
    EXPECT_EQ(poll_of(host, 1), K::board_idle);
    EXPECT_EQ(poll_of(host, 9), K::board_idle);
}

TEST_F(BoardTest, ABoardThatNeverChangesGivesIdlePolls) {
    struct Case {
        const char* name;
        pc::BoardFault fault;
        int program;
    } cases[] = {{"no program", pc::BoardFault::none, -1},
                 {"deaf", pc::BoardFault::deaf, 3},
                 {"stuck", pc::BoardFault::stuck, 3}};
    for (const Case& c : cases) {
        start([&](pc::Settings& s) { small_ccd(s), s.board_fault = c.fault; }, c.program);
        host.reset_fifo();
        host.run_list({{0x0E, 4}});
        pc::advance_us(100000);
        for (unsigned r : {1u, 9u, 0xAu}) EXPECT_EQ(poll_of(host, r), pc::PollKind::board_idle) << c.name << " +" << r;
        pc::power_off();
    }
}

}  // namespace
