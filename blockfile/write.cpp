// blk_write: stores a value in the block of that name, or in a new block
// in the first free directory entry. The data is always written before the
// directory entry; a block in use never moves and never changes its size,
// except a table rewritten in the last block.
#include <cstring>

#include "blockfile/blockfile.h"
#include "blockfile/directory.h"
#include "blockfile/transfer.h"
#include "ems/ems.h"
#include "pc/pc.h"

namespace {

// Codes of the steps, for the disk file and the pseudo-file.
struct WriteCodes {
    int16_t seek, count, fields, grow_table, buffer, block, grow_block, entry_seek, entry;
};
constexpr WriteCodes DISK_CODES = {-2, -4, -5, 0, -9, -10, 0, -13, -14};
constexpr WriteCodes EMS_CODES = {-3, -7, -8, -6, -9, -12, -11, -15, -16};

int16_t code_of(TransferResult r, int16_t seek_code, int16_t transfer_code) {
    return r == XFER_SEEK_FAILED ? seek_code : transfer_code;
}

bool grow(const BlockFile* file, uint64_t bytes) {
    if (bytes > BLK_OFFSET_LIMIT) return false;
    return ems_ensure(file->descriptor, static_cast<int32_t>(bytes)) >= 0;
}

int16_t write_table(BlockFile* file, DirEntry* e, uint64_t offset, const TableValue* value,
                    const WriteCodes& c) {
    uint32_t list_bytes = DIR_ENTRY_SIZE * value->field_count;
    if (list_bytes > 0xFFFF) return c.fields;
    if (file->in_ems && !grow(file, offset + list_bytes + 2)) return c.grow_table;
    uint8_t count[2];
    put_le16(count, value->field_count);
    TransferResult r = write_at(file, offset, count, 2);
    if (r != XFER_OK) return code_of(r, c.seek, c.count);
    // The field list follows the count directly.
    if (write_at(file, offset + 2, value->entries, static_cast<uint16_t>(list_bytes)) != XFER_OK)
        return c.fields;
    set_entry_size(e, list_bytes + 2);
    return 0;
}

int16_t write_scalar(BlockFile* file, DirEntry* e, uint64_t offset, uint32_t length,
                     const void* source, const WriteCodes& c) {
    if (entry_type(e) == BT_FREE)
        set_entry_size(e, length);
    else if (length > entry_size(e))
        length = entry_size(e);
    uint32_t size = entry_size(e);
    // A block is written whole from one 16-bit buffer; a larger one is
    // refused rather than cut (docs/BEHAVIOUR.md, Mends).
    if (size > 0xFFFF) return c.buffer;
    uint8_t* buffer = static_cast<uint8_t*>(pc::far_alloc(size));
    if (!buffer) return c.buffer;
    std::memset(buffer, 0, size);
    if (length) std::memcpy(buffer, source, length);
    if (file->in_ems && !grow(file, offset + length)) {
        pc::far_free(buffer);
        return c.grow_block;
    }
    TransferResult r = write_at(file, offset, buffer, static_cast<uint16_t>(size));
    pc::far_free(buffer);
    return r == XFER_OK ? 0 : code_of(r, c.seek, c.block);
}

}  // namespace

int16_t blk_write(BlockFile* file, const char* name, uint16_t type, uint32_t length,
                  const void* source) {
    if (!file || !name) return -1;
    uint64_t offset;
    int i = dir_walk(file, name, true, &offset);
    if (i < 0) return -1;
    DirEntry* e = &file->directory[i];
    bool is_free = entry_type(e) == BT_FREE;
    bool last = dir_last_in_use(file, i);
    // A free entry followed by one in use breaks the directory's rule that
    // entries in use come first; a new block there would overwrite the data
    // of the blocks after it (docs/BEHAVIOUR.md, Mends).
    if (is_free && !last) return -1;
    // A table rewritten in place changes its block's size, which would
    // misplace the data of every later block: only the last may be.
    if (type == BT_TABLE && !is_free && !last) return -1;

    const WriteCodes& c = file->in_ems ? EMS_CODES : DISK_CODES;
    if (offset > BLK_OFFSET_LIMIT) return c.seek;
    // Positioning at the data is the first step, so its code wins over the
    // buffer's and the growth's; in a pseudo-file it already takes the
    // page that holds the offset.
    if (seek_at(file, offset) != XFER_OK) return c.seek;

    int16_t result = type == BT_TABLE
        ? write_table(file, e, offset, static_cast<const TableValue*>(source), c)
        : write_scalar(file, e, offset, length, source, c);
    if (result != 0) return result;
    // A new block's data is on the disk before the entry that makes it one.
    if (is_free && commit_data(file) != XFER_OK) return type == BT_TABLE ? c.fields : c.block;

    blk_name_copy(e->name, name);
    set_entry_type(e, type);
    TransferResult r = write_at(file, DIRECTORY_OFFSET + DIR_ENTRY_SIZE * static_cast<uint32_t>(i),
                                e, DIR_ENTRY_SIZE);
    return r == XFER_OK ? 0 : code_of(r, c.entry_seek, c.entry);
}
