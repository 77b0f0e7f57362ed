// Reading and writing a whole block file, and the layout of table blocks.
#include "tools/blocktool/block_image.h"

#include <cstring>

namespace blocktool {
namespace {

// A name's position is its type code: "free" is 0, "table" is 11. Both lookups below depend on
// this order.
const char* const names[] = {"free", "directory", "text", "s8",  "s16", "s32",
                             "u8",   "u16",       "u32",  "f32", "f64", "table"};

// Low byte first, whatever the host's byte order or the alignment of p: bytes 34 12 give 0x1234.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string index_text(size_t i) { return "entry " + std::to_string(i); }

}  // namespace

// Null for a code past the list, which read_image uses to refuse unknown types.
const char* type_name(uint16_t t) { return t < std::size(names) ? names[t] : nullptr; }

std::optional<uint16_t> type_code(const std::string& name) {
    for (uint16_t t = 0; t < std::size(names); ++t)
        if (name == names[t]) return t;
    return std::nullopt;
}

// 0 means no fixed element size: free, directory, table and unknown codes.
unsigned element_bytes(uint16_t t) {
    switch (t) {
        case T_TEXT: case T_S8: case T_U8: return 1;
        case T_S16: case T_U16: return 2;
        case T_S32: case T_U32: case T_F32: return 4;
        case T_F64: return 8;
        default: return 0;
    }
}

// Reads 24 bytes without a bounds check, so callers check the length first. The name is copied as
// 16 raw bytes and need not end in a zero.
Entry read_entry(const uint8_t* p) {
    Entry e;
    std::memcpy(e.name.data(), p, 16);
    e.type = get16(p + 16);
    e.size = get32(p + 18);
    e.reserved = get16(p + 22);
    return e;
}

void write_entry(const Entry& e, uint8_t* p) {
    std::memcpy(p, e.name.data(), 16);
    p[16] = e.type & 0xFF, p[17] = e.type >> 8;
    for (int k = 0; k < 4; ++k) p[18 + k] = static_cast<uint8_t>(e.size >> (8 * k));
    p[22] = e.reserved & 0xFF, p[23] = e.reserved >> 8;
}

// A table block is a 2-byte field count, the field entries, then the records. With 24-byte
// entries, 60 bytes holding 2 fields and 4-byte records have data_start 50, 2 records and a tail
// of 2. On failure why holds the reason.
std::optional<TableLayout> table_layout(const Bytes& data, std::string& why) {
    if (data.size() < 2) {
        why = "its table has no field count";
        return std::nullopt;
    }
    TableLayout t;
    unsigned count = get16(data.data());
    uint64_t list_end = 2 + uint64_t{ENTRY_BYTES} * count;
    // Must come before the loop, which reads every entry the count promises.
    if (list_end > data.size()) {
        why = "its field list of " + std::to_string(count) + " fields runs past the block";
        return std::nullopt;
    }
    for (unsigned j = 0; j < count; ++j) {
        t.fields.push_back(read_entry(data.data() + 2 + ENTRY_BYTES * j));
        // The size summed so far is this field's offset, so the first field is at 0.
        t.field_offset.push_back(t.record_size);
        t.record_size += field_bytes(t.fields.back());
    }
    if (t.record_size > 0xFFFF) {
        why = "its records would be " + std::to_string(t.record_size) + " bytes, more than 65535";
        return std::nullopt;
    }
    t.data_start = static_cast<uint32_t>(list_end);
    uint32_t rest = static_cast<uint32_t>(data.size() - list_end);
    // Without fields the record size can be 0; then there are no records and all the remaining
    // bytes are tail.
    t.records = t.record_size ? rest / t.record_size : 0;
    t.tail = rest - t.records * t.record_size;
    return t;
}

// The file is a reserved word, the directory, the blocks' data in directory order, then a trailer.
// Entry 0 describes the directory itself. Bytes that belong to no block are kept, so write_image
// can put an unchanged image back byte for byte.
std::optional<BlockImage> read_image(const Bytes& file, std::string& why) {
    if (file.size() < 2 + ENTRY_BYTES) {
        why = "not a block file: " + std::to_string(file.size()) +
              " bytes are too few for a directory";
        return std::nullopt;
    }
    Entry dir = read_entry(file.data() + 2);
    // Only the first 9 characters are compared; the name may go on after them.
    if (std::memcmp(dir.name.data(), "Directory", 9) != 0 || dir.type != T_DIRECTORY) {
        why = "not a block file: entry 0 is not a directory named \"Directory...\" of type 1";
        return std::nullopt;
    }
    if (dir.size > DIRECTORY_LIMIT) {
        why = "its directory of " + std::to_string(dir.size) + " bytes is larger than 65535";
        return std::nullopt;
    }
    if (dir.size < ENTRY_BYTES) {
        why = "its directory of " + std::to_string(dir.size) + " bytes holds not even its own entry";
        return std::nullopt;
    }
    if (2 + uint64_t{dir.size} > file.size()) {
        why = "its directory of " + std::to_string(dir.size) + " bytes runs past the end of the file";
        return std::nullopt;
    }
    // A directory size that is no multiple of the entry size leaves a remainder, kept as
    // directory_tail. The check above makes n at least 1.
    size_t n = dir.size / ENTRY_BYTES;
    BlockImage image;
    image.reserved = get16(file.data());
    image.directory_tail.assign(file.begin() + 2 + static_cast<long>(n * ENTRY_BYTES),
                                file.begin() + 2 + dir.size);
    // Entries store no position, only a size, so each block's place comes from adding up the sizes
    // before it.
    uint64_t offset = 2 + uint64_t{dir.size};
    bool seen_free = false;
    for (size_t i = 0; i < n; ++i) {
        Block b;
        b.entry = read_entry(file.data() + 2 + ENTRY_BYTES * i);
        // Entry 0 and free entries get no data and do not move the offset, whatever size they
        // state.
        if (i > 0 && b.entry.type != T_FREE) {
            std::string what = index_text(i);
            if (seen_free) {
                why = what + " is in use after a free entry";
                return std::nullopt;
            }
            if (b.entry.type == T_DIRECTORY || !type_name(b.entry.type)) {
                why = what + " has type code " + std::to_string(b.entry.type) +
                      ", which is not a block type";
                return std::nullopt;
            }
            if (offset + b.entry.size > file.size()) {
                why = what + "'s data runs past the end of the file";
                return std::nullopt;
            }
            b.data.assign(file.begin() + static_cast<long>(offset),
                          file.begin() + static_cast<long>(offset + b.entry.size));
            offset += b.entry.size;
            // The layout is worked out only to refuse a malformed table; the result is dropped.
            if (b.entry.type == T_TABLE) {
                std::string table_why;
                if (!table_layout(b.data, table_why)) {
                    why = what + ": " + table_why;
                    return std::nullopt;
                }
            }
        }
        // Once set, every later entry must be free too.
        if (i > 0 && b.entry.type == T_FREE) seen_free = true;
        image.blocks.push_back(std::move(b));
    }
    image.trailer.assign(file.begin() + static_cast<long>(offset), file.end());
    return image;
}

// Changes the image: the directory entry's size is recomputed to suit the present number of
// blocks. Other sizes are written as they stand, so a caller that changes a block's data must also
// set its entry.size, or read_image will cut the blocks at the wrong places. An image without
// blocks makes at(0) throw.
Bytes write_image(BlockImage& image) {
    Block& dir = image.blocks.at(0);
    dir.entry.size = static_cast<uint32_t>(ENTRY_BYTES * image.blocks.size() +
                                           image.directory_tail.size());
    // Room for the reserved word and the entries is made first because write_entry fills bytes in
    // place; the rest is appended in the order read_image expects.
    Bytes out(2 + ENTRY_BYTES * image.blocks.size());
    out[0] = image.reserved & 0xFF, out[1] = image.reserved >> 8;
    for (size_t i = 0; i < image.blocks.size(); ++i)
        write_entry(image.blocks[i].entry, out.data() + 2 + ENTRY_BYTES * i);
    out.insert(out.end(), image.directory_tail.begin(), image.directory_tail.end());
    for (size_t i = 1; i < image.blocks.size(); ++i)
        out.insert(out.end(), image.blocks[i].data.begin(), image.blocks[i].data.end());
    out.insert(out.end(), image.trailer.begin(), image.trailer.end());
    return out;
}

}  // namespace blocktool
