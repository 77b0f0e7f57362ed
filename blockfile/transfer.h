// Positioning and transfer of bytes at a file offset of an open block file,
// on its disk file or through the EMS pseudo-file stream alike. Every
// transfer positions the file itself, so operations on different open block
// files may be interleaved.
#pragma once

#include <cstdint>

#include "blockfile/blockfile.h"

enum TransferResult { XFER_OK = 0, XFER_SEEK_FAILED, XFER_FAILED };

// Offsets are summed in 64 bits, never wrapped onto earlier bytes; neither
// DOS nor the pseudo-file stream can position beyond this one
// (docs/BEHAVIOUR.md, Mends).
constexpr uint64_t BLK_OFFSET_LIMIT = 0x7FFFFFFF;

// Whether position lies beyond the end of the file (a pseudo-file: of its
// pages). Writes never start there: in a file cut short they would leave a
// gap between its end and the data.
bool past_end(const BlockFile* file, uint64_t position);
// Positions the file at position without a transfer, for a write; fails
// past the end. For a pseudo-file this grows it to hold that byte, as the
// stream's seek does.
TransferResult seek_at(const BlockFile* file, uint64_t position);
TransferResult read_at(const BlockFile* file, uint64_t position, void* buffer, uint16_t count);
TransferResult write_at(const BlockFile* file, uint64_t position, const void* buffer,
                        uint16_t count);

// Puts the bytes written so far on the disk before the directory entry that
// describes new ones is written, so that a power cut never leaves an entry
// whose data the disk lacks (docs/BEHAVIOUR.md, Mends). A pseudo-file is in
// memory: nothing to do.
TransferResult commit_data(const BlockFile* file);

// Bytes of a pseudo-file's pages (16384 each); 0 when the driver fails.
uint64_t pseudo_file_extent(uint16_t handle);
