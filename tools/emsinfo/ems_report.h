// emsinfo's work: the driver's state as the LIM functions report it, and
// the report printed on standard output.
#pragma once

#include <cstdint>

struct EmsReport {
    uint8_t status = 0;  // AH of the last query; 0 = success
    uint16_t version = 0;  // BCD: major in the high nibble
    uint16_t frame = 0;    // page frame segment
    uint16_t total_pages = 0;
    uint16_t free_pages = 0;
    uint16_t active_handles = 0;
    uint16_t total_handles = 0;  // asked of LIM 4.0 drivers only
};

// Queries 46h, 41h, 42h, 4Bh, then 54h/02h from LIM 4.0 on; the first
// failure stops them and stays in status.
void ems_status(EmsReport& report);
void print_report(const EmsReport& report);
// The whole program after power-on: its exit status.
int emsinfo();
