// The EMS page frame: four 16 KiB physical pages that show logical pages of
// the store. A page is shown by copying it in from the store's mapping;
// what the program changed there is copied back when the page leaves, when
// the handle table is about to change, before the store's lock is let go,
// and at the end of the program. A copy of what came in tells which parts
// changed, so a page only read writes nothing back and the changes another
// program made to other parts of it stay. A write-back reaches the store
// only while the allocation still owns that page: one freed meanwhile, by
// any program, gets nothing. The same store page shown at two physical
// pages at once is mapped at both instead, so that the two are one memory.
#pragma once

#include <array>
#include <cstdint>

#include "pc/ems_store.h"

namespace pc::ems {

// A logical page of an allocation and the store page that holds it.
struct Shown {
    uint16_t handle = 0;
    uint32_t serial = 0;
    uint16_t logical = 0;
    uint16_t page = 0;
    bool operator==(const Shown&) const = default;
};

class Frame {
public:
    static constexpr int PAGES = 4;
    // The frame at linear address linear of the machine's memory.
    void attach(Store* store, uint32_t linear);
    // Writes back and shows nothing more.
    void detach();
    // Shows s at physical page p: 0, 83h when the allocation no longer
    // owns the page (freed meanwhile), 80h when the store cannot be used.
    uint8_t show(int p, const Shown& s);
    void hide(int p);
    // Copies back what changed, as far as its allocation still owns it;
    // the store's lock is held and t is its table.
    void write_back(const Table& t);
    // Takes the lock for it (at the end of the program).
    void write_back();

private:
    enum class Kind { empty, copied, mapped };
    struct Slot {
        Kind kind = Kind::empty;
        Shown shown;
        uint32_t seen = 0;  // the store's data writes when the copy was last current
    };
    uint8_t* at(int p) const;
    uint8_t* copy_of(int p) const { return copies_ + static_cast<std::size_t>(p) * PAGE_BYTES; }
    bool changed(int p) const;
    void take_in(int p);
    void refresh(int p);
    void leave(int p);
    bool map_live(int p, bool comes_in);

    Store* store_ = nullptr;
    uint32_t linear_ = 0;
    uint8_t* copies_ = nullptr;  // what each copied page held when it came in
    std::array<Slot, PAGES> slots_{};
    int leaving_ = -1;  // the page whose write-back is its last
};

}  // namespace pc::ems
