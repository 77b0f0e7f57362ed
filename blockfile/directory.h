// The in-memory directory of an open block file: the walk that finds a
// block by name and accumulates its data offset (no offset is stored), and
// the rule that entries in use form one run from entry 0.
#pragma once

#include <cstdint>

#include "blockfile/blockfile.h"

// Entry index of the first entry 0..N-1 whose name equals name, or, with
// take_free, of the first free entry if that comes first; -1 when none.
// offset receives the entry's data offset (2 + the sizes of the entries
// before it), summed without wrapping.
int dir_walk(const BlockFile* file, const char* name, bool take_free, uint64_t* offset);

// True when every entry after entry i is free: the block's data is the
// last of the file and may grow without moving another block.
bool dir_last_in_use(const BlockFile* file, int i);
