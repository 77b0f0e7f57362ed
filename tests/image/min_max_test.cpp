// image_min_max on frames in EMS: which positions it samples, told by
// frames whose values give the sampled coordinates away.
#include <ostream>
#include <string>

#include "image/display.h"
#include "tests/image/image_test.h"

namespace kvtest {
namespace {

struct MinMaxCase {
    const char* name;
    int columns, rows;                  // the stored frame
    uint16_t (*value)(int column, int row);
    Rect whole;
    int16_t swap;
    int32_t min, max;
};

uint16_t column(int c, int) { return static_cast<uint16_t>(c); }
uint16_t row(int, int r) { return static_cast<uint16_t>(r); }
// 0 at every 12th column (from 0) and row (from 16); non-zero elsewhere.
uint16_t off_column_grid(int c, int) { return static_cast<uint16_t>(c % 12); }
uint16_t off_row_grid(int, int r) { return static_cast<uint16_t>((r + 8) % 12); }
uint16_t top(int, int) { return 65535; }

void PrintTo(const MinMaxCase& c, std::ostream* os) { *os << c.name; }

const MinMaxCase CASES[] = {
    // (0, 0)-(511, 511): x = 12, 24, ..., 492 and y = 16, 28, ..., 484.
    {"columns_512", 512, 512, column, {0, 0, 511, 511}, 0, 12, 492},
    {"rows_512", 512, 512, row, {0, 0, 511, 511}, 0, 16, 484},
    {"column_step_12", 512, 512, off_column_grid, {0, 0, 511, 511}, 0, 0, 0},
    {"row_step_12", 512, 512, off_row_grid, {0, 0, 511, 511}, 0, 0, 0},
    {"corners_in_any_order", 512, 512, column, {511, 511, 0, 0}, 0, 12, 492},
    // 8 pixels wide: every x from lo to hi - 1.
    {"narrow_columns", 8, 512, column, {0, 0, 7, 511}, 0, 0, 6},
    // A single column: the one position.
    {"one_column", 1, 10, row, {0, 0, 0, 9}, 0, 0, 8},
    // With swap x counts rows (the parallel axis) and y runs along them:
    // rows 10, 16, ..., 244 of 256, positions 12, ..., 492 of 512.
    {"swap_rows", 512, 256, row, {0, 0, 255, 511}, 1, 10, 244},
    {"swap_along", 512, 256, column, {0, 0, 255, 511}, 1, 12, 492},
    // Samples are taken as unsigned.
    {"unsigned_values", 64, 64, top, {0, 0, 63, 63}, 0, 65535, 65535},
};

class MinMax : public ImageTest, public ::testing::WithParamInterface<MinMaxCase> {};

TEST_P(MinMax, SamplesTheGrid) {
    const MinMaxCase& c = GetParam();
    uint16_t h = frame(c.columns, c.rows, c.value);
    int32_t lo = 1, hi = 1;
    image_min_max(h, c.whole, &lo, &hi, c.swap, PIXEL_U16);
    EXPECT_EQ(lo, c.min);
    EXPECT_EQ(hi, c.max);
}

INSTANTIATE_TEST_SUITE_P(Frames, MinMax, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest
