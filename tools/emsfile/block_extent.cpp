// The extent of a block file held in memory, with every offset checked
// against the bytes there are.
#include "tools/emsfile/block_extent.h"

#include <cstring>

#include "blockfile/format.h"

int64_t block_file_end(const uint8_t* bytes, uint64_t size) {
    if (size < DIRECTORY_OFFSET + DIR_ENTRY_SIZE) return NOT_A_BLOCK_FILE;
    const auto* dir = reinterpret_cast<const DirEntry*>(bytes + DIRECTORY_OFFSET);
    if (std::memcmp(dir[0].name, "Directory", 9) != 0 || entry_type(&dir[0]) != BT_DIRECTORY)
        return NOT_A_BLOCK_FILE;
    uint64_t directory = entry_size(&dir[0]);
    uint64_t entries = directory / DIR_ENTRY_SIZE;
    if (entries < 1 || DIRECTORY_OFFSET + entries * DIR_ENTRY_SIZE > size) return DAMAGED_BLOCK_FILE;
    // Entries in use run unbroken from entry 0; the first free one ends them.
    uint64_t end = DIRECTORY_OFFSET + directory;
    for (uint64_t i = 1; i < entries; ++i) {
        if (entry_type(&dir[i]) == BT_FREE) break;
        end += entry_size(&dir[i]);
    }
    if (end > size) return DAMAGED_BLOCK_FILE;
    return static_cast<int64_t>(end);
}
