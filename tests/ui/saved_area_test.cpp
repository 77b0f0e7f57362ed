// Saved areas: rows filled on allocation, screen round trips, the swap
// pair, and the all-or-nothing allocation with the memory failure box.
#include "graphics/video.h"
#include "tests/ui/ui_test.h"
#include "ui/saved_area.h"

namespace kvtest {
namespace {

class SavedAreas : public UiTest {
protected:
    // A screen whose every pixel tells its place.
    void pattern() {
        for (int y = 0; y <= full.y1; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(full.x1 + 1));
            for (int x = 0; x <= full.x1; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3) % 128);
            write_row(0, static_cast<int16_t>(y), static_cast<int16_t>(row.size()), row.data());
        }
    }
    static Pixels contents(SavedArea a, const Rect& r) {
        Pixels p{r, {}};
        for (int i = 0; i <= r.y1 - r.y0; ++i) p.bytes.insert(p.bytes.end(), a[i], a[i] + (r.x1 - r.x0 + 1));
        return p;
    }
    static Pixels filled(const Rect& r, int colour) {
        return {r, std::vector<uint8_t>(static_cast<size_t>((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1)),
                                        static_cast<uint8_t>(colour))};
    }
    const Rect r = {100, 102, 539, 110};  // row 102 crosses a 64 KB bank at 640 x 480
};

TEST_F(SavedAreas, SaveAndRestoreRoundTrip) {
    start(640);
    pattern();
    const long before = pc::far_outstanding();
    const Rect box = {10, 100, 629, 105};  // row 102 straddles a 64 KB bank
    SavedArea a = alloc_saved_area(box, 65);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pc::far_outstanding(), before + 1 + 6);  // the table and six rows
    EXPECT_EQ(contents(a, box), filled(box, 65));
    const Pixels screen = grab(box);
    save_area(box, a);
    EXPECT_EQ(contents(a, box), screen);
    fill(box, 3);
    restore_area(box, a);
    EXPECT_EQ(grab(box), screen);
    free_saved_area(a, box);
    EXPECT_EQ(pc::far_outstanding(), before);
    free_saved_area(nullptr, box);  // none: nothing
    EXPECT_EQ(pc::far_outstanding(), before);
}

TEST_F(SavedAreas, SwapTwiceGivesTheScreenBack) {
    start(1024);
    pattern();
    const Pixels screen = grab(r);
    SavedArea a = alloc_saved_area(r, 5);
    SavedArea b = alloc_saved_area(r, 6);
    ASSERT_TRUE(a && b);
    swap_area(r, a, b);
    EXPECT_EQ(grab(r), filled(r, 6));
    EXPECT_EQ(contents(a, r), screen);
    swap_area(r, b, a);
    EXPECT_EQ(grab(r), screen);
    EXPECT_EQ(contents(b, r), filled(r, 6));
    EXPECT_EQ(contents(a, r), screen);
    free_saved_area(a, r);
    free_saved_area(b, r);
}

// The box waits for the user: a keystroke from the script dismisses it.
TEST_F(SavedAreas, FailedRowReleasesWhatCameBefore) {
    for (int nth : {6, 1}) {  // the fifth row (after the table and four rows), the table
        start(640, pc::PIECE_SCRIPT, script("key Enter\n"));
        const long before = pc::far_outstanding();
        pc::far_fail_nth(nth);
        EXPECT_EQ(alloc_saved_area(r, 65), nullptr) << nth;
        EXPECT_EQ(pc::far_outstanding(), before) << nth;
        // The memory failure box was shown and leaves a black box behind.
        EXPECT_EQ(grab({180, 227, 460, 266}), filled({180, 227, 460, 266}, 64)) << nth;
        pc::power_off();
    }
}

TEST_F(SavedAreas, FailureInTextModeShowsNothing) {
    start(640);
    set_graphics(0);
    const long before = pc::far_outstanding();
    pc::far_fail_nth(3);
    EXPECT_EQ(alloc_saved_area(r, 65), nullptr);  // returns at once: no wait for the user
    EXPECT_EQ(pc::far_outstanding(), before);
}

}  // namespace
}  // namespace kvtest
