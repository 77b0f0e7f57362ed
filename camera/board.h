// The KV310 board as the host sees it: the board base and the board copy
// that the set-up keeps for the lists and the capture.
#pragma once

#include <cstdint>

struct BoardCopy {
    uint16_t words[16];        // the first 16 words of the camera description
    int16_t frame_transfer;    // mode word bit 5
    int16_t data_bits;         // A/D byte bits 3-7
    uint8_t ad_rate;           // analog electronics type (A/D rate byte), initially 2
    uint16_t shutter_o_delay;  // initially 0
    uint16_t shutter_c_delay;  // initially 0
};

extern BoardCopy board_copy;
