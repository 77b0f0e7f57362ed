// Region rules.
#include "regions/rules.h"

namespace {

bool ranges_meet(int32_t a0, int32_t a1, int32_t b0, int32_t b1) { return a0 <= b1 && b0 <= a1; }

}  // namespace

bool region_in_detector(const Region& r) {
    return r.Ser_offset + r.Ser_size <= camera.Serial_size &&
           r.Par_offset + r.Par_size <= camera.Parallel_size;
}

bool region_overlaps(int32_t ser0, int32_t ser1, int32_t par0, int32_t par1, int32_t skip) {
    for (int32_t i = 0; i < region_count && i < REGION_SLOTS; ++i) {
        if (i == skip) continue;
        const Region& r = regions[i];
        // Sizes become inclusive ends by taking off 1. Regions that share only columns or only
        // rows do not overlap, so both axes must meet.
        if (ranges_meet(ser0, ser1, r.Ser_offset, r.Ser_offset + r.Ser_size - 1) &&
            ranges_meet(par0, par1, r.Par_offset, r.Par_offset + r.Par_size - 1))
            return true;
    }
    return false;
}

void add_region(int16_t ser0, int16_t par0, int16_t ser1, int16_t par1) {
    const int32_t i = region_count;
    if (i < 0 || i >= REGION_SLOTS) return;
    region_count = i + 1;
    current_region = i;
    Region& r = regions[i];
    r.Ser_offset = ser0;
    r.Ser_size = static_cast<int16_t>(ser1 - ser0 + 1);
    r.Par_offset = par0;
    r.Par_size = static_cast<int16_t>(par1 - par0 + 1);
    // With a parallel bin of 1, Groups starts out as the number of rows.
    r.Groups = r.Par_size;
    r.Serial_bin = 1;
    r.Parallel_bin = 1;
    r.Active = 1;
    changed = 1;
}

void delete_region() {
    if (region_count <= 0 || region_count > REGION_SLOTS) return;
    if (current_region < 0 || current_region >= region_count) return;
    // current_region keeps its number while the later regions move down, so deleting 1 of 0..2
    // selects what was region 2.
    for (int32_t i = current_region + 1; i < region_count; ++i) regions[i - 1] = regions[i];
    region_count -= 1;
    regions[region_count].Active = 0;
    regions[region_count].Groups = 0;
    // Deleting the last region selects the new last one; deleting the only one leaves -1.
    if (current_region >= region_count) current_region = region_count - 1;
    changed = 1;
}

void select_previous_region() {
    current_region -= 1;
    if (current_region < 0) current_region = region_count - 1;
}

void select_next_region() {
    current_region += 1;
    if (current_region >= region_count) current_region = 0;
}
