// blocktool's model of a whole block file: the two reserved bytes, every
// directory entry with its raw bytes, each block's data, the bytes of the
// directory block beyond its entries and whatever follows the last block.
// Reading a file checks that the block file format describes it; writing
// gives back exactly the bytes read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace blocktool {

using Bytes = std::vector<uint8_t>;
using Name = std::array<uint8_t, 16>;

// Block type codes.
constexpr uint16_t T_FREE = 0, T_DIRECTORY = 1, T_TEXT = 2, T_S8 = 3, T_S16 = 4, T_S32 = 5,
                   T_U8 = 6, T_U16 = 7, T_U32 = 8, T_F32 = 9, T_F64 = 10, T_TABLE = 11;

constexpr unsigned ENTRY_BYTES = 24;
constexpr uint32_t DIRECTORY_LIMIT = 65535;  // the library reads it in one go
// The largest block file: every offset in it, its end too, is a position the
// library can seek to, and file and pseudo-file positions are signed 32-bit
// (docs/BEHAVIOUR.md, Kept on purpose).
constexpr uint32_t FILE_LIMIT = 0x7FFFFFFF;

struct Entry {
    Name name{};
    uint16_t type = T_FREE;  // a block type code, or a field code in a table
    uint32_t size = 0;
    uint16_t reserved = 0;
};

struct Block {
    Entry entry;
    Bytes data;  // size bytes; empty for free entries (and for entry 0)
};

struct BlockImage {
    uint16_t reserved = 0;
    std::vector<Block> blocks;  // blocks[0] is the directory
    Bytes directory_tail;       // directory bytes past the last whole entry
    Bytes trailer;              // file bytes after the data of the last block
};

// Type names as the text form writes them; null for codes it does not know.
const char* type_name(uint16_t block_type);
std::optional<uint16_t> type_code(const std::string& name);
// Bytes per element of a scalar block type (2..10); 0 otherwise.
unsigned element_bytes(uint16_t block_type);

Entry read_entry(const uint8_t* p);
void write_entry(const Entry& e, uint8_t* p);

// The file's bytes as a block file, or the reason the format cannot
// describe them.
std::optional<BlockImage> read_image(const Bytes& file, std::string& why);
// The bytes of the file; entry 0's size is set from the directory.
Bytes write_image(BlockImage& image);

// Layout of a table block's data.
struct TableLayout {
    std::vector<Entry> fields;
    std::vector<uint32_t> field_offset;  // within a record
    uint32_t record_size = 0;
    uint32_t records = 0;
    uint32_t data_start = 0;  // offset of record 0 in the block
    uint32_t tail = 0;        // bytes after the last whole record
};
std::optional<TableLayout> table_layout(const Bytes& data, std::string& why);

// Bytes a field occupies in each record: the low 16 bits of its size.
inline uint32_t field_bytes(const Entry& field) { return field.size & 0xFFFF; }

}  // namespace blocktool
