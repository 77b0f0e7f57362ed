// The KV310's register map: 16 ports from the board base, each offset with
// the bits the host uses. Shared by the board access in camera/ and by
// cardinit.
#pragma once

#include <cstdint>

enum : uint16_t {
    KV_DATA = 0x0,         // read 16-bit: the next pixel word of the FIFO
    KV_FIFO = 0x1,         // read: FIFO status
    KV_CONTROL = 0x3,      // read/write: control bits
    KV_TIMING = 0x6,       // write: timing value of the analog electronics
    KV_NVRAM = 0x7,        // write: non-volatile RAM data bit
    KV_PROGRAM = 0x8,      // read/write: bit 3 set after a program download
    KV_COMMAND = 0x9,      // read/write: command register
    KV_STATUS = 0xA,       // read: sequencer status
    KV_WORD_HIGH = 0xD,    // write: bits 16..23 of a 24-bit word
    KV_WORD_MID = 0xE,     // write: bits 8..15
    KV_WORD_LOW = 0xF,     // write: bits 0..7, last; the board takes the word
    KV_PORTS = 16,
};

// FIFO status (+1).
enum : uint8_t {
    KV_FIFO_NOT_OVERFLOWED = 1 << 7,  // 0: data was lost
    KV_FIFO_DATA = 1 << 6,            // 1: at least one word waits
    KV_FIFO_NOT_HALF = 1 << 5,        // 0: at least 2048 words wait
};

// Control register (+3).
enum : uint8_t {
    KV_CTL_FIFO_RESET = 1 << 0,  // pulsed 0 then 1
    KV_CTL_DOWNLOAD = 1 << 2,    // pulsed 0 then 1 before a program download
    KV_CTL_BIT3 = 1 << 3,        // cleared at set-up and before the idle list
    KV_CTL_NVRAM = 1 << 4,       // set while the non-volatile RAM is loaded
    KV_CTL_BIT5 = 1 << 5,        // cleared at set-up
};

// Program register (+8).
enum : uint8_t { KV_PROGRAM_LOADED = 1 << 3 };

// Command register (+9): a command is written with bit 7 set, which reads
// back as 1 until the board has taken it.
enum : uint8_t { KV_COMMAND_PENDING = 1 << 7 };

// Status register (+0xA).
enum : uint8_t {
    KV_STATUS_READY = 1 << 1,  // the board takes the next 24-bit word
    KV_STATUS_BUSY3 = 1 << 3,  // bits 3 and 4 both 0: the sequencer is idle
    KV_STATUS_BUSY4 = 1 << 4,
};

// Board commands.
enum : uint8_t {
    KV_CMD_GAIN_SETTING = 0x0F,  // opens every capture list
    KV_CMD_PREAMP_DELAY = 0x12,
    KV_CMD_SHUTTER_O_DELAY = 0x13,
    KV_CMD_SHUTTER_C_DELAY = 0x14,
    KV_CMD_MPP_EXPOSE = 0x15,
    KV_CMD_MPP_CLOCK = 0x19,
    KV_CMD_PARALLEL_DELAY = 0x1A,
    KV_CMD_PARALLEL_STATES = 0x1B,
    KV_CMD_BEGIN_LIST = 0x1C,
    KV_CMD_RUN_LIST = 0x1E,
};

// Board list opcodes (opcode in bits 0..7 of a list word, a 16-bit operand
// in bits 8..23).
enum : uint8_t {
    LW_END = 0x00,
    LW_REPEAT = 0x01,
    LW_REPEAT_END = 0x02,
    LW_CLEAR = 0x03,
    LW_EXPOSE_COUNT = 0x04,
    LW_EXPOSE = 0x05,
    LW_OPEN_SHUTTER = 0x06,
    LW_CLOSE_SHUTTER = 0x07,
    LW_FT_CLEAR = 0x08,
    LW_FRAME_TRANSFER = 0x09,
    LW_DUMP_LINES = 0x0A,
    LW_PARALLEL_BIN = 0x0B,
    LW_SKIP_PIXELS = 0x0C,
    LW_SERIAL_BIN = 0x0D,
    LW_DIGITISE = 0x0E,
    LW_GAIN = 0x0F,
    LW_LONG_END = 0x10,
    LW_LONG_START = 0x11,
};
