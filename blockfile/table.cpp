// Record access to table blocks: tbl_open, tbl_close, tbl_field, tbl_count,
// tbl_read, tbl_write and tbl_append. A table block holds its field count,
// its field list (entries in the directory's layout) and then its records;
// records move one at a time through the table's single record buffer.
#include <cstring>

#include "blockfile/blockfile.h"
#include "blockfile/directory.h"
#include "blockfile/transfer.h"
#include "pc/pc.h"

namespace {

// Zero bytes after the record that no transfer touches, so that a caller
// reading the first element of a field through its pointer stays inside
// the buffer even when a damaged field list gives the field fewer bytes.
constexpr uint32_t RECORD_SLACK = 8;

struct RecordCodes {
    int16_t seek, transfer;
};

RecordCodes record_codes(const Table* t) {
    return t->file->in_ems ? RecordCodes{-4, -5} : RecordCodes{-2, -3};
}

int16_t code_of(TransferResult r, RecordCodes c) {
    return r == XFER_OK ? 0 : r == XFER_SEEK_FAILED ? c.seek : c.transfer;
}

void free_table(Table* t) {
    pc::far_free(t->record_buffer);
    pc::far_free(t->field_pointers);
    pc::far_free(t->field_list);
    pc::far_free(t);
}

// Reads the field count and list and lays out the record; false when they
// cannot be read or do not fit the block.
bool load_fields(Table* t, uint64_t offset, uint32_t block_size) {
    uint8_t count[2];
    if (read_at(t->file, offset, count, 2) != XFER_OK) return false;
    t->field_count = get_le16(count);
    uint32_t list_bytes = DIR_ENTRY_SIZE * t->field_count;
    // A field list longer than its block would count the following blocks'
    // bytes as records (docs/BEHAVIOUR.md, Mends).
    if (list_bytes > 0xFFFF || 2 + list_bytes > block_size) return false;
    t->field_list = static_cast<DirEntry*>(pc::far_alloc(list_bytes));
    if (!t->field_list) return false;
    if (read_at(t->file, offset + 2, t->field_list, static_cast<uint16_t>(list_bytes)) != XFER_OK)
        return false;

    uint32_t record = 0;
    for (int j = 0; j < t->field_count; ++j) record += entry_size(&t->field_list[j]) & 0xFFFF;
    // A record is at most 65535 bytes (docs/BEHAVIOUR.md, Mends); one of 0
    // bytes has no record count, so such a table is not opened.
    if (record == 0 || record > 0xFFFF) return false;
    t->record_size = static_cast<uint16_t>(record);

    t->field_pointers = static_cast<uint8_t**>(pc::far_alloc(sizeof(uint8_t*) * t->field_count));
    t->record_buffer = static_cast<uint8_t*>(pc::far_alloc(record + RECORD_SLACK));
    if (!t->field_pointers || !t->record_buffer) return false;
    std::memset(t->record_buffer, 0, record + RECORD_SLACK);
    uint32_t at = 0;
    for (int j = 0; j < t->field_count; ++j) {
        t->field_pointers[j] = t->record_buffer + at;
        at += entry_size(&t->field_list[j]) & 0xFFFF;
    }
    t->data_start = static_cast<uint32_t>(offset + 2 + list_bytes);
    t->record_count = static_cast<int32_t>((block_size - (2 + list_bytes)) / record);
    return true;
}

}  // namespace

Table* tbl_open(BlockFile* file, const char* name) {
    if (!file || !name) return nullptr;
    uint64_t offset;
    int i = dir_walk(file, name, false, &offset);
    if (i < 0) return nullptr;
    uint32_t size = entry_size(&file->directory[i]);
    if (offset + size > BLK_OFFSET_LIMIT) return nullptr;

    Table* t = static_cast<Table*>(pc::far_alloc(sizeof(Table)));
    if (!t) return nullptr;
    *t = Table{file, static_cast<int16_t>(i), 0, 0, 0, 0, nullptr, nullptr, nullptr, 0};
    // Only the last block can grow without moving another one.
    t->growth_limit =
        dir_last_in_use(file, i) ? TABLE_GROWTH_LIMIT : static_cast<uint32_t>(offset + size);
    if (!load_fields(t, offset, size)) {
        free_table(t);
        return nullptr;
    }
    return t;
}

void tbl_close(Table* table) {
    if (table) free_table(table);
}

uint8_t* tbl_field(Table* table, const char* name) {
    if (!table || !name) return nullptr;
    for (int j = 0; j < table->field_count; ++j)
        if (blk_name_equal(table->field_list[j].name, name)) return table->field_pointers[j];
    return nullptr;
}

int32_t tbl_count(const Table* table) { return table ? table->record_count : 0; }

int16_t tbl_read(Table* table, int32_t k) {
    if (!table || k < 0 || k >= table->record_count) return -1;
    uint64_t position = table->data_start + static_cast<uint64_t>(k) * table->record_size;
    return code_of(read_at(table->file, position, table->record_buffer, table->record_size),
                   record_codes(table));
}

int16_t tbl_write(Table* table, int32_t k) {
    if (!table || k < 0 || k >= table->record_count) return -1;
    uint64_t position = table->data_start + static_cast<uint64_t>(k) * table->record_size;
    return code_of(write_at(table->file, position, table->record_buffer, table->record_size),
                   record_codes(table));
}

int16_t tbl_append(Table* table) {
    if (!table) return -1;
    BlockFile* file = table->file;
    uint64_t position =
        table->data_start + static_cast<uint64_t>(table->record_count) * table->record_size;
    if (position + table->record_size > table->growth_limit) return -1;
    // A block added after the table since it was opened now follows it;
    // a record appended would overwrite that block (docs/BEHAVIOUR.md, Mends).
    if (!dir_last_in_use(file, table->entry_index)) return -1;

    RecordCodes c = record_codes(table);
    int16_t r = code_of(write_at(file, position, table->record_buffer, table->record_size), c);
    if (r == 0 && commit_data(file) != XFER_OK) r = c.transfer;  // the record before the entry that counts it
    if (r != 0) return r;

    table->record_count += 1;
    DirEntry* e = &file->directory[table->entry_index];
    set_entry_size(e, entry_size(e) + table->record_size);
    TransferResult w = write_at(
        file, DIRECTORY_OFFSET + DIR_ENTRY_SIZE * static_cast<uint32_t>(table->entry_index), e,
        DIR_ENTRY_SIZE);
    if (w == XFER_OK) return 0;
    return w == XFER_SEEK_FAILED ? (file->in_ems ? -8 : -6) : (file->in_ems ? -9 : -7);
}
