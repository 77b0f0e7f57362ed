// Field lookup and record copies of the Track table.
#include "config/track_fields.h"

#include <cstring>

namespace {

// The first element of a field: the bytes the field has of it, the rest 0
// (docs/BEHAVIOUR.md, Mends).
int16_t element(const TrackField& f) {
    if (f.bytes >= 2) return static_cast<int16_t>(get_le16(f.at));
    return f.bytes == 1 ? f.at[0] : 0;
}

// The whole field: the first element, then zero bytes.
void set_element(const TrackField& f, int16_t v) {
    std::memset(f.at, 0, f.bytes);
    if (f.bytes >= 2)
        put_le16(f.at, static_cast<uint16_t>(v));
    else if (f.bytes == 1)
        f.at[0] = static_cast<uint8_t>(v);
}

// The field tbl_field finds, with the size of the entry it belongs to.
bool find_field(Table* table, const char* name, TrackField& f) {
    f.at = tbl_field(table, name);
    if (!f.at) return false;
    f.bytes = 0;
    for (int j = 0; j < table->field_count; ++j)
        if (blk_name_equal(table->field_list[j].name, name)) {
            f.bytes = static_cast<uint16_t>(entry_size(&table->field_list[j]) & 0xFFFF);
            break;
        }
    return true;
}

}  // namespace

bool find_track_fields(Table* table, TrackFields& f) {
    TrackField* slots[] = {&f.Par_offset, &f.Par_size, &f.Ser_offset, &f.Ser_size,
                           &f.Active,     &f.Groups,   &f.Serial_bin, &f.Parallel_bin};
    const char* names[] = {"Par_offset", "Par_size", "Ser_offset", "Ser_size",
                           "Active",     "Groups",   "Serial_bin", "Parallel_bin"};
    for (int i = 0; i < 8; ++i)
        if (!find_field(table, names[i], *slots[i])) return false;
    return true;
}

void track_to_region(const TrackFields& f, Region& r) {
    r.Par_offset = element(f.Par_offset);
    r.Par_size = element(f.Par_size);
    r.Ser_offset = element(f.Ser_offset);
    r.Ser_size = element(f.Ser_size);
    r.Active = f.Active.bytes >= 1 ? f.Active.at[0] : 0;
    r.Groups = element(f.Groups);
    r.Serial_bin = element(f.Serial_bin);
    r.Parallel_bin = element(f.Parallel_bin);
}

void region_to_track(const Region& r, const TrackFields& f) {
    set_element(f.Par_offset, r.Par_offset);
    set_element(f.Par_size, r.Par_size);
    set_element(f.Ser_offset, r.Ser_offset);
    set_element(f.Ser_size, r.Ser_size);
    std::memset(f.Active.at, 0, f.Active.bytes);
    if (f.Active.bytes >= 1) f.Active.at[0] = static_cast<uint8_t>(r.Active);
    set_element(f.Groups, r.Groups);
    set_element(f.Serial_bin, r.Serial_bin);
    set_element(f.Parallel_bin, r.Parallel_bin);
}
