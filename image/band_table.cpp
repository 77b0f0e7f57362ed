// What a band table says of the regions' images, and its release.
#include "image/capture_list.h"
#include "pc/pc.h"

// Nulls the caller's head pointer at the end, so a second call finds nothing to free.
void free_band_table(BandNode** table) {
    BandNode* node = *table;
    while (node) {
        // The link must be read before its node is freed.
        BandNode* next = node->next;
        if (node->entries) pc::far_free(node->entries);
        pc::far_free(node);
        node = next;
    }
    *table = nullptr;
}

RegionImage band_table_image(const BandNode* table, int16_t region) {
    RegionImage image{0, 0, 0};
    for (const BandNode* node = table; node; node = node->next)
        for (int e = 0; e < node->region_count; ++e) {
            if (node->entries[e].region != region) continue;
            // Width is overwritten while rows add up: bands of 10 and 5 rows at 20 pixels give 20
            // columns, 15 rows, 300 pixels.
            image.columns = node->entries[e].pixels;
            image.rows += node->rows;
            image.pixels += int32_t{node->rows} * node->entries[e].pixels;
        }
    return image;
}

int32_t band_table_pixels(const BandNode* table) {
    int32_t total = 0;
    for (const BandNode* node = table; node; node = node->next)
        for (int e = 0; e < node->region_count; ++e) total += int32_t{node->rows} * node->entries[e].pixels;
    // A band counts once per entry: 10 rows with entries of 20 and 30 pixels add 500.
    return total;
}
