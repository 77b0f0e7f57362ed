// Disk files through DOS, pseudo-files through the EMS stream.
#include "blockfile/transfer.h"

#include "ems/ems.h"
#include "pc/pc.h"

namespace {

constexpr uint64_t EMS_PAGE = 16384;

bool reachable(uint64_t position, uint16_t count) {
    return position + count <= BLK_OFFSET_LIMIT && position < BLK_OFFSET_LIMIT;
}

TransferResult disk_seek(const BlockFile* file, uint64_t position) {
    int32_t p = static_cast<int32_t>(position);
    return pc::dos_seek(file->descriptor, p, pc::DOS_SEEK_SET) == p ? XFER_OK : XFER_SEEK_FAILED;
}

}  // namespace

bool past_end(const BlockFile* file, uint64_t position) {
    if (file->in_ems) return position > pseudo_file_extent(file->descriptor);
    const int32_t end = pc::dos_seek(file->descriptor, 0, pc::DOS_SEEK_END);
    return end < 0 || position > static_cast<uint64_t>(end);
}

uint64_t pseudo_file_extent(uint16_t handle) {
    int16_t pages = ems_handle_pages(handle);
    return pages > 0 ? static_cast<uint64_t>(pages) * EMS_PAGE : 0;
}

TransferResult seek_at(const BlockFile* file, uint64_t position) {
    if (!reachable(position, 0) || past_end(file, position)) return XFER_SEEK_FAILED;
    if (file->in_ems) {
        int32_t p = static_cast<int32_t>(position);
        return ems_seek(file->descriptor, p) == p ? XFER_OK : XFER_SEEK_FAILED;
    }
    return disk_seek(file, position);
}

TransferResult read_at(const BlockFile* file, uint64_t position, void* buffer, uint16_t count) {
    if (!reachable(position, count)) return XFER_SEEK_FAILED;
    // Nothing to move, and a seek could grow a pseudo-file (docs/BEHAVIOUR.md, Mends).
    if (count == 0) return XFER_OK;
    if (file->in_ems) {
        // The stream grows a pseudo-file on a seek past its end; a read
        // must not, so bytes beyond its last page fail like a short read
        // (docs/BEHAVIOUR.md, Mends).
        if (position + count > pseudo_file_extent(file->descriptor)) return XFER_FAILED;
        int32_t p = static_cast<int32_t>(position);
        if (ems_seek(file->descriptor, p) != p) return XFER_SEEK_FAILED;
        return ems_read(file->descriptor, buffer, count) == count ? XFER_OK : XFER_FAILED;
    }
    if (disk_seek(file, position) != XFER_OK) return XFER_SEEK_FAILED;
    return pc::dos_read(file->descriptor, buffer, count) == count ? XFER_OK : XFER_FAILED;
}

TransferResult write_at(const BlockFile* file, uint64_t position, const void* buffer,
                        uint16_t count) {
    if (!reachable(position, count)) return XFER_SEEK_FAILED;
    // Nothing to move; on DOS a write of 0 bytes would cut the file there
    // (docs/BEHAVIOUR.md, Mends).
    if (count == 0) return XFER_OK;
    // A write beyond the end would leave a gap whose bytes the blocks there
    // then read as values instead of their defaults (docs/BEHAVIOUR.md, Mends).
    if (past_end(file, position)) return XFER_SEEK_FAILED;
    if (file->in_ems) {
        int32_t p = static_cast<int32_t>(position);
        if (ems_seek(file->descriptor, p) != p) return XFER_SEEK_FAILED;
        return ems_write(file->descriptor, buffer, count) == count ? XFER_OK : XFER_FAILED;
    }
    if (disk_seek(file, position) != XFER_OK) return XFER_SEEK_FAILED;
    return pc::dos_write(file->descriptor, buffer, count) == count ? XFER_OK : XFER_FAILED;
}

TransferResult commit_data(const BlockFile* file) {
    if (file->in_ems) return XFER_OK;
    return pc::dos_commit(file->descriptor) == 0 ? XFER_OK : XFER_FAILED;
}
