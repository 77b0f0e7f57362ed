// prepare_regions: the checks that refuse a region, the trimming to whole
// parallel bins, the serial order with the caller's indexes, and the
// overlap test on the trimmed regions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/capture.h"

namespace {

struct PrepareCase {
    const char* name;
    std::vector<CaptureRegion> regions;
    int16_t status;
    std::vector<CaptureRegion> sorted;  // checked when status is 0
    std::vector<int16_t> indexes;
};

void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

class Prepare : public ::testing::TestWithParam<PrepareCase> {};

bool same(const CaptureRegion& a, const CaptureRegion& b) {
    return a.serial_first == b.serial_first && a.serial_last == b.serial_last &&
           a.parallel_first == b.parallel_first && a.parallel_last == b.parallel_last &&
           a.serial_bin == b.serial_bin && a.parallel_bin == b.parallel_bin;
}

TEST_P(Prepare, StatusOrderAndTrim) {
    const PrepareCase& c = GetParam();
    CaptureRegion sorted[CAPTURE_MAX_REGIONS] = {};
    int16_t indexes[CAPTURE_MAX_REGIONS] = {};
    const auto n = static_cast<int16_t>(c.regions.size());
    ASSERT_EQ(prepare_regions(sorted, c.regions.data(), n, indexes), c.status);
    if (c.status != CAPTURE_OK) return;
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(same(sorted[i], c.sorted[i])) << "sorted region " << i;
        EXPECT_EQ(indexes[i], c.indexes[i]) << "index " << i;
    }
}

// Regions as (serial first, serial last, parallel first, parallel last,
// serial bin, parallel bin).
const PrepareCase CASES[] = {
    {"serial_bin_4_width_3", {{0, 2, 0, 9, 4, 1}}, CAPTURE_BAD_REGION, {}, {}},
    {"serial_bin_4_width_10", {{0, 9, 0, 9, 4, 1}}, CAPTURE_OK, {{0, 9, 0, 9, 4, 1}}, {0}},
    {"serial_bin_0", {{0, 9, 0, 9, 0, 1}}, CAPTURE_BAD_REGION, {}, {}},
    {"parallel_bin_0", {{0, 9, 0, 9, 1, 0}}, CAPTURE_BAD_REGION, {}, {}},
    {"parallel_bin_above_height", {{0, 9, 0, 2, 1, 4}}, CAPTURE_BAD_REGION, {}, {}},
    {"last_before_first", {{9, 0, 0, 9, 1, 1}}, CAPTURE_BAD_REGION, {}, {}},
    {"lines_0_9_bin_4_trimmed_to_0_7", {{0, 9, 0, 9, 1, 4}}, CAPTURE_OK, {{0, 9, 0, 7, 1, 4}}, {0}},
    {"lines_0_7_bin_4_untouched", {{0, 9, 0, 7, 1, 4}}, CAPTURE_OK, {{0, 9, 0, 7, 1, 4}}, {0}},
    {"second_region_refused", {{0, 9, 0, 9, 1, 1}, {20, 29, 0, 9, 1, 11}}, CAPTURE_BAD_REGION, {}, {}},
    {"overlap_on_one_pixel", {{0, 9, 0, 9, 1, 1}, {9, 20, 5, 5, 1, 1}}, CAPTURE_OVERLAP, {}, {}},
    {"side_by_side", {{0, 9, 0, 9, 1, 1}, {10, 20, 0, 9, 1, 1}}, CAPTURE_OK,
     {{0, 9, 0, 9, 1, 1}, {10, 20, 0, 9, 1, 1}}, {0, 1}},
    {"overlap_found_after_sorting", {{9, 20, 5, 5, 1, 1}, {0, 9, 0, 9, 1, 1}}, CAPTURE_OVERLAP, {}, {}},
    {"one_above_the_other", {{0, 9, 0, 9, 1, 1}, {5, 15, 10, 19, 1, 1}}, CAPTURE_OK,
     {{0, 9, 0, 9, 1, 1}, {5, 15, 10, 19, 1, 1}}, {0, 1}},
    // Lines 8 and 9 of the first region are trimmed away, so the second
    // one, on those lines only, no longer shares a pixel with it.
    {"trimming_removes_overlap", {{0, 9, 0, 9, 1, 4}, {5, 15, 8, 9, 1, 1}}, CAPTURE_OK,
     {{0, 9, 0, 7, 1, 4}, {5, 15, 8, 9, 1, 1}}, {0, 1}},
    {"three_in_serial_order", {{100, 109, 0, 9, 1, 1}, {0, 9, 0, 9, 1, 1}, {50, 59, 20, 29, 2, 2}},
     CAPTURE_OK, {{0, 9, 0, 9, 1, 1}, {50, 59, 20, 29, 2, 2}, {100, 109, 0, 9, 1, 1}}, {1, 2, 0}},
    {"none", {}, CAPTURE_OK, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Prepare, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
