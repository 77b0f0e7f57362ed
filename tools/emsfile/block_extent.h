// How many bytes of a pseudo-file a block file takes: its data ends where
// the directory says (2 bytes, then the sizes of the entries in use added
// up), so a block file saved from EMS keeps its own length.
#pragma once

#include <cstdint>

enum {
    NOT_A_BLOCK_FILE = -1,    // entry 0 is not a directory entry
    DAMAGED_BLOCK_FILE = -2,  // a directory that reaches past the bytes
};

// The end of the data of the block file in bytes[0, size), or one of the
// codes above.
int64_t block_file_end(const uint8_t* bytes, uint64_t size);
