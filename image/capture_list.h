// The capture list: the one board list that sets gain and binning, clears
// and exposes the CCD and reads the wanted regions band by band, and the
// band table that tells how the raw data interleaves the regions.
#pragma once

#include <cstdint>

// A capture region: inclusive CCD coordinates after the prescan.
struct CaptureRegion {
    int16_t serial_first, serial_last;
    int16_t parallel_first, parallel_last;
    int16_t serial_bin, parallel_bin;
};

// One band of lines crossed by regions: its binned rows and, in serial
// order, each region's caller index and the binned pixels it gives a row.
struct BandEntry {
    int16_t region;
    int16_t pixels;
};
struct BandNode {
    int16_t rows;
    int16_t region_count;
    BandEntry* entries;  // far heap; null when it could not be allocated
    BandNode* next;
};

// The most words a capture list may have.
inline constexpr int CAPTURE_LIST_WORDS = 256;

// Composes the capture list for count (1..16) sorted, validated regions
// with their caller indexes and loads it into the board, ended but not
// started. On success *blocks = (total pixels - 1) / 2048 and the band
// nodes are appended to *table. Status 0; 1 a command refused or the board
// not taking words; 10 a parallel binning conflict; 11, 12 no memory for
// the band table; 16 more than 256 list words (or count outside 1..16).
int16_t load_capture_list(const CaptureRegion* regions, int16_t count, const int16_t* indexes,
                          int32_t* blocks, BandNode** table);
// The same list composed for a plan: nothing reaches the board, the words
// are only counted (capture_list_length). Status 0, 10, 11, 12 or 16 as
// load_capture_list gives them, with *blocks and the band table as it
// leaves them.
int16_t plan_capture_list(const CaptureRegion* regions, int16_t count, const int16_t* indexes,
                          int32_t* blocks, BandNode** table);
// The words of the last list composed, the end word included, also those
// past the 256th that were not sent.
long capture_list_length();
// Sends one list word of the capture list: 0; 16 when it would be the
// 257th (not sent); 1 when the board did not take it or an earlier one.
int16_t emit_word(uint8_t opcode, uint16_t operand);
// The operand of the gain word, from High_gain and the board copy.
uint16_t gain_code();
// The readout part of the list; common serial binning 0 = none. Status 0,
// 10, 11, 12 (16 for count outside 1..16).
int16_t emit_region_readout(const CaptureRegion* regions, int16_t count, int16_t common_bin,
                            const int16_t* indexes, int32_t* blocks, BandNode** table);
// Starts the word count of a new capture list.
void capture_list_begin();

// What one region of a band table delivers: binned pixels per row, rows
// (summed over the bands it crosses) and pixels, rows x columns.
struct RegionImage {
    int16_t columns;
    int32_t rows;
    int32_t pixels;
};
RegionImage band_table_image(const BandNode* table, int16_t region);
// The words a readout of the table delivers, every region's pixels.
int32_t band_table_pixels(const BandNode* table);

// Frees every node of a band table and its entries; *table becomes null.
void free_band_table(BandNode** table);
