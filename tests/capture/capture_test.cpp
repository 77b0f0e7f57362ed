// capture_regions and split_regions against a recording stand-in board
// whose FIFO delivers word k = k: the statuses and what each leaves behind
// (no EMS pages, no heap blocks), the raw buffer size, and the split of the
// raw stream into one image per region in the caller's order.
#include <memory>
#include <string>
#include <vector>

#include "camera/board.h"
#include "camera/registers.h"
#include "config/record.h"
#include "ems/ems.h"
#include "image/capture.h"
#include "pc/events.h"
#include "pc/machine.h"
#include "tests/support/fake_board.h"
#include "tests/support/machine_test.h"

namespace {

using Regions = std::vector<CaptureRegion>;

class Capture : public kvtest::MachineTest {
protected:
    void SetUp() override {
        ems_layer_reset();
        config_record_reset();
        power(pc::PIECE_EMS | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK);
        board_copy = BoardCopy{{}, 0, 16, 2, 0, 0};
        set_ccd(512, 512);
        board_base = 0x220;
        board = std::make_unique<kvtest::FakeBoard>(0x220);
        free_pages = ems_free_pages();
        heap_blocks = pc::far_outstanding();
    }
    void TearDown() override {
        pc::far_fail_nth(0);
        ems_cache_flush();
        for (uint16_t h : kept) ems_free(h);
        board.reset();
        ems_layer_reset();
        config_record_reset();
        MachineTest::TearDown();
    }
    void set_ccd(uint16_t serial, uint16_t parallel) {
        board_copy.words[BC_SERIAL_SIZE] = serial;
        board_copy.words[BC_PARALLEL_SIZE] = parallel;
        board_copy.words[BC_PRESCAN] = 10;
        board_copy.words[BC_POSTSCAN] = 20;
    }
    // Captures with the board delivering `words` words; the handles of a
    // success are kept for the checks and freed at the end.
    int16_t capture(const Regions& r, long words) {
        if (words > 0) board->play(words);
        handles.assign(r.size(), 0xBEEF);
        const int16_t status =
            capture_regions(r.data(), handles.data(), static_cast<int16_t>(r.size()));
        if (status == CAPTURE_OK) kept.insert(kept.end(), handles.begin(), handles.end());
        return status;
    }
    // Read through the stream, not the record cache: what is in EMS itself.
    uint16_t word(uint16_t handle, int row, int columns, int k) {
        uint16_t w = 0xDEAD;
        if (ems_seek(handle, (int32_t{row} * columns + k) * 2) >= 0) ems_read(handle, &w, 2);
        ems_forget();
        return w;
    }
    // Nothing of a capture is left: every EMS page and heap block is back.
    void expect_nothing_left() {
        EXPECT_EQ(ems_free_pages(), free_pages);
        EXPECT_EQ(pc::far_outstanding(), heap_blocks);
        EXPECT_EQ(band_table, nullptr);
    }

    std::unique_ptr<kvtest::FakeBoard> board;
    std::vector<uint16_t> handles, kept;
    uint16_t free_pages = 0;
    long heap_blocks = 0;
};

const CaptureRegion FULL_512 = {0, 511, 0, 511, 1, 1};

TEST_F(Capture, CountOutsideOneToSixteenSendsNothing) {
    const Regions seventeen(17, CaptureRegion{0, 9, 0, 9, 1, 1});
    EXPECT_EQ(capture({}, 0), CAPTURE_BAD_COUNT);
    EXPECT_EQ(capture(seventeen, 0), CAPTURE_BAD_COUNT);
    EXPECT_TRUE(board->log.empty());
    EXPECT_EQ(handles, std::vector<uint16_t>(17, 0xBEEF));
    expect_nothing_left();
}

TEST_F(Capture, FullFrameIsTheRawBufferOf32Pages) {
    ASSERT_EQ(capture({FULL_512}, 512L * 512), CAPTURE_OK);
    ASSERT_NE(handles[0], 0);
    EXPECT_EQ(ems_handle_pages(handles[0]), 32);
    EXPECT_EQ(ems_free_pages(), free_pages - 32);
    // Row r starts at byte r x 512 x 2 and holds the words in FIFO order.
    for (int r : {0, 1, 255, 511})
        for (int c : {0, 1, 510, 511})
            EXPECT_EQ(word(handles[0], r, 512, c), static_cast<uint16_t>(r * 512 + c)) << r << "," << c;
    // The list was started after a FIFO reset, and nothing of the capture
    // but the image is left.
    const auto& log = board->log;
    auto run = std::find(log.begin(), log.end(), "C1E");
    ASSERT_NE(run, log.end());
    EXPECT_EQ(*(run - 2), "+3=" + std::string("FE"));
    EXPECT_EQ(*(run - 1), "+3=" + std::string("FF"));
    EXPECT_EQ(band_table, nullptr);
    EXPECT_EQ(pc::far_outstanding(), heap_blocks);
}

TEST_F(Capture, EscWhileWaitingForDataAborts) {
    // A key other than Esc is read and dropped; Esc ends the wait.
    pc::event_key(0x2D, 'x');
    pc::event_key(0x01, 0x1B);
    EXPECT_EQ(capture({FULL_512}, 0), CAPTURE_ABORTED);
    EXPECT_EQ(handles[0], 0xBEEF);
    expect_nothing_left();
    // The shutter is closed by its own list.
    EXPECT_EQ(board->list_words(), (std::vector<std::pair<int, int>>{{LW_CLOSE_SHUTTER, 0}, {LW_END, 0}}));
    pc::Regs r;
    r.ah = 0x01;
    pc::int86(0x16, r);
    EXPECT_TRUE(r.zflag) << "keys left at the keyboard";
}

struct FailureCase {
    const char* name;
    int16_t status;
    Regions regions;
    long words;
    int fail_alloc;     // the nth heap allocation fails (0 = none)
    int pages_free;     // EMS pages left free for the capture (-1 = all)
    bool stuck = false;
    bool overflow = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CaptureFailure : public Capture, public ::testing::WithParamInterface<FailureCase> {};

// Each failure returns its status and leaves neither EMS pages nor heap
// blocks nor a band table, and the caller's handles unwritten.
TEST_P(CaptureFailure, LeavesNothingBehind) {
    const FailureCase& c = GetParam();
    set_ccd(4096, 64);
    uint16_t blocker = 0;
    if (c.pages_free >= 0) {
        blocker = ems_alloc(static_cast<uint32_t>(ems_free_pages() - c.pages_free) * 16384u);
        ASSERT_NE(blocker, 0);
        free_pages = ems_free_pages();
    }
    board->stuck = c.stuck;
    if (c.overflow) board->play(c.words, 300, true);
    if (c.fail_alloc) pc::far_fail_nth(c.fail_alloc);
    EXPECT_EQ(capture(c.regions, c.overflow ? 0 : c.words), c.status);
    pc::far_fail_nth(0);
    EXPECT_EQ(handles, std::vector<uint16_t>(c.regions.size(), 0xBEEF));
    expect_nothing_left();
    ems_free(blocker);
}

// Three regions of 100 x 10 side by side: 3000 words, a raw buffer of one
// page, an image of one page each.
const Regions THREE = {{0, 99, 0, 9, 1, 1}, {200, 299, 0, 9, 1, 1}, {400, 499, 0, 9, 1, 1}};
// Two regions of 3000 and 1000 columns on 9 lines: rows that cross EMS
// pages, the last row of each among them.
const Regions WIDE = {{0, 2999, 0, 8, 1, 1}, {3000, 3999, 0, 8, 1, 1}};

const FailureCase FAILURES[] = {
    {"command_refused", CAPTURE_REFUSED, {{0, 9, 0, 9, 1, 1}}, 100, 0, -1, true},
    {"overflow", CAPTURE_OVERFLOW, {{0, 99, 0, 63, 1, 1}}, 6400, 0, -1, false, true},
    {"bad_region", CAPTURE_BAD_REGION, {{0, 2, 0, 9, 4, 1}}, 0, 0, -1},
    // Lines 0..9 and 5..14 at parallel binning 2: the band from line 5 does
    // not start on a bin edge of the first region.
    {"binning_conflict", CAPTURE_BAD_REGION, {{0, 9, 0, 9, 1, 2}, {20, 29, 5, 14, 1, 2}}, 0, 0, -1},
    {"no_heap_for_a_band", CAPTURE_NO_NODE, {{0, 9, 0, 9, 1, 1}}, 0, 1, -1},
    {"no_heap_for_band_entries", CAPTURE_NO_ENTRIES, {{0, 9, 0, 9, 1, 1}}, 0, 2, -1},
    {"no_heap_for_a_later_band", CAPTURE_NO_NODE, {{0, 9, 0, 9, 1, 1}, {0, 9, 20, 29, 1, 1}}, 0, 3, -1},
    {"overlap", CAPTURE_OVERLAP, {{0, 9, 0, 9, 1, 1}, {9, 20, 5, 5, 1, 1}}, 0, 0, -1},
    {"no_ems_for_the_raw_buffer", CAPTURE_NO_RAW_EMS, {{0, 511, 0, 63, 1, 1}}, 0, 0, 1},
    {"no_ems_for_the_second_image", CAPTURE_NO_IMAGE_EMS, THREE, 3000, 0, 2},
    {"no_ems_for_any_image", CAPTURE_NO_IMAGE_EMS, THREE, 3000, 0, 1},
    // Band node and entries are the first two blocks; the third is the copy
    // of the first row that crosses a page.
    {"no_heap_for_a_row_across_pages", CAPTURE_NO_NODE, WIDE, 36000, 3, -1},
};

INSTANTIATE_TEST_SUITE_P(Statuses, CaptureFailure, ::testing::ValuesIn(FAILURES),
                         [](const auto& info) { return std::string(info.param.name); });

// The kth heap block, then the kth EMS allocation, of a capture fails, for
// k = 1, 2, ... until the capture goes through: each failure returns its
// status and leaves neither EMS pages nor heap blocks nor a band table.
TEST_F(Capture, EveryAllocationFailingInTurnLeavesNothingBehind) {
    for (bool ems : {false, true}) {
        int k = 1;
        for (;; ++k) {
            SCOPED_TRACE((ems ? "EMS allocation " : "heap block ") + std::to_string(k) + " fails");
            board.reset();  // its ports are given back before the next claims them
            board = std::make_unique<kvtest::FakeBoard>(0x220);
            if (ems) pc::ems_fail_nth(k);
            else pc::far_fail_nth(k);
            const int16_t status = capture(WIDE, 36000);
            pc::far_fail_nth(0);
            pc::ems_fail_nth(0);
            if (status == CAPTURE_OK) break;
            if (ems) {
                EXPECT_EQ(status, k == 1 ? CAPTURE_NO_RAW_EMS : CAPTURE_NO_IMAGE_EMS);
            } else {
                EXPECT_EQ(status, k == 2 ? CAPTURE_NO_ENTRIES : CAPTURE_NO_NODE);
            }
            EXPECT_EQ(handles, std::vector<uint16_t>(WIDE.size(), 0xBEEF));
            expect_nothing_left();
            if (HasFailure() || k > 100) return;
        }
        EXPECT_GT(k, 1) << "nothing was allocated";
        ems_cache_flush();
        for (uint16_t h : kept) ems_free(h);
        kept.clear();
        expect_nothing_left();
    }
}

struct SplitCase {
    const char* name;
    Regions regions;
    // For each region in the caller's order: columns, rows, and the FIFO
    // word of its pixel (row, column) as first + row x stride + column.
    struct Image {
        int columns, rows;
        long first, stride;
    };
    std::vector<Image> images;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Split : public Capture, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Split, OneImagePerRegionInTheCallersOrder) {
    const SplitCase& c = GetParam();
    set_ccd(4096, 64);
    long total = 0;
    for (const auto& image : c.images) total += long{image.columns} * image.rows;
    ASSERT_EQ(capture(c.regions, total), CAPTURE_OK);
    uint32_t pages = 0;
    for (size_t j = 0; j < c.images.size(); ++j) {
        const auto& image = c.images[j];
        ASSERT_NE(handles[j], 0);
        const auto bytes = static_cast<uint32_t>(image.columns * image.rows * 2);
        EXPECT_EQ(ems_handle_pages(handles[j]), static_cast<int16_t>((bytes + 16383) / 16384)) << j;
        pages += (bytes + 16383) / 16384;
        for (int r = 0; r < image.rows; ++r)
            for (int k : {0, image.columns / 2, image.columns - 1})
                ASSERT_EQ(word(handles[j], r, image.columns, k),
                          static_cast<uint16_t>(image.first + r * image.stride + k))
                    << "region " << j << " row " << r << " column " << k;
    }
    // The raw buffer went back.
    EXPECT_EQ(ems_free_pages(), free_pages - pages);
    EXPECT_EQ(pc::far_outstanding(), heap_blocks);
    EXPECT_EQ(band_table, nullptr);
}

const SplitCase SPLITS[] = {
    // Side by side on lines 0..9, given out of serial order: each raw row
    // holds B (5), C (8), A (10).
    {"three_side_by_side",
     {{200, 209, 0, 9, 1, 1}, {0, 4, 0, 9, 1, 1}, {50, 57, 0, 9, 1, 1}},
     {{10, 10, 13, 23}, {5, 10, 0, 23}, {8, 10, 5, 23}}},
    // Stacked: the lower lines come first whatever the caller's order.
    {"three_stacked",
     {{0, 9, 40, 49, 1, 1}, {0, 9, 0, 9, 1, 1}, {0, 9, 20, 29, 1, 1}},
     {{10, 10, 200, 10}, {10, 10, 0, 10}, {10, 10, 100, 10}}},
    // Serial binning 4 on 10 columns gives 2; parallel binning 4 on lines
    // 0..9 gives 2 rows (lines 8 and 9 trimmed).
    {"binned",
     {{0, 9, 0, 9, 4, 1}, {20, 29, 0, 9, 1, 1}},
     {{2, 10, 0, 12}, {10, 10, 2, 12}}},
    {"parallel_binned_rows", {{0, 9, 0, 9, 1, 4}, {20, 24, 0, 9, 1, 4}}, {{10, 2, 0, 15}, {5, 2, 10, 15}}},
    // Rows of 3000 and 1000 words: image rows and raw blocks cross pages.
    {"rows_across_pages", WIDE, {{3000, 9, 0, 4000}, {1000, 9, 3000, 4000}}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, Split, ::testing::ValuesIn(SPLITS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
