// Field lookup and record copies of the Track table.
#include "config/track_fields.h"

namespace {

int16_t element(const uint8_t* p) { return static_cast<int16_t>(get_le16(p)); }
void set_element(uint8_t* p, int16_t v) { put_le16(p, static_cast<uint16_t>(v)); }

}  // namespace

bool find_track_fields(Table* table, TrackFields& f) {
    uint8_t** slots[] = {&f.Par_offset, &f.Par_size, &f.Ser_offset, &f.Ser_size,
                         &f.Active,     &f.Groups,   &f.Serial_bin, &f.Parallel_bin};
    const char* names[] = {"Par_offset", "Par_size", "Ser_offset", "Ser_size",
                           "Active",     "Groups",   "Serial_bin", "Parallel_bin"};
    for (int i = 0; i < 8; ++i) {
        *slots[i] = tbl_field(table, names[i]);
        if (!*slots[i]) return false;
    }
    return true;
}

void track_to_region(const TrackFields& f, Region& r) {
    r.Par_offset = element(f.Par_offset);
    r.Par_size = element(f.Par_size);
    r.Ser_offset = element(f.Ser_offset);
    r.Ser_size = element(f.Ser_size);
    r.Active = *f.Active;
    r.Groups = element(f.Groups);
    r.Serial_bin = element(f.Serial_bin);
    r.Parallel_bin = element(f.Parallel_bin);
}

void region_to_track(const Region& r, const TrackFields& f) {
    set_element(f.Par_offset, r.Par_offset);
    set_element(f.Par_size, r.Par_size);
    set_element(f.Ser_offset, r.Ser_offset);
    set_element(f.Ser_size, r.Ser_size);
    *f.Active = static_cast<uint8_t>(r.Active);
    set_element(f.Groups, r.Groups);
    set_element(f.Serial_bin, r.Serial_bin);
    set_element(f.Parallel_bin, r.Parallel_bin);
}
