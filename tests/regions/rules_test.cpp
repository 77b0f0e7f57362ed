// The region rules: overlap, the detector bounds, adding, deleting and
// selecting, on the region table of the configuration record.
#include <gtest/gtest.h>

#include <vector>

#include "config/record.h"
#include "regions/rules.h"

namespace {

class RegionRules : public ::testing::Test {
protected:
    void SetUp() override {
        config_record_reset();
        camera.Serial_size = 512;
        camera.Parallel_size = 512;
    }
    // Regions with the given serial and parallel ranges (inclusive).
    void table(const std::vector<std::array<int16_t, 4>>& ranges) {
        region_count = 0;
        for (const auto& [s0, s1, p0, p1] : ranges) add_region(s0, p0, s1, p1);
        changed = 0;
    }
    std::vector<int16_t> par_offsets() const {
        std::vector<int16_t> v;
        for (int i = 0; i < region_count; ++i) v.push_back(regions[i].Par_offset);
        return v;
    }
};

TEST_F(RegionRules, Overlap) {
    table({{0, 9, 0, 9}, {100, 109, 100, 109}, {200, 209, 200, 209}});
    regions[1].Active = 0;  // disabled regions count alike
    struct Case {
        int ser0, ser1, par0, par1, skip;
        bool overlaps;
    } cases[] = {
        {10, 19, 0, 9, -1, false},    // touching at column 10
        {9, 19, 0, 9, -1, true},      // sharing column 9
        {0, 9, 10, 19, -1, false},    // touching at row 10
        {0, 10, 5, 20, -1, true},
        {5, 5, 5, 5, -1, true},       // inside
        {-5, 600, -5, 600, -1, true}, // around them all
        {0, 9, 0, 9, 0, false},       // the region itself, skipped
        {105, 120, 0, 104, -1, true}, // the disabled one
        {105, 120, 0, 104, 1, false},
        {10, 99, 10, 99, -1, false},  // between them
        // Each edge of region 2 (columns and rows 200..209) shared by one
        // line, and each just missed.
        {190, 200, 200, 209, -1, true},   // ending on its first column
        {190, 199, 200, 209, -1, false},
        {209, 220, 200, 209, -1, true},   // starting on its last column
        {210, 220, 200, 209, -1, false},
        {200, 209, 190, 200, -1, true},   // ending on its first row
        {200, 209, 190, 199, -1, false},
        {200, 209, 209, 220, -1, true},   // starting on its last row
        {200, 209, 210, 220, -1, false},
        {209, 209, 209, 209, -1, true},   // its last pixel alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(region_overlaps(c.ser0, c.ser1, c.par0, c.par1, c.skip), c.overlaps)
            << c.ser0 << ".." << c.ser1 << " x " << c.par0 << ".." << c.par1 << " skip " << c.skip;
    // Only slots below region_count are looked at.
    region_count = 1;
    EXPECT_FALSE(region_overlaps(105, 120, 0, 104, -1));
}

TEST_F(RegionRules, InDetector) {
    struct Case {
        int16_t ser_offset, ser_size, par_offset, par_size;
        bool inside;
    } cases[] = {
        {412, 100, 0, 10, true},   // ends exactly at Serial_size
        {413, 100, 0, 10, false},  // one past it
        {0, 10, 256, 256, true},
        {0, 10, 257, 256, false},
    };
    for (const Case& c : cases) {
        Region r = {c.par_offset, c.par_size, c.ser_offset, c.ser_size, 1, 1, 1, 1};
        EXPECT_EQ(region_in_detector(r), c.inside) << c.ser_offset << "+" << c.ser_size;
    }
    // The full parallel size counts in frame transfer mode too.
    camera.mode = MODE_FRAME;
    EXPECT_TRUE(region_in_detector({500, 12, 0, 10, 1, 1, 1, 1}));
}

TEST_F(RegionRules, AddAppendsAndSelects) {
    table({{0, 9, 0, 9}});
    add_region(20, 30, 29, 49);
    EXPECT_EQ(region_count, 2);
    EXPECT_EQ(current_region, 1);
    EXPECT_EQ(changed, 1);
    const Region& r = regions[1];
    EXPECT_EQ(r.Ser_offset, 20);
    EXPECT_EQ(r.Ser_size, 10);
    EXPECT_EQ(r.Par_offset, 30);
    EXPECT_EQ(r.Par_size, 20);
    EXPECT_EQ(r.Groups, 20);
    EXPECT_EQ(r.Serial_bin, 1);
    EXPECT_EQ(r.Parallel_bin, 1);
    EXPECT_EQ(r.Active, 1);
    // A full table of slots takes nothing more.
    region_count = REGION_SLOTS;
    add_region(0, 0, 1, 1);
    EXPECT_EQ(region_count, REGION_SLOTS);
}

TEST_F(RegionRules, Delete) {
    struct Case {
        const char* name;
        int count, current;
        std::vector<int16_t> left;  // Par_offset of the regions left
        int current_after;
    } cases[] = {
        {"a middle one: the next becomes current", 3, 1, {0, 20}, 1},
        {"the last one: the one before", 3, 2, {0, 10}, 1},
        {"the first one", 3, 0, {10, 20}, 0},
        {"the only one", 1, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_record_reset();
        std::vector<std::array<int16_t, 4>> ranges;
        for (int i = 0; i < c.count; ++i)
            ranges.push_back({0, 9, static_cast<int16_t>(10 * i), static_cast<int16_t>(10 * i + 9)});
        table(ranges);
        regions[c.count - 1].Serial_bin = 7;
        current_region = c.current;
        delete_region();
        EXPECT_EQ(par_offsets(), c.left);
        EXPECT_EQ(current_region, c.current_after);
        EXPECT_EQ(changed, 1);
        // The freed slot keeps the last region's fields, emptied.
        const Region& freed = regions[c.count - 1];
        EXPECT_EQ(freed.Groups, 0);
        EXPECT_EQ(freed.Active, 0);
        EXPECT_EQ(freed.Par_offset, 10 * (c.count - 1));
        EXPECT_EQ(freed.Serial_bin, 7);
    }
}

TEST_F(RegionRules, SelectionWrapsRound) {
    table({{0, 9, 0, 9}, {0, 9, 10, 19}, {0, 9, 20, 29}});
    current_region = 2;
    select_next_region();
    EXPECT_EQ(current_region, 0);
    select_previous_region();
    EXPECT_EQ(current_region, 2);
    select_previous_region();
    EXPECT_EQ(current_region, 1);
    select_next_region();
    EXPECT_EQ(current_region, 2);
}

}  // namespace
