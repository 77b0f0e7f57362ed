// The KV310 board as the host sees it: the board base, the board copy that
// the set-up keeps for the lists and the capture, the primitives every
// board access goes through, and the set-up with its sequencer program.
#pragma once

#include <cstdint>

#include "camera/description.h"

struct BoardCopy {
    uint16_t words[16];        // the first 16 words of the camera description
    int16_t frame_transfer;    // mode word bit 5
    int16_t data_bits;         // A/D byte bits 3-7
    uint8_t ad_rate;           // analog electronics type (A/D rate byte), initially 2
    uint16_t shutter_o_delay;  // initially 0
    uint16_t shutter_c_delay;  // initially 0
};

extern BoardCopy board_copy;

// Where the first 16 words of the description land in the board copy.
enum : int {
    BC_SERIAL_SIZE = 0,
    BC_PARALLEL_SIZE = 1,
    BC_PRESCAN = 2,
    BC_POSTSCAN = 3,
    BC_PARALLEL_DELAY = 4,
    BC_PARALLEL_STATES = 5,
    BC_FLAGS = 7,
};

// First port of the board: 0x220 (the default of KV310_base) until
// board_setup computes it from the description's mode word.
extern uint16_t board_base;

// Reads of a board register a wait makes before it gives up: the idle
// wait, and also the waits for the ready bit and for a command to be taken.
inline constexpr long BOARD_WAIT_READS = 65535;

// Writes command | 0x80 to the command register; -1 (nothing written) when
// a command is still pending. Does not wait for the board to take it.
int16_t board_command(uint8_t command);
// Waits for the ready bit, then writes a 24-bit value word (bits 16..23
// first). 0, or -1 when the board never became ready (nothing written).
int16_t board_send_value(uint32_t value);
// The same for a list word: operand high byte, operand low byte, opcode.
int16_t board_send_word(uint8_t opcode, uint16_t operand);
// Downloads a sequencer program of length bytes (3-byte words). length, or
// 0 when the length is no multiple of 3, above 1536 bytes, or the board
// stopped taking words.
int16_t board_load_program(const uint8_t* program, int16_t length);
// Reads the status until the sequencer is idle, at most BOARD_WAIT_READS
// times: 1 when it became idle, else 0.
int16_t board_wait_idle();
// Waits until the command register's pending bit is 0: 1, or 0 when it
// stayed pending for BOARD_WAIT_READS reads.
int16_t board_wait_taken();

// Sets the board up from the camera description: board base, sequencer
// program and timing value, CCD timing parameters. Board status 0..4.
int16_t board_setup(const CameraDescription& d);
