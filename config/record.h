// The configuration record of config: the camera description the board
// set-up reads, the settings a capture uses, the CCD orientation and the
// region table. load_config fills them from IMAGE.CFG, save_config writes
// the settings and regions back.
#pragma once

#include <cstdint>

#include "camera/description.h"

extern CameraDescription camera;

// Settings outside the record, named after their IMAGE.CFG blocks.
extern uint32_t Exposure;        // milliseconds, initially 20
extern uint16_t MPP_mode;        // initially 0
extern uint8_t High_gain;        // initially 0
extern uint8_t Light_exposure;   // initially 1
extern uint8_t Clear_count;      // initially 2
extern uint16_t KV310_base;      // initially 0x220
extern uint8_t CCD_orient;       // initially 0

// Orientation flags from CCD_orient: bit 0 as 0/1, bit 1 as 0/2, bit 2 as 0/4.
extern int16_t swap_axes, mirror_x, mirror_y;

// One readout region: one record of the IMAGE.CFG table "Track".
struct Region {
    int16_t Par_offset;
    int16_t Par_size;
    int16_t Ser_offset;
    int16_t Ser_size;
    int16_t Groups;
    int16_t Serial_bin;
    int16_t Parallel_bin;
    int16_t Active;
};

constexpr int REGION_SLOTS = 16;

extern Region regions[REGION_SLOTS];
extern int32_t region_count;     // slots in use
extern int32_t current_region;   // -1 = none
extern int32_t track_records;    // records of the Track table when loaded
extern int16_t changed;          // the regions differ from IMAGE.CFG
// Bit k: the load disabled slot k because the region does not lie on the
// CCD (config itself never reads it; readplan names such regions).
extern uint16_t disabled_at_load;

// Back to the values at program start (tests).
void config_record_reset();
