// Board lists: loading and running a list of list words, the three fixed
// lists config runs around a capture (idle, open shutter, close shutter),
// the FIFO readout into EMS, and the exposure timing of the lists.
#pragma once

#include <cstdint>

struct BoardListWord {
    uint8_t opcode;
    uint16_t operand;
};

// Loads a list (command 0x1C, the words, the end word), waits for idle,
// starts it (command 0x1E) and, with final_wait, waits for idle again. The
// waits do not check their outcome. 0, or 1 when a command was pending or
// the board stopped taking words.
int16_t board_run_list(const BoardListWord* words, int count, bool final_wait);

// Clears control bit 3 and starts the idle list (keep clearing the CCD);
// no final wait. Status 0 or 1.
int16_t board_idle();
int16_t board_open_shutter();
int16_t board_close_shutter();
// Pulses the FIFO reset bit: cleared, then set.
void board_reset_fifo();
// Empties the FIFO into the EMS handle from byte 0 on, through physical
// page 3, until the running list has finished; stops at once on overflow,
// which the caller then tests.
void board_readout(uint16_t handle);
// Told by the readout after each block it moves and once it has drained
// the FIFO, with the words moved so far; null (the default) tells nobody.
extern void (*readout_progress)(int32_t words);

// An exposure time as the lists state it: count x scale milliseconds.
struct ExposureTiming {
    uint16_t count;
    uint16_t scale;  // a power of two
};
ExposureTiming exposure_timing(uint32_t ms);
