// The eight fields of the IMAGE.CFG table "Track", found by name in any
// order, and the copies between a record buffer and a region slot.
#pragma once

#include <cstdint>

#include "blockfile/blockfile.h"
#include "config/record.h"

// Field pointers into a table's record buffer, in the order they are
// looked up.
struct TrackFields {
    uint8_t* Par_offset;
    uint8_t* Par_size;
    uint8_t* Ser_offset;
    uint8_t* Ser_size;
    uint8_t* Active;
    uint8_t* Groups;
    uint8_t* Serial_bin;
    uint8_t* Parallel_bin;
};

// Looks the fields up; false at the first one missing.
bool find_track_fields(Table* table, TrackFields& f);
// The record buffer into a region: first elements, Active zero-extended.
void track_to_region(const TrackFields& f, Region& r);
// A region into the record buffer: first elements, the low byte of Active.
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
