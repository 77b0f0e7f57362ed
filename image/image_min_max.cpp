// image_min_max: the frame's smallest and largest value from a sparse
// grid of samples, about 40 along each axis, kept clear of the frame's
// edges, a few rows more on the parallel axis.
#include <algorithm>
#include <cstdlib>

#include "ems/ems.h"
#include "image/display.h"

namespace {

constexpr int32_t LONGEST_ROW = 8192;  // one EMS page of 16-bit values

struct Samples {
    int32_t start, end, step;
};

Samples samples_of(int16_t a, int16_t b, bool parallel) {
    const int32_t lo = std::min(a, b), hi = std::max(a, b), extent = hi - lo;
    Samples s{lo, hi, 1};
    if (extent >= 10) {
        s.step = std::max<int32_t>(1, static_cast<int32_t>(extent * 0.025));
        s.start = lo + s.step;
        s.end = hi - s.step;
        if (parallel) s.start += 4, s.end -= 3;
    }
    if (s.end == s.start) s.end += 1;
    return s;
}

}  // namespace

void image_min_max(uint16_t handle, const Rect& whole, int32_t* min, int32_t* max, int16_t swap,
                   int16_t pixel_type) {
    (void)pixel_type;  // always unsigned 16-bit values
    // Rows are y without swap and x with it; the serial axis runs along them.
    const Samples rows = swap ? samples_of(whole.x0, whole.x1, true) : samples_of(whole.y0, whole.y1, true);
    const Samples along = swap ? samples_of(whole.y0, whole.y1, false) : samples_of(whole.x0, whole.x1, false);
    const int32_t row_length = swap ? std::abs(whole.y1 - whole.y0) + 1 : std::abs(whole.x1 - whole.x0) + 1;

    int32_t lowest = 2147483647, highest = -2147483647;
    for (int32_t r = rows.start; r < rows.end && row_length <= LONGEST_ROW; r += rows.step) {
        if (r < 0 || r > INT16_MAX) continue;
        const auto* values = static_cast<const uint16_t*>(
            ems_record(handle, static_cast<int16_t>(r), static_cast<int16_t>(row_length), 2));
        if (!values) continue;  // a row the record cache cannot deliver gives no samples
        for (int32_t p = along.start; p < along.end; p += along.step) {
            // Only positions inside the fetched row are read (docs/BEHAVIOUR.md, "Mends").
            if (p < 0 || p >= row_length) continue;
            const int32_t v = values[p];
            if (v > highest) highest = v;
            if (v < lowest) lowest = v;
        }
    }
    *min = lowest;
    *max = highest;
}
