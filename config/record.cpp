// Storage of the configuration record, with its initial values.
#include "config/record.h"

CameraDescription camera = {};

uint32_t Exposure = 20;
// Wider than its one-byte block in IMAGE.CFG: a save keeps the low byte only.
uint16_t MPP_mode = 0;
uint8_t High_gain = 0;
uint8_t Light_exposure = 1;
uint8_t Clear_count = 2;
uint16_t KV310_base = 0x220;
uint8_t CCD_orient = 0;

// Masked bits, not 0/1: CCD_orient 6 gives 0, 2 and 4, so test for nonzero.
int16_t swap_axes = 0, mirror_x = 0, mirror_y = 0;

Region regions[REGION_SLOTS] = {};
int32_t region_count = 0;
int32_t current_region = 0;
int32_t track_records = 0;
int16_t changed = 0;
uint16_t disabled_at_load = 0;

// Repeats the initial values above; a default changed there must change here too.
void config_record_reset() {
    camera = {};
    Exposure = 20;
    MPP_mode = 0;
    High_gain = 0;
    Light_exposure = 1;
    Clear_count = 2;
    KV310_base = 0x220;
    CCD_orient = 0;
    swap_axes = mirror_x = mirror_y = 0;
    for (Region& r : regions) r = {};
    region_count = 0;
    current_region = 0;
    track_records = 0;
    changed = 0;
    disabled_at_load = 0;
}
