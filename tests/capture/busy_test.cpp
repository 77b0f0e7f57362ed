// The busy box over a capture: shown from the wait for data to the end of
// the readout on every path, in the value entry dialog's colours, and gone
// without a trace afterwards; without memory for the screen under it the
// capture runs without it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/board.h"
#include "config/record.h"
#include "ems/ems.h"
#include "graphics/video.h"
#include "image/capture.h"
#include "image/capture_busy.h"
#include "input/input.h"
#include "pc/events.h"
#include "tests/support/fake_board.h"
#include "tests/ui/ui_test.h"
#include "ui/text_box.h"

namespace kvtest {
namespace {

struct BusyCase {
    const char* name;
    const char* screen;  // "640" or "1024"
    enum { success, esc, overflow, refused, no_memory } path;
    int16_t status;
    std::vector<std::string> steps;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class Busy : public UiTest, public ::testing::WithParamInterface<BusyCase> {
protected:
    void TearDown() override {
        capture_progress = nullptr;
        ems_cache_flush();
        if (handle) ems_free(handle);
        board.reset();
        ems_layer_reset();
        config_record_reset();
        UiTest::TearDown();
    }
    std::unique_ptr<FakeBoard> board;
    uint16_t handle = 0;
};

// The steps the driver tells, with the box as each one left it.
std::vector<std::string> steps;
std::vector<Pixels> boxes;
std::function<Pixels(const Rect&)> grab_box;

void note(const char* step, void (*forward)()) {
    forward();
    steps.emplace_back(step);
    boxes.push_back(grab_box(capture_busy_rect()));
}

const CaptureProgress RECORDING = {
    [] { note("waiting", capture_busy_waiting); },
    [] { note("reading", capture_busy_reading); },
    [] { note("finished", capture_busy_finished); },
    capture_busy_still_waiting,
    capture_busy_moved,
};

TEST_P(Busy, ShownWhileBusyAndGoneAfter) {
    const BusyCase& c = GetParam();
    start(std::string(c.screen) == "1024" ? 1024 : 640, pc::PIECE_EMS);
    ems_layer_reset();
    config_record_reset();
    board_copy = BoardCopy{{}, 0, 16, 2, 0, 0};
    board_copy.words[BC_SERIAL_SIZE] = 64;
    board_copy.words[BC_PARALLEL_SIZE] = 64;
    board_base = 0x220;
    board = std::make_unique<FakeBoard>(0x220);
    // Greys and the program's colours, so the overlay bit shows anywhere.
    for (int16_t y = 0; y <= max_y(); ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(max_x() + 1));
        for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>((x / 3 + y) % 77);
        write_row(0, y, static_cast<int16_t>(row.size()), row.data());
    }
    const Pixels before = grab_screen();
    const Pixels box_before = grab(capture_busy_rect());
    const long heap = pc::far_outstanding();

    switch (c.path) {
        case BusyCase::success: board->play(64 * 64); break;
        case BusyCase::overflow: board->play(64 * 64, 300, true); break;
        case BusyCase::esc: pc::event_key(0x01, 0x1B); break;
        case BusyCase::refused: board->stuck = true; break;
        case BusyCase::no_memory:
            board->play(64 * 64);
            pc::far_fail_nth(3);
            break;
    }
    steps.clear();
    boxes.clear();
    grab_box = [this](const Rect& r) { return grab(r); };
    capture_progress = &RECORDING;
    const CaptureRegion whole = {0, 63, 0, 63, 1, 1};
    uint16_t out = 0;
    EXPECT_EQ(capture_regions(&whole, &out, 1), c.status);
    capture_progress = nullptr;
    if (c.status == CAPTURE_OK) handle = out;

    pc::far_fail_nth(0);
    EXPECT_EQ(steps, c.steps);
    const bool shown = c.path != BusyCase::no_memory;
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        if (!shown) {
            EXPECT_TRUE(boxes[i] == box_before) << steps[i] << ": a box without memory";
            continue;
        }
        int face = 0, frame = 0, text = 0, other = 0;
        for (uint8_t v : boxes[i].bytes) {
            if (v == 76) ++face;
            else if (v == 65) ++frame;
            else if (v == 64) ++text;
            else ++other;
        }
        EXPECT_EQ(other, 0) << steps[i] << ": pixels not of the box";
        EXPECT_GT(face, frame + text) << steps[i];
        EXPECT_GT(frame, 0) << steps[i];
        EXPECT_GT(text, 0) << steps[i];
    }
    if (boxes.size() == 3 && shown) {
        EXPECT_FALSE(boxes[0] == boxes[1]) << "the readout says so";
    }
    EXPECT_EQ(pc::far_outstanding(), heap) << "the box's buffer is given back";
    EXPECT_TRUE(grab_screen() == before) << "the screen is not as it was";
}

const BusyCase CASES[] = {
    {"success_640", "640", BusyCase::success, CAPTURE_OK, {"waiting", "reading", "finished"}},
    {"success_1024", "1024", BusyCase::success, CAPTURE_OK, {"waiting", "reading", "finished"}},
    {"esc", "640", BusyCase::esc, CAPTURE_ABORTED, {"waiting", "finished"}},
    {"overflow", "640", BusyCase::overflow, CAPTURE_OVERFLOW, {"waiting", "reading", "finished"}},
    // A failure before the list starts never shows the box.
    {"refused", "640", BusyCase::refused, CAPTURE_REFUSED, {}},
    // The third heap block the capture asks for, after the band's node and
    // entries, is the box's; the capture goes on without it.
    {"no_memory_for_the_box", "640", BusyCase::no_memory, CAPTURE_OK, {"waiting", "reading", "finished"}},
};

INSTANTIATE_TEST_SUITE_P(Paths, Busy, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// What the box says while the list runs: the exposure left by the BIOS
// clock (seconds, rounded up; minutes above two), then that the data are
// awaited; during the readout, per cent of the words the band table
// expects. Each is the box as paint_text_box draws that very text. The
// times lie clear of a clock tick's edge, so that where the machine's time
// stands in its tick at the start does not matter.
struct SaysCase {
    const char* name;
    uint32_t exposure_ms;
    uint64_t elapsed_ms;       // machine time since the list started
    int32_t words, expected;   // readout progress; expected 0: still exposing
    const char* text;
};

void PrintTo(const SaysCase& c, std::ostream* os) { *os << c.name; }

class BusySays : public UiTest, public ::testing::WithParamInterface<SaysCase> {
protected:
    void TearDown() override {
        capture_busy_finished();
        config_record_reset();
        UiTest::TearDown();
    }
};

TEST_P(BusySays, TheExposureLeftOrTheReadoutDone) {
    const SaysCase& c = GetParam();
    start(640);
    config_record_reset();
    Exposure = c.exposure_ms;
    const Rect box = capture_busy_rect();
    const Pixels before = grab(box);
    capture_busy_waiting();
    pc::advance_us(c.elapsed_ms * 1000);
    clock_ticks();  // a look at the clock brings the BIOS's count up to machine time, as the wait's polls do
    capture_busy_still_waiting();
    if (c.expected > 0) {
        capture_busy_reading();
        capture_busy_moved(c.words, c.expected);
    }
    const Pixels says = grab(box);
    capture_busy_finished();
    EXPECT_TRUE(grab(box) == before) << "the screen under the box comes back";

    paint_text_box(box, c.text, 65, 76, 64);
    EXPECT_TRUE(says == grab(box)) << "the box does not say \"" << c.text << "\"";
}

const SaysCase SAYS[] = {
    {"short_exposure_at_its_start", 20, 0, 0, 0, "Exposing: 1 s left -- Esc aborts"},
    {"seconds_rounded_up", 90000, 30500, 0, 0, "Exposing: 60 s left -- Esc aborts"},
    {"two_minutes_still_in_seconds", 120000, 0, 0, 0, "Exposing: 120 s left -- Esc aborts"},
    {"long_exposure_in_minutes", 600000, 0, 0, 0, "Exposing: 10 min left -- Esc aborts"},
    {"minutes_counting_down", 600000, 125000, 0, 0, "Exposing: 8 min left -- Esc aborts"},
    {"the_last_two_minutes_in_seconds", 600000, 481100, 0, 0, "Exposing: 119 s left -- Esc aborts"},
    {"the_longest_exposure", 4294967295u, 0, 0, 0, "Exposing: 71583 min left -- Esc aborts"},
    {"exposure_over", 600000, 600100, 0, 0, "Waiting for the data -- Esc aborts"},
    {"no_exposure", 0, 0, 0, 0, "Waiting for the data -- Esc aborts"},
    {"readout_begun", 100, 200, 0, 262144, "Reading out: 0 %"},
    {"readout_under_way", 100, 200, 98304, 262144, "Reading out: 37 %"},
    {"readout_drained_past_the_end", 100, 200, 262208, 262144, "Reading out: 100 %"},
};

INSTANTIATE_TEST_SUITE_P(Texts, BusySays, ::testing::ValuesIn(SAYS),
                         [](const auto& info) { return std::string(info.param.name); });

// Through the capture driver itself: a region of 64 x 64 read from the
// stand-in board, the readout's progress told after each block and once
// drained, against the words the band table expects.
class BusyDriver : public UiTest {
protected:
    void TearDown() override {
        capture_progress = nullptr;
        ems_cache_flush();
        if (handle) ems_free(handle);
        board.reset();
        ems_layer_reset();
        config_record_reset();
        UiTest::TearDown();
    }
    std::unique_ptr<FakeBoard> board;
    uint16_t handle = 0;
};

std::vector<std::pair<int32_t, int32_t>> moves;

TEST_F(BusyDriver, ReadoutProgressUpToTheEnd) {
    start(640, pc::PIECE_EMS);
    ems_layer_reset();
    config_record_reset();
    board_copy = BoardCopy{{}, 0, 16, 2, 0, 0};
    board_copy.words[BC_SERIAL_SIZE] = 64;
    board_copy.words[BC_PARALLEL_SIZE] = 64;
    board_base = 0x220;
    board = std::make_unique<FakeBoard>(0x220);
    board->play(64 * 64, 300);
    moves.clear();
    static const CaptureProgress COUNTING = {
        capture_busy_waiting, capture_busy_reading, capture_busy_finished, capture_busy_still_waiting,
        [](int32_t words, int32_t expected) {
            moves.emplace_back(words, expected);
            capture_busy_moved(words, expected);
        },
    };
    capture_progress = &COUNTING;
    const CaptureRegion whole = {0, 63, 0, 63, 1, 1};
    EXPECT_EQ(capture_regions(&whole, &handle, 1), CAPTURE_OK);
    capture_progress = nullptr;
    ASSERT_FALSE(moves.empty());
    for (const auto& m : moves) EXPECT_EQ(m.second, 64 * 64);
    EXPECT_EQ(moves.front().first, 2048) << "after the first block";
    EXPECT_GE(moves.back().first, 64 * 64) << "the drain reaches the end";
}

}  // namespace
}  // namespace kvtest
