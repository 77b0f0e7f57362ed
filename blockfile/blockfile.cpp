// Opening and closing a block file, finding a block and reading it whole.
#include "blockfile/blockfile.h"

#include <cstring>

#include "blockfile/directory.h"
#include "blockfile/transfer.h"
#include "ems/ems.h"
#include "pc/pc.h"

namespace {

// The directory is read into one buffer of at most 65535 bytes.
constexpr uint32_t DIRECTORY_LIMIT = 0xFFFF;

bool is_directory_entry(const DirEntry& e) {
    return std::memcmp(e.name, "Directory", 9) == 0 && entry_type(&e) == BT_DIRECTORY;
}

// Reads and checks entry 0, then the whole directory; false on any failure.
bool load_directory(BlockFile* file) {
    DirEntry first;
    if (read_at(file, DIRECTORY_OFFSET, &first, DIR_ENTRY_SIZE) != XFER_OK) return false;
    if (!is_directory_entry(first)) return false;
    uint32_t size = entry_size(&first);
    // A larger directory cannot be held; it is refused rather than read
    // cut to 16 bits (docs/BEHAVIOUR.md, Mends).
    if (size > DIRECTORY_LIMIT) return false;
    file->directory_size = size;
    file->entry_count = static_cast<int16_t>(size / DIR_ENTRY_SIZE);
    file->directory = static_cast<DirEntry*>(pc::far_alloc(size));
    if (!file->directory) return false;
    return read_at(file, DIRECTORY_OFFSET, file->directory, static_cast<uint16_t>(size)) ==
           XFER_OK;
}

BlockFile* open_with(const char* path, int access) {
    if (!path) return nullptr;
    BlockFile* file = static_cast<BlockFile*>(pc::far_alloc(sizeof(BlockFile)));
    if (!file) return nullptr;
    *file = BlockFile{0, 0, 0, 0, nullptr, {}};

    // A pseudo-file of the path's name is the file; the disk is not examined.
    // It is held from here to the close, as the disk file is by its open for
    // writing: a second writer placing blocks by the directory it read would
    // write over the first one's new blocks (docs/BEHAVIOUR.md, Mends). The
    // name is looked for again once held: it may have gone meanwhile.
    char name8[8];
    ems_pseudo_name(path, name8);
    uint16_t handle = ems_find_name(name8);
    if (handle != 0) {
        if (!pc::ems_hold(name8)) {
            pc::far_free(file);
            return nullptr;
        }
        handle = ems_find_name(name8);
        if (handle == 0) pc::ems_let_go(name8);
    }
    if (handle != 0) {
        file->descriptor = handle;
        file->in_ems = 1;
        std::memcpy(file->pseudo_name, name8, 8);
    } else {
        int fd = pc::dos_open(path, access);
        if (fd < 0 || fd > 0xFFFF) {
            if (fd >= 0) pc::dos_close(fd);
            pc::far_free(file);
            return nullptr;
        }
        file->descriptor = static_cast<uint16_t>(fd);
    }

    if (!load_directory(file)) {
        // Not handed out, so not the caller's to close. The stream is let
        // go as blk_close does: a readout may map another page into its
        // window before the next open (docs/BEHAVIOUR.md, Mends).
        if (file->in_ems) {
            ems_forget();
            pc::ems_let_go(file->pseudo_name);
        } else {
            pc::dos_close(file->descriptor);
        }
        pc::far_free(file->directory);
        pc::far_free(file);
        return nullptr;
    }
    return file;
}

}  // namespace

BlockFile* blk_open(const char* path) { return open_with(path, pc::DOS_READ_WRITE); }

// A file that may not be written (read-only, or on a read-only disk) can
// still be read (docs/BEHAVIOUR.md, Mends).
BlockFile* blk_open_read(const char* path) { return open_with(path, pc::DOS_READ); }

int16_t blk_close(BlockFile* file) {
    if (!file) return -1;
    int16_t result = 0;
    if (file->in_ems) {
        ems_forget();
        pc::ems_let_go(file->pseudo_name);
    } else {
        result = pc::dos_close(file->descriptor) == 0 ? 0 : -1;
    }
    pc::far_free(file->directory);
    pc::far_free(file);
    return result;
}

DirEntry* blk_find(BlockFile* file, const char* name) {
    if (!file || !name) return nullptr;
    uint64_t offset;
    int i = dir_walk(file, name, false, &offset);
    return i < 0 ? nullptr : &file->directory[i];
}

uint8_t* blk_read(BlockFile* file, const char* name) {
    if (!file || !name) return nullptr;
    uint64_t offset;
    int i = dir_walk(file, name, false, &offset);
    if (i < 0) return nullptr;
    uint32_t size = entry_size(&file->directory[i]);
    // A block read whole fits a 16-bit buffer; a larger one is refused
    // rather than read cut short (docs/BEHAVIOUR.md, Mends).
    if (size > 0xFFFF) return nullptr;
    uint8_t* data = static_cast<uint8_t*>(pc::far_alloc(size));
    if (!data) return nullptr;
    if (read_at(file, offset, data, static_cast<uint16_t>(size)) != XFER_OK) {
        pc::far_free(data);
        return nullptr;
    }
    return data;
}
