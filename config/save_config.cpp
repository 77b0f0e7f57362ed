// save_config: the settings and the regions back into IMAGE.CFG. The writes
// keep their order; their results are gathered so that a save that did not
// go through is never taken for one that did (docs/BEHAVIOUR.md, Mends).
#include <algorithm>
#include <cstring>

#include "blockfile/blockfile.h"
#include "config/config_file.h"
#include "config/exit.h"
#include "config/record.h"
#include "config/track_fields.h"

namespace {

// Creates the Track table: 8 fields, 29-byte records, no record yet.
int16_t create_track_table(BlockFile* f) {
    auto* value = static_cast<TableValue*>(blk_new_value(BT_TABLE, 8));
    if (!value) return -1;
    for (int j = 0; j < 8; ++j)
        blk_set_field(value, j, TRACK_LAYOUT[j].name, TRACK_LAYOUT[j].code, TRACK_LAYOUT[j].count);
    const int16_t result = blk_write(f, "Track", BT_TABLE, 0, value);
    blk_free_value(BT_TABLE, value);
    return result;
}

// A table is created only where there is no block of its name: one that
// does not open as a table (no memory, a damaged field list, another
// type) is left as it is, since writing a table over it would drop its
// records (docs/BEHAVIOUR.md, Mends).
bool block_in_use(BlockFile* f, const char* name) {
    const DirEntry* e = blk_find(f, name);
    return e && entry_type(e) != BT_FREE;
}

// Writes region slot k over record k or appends it; records are never
// removed, so a Track table only grows. Slots past REGION_SLOTS do not
// exist: records beyond them stay as they are.
bool write_regions(BlockFile* f, Table* table) {
    TrackFields fields;
    if (!find_track_fields(table, fields)) {
        tbl_close(table);
        blk_close(f);
        config_exit(23);
    }
    bool ok = true;
    const int32_t n = std::min<int32_t>(std::max(track_records, region_count), REGION_SLOTS);
    for (int32_t k = 0; k < n; ++k) {
        // The record as it stands, so that fields other than the eight keep
        // their values; a new record starts from zeros (docs/BEHAVIOUR.md,
        // Mends).
        const bool in_table = tbl_count(table) > k;
        if (!in_table) {
            std::memset(table->record_buffer, 0, table->record_size);
        } else if (tbl_read(table, k) != 0) {
            // One that cannot be read (a file cut short inside it) is left as
            // it is: the load gave its slot nothing of it, and writing it
            // would run past the end of the file. Only a region put into
            // that slot since is lost, and said so (docs/BEHAVIOUR.md, Mends).
            ok = ok && regions[k].Groups == 0;
            continue;
        }
        region_to_track(regions[k], fields);
        const int16_t result = in_table ? tbl_write(table, k) : tbl_append(table);
        ok = ok && result == 0;
    }
    return ok;
}

}  // namespace

int16_t save_config() {
    BlockFile* f = blk_open(CONFIG_PATH);
    if (!f) config_exit(22);

    bool ok = true;
    const uint8_t mpp = static_cast<uint8_t>(MPP_mode);
    ok = blk_write(f, "Exposure", BT_U32, 4, &Exposure) == 0 && ok;
    ok = blk_write(f, "Set_exposure", BT_U32, 4, &Exposure) == 0 && ok;
    ok = blk_write(f, "MPP_mode", BT_U8, 1, &mpp) == 0 && ok;
    ok = blk_write(f, "High_gain", BT_U8, 1, &High_gain) == 0 && ok;

    Table* table = tbl_open(f, "Track");
    if (!table && !block_in_use(f, "Track")) {
        create_track_table(f);
        table = tbl_open(f, "Track");
    }
    const bool regions_to_write = track_records != 0 || region_count != 0;
    if (!table) {
        ok = ok && !regions_to_write;
    } else {
        if (regions_to_write) ok = write_regions(f, table) && ok;
        tbl_close(table);
    }
    blk_close(f);
    return ok ? 0 : -1;
}
