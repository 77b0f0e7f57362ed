// The block file library: opens a block file by path (the EMS pseudo-file
// of the path's name when there is one, else the disk file), keeps its
// directory in memory while it is open, reads typed values, stores values
// (a new name takes the first free directory entry) and gives record access
// to table blocks. It never prints and never closes a file by itself. A
// file is held by one program at a time, from its open to its close.
//
// Pointers are null on failure and integer results 0 on success or a
// negative code naming the step that failed. Every buffer the library hands
// out comes from the far heap; blk_read's buffer is released with
// pc::far_free (or blk_free_value with the block's type).
#pragma once

#include <cstdint>

#include "blockfile/format.h"

struct BlockFile {
    uint16_t descriptor;      // DOS file handle, or the pseudo-file's EMS handle
    uint16_t in_ems;          // 1 for a pseudo-file
    int16_t entry_count;      // N = directory_size / 24
    uint32_t directory_size;  // size of entry 0
    DirEntry* directory;      // directory_size bytes, entry 0 included
    char pseudo_name[8];      // the pseudo-file held, for its let-go at the close
};

struct Table {
    BlockFile* file;          // not owned; stays open while the table is
    int16_t entry_index;      // directory entry of the table block
    uint32_t growth_limit;    // largest file offset an appended record may end at
    uint16_t record_size;     // S
    int32_t record_count;     // R
    uint16_t field_count;     // F
    DirEntry* field_list;     // F entries
    uint8_t** field_pointers; // F pointers into record_buffer
    uint8_t* record_buffer;   // S bytes, the one record reads fill and writes store
    uint32_t data_start;      // file offset of record 0
};

// The field list of a table to be created with blk_write.
struct TableValue {
    uint16_t field_count;
    DirEntry* entries;
};

// Growth limit of a table that is the last block in use (64 MiB).
constexpr uint32_t TABLE_GROWTH_LIMIT = 67108864;

BlockFile* blk_open(const char* path);
// As blk_open, the disk file opened for reading only: every write fails.
BlockFile* blk_open_read(const char* path);
int16_t blk_close(BlockFile* file);
DirEntry* blk_find(BlockFile* file, const char* name);
uint8_t* blk_read(BlockFile* file, const char* name);

// The first element of a block of exactly the getter's type, or def.
uint8_t blk_get_u8(BlockFile* file, const char* name, uint8_t def);
uint16_t blk_get_u16(BlockFile* file, const char* name, uint16_t def);
int16_t blk_get_s16(BlockFile* file, const char* name, int16_t def);
uint32_t blk_get_u32(BlockFile* file, const char* name, uint32_t def);

// Stores a value: length bytes of source for a scalar type, or the
// TableValue source for BT_TABLE (length unused). 0 or -1..-16.
int16_t blk_write(BlockFile* file, const char* name, uint16_t type, uint32_t length,
                  const void* source);

void* blk_new_value(uint16_t type, uint16_t count);
void blk_set_field(TableValue* value, int j, const char* name, uint16_t code, uint16_t count);
void blk_free_value(uint16_t type, void* value);

Table* tbl_open(BlockFile* file, const char* name);
void tbl_close(Table* table);
uint8_t* tbl_field(Table* table, const char* name);
int32_t tbl_count(const Table* table);
int16_t tbl_read(Table* table, int32_t k);   // 0 or -1..-5
int16_t tbl_write(Table* table, int32_t k);  // 0 or -1..-5
int16_t tbl_append(Table* table);            // 0 or -1..-9
