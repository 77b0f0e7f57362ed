// prepare_regions: the checks and the order a capture needs before the
// capture list is composed.
#include <algorithm>

#include "image/capture.h"

int16_t prepare_regions(CaptureRegion* sorted, const CaptureRegion* regions, int16_t count,
                        int16_t* indexes) {
    struct Copy {
        CaptureRegion region;
        int16_t index;
    };
    Copy copies[CAPTURE_MAX_REGIONS];
    const int n = std::clamp<int>(count, 0, CAPTURE_MAX_REGIONS);
    for (int i = 0; i < n; ++i) {
        CaptureRegion r = regions[i];
        const int32_t width = int32_t{r.serial_last} - r.serial_first + 1;
        if (r.serial_bin < 1 || width < r.serial_bin) return CAPTURE_BAD_REGION;
        const int32_t height = int32_t{r.parallel_last} - r.parallel_first + 1;
        if (r.parallel_bin < 1 || height < r.parallel_bin) return CAPTURE_BAD_REGION;
        r.parallel_last = static_cast<int16_t>(r.parallel_last - height % r.parallel_bin);
        copies[i] = Copy{r, static_cast<int16_t>(i)};
    }
    std::stable_sort(copies, copies + n, [](const Copy& a, const Copy& b) {
        return a.region.serial_first < b.region.serial_first;
    });
    for (int i = 0; i < n; ++i) {
        sorted[i] = copies[i].region;
        indexes[i] = copies[i].index;
    }
    // Sorted by serial first, a later region shares serial pixels with an
    // earlier one exactly when it starts before the earlier one ends.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const CaptureRegion& a = sorted[i];
            const CaptureRegion& b = sorted[j];
            if (b.serial_first <= a.serial_last && b.parallel_first <= a.parallel_last &&
                a.parallel_first <= b.parallel_last)
                return CAPTURE_OVERLAP;
        }
    return CAPTURE_OK;
}
