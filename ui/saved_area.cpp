// Saved screen areas on the far heap.
#include "ui/saved_area.h"

#include <cstring>

#include "pc/pc.h"
#include "ui/memory_error.h"

namespace {

// Both corners belong to the rectangle, hence the + 1: y0 = 10 and y1 = 12 make 3 rows.
int height_of(const Rect& r) { return r.y1 - r.y0 + 1; }
int width_of(const Rect& r) { return r.x1 - r.x0 + 1; }

// A negative size would ask for an enormous block, which simply fails.
std::size_t bytes(int count, std::size_t each) {
    return count >= 0 ? static_cast<std::size_t>(count) * each : static_cast<std::size_t>(-1);
}

}  // namespace

SavedArea alloc_saved_area(const Rect& r, int16_t fill) {
    const int height = height_of(r), width = width_of(r);
    auto area = static_cast<SavedArea>(pc::far_alloc(bytes(height, sizeof(uint8_t*))));
    if (!area) {
        memory_error_screen();
        return nullptr;
    }
    for (int i = 0; i < height; ++i) {
        area[i] = static_cast<uint8_t*>(pc::far_alloc(bytes(width, 1)));
        // Here i is also the number of rows already obtained. If row 2 fails, the loop below frees
        // rows 1 and 0, and the table goes last because it holds their pointers.
        if (!area[i]) {
            while (i > 0) pc::far_free(area[--i]);
            pc::far_free(area);
            memory_error_screen();
            return nullptr;
        }
        // memset keeps only the low byte of fill.
        std::memset(area[i], fill, static_cast<std::size_t>(width));
    }
    return area;
}

// r must have the height used at allocation: it alone tells how many row pointers the table holds.
void free_saved_area(SavedArea area, const Rect& r) {
    if (!area) return;
    for (int i = 0; i < height_of(r); ++i) pc::far_free(area[i]);
    pc::far_free(area);
}

// Unlike free_saved_area, this needs a non-null area.
void save_area(const Rect& r, SavedArea area) {
    const auto width = static_cast<int16_t>(width_of(r));
    for (int i = 0; i < height_of(r); ++i)
        read_row(r.x0, static_cast<int16_t>(r.y0 + i), width, area[i]);
}

// The area stays allocated, so the caller still has to free it.
void restore_area(const Rect& r, SavedArea area) {
    const auto width = static_cast<int16_t>(width_of(r));
    for (int i = 0; i < height_of(r); ++i)
        write_row(r.x0, static_cast<int16_t>(r.y0 + i), width, area[i]);
}

void swap_area(const Rect& r, SavedArea into, SavedArea from) {
    const auto width = static_cast<int16_t>(width_of(r));
    for (int i = 0; i < height_of(r); ++i) {
        const auto y = static_cast<int16_t>(r.y0 + i);
        // The row is read before it is overwritten, so into and from must be different areas.
        read_row(r.x0, y, width, into[i]);
        write_row(r.x0, y, width, from[i]);
    }
}
