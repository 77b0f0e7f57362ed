// Typed reads of a block's first element: blk_get_u8, blk_get_u16,
// blk_get_s16, blk_get_u32. Every failure gives the caller's default.
#include <cstring>

#include "blockfile/blockfile.h"
#include "blockfile/directory.h"
#include "blockfile/transfer.h"
#include "ems/ems.h"

namespace {

constexpr uint32_t EMS_PAGE = 16384;
constexpr uint32_t EMS_PAGE_LIMIT = 0x7FFF;  // ems_record takes a 16-bit page

// Pseudo-files are read in place through the record cache, one 16 KiB page
// as one record; an element that crosses into the next page is finished
// from that page.
bool read_pseudo(const BlockFile* file, uint64_t offset, uint8_t* out, uint32_t bytes) {
    if (offset + bytes > pseudo_file_extent(file->descriptor)) return false;
    uint32_t done = 0;
    while (done < bytes) {
        uint64_t at = offset + done;
        uint64_t page = at / EMS_PAGE;
        if (page > EMS_PAGE_LIMIT) return false;
        const uint8_t* p = static_cast<const uint8_t*>(
            ems_record(file->descriptor, static_cast<int16_t>(page),
                       static_cast<int16_t>(EMS_PAGE), 1));
        if (!p) return false;
        uint32_t in_page = static_cast<uint32_t>(at % EMS_PAGE);
        uint32_t n = bytes - done;
        if (n > EMS_PAGE - in_page) n = EMS_PAGE - in_page;
        std::memcpy(out + done, p + in_page, n);
        done += n;
    }
    return true;
}

// The first element of the block name when it has exactly the type wanted.
bool get_element(BlockFile* file, const char* name, uint16_t type, uint8_t* out,
                 uint32_t bytes) {
    if (!file || !name) return false;
    uint64_t offset;
    int i = dir_walk(file, name, false, &offset);
    if (i < 0) return false;
    const DirEntry* e = &file->directory[i];
    if (entry_type(e) != type) return false;
    // A block too short to hold one element has no value; reading on would
    // take bytes of the next block (docs/BEHAVIOUR.md, Mends).
    if (entry_size(e) < bytes) return false;
    if (file->in_ems) return read_pseudo(file, offset, out, bytes);
    return read_at(file, offset, out, static_cast<uint16_t>(bytes)) == XFER_OK;
}

}  // namespace

uint8_t blk_get_u8(BlockFile* file, const char* name, uint8_t def) {
    uint8_t b[1];
    return get_element(file, name, BT_U8, b, 1) ? b[0] : def;
}

uint16_t blk_get_u16(BlockFile* file, const char* name, uint16_t def) {
    uint8_t b[2];
    return get_element(file, name, BT_U16, b, 2) ? get_le16(b) : def;
}

int16_t blk_get_s16(BlockFile* file, const char* name, int16_t def) {
    uint8_t b[2];
    return get_element(file, name, BT_S16, b, 2) ? static_cast<int16_t>(get_le16(b)) : def;
}

uint32_t blk_get_u32(BlockFile* file, const char* name, uint32_t def) {
    uint8_t b[4];
    return get_element(file, name, BT_U32, b, 4) ? get_le32(b) : def;
}
