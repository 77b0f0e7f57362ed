// The five sequencer programs: which one a kind of analog electronics
// runs, its 3-byte words and the timing value written with it.
#pragma once

#include <cstdint>

enum { PROGRAM_A, PROGRAM_B, PROGRAM_C, PROGRAM_D, PROGRAM_E, PROGRAM_COUNT };

struct SequencerProgram {
    const uint8_t* bytes;
    int16_t length;        // bytes, three per word
    uint8_t timing_value;  // for the timing register (+6)
};

extern const SequencerProgram sequencer_programs[PROGRAM_COUNT];
