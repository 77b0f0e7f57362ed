// Byte order, entry fields and names of the block file format.
#include "blockfile/format.h"

uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t get_le32(const uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a p[3] of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t entry_type(const DirEntry* e) { return get_le16(e->type); }
uint32_t entry_size(const DirEntry* e) { return get_le32(e->size); }
void set_entry_type(DirEntry* e, uint16_t type) { put_le16(e->type, type); }
void set_entry_size(DirEntry* e, uint32_t size) { put_le32(e->size, size); }

bool blk_name_equal(const char entry_name[BLK_NAME_SIZE], const char* name) {
    for (int i = 0; i < BLK_NAME_SIZE; ++i) {
        if (entry_name[i] != name[i]) return false;
        if (name[i] == '\0') return true;
    }
    // Sixteen equal characters with no NUL among them: a longer name matches on its first 16,
    // which is also all that blk_name_copy stores.
    return true;
}

void blk_name_copy(char entry_name[BLK_NAME_SIZE], const char* name) {
    int i = 0;
    for (; i < BLK_NAME_SIZE && name[i] != '\0'; ++i) entry_name[i] = name[i];
    for (; i < BLK_NAME_SIZE; ++i) entry_name[i] = '\0';
}

uint32_t scalar_element_bytes(uint16_t type) {
    // Indexed by block type; BT_TABLE is 11, one past the last index, so it gives 0.
    static const uint8_t bytes[] = {0, 0, 1, 1, 2, 4, 1, 2, 4, 4, 8};
    return type < sizeof bytes ? bytes[type] : 0;
}

uint32_t field_element_bytes(uint16_t code) {
    // The same sizes two places earlier: code 3 here and BT_S32 (5) above both give 4 bytes.
    static const uint8_t bytes[] = {1, 1, 2, 4, 1, 2, 4, 4, 8, 0};
    return code < sizeof bytes ? bytes[code] : 0;
}
