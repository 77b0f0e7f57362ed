// Value buffers for blk_write: blk_new_value, blk_set_field for the field
// list of a new table, and blk_free_value.
#include <cstring>

#include "blockfile/blockfile.h"
#include "pc/pc.h"

void* blk_new_value(uint16_t type, uint16_t count) {
    if (type == BT_TABLE) {
        uint32_t bytes = DIR_ENTRY_SIZE * count;
        // The field list is written from one 16-bit buffer.
        if (bytes > 0xFFFF) return nullptr;
        TableValue* value = static_cast<TableValue*>(pc::far_alloc(sizeof(TableValue)));
        if (!value) return nullptr;
        value->field_count = count;
        value->entries = static_cast<DirEntry*>(pc::far_alloc(bytes));
        if (!value->entries) {
            pc::far_free(value);
            return nullptr;
        }
        std::memset(value->entries, 0, bytes);
        return value;
    }
    // No caller asks for another type; there is no element to size it by.
    uint32_t element = scalar_element_bytes(type);
    if (element == 0) return nullptr;
    uint32_t bytes = element * count;
    if (bytes > 0xFFFF) return nullptr;
    return pc::far_alloc(bytes);
}

void blk_set_field(TableValue* value, int j, const char* name, uint16_t code, uint16_t count) {
    if (!value || !name || j < 0 || j >= value->field_count) return;
    DirEntry* e = &value->entries[j];
    blk_name_copy(e->name, name);
    set_entry_type(e, code);
    // The size is a 16-bit number; the upper half stays 0.
    set_entry_size(e, static_cast<uint16_t>(count * field_element_bytes(code)));
}

void blk_free_value(uint16_t type, void* value) {
    if (!value) return;
    if (type == BT_TABLE) pc::far_free(static_cast<TableValue*>(value)->entries);
    pc::far_free(value);
}
