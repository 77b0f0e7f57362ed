// The five sequencer programs the board knows, recognised by what is
// downloaded: the length in 3-byte words and the first five words. All
// begin 0A F0 80, 00 00 40, 0A F0 80, 00 00 6F; the fifth word is 4B 56 xx
// with xx = 'A' + the program's index. The rest is the program's microcode,
// which the board takes as it comes.
//
//   program  words  analog electronics      A/D bits  pixel period
//   A        499    type 0, slow scan       16        10 us (100 kpixel/s)
//   B        494    type 1                  14        4 us (250 kpixel/s)
//   C        483    type 2 at 14 bits       14        2 us (500 kpixel/s)
//   D        480    type 2 at 16 bits       16        2 us (500 kpixel/s)
//   E        500    type 3, fast scan       12        1 us (1 Mpixel/s)
#pragma once

#include <cstdint>
#include <vector>

namespace pc::kv310 {

struct Program {
    char name;
    unsigned words;
    int electronics;  // analog electronics type
    int bits;         // A/D data bits
    uint64_t pixel_ns;
};

extern const Program PROGRAMS[5];

// The index of the program downloaded (0..4 for A..E), or -1 when the
// words are none of them.
int recognise_program(const std::vector<uint32_t>& words);

// The high-gain code of the gain word for a type of electronics.
uint16_t high_gain_code(int electronics);

}  // namespace pc::kv310
