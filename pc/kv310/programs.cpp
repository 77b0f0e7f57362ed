// Recognition of the sequencer programs.
#include "pc/kv310/programs.h"

namespace pc::kv310 {

// Names a downloaded program by its length and first five words, and gives the gain code for a
// type of electronics. A row's index here also sets the letter looked for, so the order counts.
const Program PROGRAMS[5] = {
    {'A', 499, 0, 16, 10000},
    {'B', 494, 1, 14, 4000},
    {'C', 483, 2, 14, 2000},
    {'D', 480, 2, 16, 2000},
    {'E', 500, 3, 12, 1000},
};

int recognise_program(const std::vector<uint32_t>& words) {
    static const uint32_t head[4] = {0x0AF080, 0x000040, 0x0AF080, 0x00006F};
    for (int i = 0; i < 5; ++i) {
        const Program& p = PROGRAMS[i];
        // Tested first, so that words[0] to words[4] exist; index 2 then needs 0x4B5643.
        if (words.size() != p.words) continue;
        bool same = true;
        for (int k = 0; k < 4; ++k) same = same && words[k] == head[k];
        if (same && words[4] == (0x4B5600u | static_cast<uint32_t>('A' + i))) return i;
    }
    return -1;
}

uint16_t high_gain_code(int electronics) {
    switch (electronics) {
        case 0: return 0x79;
        case 1: return 0xB5;
        default: return 0x25;
    }
}

}  // namespace pc::kv310
