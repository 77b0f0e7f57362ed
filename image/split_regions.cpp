// split_regions: the raw frame as the board delivered it (band by band, row
// by row, region by region in serial order) into one image per region,
// copied through the record cache a row at a time, in runs that end where
// a raw block ends.
#include <algorithm>
#include <cstring>

#include "ems/ems.h"
#include "image/capture.h"

namespace {

void release(BandNode** table, int16_t free_table) {
    if (free_table) free_band_table(table);
}

// Frees the raw handle and the region images made so far. The cache is
// flushed first: it may still hold the handles' pages and a pending split
// row, which must not be written back into a handle number after it was
// given back and perhaps handed out again (docs/BEHAVIOUR.md).
int16_t fail(uint16_t raw, const uint16_t* made, int count, int16_t free_table, int16_t status) {
    ems_cache_flush();
    for (int j = 0; j < count; ++j) ems_free(made[j]);
    ems_free(raw);
    release(&band_table, free_table);
    return status;
}

}  // namespace

int16_t split_regions(uint16_t raw, uint16_t* handles, int16_t count, int16_t free_table) {
    if (count == 1) {
        handles[0] = raw;
        release(&band_table, free_table);
        return CAPTURE_OK;
    }
    int16_t row[CAPTURE_MAX_REGIONS] = {};
    uint16_t made[CAPTURE_MAX_REGIONS] = {};
    for (int j = 0; j < count; ++j) {
        const int32_t pixels = band_table_image(band_table, static_cast<int16_t>(j)).pixels;
        made[j] = ems_alloc(static_cast<uint32_t>(pixels) * 2u);
        if (made[j] == 0) return fail(raw, made, j, free_table, CAPTURE_NO_IMAGE_EMS);
    }

    int16_t block = 0;
    int32_t p = 0;  // word position in the raw block
    for (BandNode* node = band_table; node; node = node->next) {
        for (int r = 0; r < node->rows; ++r)
            for (int e = 0; e < node->region_count; ++e) {
                const BandEntry& entry = node->entries[e];
                const int j = entry.region;
                auto* source = static_cast<const uint16_t*>(ems_record(raw, block, RAW_BLOCK_WORDS, 2));
                auto* target = static_cast<uint16_t*>(ems_record(made[j], row[j], entry.pixels, 2));
                // A row across a page boundary needs a heap copy; without
                // one the region's row would be lost (docs/BEHAVIOUR.md).
                if (!source || !target) return fail(raw, made, count, free_table, CAPTURE_NO_NODE);
                // Word k of the row is word p of the raw stream; a run that
                // reaches the end of a raw block goes on in the next one.
                for (int k = 0; k < entry.pixels;) {
                    if (p == RAW_BLOCK_WORDS) {
                        ++block;
                        source = static_cast<const uint16_t*>(ems_record(raw, block, RAW_BLOCK_WORDS, 2));
                        if (!source) return fail(raw, made, count, free_table, CAPTURE_NO_NODE);
                        p = 0;
                    }
                    const int run = std::min<int>(entry.pixels - k, RAW_BLOCK_WORDS - p);
                    std::memcpy(target + k, source + p, static_cast<size_t>(run) * 2);
                    k += run;
                    p += run;
                }
                ++row[j];
            }
    }
    // Every row is in EMS before the handles are handed out
    // (docs/BEHAVIOUR.md).
    ems_cache_flush();
    release(&band_table, free_table);
    ems_free(raw);
    for (int j = 0; j < count; ++j) handles[j] = made[j];
    return CAPTURE_OK;
}
