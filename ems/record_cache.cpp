// The record cache: records of any handle reached through three slots on
// physical pages 0..2, least recently used out first. A record inside one
// page is served in place; one that crosses a page end is served as a heap
// copy, written back when its slot is next chosen or at the flush.
#include <cstring>

#include "ems/ems.h"
#include "ems/layer.h"
#include "pc/pc.h"

namespace {

constexpr int SLOTS = 3;
constexpr int16_t FREE_AGE = 0x7FFF;

struct Slot {
    uint16_t handle;      // 0: free
    uint8_t* window;
    uint8_t* split;       // copy of a split record still to be written back
    int16_t age;          // larger = older; FREE_AGE for a free slot
    int16_t split_page;
    uint16_t split_offset;
    uint16_t split_length;
    int16_t mapped;       // logical page in the slot's physical page, -1 unknown
};

Slot slots[SLOTS];

void map_slot(int i, int16_t page) {
    ems_map(i, slots[i].handle, static_cast<uint16_t>(page));  // errors go unseen, as documented
    slots[i].mapped = page;
}

void write_back(int i) {
    Slot& s = slots[i];
    uint32_t first = EMS_PAGE - s.split_offset;
    if (s.mapped != s.split_page) map_slot(i, s.split_page);
    std::memcpy(s.window + s.split_offset, s.split, first);
    int16_t next = static_cast<int16_t>(s.split_page + 1);
    if (s.mapped != next) map_slot(i, next);
    std::memcpy(s.window, s.split + first, s.split_length - first);
    pc::far_free(s.split);
    s.split = nullptr;
}

int choose(uint16_t handle) {
    int chosen = -1;
    for (int i = 0; i < SLOTS && chosen < 0; ++i)
        if (slots[i].handle == handle) chosen = i;
    if (chosen < 0) {
        int16_t best = 0;
        chosen = 0;
        for (int i = 0; i < SLOTS; ++i)
            if (slots[i].handle == 0 || slots[i].age > best) chosen = i, best = slots[i].age;
    }
    if (slots[chosen].split) write_back(chosen);
    slots[chosen].age = 0;
    // Ages stop at the free slots' mark instead of wrapping negative, which
    // would make the oldest slot look the newest (docs/BEHAVIOUR.md, Mends).
    for (Slot& s : slots)
        if (s.handle != 0 && s.age < FREE_AGE) ++s.age;
    slots[chosen].handle = handle;
    slots[chosen].mapped = -1;
    return chosen;
}

}  // namespace

void ems_cache_reset() {
    for (Slot& s : slots) {
        pc::far_free(s.split);
        s = Slot{};
    }
}

int ems_cache_init() {
    uint16_t version = ems_version();
    if (version == 0xFFFF || version < 0x32) return 0;
    uint8_t* frame = ems_page_frame();
    if (!frame) return 0;
    for (int i = 0; i < SLOTS; ++i) {
        Slot& s = slots[i];
        s.handle = 0;
        s.window = frame + i * EMS_PAGE;
        s.split = nullptr;
        s.age = FREE_AGE;
        s.mapped = -1;
    }
    return 1;
}

void* ems_record(uint16_t handle, int16_t index, int16_t count, int16_t size) {
    if (!slots[0].window && !ems_cache_init()) return nullptr;
    int i = choose(handle);
    Slot& s = slots[i];
    int32_t position = static_cast<int32_t>(index) * size * count;
    int16_t page = static_cast<int16_t>(position / static_cast<int32_t>(EMS_PAGE));
    if (page != s.mapped) map_slot(i, page);
    int32_t last = ((static_cast<int32_t>(index) + 1) * size * count - 1) / static_cast<int32_t>(EMS_PAGE);
    uint16_t offset = static_cast<uint16_t>(position % static_cast<int32_t>(EMS_PAGE));
    if (last == page) return s.window + offset;

    uint16_t length = static_cast<uint16_t>(static_cast<int32_t>(size) * count);
    auto* copy = static_cast<uint8_t*>(pc::far_alloc(length));
    if (!copy) return nullptr;
    s.split = copy;
    s.split_page = page;
    s.split_offset = offset;
    s.split_length = length;
    uint32_t first = EMS_PAGE - offset;
    std::memcpy(copy, s.window + offset, first);
    map_slot(i, static_cast<int16_t>(page + 1));
    std::memcpy(copy + first, s.window, length - first);
    return copy;
}

void ems_cache_flush() {
    for (int i = 0; i < SLOTS; ++i) {
        Slot& s = slots[i];
        if (s.split) write_back(i);
        s.handle = 0;
        s.split = nullptr;
        s.age = FREE_AGE;
        s.mapped = -1;
    }
}
