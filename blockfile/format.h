// The block file format: the 24-byte directory entry (also the field entry
// of a table block), the block type codes, the field codes of tables, and
// the rules for names. Every integer on file is little-endian, so entries
// are kept as raw bytes and read through the accessors below.
#pragma once

#include <cstdint>

enum : uint16_t {
    BT_FREE = 0,
    BT_DIRECTORY = 1,
    BT_TEXT = 2,
    BT_S8 = 3,
    BT_S16 = 4,
    BT_S32 = 5,
    BT_U8 = 6,
    BT_U16 = 7,
    BT_U32 = 8,
    BT_F32 = 9,
    BT_F64 = 10,
    BT_TABLE = 11,
};

// Longest name; a name of this length is stored without a NUL.
constexpr int BLK_NAME_SIZE = 16;
constexpr uint32_t DIR_ENTRY_SIZE = 24;
// The two reserved bytes at the start of a file come before the directory.
constexpr uint32_t DIRECTORY_OFFSET = 2;

struct DirEntry {
    char name[BLK_NAME_SIZE];  // NUL-padded
    uint8_t type[2];
    uint8_t size[4];
    uint8_t reserved[2];       // carried along unchanged
};
static_assert(sizeof(DirEntry) == DIR_ENTRY_SIZE);

uint16_t entry_type(const DirEntry* e);
uint32_t entry_size(const DirEntry* e);
void set_entry_type(DirEntry* e, uint16_t type);
void set_entry_size(DirEntry* e, uint32_t size);

// Equal when the characters up to the first NUL, at most 16, are equal.
bool blk_name_equal(const char entry_name[BLK_NAME_SIZE], const char* name);
// Copies at most 16 characters of name into an entry's name, NUL-padded.
void blk_name_copy(char entry_name[BLK_NAME_SIZE], const char* name);

// Bytes per element of a scalar block type (BT_TEXT..BT_F64; 0 for any
// other code), and of a table field code (field code k is the element of
// block type k + 2; 0 for a table or an unknown code).
uint32_t scalar_element_bytes(uint16_t type);
uint32_t field_element_bytes(uint16_t code);

uint16_t get_le16(const uint8_t* p);
uint32_t get_le32(const uint8_t* p);
void put_le16(uint8_t* p, uint16_t v);
void put_le32(uint8_t* p, uint32_t v);
