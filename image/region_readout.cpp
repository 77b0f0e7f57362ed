// emit_region_readout: the readout part of the capture list. The lines are
// cut into bands at every region's first and last line; a band no region
// crosses is dumped in one word, a crossed band is read one binned row at a
// time, repeated, skipping the pixels between regions and digitising each
// region's pixels with its own serial binning.
#include <algorithm>

#include "camera/board.h"
#include "camera/registers.h"
#include "config/record.h"
#include "image/capture_list.h"
#include "pc/pc.h"

namespace {

bool crosses(const CaptureRegion& r, int32_t first, int32_t end) {
    return r.parallel_first < end && r.parallel_last >= first;
}

// Appends a node to the end of the table: 0, 11 or 12. A node whose entries
// cannot be had stays in the table for the caller to free.
int16_t append_node(BandNode** table, int16_t rows, int16_t region_count, BandNode** out) {
    auto* node = static_cast<BandNode*>(pc::far_alloc(sizeof(BandNode)));
    if (!node) return 11;
    *node = BandNode{rows, region_count, nullptr, nullptr};
    BandNode** tail = table;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    node->entries = static_cast<BandEntry*>(pc::far_alloc(sizeof(BandEntry) * static_cast<size_t>(region_count)));
    if (!node->entries) return 12;
    *out = node;
    return 0;
}

}  // namespace

int16_t emit_region_readout(const CaptureRegion* regions, int16_t count, int16_t common_bin,
                            const int16_t* indexes, int32_t* blocks, BandNode** table) {
    if (count < 1 || count > REGION_SLOTS) return 16;
    const int32_t serial_size = board_copy.words[BC_SERIAL_SIZE];
    const int32_t parallel_size = board_copy.words[BC_PARALLEL_SIZE];
    const int32_t prescan = board_copy.words[BC_PRESCAN];
    const int32_t postscan = board_copy.words[BC_POSTSCAN];
    const uint16_t line_length = static_cast<uint16_t>(prescan + serial_size + postscan);

    int32_t edges[2 * REGION_SLOTS + 2];
    int n_edges = 0;
    edges[n_edges++] = 0;
    for (int i = 0; i < count; ++i) {
        edges[n_edges++] = regions[i].parallel_first;
        edges[n_edges++] = regions[i].parallel_last + 1;
    }
    edges[n_edges++] = parallel_size;
    std::sort(edges, edges + n_edges);
    n_edges = static_cast<int>(std::unique(edges, edges + n_edges) - edges);

    int32_t current_bin = common_bin;
    int32_t total = 0;
    for (int k = 1; k < n_edges; ++k) {
        const int32_t a = edges[k - 1], e = edges[k];
        int band[REGION_SLOTS];
        int in_band = 0;
        for (int i = 0; i < count; ++i)
            if (crosses(regions[i], a, e)) band[in_band++] = i;
        if (in_band == 0) {
            emit_word(LW_DUMP_LINES, static_cast<uint16_t>(e - a));
            if (e < parallel_size) emit_word(LW_SKIP_PIXELS, static_cast<uint16_t>(6 * line_length));
            continue;
        }
        if (k == 1) emit_word(LW_SKIP_PIXELS, static_cast<uint16_t>(3 * line_length));

        // One parallel binning for the band, and every region that began in
        // an earlier band at one of its bin edges. A binning below 1 cannot
        // be read at all (docs/BEHAVIOUR.md).
        const int32_t pb = regions[band[0]].parallel_bin;
        if (pb < 1) return 10;
        for (int j = 0; j < in_band; ++j) {
            const CaptureRegion& r = regions[band[j]];
            if (r.parallel_bin != pb) return 10;
            if (r.parallel_first < a && (a - r.parallel_first) % pb != 0) return 10;
        }

        const int32_t band_bin = regions[band[0]].serial_bin;
        bool one_bin = true;
        for (int j = 1; j < in_band; ++j)
            if (regions[band[j]].serial_bin != band_bin) one_bin = false;
        if (!one_bin) current_bin = 0;
        else if (band_bin != current_bin) {
            current_bin = band_bin;
            emit_word(LW_SERIAL_BIN, static_cast<uint16_t>(current_bin));
        }

        const int32_t rows = (e - a) / pb;
        if (rows > 1) emit_word(LW_REPEAT, static_cast<uint16_t>(rows));
        BandNode* node = nullptr;
        const int16_t got = append_node(table, static_cast<int16_t>(rows), static_cast<int16_t>(in_band), &node);
        if (got != 0) return got;
        emit_word(LW_PARALLEL_BIN, static_cast<uint16_t>(pb));

        int32_t position = -prescan;
        int32_t row_pixels = 0;
        for (int j = 0; j < in_band; ++j) {
            const CaptureRegion& r = regions[band[j]];
            const int32_t skip = r.serial_first - position;
            if (skip != 0) emit_word(LW_SKIP_PIXELS, static_cast<uint16_t>(skip));
            // A binning below 1 digitises single pixels; the current one is
            // never left below 1 for the division (docs/BEHAVIOUR.md).
            if (r.serial_bin != current_bin || current_bin < 1) {
                current_bin = r.serial_bin < 1 ? 1 : r.serial_bin;
                emit_word(LW_SERIAL_BIN, static_cast<uint16_t>(current_bin));
            }
            const int32_t n = (r.serial_last - r.serial_first + 1) / current_bin;
            emit_word(LW_DIGITISE, static_cast<uint16_t>(n));
            position = r.serial_first + n * current_bin;
            node->entries[j] = BandEntry{indexes[band[j]], static_cast<int16_t>(n)};
            row_pixels += n;
        }
        // The closing skip counts the prescan off the postscan (docs/BEHAVIOUR.md).
        const int32_t rest = serial_size + postscan - prescan - position;
        if (rest > 0) emit_word(LW_SKIP_PIXELS, static_cast<uint16_t>(rest));
        if (rows > 1) emit_word(LW_REPEAT_END, 0);
        total += row_pixels * rows;
    }
    *blocks = (total - 1) / 2048;
    return 0;
}
