// The eight fields of the IMAGE.CFG table "Track", found by name in any
// order, and the copies between a record buffer and a region slot.
#pragma once

#include <cstdint>

#include "blockfile/blockfile.h"
#include "config/record.h"

// A field of the record buffer and its size in bytes, as the field list
// gives it.
struct TrackField {
    uint8_t* at;
    uint16_t bytes;
};

// The fields, in the order they are looked up.
struct TrackFields {
    TrackField Par_offset;
    TrackField Par_size;
    TrackField Ser_offset;
    TrackField Ser_size;
    TrackField Active;
    TrackField Groups;
    TrackField Serial_bin;
    TrackField Parallel_bin;
};

// Looks the fields up; false at the first one missing.
bool find_track_fields(Table* table, TrackFields& f);
// The record buffer into a region: first elements, Active zero-extended.
// A field narrower than its element (a damaged field list) gives and takes
// only its own bytes, never those of the field after it.
void track_to_region(const TrackFields& f, Region& r);
// A region into the record buffer: first elements, the low byte of Active,
// the rest of each of the eight fields 0; other fields are not touched.
void region_to_track(const Region& r, const TrackFields& f);

// The field list a Track table is created with: 8 fields, 29-byte records.
struct TrackFieldLayout {
    const char* name;
    uint16_t code;   // 4 = unsigned 8-bit, 5 = unsigned 16-bit
    uint16_t count;  // elements
};
inline constexpr TrackFieldLayout TRACK_LAYOUT[8] = {
    {"Active", 4, 1},     {"Groups", 5, 2},   {"Par_offset", 5, 2}, {"Par_size", 5, 2},
    {"Ser_offset", 5, 2}, {"Ser_size", 5, 2}, {"Serial_bin", 5, 2}, {"Parallel_bin", 5, 2},
};
