// Inside the EMS layer: the parts' own state, put back to a program's start
// by ems_layer_reset.
#pragma once

#include <cstdint>

constexpr uint32_t EMS_PAGE = 16384;

void ems_driver_reset();
void ems_stream_reset();
void ems_cache_reset();
