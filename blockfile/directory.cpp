// Directory walk over entries 0..N-1 of the in-memory directory.
#include "blockfile/directory.h"

int dir_walk(const BlockFile* file, const char* name, bool take_free, uint64_t* offset) {
    uint64_t at = DIRECTORY_OFFSET;
    for (int i = 0; i < file->entry_count; ++i) {
        const DirEntry* e = &file->directory[i];
        if (blk_name_equal(e->name, name) || (take_free && entry_type(e) == BT_FREE)) {
            *offset = at;
            return i;
        }
        // Entry 0 is the directory itself, so a directory of 240 bytes puts the data of entry 1 at
        // 2 + 240 = 242.
        at += entry_size(e);
    }
    return -1;
}

bool dir_last_in_use(const BlockFile* file, int i) {
    // For the last entry the loop body never runs, and the answer is true.
    for (int j = i + 1; j < file->entry_count; ++j)
        if (entry_type(&file->directory[j]) != BT_FREE) return false;
    return true;
}
