// The capture driver: takes up to 16 capture regions, checks and orders
// them, has the capture list composed and loaded, reads the frame out of the
// board's FIFO into EMS and leaves one EMS handle per region, each holding
// that region's image as rows x columns unsigned 16-bit pixels from byte 0.
// Every path out releases what it took: a failure leaves no EMS handle and
// no band table behind.
#pragma once

#include <cstdint>

#include "image/capture_list.h"

// Status codes of a capture (the shared numbering of the status texts).
enum : int16_t {
    CAPTURE_OK = 0,
    CAPTURE_REFUSED = 1,        // a board command was refused
    CAPTURE_OVERFLOW = 9,       // the FIFO overflowed during readout
    CAPTURE_BAD_REGION = 10,    // narrower or lower than a bin, binning < 1, binning conflict
    CAPTURE_NO_NODE = 11,       // no heap memory for the band table
    CAPTURE_NO_ENTRIES = 12,
    CAPTURE_NO_IMAGE_EMS = 13,  // no EMS for a region's image
    CAPTURE_OVERLAP = 15,       // two regions share a pixel
    CAPTURE_BAD_COUNT = 16,     // count outside 1..16, or a list over 256 words
    CAPTURE_NO_RAW_EMS = 17,    // no EMS for the raw buffer
    CAPTURE_ABORTED = 19,       // Esc before the data arrived
};

inline constexpr int16_t CAPTURE_MAX_REGIONS = 16;
// The words of one raw block: the readout moves one per FIFO half-full.
inline constexpr int32_t RAW_BLOCK_WORDS = 2048;

// The EMS the raw data of a capture list of that block count take.
inline uint32_t raw_buffer_bytes(int32_t blocks) { return static_cast<uint32_t>(blocks + 1) * 4096u; }

// The band table of the capture in progress: built by the capture list,
// released by the split or by the failure that ends the capture.
extern BandNode* band_table;

// Validates the regions and copies them, sorted by serial first, with each
// copy's place in the caller's list in indexes; each copy's parallel extent
// is trimmed to whole bins. 0; 10 a region narrower or lower than one bin
// or a binning below 1; 15 two regions overlap.
int16_t prepare_regions(CaptureRegion* sorted, const CaptureRegion* regions, int16_t count,
                        int16_t* indexes);

// Takes a picture of count regions. On success handles[0 .. count - 1]
// hold the regions' images in the caller's order, owned by the caller (free
// them with ems_free); on failure handles is not written. Status as above.
int16_t capture_regions(const CaptureRegion* regions, uint16_t* handles, int16_t count);

// Splits the raw data of handle raw into one handle per region, as the
// band table says; raw is used up (a single region's image is raw itself).
// free_table: release the band table on the way. 0; 13 no EMS for a
// region's image; 11 no heap for a row that crosses an EMS page. On
// failure nothing is left: not raw, no region handle, no band table.
int16_t split_regions(uint16_t raw, uint16_t* handles, int16_t count, int16_t free_table);

// What the screen shows while a capture runs: told when the wait for the
// first data begins (the list has just started: the exposure runs), at
// each look at the board during that wait, when the readout begins, after
// each block the readout moves (the words so far and the words the band
// table expects) and when the capture is over (on every path). Null (the
// default) shows nothing, and so does a null entry.
struct CaptureProgress {
    void (*waiting)();
    void (*reading)();
    void (*finished)();
    void (*still_waiting)();
    void (*moved)(int32_t words, int32_t expected);
};
extern const CaptureProgress* capture_progress;
