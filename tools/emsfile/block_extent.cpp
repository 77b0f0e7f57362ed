// The extent of a block file held in memory, with every offset checked
// against the bytes there are.
#include "tools/emsfile/block_extent.h"

#include <cstring>

namespace {

constexpr uint64_t ENTRY = 24;
constexpr uint64_t DIRECTORY_AT = 2;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int64_t block_file_end(const uint8_t* bytes, uint64_t size) {
    if (size < DIRECTORY_AT + ENTRY) return NOT_A_BLOCK_FILE;
    const uint8_t* entry0 = bytes + DIRECTORY_AT;
    if (std::memcmp(entry0, "Directory", 9) != 0 || le16(entry0 + 16) != 1) return NOT_A_BLOCK_FILE;
    uint64_t directory = le32(entry0 + 18);
    uint64_t entries = directory / ENTRY;
    if (entries < 1 || DIRECTORY_AT + entries * ENTRY > size) return DAMAGED_BLOCK_FILE;
    // Entries in use run unbroken from entry 0; the first free one ends them.
    uint64_t end = DIRECTORY_AT + directory;
    for (uint64_t i = 1; i < entries; ++i) {
        const uint8_t* e = entry0 + i * ENTRY;
        if (le16(e + 16) == 0) break;
        end += le32(e + 18);
    }
    if (end > size) return DAMAGED_BLOCK_FILE;
    return static_cast<int64_t>(end);
}
