// load_config: IMAGE.CFG into the configuration record. Every block is read
// with the getter of its type and the setting's current value as default,
// so a missing block or one of another type leaves the setting as it was.
#include <algorithm>
#include <cstring>

#include "blockfile/blockfile.h"
#include "camera/board.h"
#include "config/config_file.h"
#include "config/exit.h"
#include "config/globals.h"
#include "config/record.h"
#include "config/track_fields.h"

namespace {

// Bit field of a 16-bit word from bit 0 of a U8 block; the default is the
// bit as it stands.
void read_flag(BlockFile* f, const char* name, uint16_t& word, uint16_t bit) {
    const uint8_t v = blk_get_u8(f, name, (word & bit) ? 1 : 0);
    word = static_cast<uint16_t>((v & 1) ? (word | bit) : (word & ~bit));
}

void read_blocks(BlockFile* f) {
    CameraDescription& c = camera;
    c.Serial_size = blk_get_u16(f, "Serial_size", c.Serial_size);
    c.Parallel_size = blk_get_u16(f, "Parallel_size", c.Parallel_size);
    c.Prescan = blk_get_u16(f, "Prescan", c.Prescan);
    c.Postscan = blk_get_u16(f, "Postscan", c.Postscan);
    c.Parallel_delay = blk_get_u16(f, "Parallel_delay", c.Parallel_delay);
    c.Parallel_states = blk_get_u16(f, "Parallel_states", c.Parallel_states);
    read_flag(f, "Frame_capable", c.flags, CAP_FRAME);
    read_flag(f, "MPP_expose_cap", c.flags, CAP_MPP_EXPOSE);
    read_flag(f, "MPP_clock_cap", c.flags, CAP_MPP_CLOCK);
    read_flag(f, "High_hwell", c.flags, CAP_HIGH_HWELL);

    Exposure = blk_get_u32(f, "Exposure", Exposure);
    MPP_mode = blk_get_u8(f, "MPP_mode", static_cast<uint8_t>(MPP_mode));
    board_copy.ad_rate = blk_get_u8(f, "A/D_rate", board_copy.ad_rate);
    c.ad = static_cast<uint8_t>((c.ad & ~0x07) | (board_copy.ad_rate % 8));
    const uint8_t bits = blk_get_u8(f, "A/D_bits", static_cast<uint8_t>(c.ad >> 3));
    c.ad = static_cast<uint8_t>((c.ad & 0x07) | (bits % 32) << 3);
    read_flag(f, "Frame", c.mode, MODE_FRAME);
    High_gain = blk_get_u8(f, "High_gain", High_gain);
    Light_exposure = blk_get_u8(f, "Light_exposure", Light_exposure);
    Clear_count = blk_get_u8(f, "Clear_count", Clear_count);

    const uint8_t open_delay = blk_get_u8(f, "Shutter_o_delay", static_cast<uint8_t>(board_copy.shutter_o_delay));
    board_copy.shutter_o_delay = open_delay;
    c.mode = static_cast<uint16_t>((c.mode & ~(0xFF << MODE_SHUTTER_O_SHIFT)) | open_delay << MODE_SHUTTER_O_SHIFT);
    const uint8_t close_delay = blk_get_u8(f, "Shutter_c_delay", static_cast<uint8_t>(board_copy.shutter_c_delay));
    board_copy.shutter_c_delay = close_delay;
    c.Shutter_c_delay = close_delay;
    c.Preamp_delay = blk_get_u8(f, "Preamp_delay", 100);

    CCD_orient = blk_get_u8(f, "CCD_orient", CCD_orient);
    swap_axes = static_cast<int16_t>(CCD_orient & 1);
    mirror_x = static_cast<int16_t>(CCD_orient & 2);
    mirror_y = static_cast<int16_t>(CCD_orient & 4);
    KV310_base = blk_get_u16(f, "KV310_base", KV310_base);
    Cursor_x = blk_get_s16(f, "Cursor_x", Cursor_x);
    Cursor_y = blk_get_s16(f, "Cursor_y", Cursor_y);

    c.mode = static_cast<uint16_t>((c.mode & ~MODE_BASE_MASK) | ((KV310_base >> 4) % 32));
}

// The regions from the Track table. Records past the region slots are not
// read (docs/BEHAVIOUR.md). 23 when a field is missing (file and table
// closed), else 0.
int16_t read_regions(BlockFile* f) {
    Table* table = tbl_open(f, "Track");
    if (!table) {
        track_records = 0;
        region_count = 0;
        current_region = -1;
        return 0;
    }
    track_records = tbl_count(table);
    TrackFields fields;
    if (!find_track_fields(table, fields)) {
        tbl_close(table);
        blk_close(f);
        return 23;
    }
    const int32_t slots = std::min<int32_t>(track_records, REGION_SLOTS);
    int32_t count = 0;
    for (int32_t k = 0; k < slots; ++k) {
        // A record that cannot be read (a file cut short) is an empty slot,
        // not a copy of the one before it (docs/BEHAVIOUR.md, Mends).
        if (tbl_read(table, k) != 0) std::memset(table->record_buffer, 0, table->record_size);
        Region& r = regions[k];
        track_to_region(fields, r);
        // Sums and sizes compared as signed 16-bit numbers.
        if (static_cast<int16_t>(r.Ser_offset + r.Ser_size) > static_cast<int16_t>(camera.Serial_size) ||
            static_cast<int16_t>(r.Par_offset + r.Par_size) > static_cast<int16_t>(camera.Parallel_size)) {
            if (r.Active != 0) disabled_at_load = static_cast<uint16_t>(disabled_at_load | 1u << k);
            r.Active = 0;
        }
        if (r.Groups != 0) ++count;
    }
    region_count = count;
    current_region = 0;
    tbl_close(table);
    return 0;
}

}  // namespace

int16_t load_config_from(const char* path) {
    // Read only: a file config may not write is still the camera's
    // (docs/BEHAVIOUR.md, Mends).
    BlockFile* f = blk_open_read(path);
    if (!f) return 22;
    read_blocks(f);
    if (read_regions(f) != 0) return 23;
    blk_close(f);
    return 0;
}

void load_config() {
    if (load_config_from(CONFIG_PATH) == 23) config_exit(23);
}
