// The capture list as the board receives it: the words after the list
// begins, the commands before, the statuses, block counts and band tables.
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "camera/board.h"
#include "config/record.h"
#include "image/capture_list.h"
#include "pc/kv310/board.h"
#include "pc/machine.h"
#include "tests/support/fake_board.h"
#include "tests/support/machine_test.h"

namespace {

using Words = std::vector<std::pair<int, int>>;

struct Band {
    int rows;
    std::vector<std::pair<int, int>> entries;  // (caller index, pixels per row)
    bool operator==(const Band&) const = default;
};

void PrintTo(const Band& b, std::ostream* os) {
    *os << "rows " << b.rows << ":";
    for (auto [i, n] : b.entries) *os << " " << i << "x" << n;
}

struct Settings {
    uint16_t serial = 100, parallel = 100, prescan = 10, postscan = 20;
    uint32_t exposure = 20;
    uint8_t light = 1, clear = 2, high_gain = 0;
    bool frame = false;
    uint16_t flags = 0;
    uint8_t o_delay = 0, c_delay = 0;
};

struct ListCase {
    const char* name;
    Settings s;
    std::vector<CaptureRegion> regions;
    int status;
    Words words;  // after the list begins
    int blocks;
    std::vector<Band> bands;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

constexpr int LL = 130;  // line length of the usual CCD: 10 + 100 + 20

// The usual exposure (20 ms, shutter, two clears of `lines` lines, common
// binning `bin`) around the readout words, then back to clearing.
Words around(int bin, const Words& readout, int lines = 100) {
    Words w = {{0x0F, 0}};
    if (bin) w.push_back({0x0D, bin});
    w.insert(w.end(), {{0x04, 20}, {0x0A, 2 * lines}, {0x06, 0}, {0x05, 1}, {0x07, 0}});
    w.insert(w.end(), readout.begin(), readout.end());
    w.insert(w.end(), {{0x03, 0}, {0x00, 0}});
    return w;
}

// The words of one full-frame band (lines 0.. of the usual CCD, 100 pixels)
// and after it, as the case's exposure settings give them.
Words full_frame_readout(int prescan, int postscan, int lines) {
    const int ll = prescan + 100 + postscan;
    Words w = {{0x0C, 3 * ll}, {0x01, lines}, {0x0B, 1}, {0x0C, prescan}, {0x0E, 100}};
    if (postscan - prescan > 0) w.push_back({0x0C, postscan - prescan});
    w.push_back({0x02, 0});
    return w;
}

const CaptureRegion FULL = {0, 99, 0, 99, 1, 1};

const ListCase LIST_CASES[] = {
    {"FullFrame512Lines", {.parallel = 512}, {{0, 99, 0, 511, 1, 1}}, 0,
     around(1, full_frame_readout(10, 20, 512), 512), (100 * 512 - 1) / 2048, {{512, {{0, 100}}}}},
    {"FullFramePrescanLongerThanPostscan", {.prescan = 20, .postscan = 10}, {FULL}, 0,
     around(1, full_frame_readout(20, 10, 100)), (100 * 100 - 1) / 2048, {{100, {{0, 100}}}}},
    {"TwoBandsAndGaps", {}, {{0, 49, 10, 19, 1, 1}, {0, 49, 30, 39, 1, 1}}, 0,
     around(1, {{0x0A, 10}, {0x0C, 6 * LL},
                {0x01, 10}, {0x0B, 1}, {0x0C, 10}, {0x0E, 50}, {0x0C, 60}, {0x02, 0},
                {0x0A, 10}, {0x0C, 6 * LL},
                {0x01, 10}, {0x0B, 1}, {0x0C, 10}, {0x0E, 50}, {0x0C, 60}, {0x02, 0},
                {0x0A, 60}}),
     (1000 - 1) / 2048, {{10, {{0, 50}}}, {10, {{1, 50}}}}},
    {"SideBySideBinning2And3", {}, {{0, 9, 0, 9, 2, 1}, {20, 31, 0, 9, 3, 1}}, 0,
     around(0, {{0x0C, 3 * LL}, {0x01, 10}, {0x0B, 1}, {0x0C, 10}, {0x0D, 2}, {0x0E, 5},
                {0x0C, 10}, {0x0D, 3}, {0x0E, 4}, {0x0C, 100 + 20 - 10 - 32}, {0x02, 0},
                {0x0A, 90}}),
     0, {{10, {{0, 5}, {1, 4}}}}},
    // Bands of one binning each, without a common one: each band's binning
    // is sent before its repeated row.
    {"SerialBinningPerBand", {}, {{0, 9, 0, 9, 2, 1}, {0, 11, 20, 29, 3, 1}}, 0,
     around(0, {{0x0C, 3 * LL}, {0x0D, 2}, {0x01, 10}, {0x0B, 1}, {0x0C, 10}, {0x0E, 5}, {0x0C, 100}, {0x02, 0},
                {0x0A, 10}, {0x0C, 6 * LL},
                {0x0D, 3}, {0x01, 10}, {0x0B, 1}, {0x0C, 10}, {0x0E, 4}, {0x0C, 98}, {0x02, 0},
                {0x0A, 70}}),
     0, {{10, {{0, 5}}}, {10, {{1, 4}}}}},
    // After a band of mixed binnings the board bins as the row's last
    // region did: a later band of that binning sends none.
    {"MixedBandLeavesItsLastBinning", {}, {{0, 9, 0, 9, 2, 1}, {20, 31, 0, 9, 3, 1}, {40, 51, 20, 29, 3, 1}}, 0,
     around(0, {{0x0C, 3 * LL}, {0x01, 10}, {0x0B, 1}, {0x0C, 10}, {0x0D, 2}, {0x0E, 5},
                {0x0C, 10}, {0x0D, 3}, {0x0E, 4}, {0x0C, 78}, {0x02, 0},
                {0x0A, 10}, {0x0C, 6 * LL},
                {0x01, 10}, {0x0B, 1}, {0x0C, 50}, {0x0E, 4}, {0x0C, 58}, {0x02, 0},
                {0x0A, 70}}),
     0, {{10, {{0, 5}, {1, 4}}}, {10, {{2, 4}}}}},
    // Width 11 at binning 2: the last pixel is not digitised, the skip to
    // the next region counts from the end of the last whole bin.
    {"PartialBinIsDropped", {}, {{0, 10, 0, 9, 2, 1}, {20, 29, 0, 9, 2, 1}}, 0,
     around(2, {{0x0C, 3 * LL}, {0x01, 10}, {0x0B, 1}, {0x0C, 10}, {0x0E, 5},
                {0x0C, 10}, {0x0E, 5}, {0x0C, 100 + 20 - 10 - 30}, {0x02, 0}, {0x0A, 90}}),
     0, {{10, {{0, 5}, {1, 5}}}}},
    {"ParallelBinsOverlapOnBinEdges", {}, {{0, 9, 0, 9, 1, 2}, {20, 29, 4, 13, 1, 2}}, 0,
     around(1, {{0x0C, 3 * LL}, {0x01, 2}, {0x0B, 2}, {0x0C, 10}, {0x0E, 10}, {0x0C, 100}, {0x02, 0},
                {0x01, 3}, {0x0B, 2}, {0x0C, 10}, {0x0E, 10}, {0x0C, 10}, {0x0E, 10}, {0x0C, 80}, {0x02, 0},
                {0x01, 2}, {0x0B, 2}, {0x0C, 30}, {0x0E, 10}, {0x0C, 80}, {0x02, 0},
                {0x0A, 86}}),
     0, {{2, {{0, 10}}}, {3, {{0, 10}, {1, 10}}}, {2, {{1, 10}}}}},
    // A band of one binned row has no repeat words.
    {"OneRowBand", {}, {{0, 99, 50, 51, 1, 2}}, 0,
     around(1, {{0x0A, 50}, {0x0C, 6 * LL}, {0x0B, 2}, {0x0C, 10}, {0x0E, 100}, {0x0C, 10}, {0x0A, 48}}),
     0, {{1, {{0, 100}}}}},
    {"ParallelBinsOffTheBinEdge", {}, {{0, 9, 0, 9, 1, 2}, {20, 29, 5, 14, 1, 2}}, 10, {}, 0, {}},
    {"ParallelBinsDiffer", {}, {{0, 9, 0, 9, 1, 2}, {20, 29, 0, 9, 1, 1}}, 10, {}, 0, {}},
    {"ParallelBinZero", {}, {{0, 9, 0, 9, 1, 0}}, 10, {}, 0, {}},
    {"LongExposureMarks", {.exposure = 15000}, {FULL}, 0,
     [] {
         Words w = {{0x11, 0}, {0x0F, 0}, {0x0D, 1}, {0x04, 15000}, {0x0A, 200},
                    {0x06, 0}, {0x05, 1}, {0x07, 0}, {0x10, 0}};
         const Words r = full_frame_readout(10, 20, 100);
         w.insert(w.end(), r.begin(), r.end());
         w.insert(w.end(), {{0x03, 0}, {0x00, 0}});
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
    {"Exposure10000HasNoMarks", {.exposure = 10000}, {FULL}, 0,
     [] {
         Words w = {{0x0F, 0}, {0x0D, 1}, {0x04, 10000}, {0x0A, 200}, {0x06, 0}, {0x05, 1}, {0x07, 0}};
         const Words r = full_frame_readout(10, 20, 100);
         w.insert(w.end(), r.begin(), r.end());
         w.insert(w.end(), {{0x03, 0}, {0x00, 0}});
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
    {"LongExposureScale", {.exposure = 200000, .clear = 0}, {FULL}, 0,
     [] {
         Words w = {{0x11, 0}, {0x0F, 0}, {0x0D, 1}, {0x04, 50000}, {0x06, 0}, {0x05, 4}, {0x07, 0}, {0x10, 0}};
         const Words r = full_frame_readout(10, 20, 100);
         w.insert(w.end(), r.begin(), r.end());
         w.insert(w.end(), {{0x03, 0}, {0x00, 0}});
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
    {"ZeroExposureWithShutter", {.exposure = 0}, {FULL}, 0,
     [] {
         Words w = {{0x0F, 0}, {0x0D, 1}, {0x0A, 200}, {0x06, 0}, {0x07, 0}};
         const Words r = full_frame_readout(10, 20, 100);
         w.insert(w.end(), r.begin(), r.end());
         w.insert(w.end(), {{0x03, 0}, {0x00, 0}});
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
    {"DarkExposureAddsShutterDelays", {.exposure = 1000, .light = 0, .o_delay = 30, .c_delay = 40}, {FULL}, 0,
     [] {
         Words w = {{0x0F, 0}, {0x0D, 1}, {0x04, 1070}, {0x0A, 200}, {0x05, 1}};
         const Words r = full_frame_readout(10, 20, 100);
         w.insert(w.end(), r.begin(), r.end());
         w.insert(w.end(), {{0x03, 0}, {0x00, 0}});
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
    {"FrameTransfer", {.frame = true}, {FULL}, 0,
     [] {
         Words w = {{0x0F, 0}, {0x0D, 1}, {0x04, 20}, {0x08, 0}, {0x0A, 200}, {0x05, 1}, {0x0A, 50}, {0x09, 0}};
         const Words r = full_frame_readout(10, 20, 100);
         w.insert(w.end(), r.begin(), r.end());
         w.insert(w.end(), {{0x08, 0}, {0x03, 0}, {0x00, 0}});
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
    {"FrameTransferWithoutClearing", {.exposure = 0, .clear = 0, .frame = true}, {FULL}, 0,
     [] {
         Words w = {{0x0F, 0}, {0x0D, 1}, {0x08, 0}, {0x0A, 50}, {0x09, 0}};
         const Words r = full_frame_readout(10, 20, 100);
         w.insert(w.end(), r.begin(), r.end());
         w.push_back({0x00, 0});
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
    {"HighGain", {.high_gain = 1}, {FULL}, 0,
     [] {
         Words w = around(1, full_frame_readout(10, 20, 100));
         w[0].second = 0x25;
         return w;
     }(),
     4, {{100, {{0, 100}}}}},
};

class CaptureList : public kvtest::MachineTest {
protected:
    void SetUp() override {
        power(0);
        pc::far_fail_nth(0);
        board = std::make_unique<kvtest::FakeBoard>(0x220);
        board_base = 0x220;
        apply(Settings{});
    }
    void TearDown() override {
        free_band_table(&table);
        EXPECT_EQ(pc::far_outstanding(), 0);
        board.reset();
        MachineTest::TearDown();
    }
    // The configuration a loaded IMAGE.CFG and board_setup leave; the CCD
    // has electronics type 2 with 12 bits (gain code 0).
    void apply(const Settings& s) {
        board_copy = BoardCopy{{}, 0, 12, 2, s.o_delay, s.c_delay};
        board_copy.words[BC_SERIAL_SIZE] = s.serial;
        board_copy.words[BC_PARALLEL_SIZE] = s.parallel;
        board_copy.words[BC_PRESCAN] = s.prescan;
        board_copy.words[BC_POSTSCAN] = s.postscan;
        board_copy.words[BC_FLAGS] = s.flags;
        board_copy.frame_transfer = s.frame;
        Exposure = s.exposure;
        Light_exposure = s.light;
        Clear_count = s.clear;
        High_gain = s.high_gain;
    }
    int16_t load(const std::vector<CaptureRegion>& regions) {
        std::vector<int16_t> indexes;
        for (size_t i = 0; i < regions.size(); ++i) indexes.push_back(static_cast<int16_t>(i));
        return load_capture_list(regions.data(), static_cast<int16_t>(regions.size()), indexes.data(),
                                 &blocks, &table);
    }
    std::vector<Band> bands() const {
        std::vector<Band> out;
        for (const BandNode* n = table; n; n = n->next) {
            Band b{n->rows, {}};
            for (int i = 0; n->entries && i < n->region_count; ++i)
                b.entries.emplace_back(n->entries[i].region, n->entries[i].pixels);
            out.push_back(b);
        }
        return out;
    }

    std::unique_ptr<kvtest::FakeBoard> board;
    BandNode* table = nullptr;
    int32_t blocks = -1;
};

// Each case on the recording stand-in and on kvpc's KV310 (no program
// loaded: the host side takes lists all the same).
class CaptureListCase : public CaptureList, public ::testing::WithParamInterface<std::tuple<ListCase, bool>> {
protected:
    void SetUp() override {
        if (!std::get<1>(GetParam())) return CaptureList::SetUp();
        power(pc::PIECE_BOARD);
        pc::far_fail_nth(0);
        board_base = 0x220;
    }
    // The list words the board received from the last list's beginning on.
    Words received() const {
        if (board) return board->list_words();
        Words w;
        for (const pc::kv310::ListWord& l : pc::kv310::board_list()) w.emplace_back(l.op, l.operand);
        return w;
    }
    // The command that opened the list: the first the board took.
    int first_command() const {
        if (board) return board->log.empty() ? -1 : std::stoi(board->log.front().substr(1), nullptr, 16);
        for (const pc::kv310::Taken& t : pc::kv310::board_taken())
            if (t.kind == pc::kv310::Taken::command) return t.code;
        return -1;
    }
};

TEST_P(CaptureListCase, WordsBlocksAndBands) {
    const ListCase& c = std::get<0>(GetParam());
    apply(c.s);
    EXPECT_EQ(load(c.regions), c.status);
    EXPECT_EQ(first_command(), 0x0F);
    if (c.status != 0) {
        EXPECT_NE(received().size(), 0u);
        EXPECT_NE(received().back(), std::make_pair(0, 0));  // no end word
        return;
    }
    EXPECT_EQ(received(), c.words);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(bands(), c.bands);
}

// The same list composed for a plan: the same status, blocks and bands,
// its length the words the board would get, and nothing sent to the board.
TEST_P(CaptureListCase, PlanComposesTheSameWithoutTheBoard) {
    const ListCase& c = std::get<0>(GetParam());
    apply(c.s);
    std::vector<int16_t> indexes;
    for (size_t i = 0; i < c.regions.size(); ++i) indexes.push_back(static_cast<int16_t>(i));
    const size_t taken_before = board ? board->log.size() : pc::kv310::board_taken().size();
    EXPECT_EQ(plan_capture_list(c.regions.data(), static_cast<int16_t>(c.regions.size()), indexes.data(), &blocks,
                                &table),
              c.status);
    EXPECT_EQ(board ? board->log.size() : pc::kv310::board_taken().size(), taken_before) << "the board was told";
    if (c.status != 0) return;
    EXPECT_EQ(capture_list_length(), static_cast<long>(c.words.size()));
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(bands(), c.bands);
}

INSTANTIATE_TEST_SUITE_P(Lists, CaptureListCase, ::testing::Combine(::testing::ValuesIn(LIST_CASES), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "OnKv310" : "OnStandIn");
                         });

// Commands before the list: 0x0F, the MPP commands the CCD can take, then
// the list begins.
TEST_F(CaptureList, MppCommandsBeforeTheList) {
    apply({.flags = CAP_MPP_EXPOSE | CAP_MPP_CLOCK});
    EXPECT_EQ(load({FULL}), 0);
    EXPECT_EQ(std::vector<std::string>(board->log.begin(), board->log.begin() + 4),
              (std::vector<std::string>{"C0F", "C15", "C19", "C1C"}));
    apply({.flags = CAP_MPP_CLOCK});
    board->log.clear();
    EXPECT_EQ(load({FULL}), 0);
    EXPECT_EQ(std::vector<std::string>(board->log.begin(), board->log.begin() + 3),
              (std::vector<std::string>{"C0F", "C19", "C1C"}));
}

// The caller's indexes go into the band table as given.
TEST_F(CaptureList, BandTableKeepsCallerIndexes) {
    const CaptureRegion regions[] = {{0, 9, 0, 9, 1, 1}, {20, 29, 0, 9, 1, 1}};
    const int16_t indexes[] = {3, 1};
    EXPECT_EQ(load_capture_list(regions, 2, indexes, &blocks, &table), 0);
    EXPECT_EQ(bands(), (std::vector<Band>{{10, {{3, 10}, {1, 10}}}}));
}

TEST_F(CaptureList, CommandPendingIs1AndSendsNothing) {
    board->stuck = true;
    EXPECT_EQ(load({FULL}), 1);
    EXPECT_TRUE(board->writes.empty());
}

// The board takes 0x0F slowly: the list waits for it; one that never takes
// it ends the wait with status 1.
TEST_F(CaptureList, WaitsForTheGainCommandToBeTaken) {
    board->pending_reads = 50;
    EXPECT_EQ(load({FULL}), 0);
    EXPECT_EQ(board->list_words().back(), std::make_pair(0, 0));
}

TEST_F(CaptureList, GainCommandNeverTakenIs1) {
    board->pending_reads = 70000;
    EXPECT_EQ(load({FULL}), 1);
    EXPECT_EQ(board->log, (std::vector<std::string>{"C0F"}));
    EXPECT_EQ(board->reads_of(0x9), 1 + BOARD_WAIT_READS);
}

// A board that stops taking words: status 1 after one bounded wait.
TEST_F(CaptureList, BoardNotTakingWordsIs1) {
    board->never_ready = true;
    EXPECT_EQ(load({FULL}), 1);
    EXPECT_EQ(board->reads_of(0xA), BOARD_WAIT_READS);
}

TEST_F(CaptureList, RegionCountOutsideTheSlotsIs16BeforeTheBoard) {
    std::vector<CaptureRegion> many(17, FULL);
    EXPECT_EQ(load(many), 16);
    EXPECT_EQ(load_capture_list(many.data(), 0, nullptr, &blocks, &table), 16);
    EXPECT_TRUE(board->writes.empty());
}

// Sixteen staggered regions with alternating binning need far more than
// 256 words: exactly 256 reach the board, no end word, status 16.
TEST_F(CaptureList, MoreThan256WordsIs16) {
    std::vector<CaptureRegion> regions;
    for (int16_t i = 0; i < 16; ++i)
        regions.push_back({static_cast<int16_t>(i * 6), static_cast<int16_t>(i * 6 + 3), static_cast<int16_t>(i * 2),
                           static_cast<int16_t>(i * 2 + 40), static_cast<int16_t>(1 + i % 2), 1});
    EXPECT_EQ(load(regions), 16);
    EXPECT_EQ(board->list_words().size(), 256u);
    EXPECT_NE(board->list_words().back(), std::make_pair(0, 0));
}

TEST_F(CaptureList, EmitWordStopsAfter256) {
    capture_list_begin();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(emit_word(0x0C, static_cast<uint16_t>(i)), 0);
    EXPECT_EQ(emit_word(0x00, 0), 16);
    EXPECT_EQ(board->words.size(), 256u);
    capture_list_begin();
    EXPECT_EQ(emit_word(0x00, 0), 0);
}

// No memory for a node (11) or its entries (12): the nodes built so far
// stay in the table for the caller to free.
TEST_F(CaptureList, NoMemoryForTheBandTable) {
    const std::vector<CaptureRegion> two = {{0, 49, 10, 19, 1, 1}, {0, 49, 30, 39, 1, 1}};
    struct Fail {
        int nth, status;
        size_t nodes;
    };
    for (const Fail f : {Fail{1, 11, 0}, Fail{2, 12, 1}, Fail{3, 11, 1}, Fail{4, 12, 2}}) {
        SCOPED_TRACE(f.nth);
        pc::far_fail_nth(f.nth);
        EXPECT_EQ(load(two), f.status);
        EXPECT_EQ(bands().size(), f.nodes);
        free_band_table(&table);
        EXPECT_EQ(pc::far_outstanding(), 0);
    }
}

struct GainCase {
    const char* name;
    int high, type, bits;
    uint16_t code;
};

void PrintTo(const GainCase& c, std::ostream* os) { *os << c.name; }

class Gain : public CaptureList, public ::testing::WithParamInterface<GainCase> {};

TEST_P(Gain, Code) {
    const GainCase& c = GetParam();
    High_gain = static_cast<uint8_t>(c.high);
    board_copy.ad_rate = static_cast<uint8_t>(c.type);
    board_copy.data_bits = static_cast<int16_t>(c.bits);
    EXPECT_EQ(gain_code(), c.code);
}

const GainCase GAIN_CASES[] = {
    {"HighType0", 1, 0, 16, 0x79}, {"HighType1", 1, 1, 14, 0xB5}, {"HighType2", 1, 2, 12, 0x25},
    {"HighType3", 1, 3, 12, 0x25}, {"HighType9", 1, 9, 0, 0x25},  {"LowType0", 0, 0, 16, 1},
    {"LowType1", 0, 1, 14, 1},     {"LowType2Bits16", 0, 2, 16, 1}, {"LowType2Bits15", 0, 2, 15, 1},
    {"LowType2Bits14", 0, 2, 14, 0}, {"LowType2Bits12", 0, 2, 12, 0}, {"LowType3", 0, 3, 16, 0},
};
INSTANTIATE_TEST_SUITE_P(Codes, Gain, ::testing::ValuesIn(GAIN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
