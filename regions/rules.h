// The rules of the region table: how many regions, where they may lie, no
// two sharing a CCD pixel, and the operations that add, delete and select
// regions. The table itself is part of the configuration record.
#pragma once

#include <cstdint>

#include "config/record.h"

// The edit screen offers Add only while fewer regions than this exist;
// tables read from IMAGE.CFG may hold more, up to REGION_SLOTS.
inline constexpr int32_t REGION_LIMIT = 4;

// The region lies on the CCD (the full parallel size, also in frame
// transfer mode).
bool region_in_detector(const Region& r);
// A region in slots 0 .. region_count - 1 other than slot skip (-1 = none)
// shares a pixel with the inclusive ranges ser0..ser1, par0..par1; enabled
// and disabled regions count alike.
bool region_overlaps(int32_t ser0, int32_t ser1, int32_t par0, int32_t par1, int32_t skip);
// Appends a region covering the inclusive ranges (ser0 <= ser1,
// par0 <= par1) and makes it current. The caller checks the limit and the
// overlap; a full table of slots takes nothing.
void add_region(int16_t ser0, int16_t par0, int16_t ser1, int16_t par1);
// Removes the current region (region_count > 0): the ones after it move
// down, the freed slot keeps the last region's fields with Groups and
// Active 0.
void delete_region();
// Move current_region by one, wrapping round (region_count > 0).
void select_previous_region();
void select_next_region();
