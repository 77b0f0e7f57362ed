// The copying EMS page frame (ems_frame.h).
//
// A copied page and the copy of what came in are compared in parts of
// PART bytes: only the parts that differ are written back, so a page only
// read costs one comparison and no write into the store (a write would
// make the file's page dirty for nothing), and two programs that change
// different parts of one page both keep their change.
#include "pc/ems_frame.h"

#include <cstring>

#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc::ems {
namespace {

constexpr uint32_t PART = 1024;

// The allocation s names still owns its page.
bool owns(const Table& t, const Shown& s) {
    if (s.handle >= HANDLES) return false;
    const Handle& h = t.handles[s.handle];
    return h.open && h.serial == s.serial && s.logical < h.pages.size() && h.pages[s.logical] == s.page;
}

}  // namespace

void Frame::attach(Store* store, uint32_t linear) {
    store_ = store;
    linear_ = linear;
    if (!copies_) copies_ = host::reserve(static_cast<std::size_t>(PAGES) * PAGE_BYTES);
    slots_ = {};
    store_->set_before_unlock([this](const Table& t) { write_back(t); });
}

void Frame::detach() {
    if (!store_) return;
    write_back();
    store_->set_before_unlock(nullptr);
    slots_ = {};
    store_ = nullptr;
}

uint8_t* Frame::at(int p) const { return linear_ptr(linear_ + static_cast<uint32_t>(p) * PAGE_BYTES); }

bool Frame::changed(int p) const {
    return slots_[p].kind == Kind::copied && std::memcmp(at(p), copy_of(p), PAGE_BYTES) != 0;
}

void Frame::write_back(const Table& t) {
    if (!store_) return;
    bool wrote = false;
    for (int p = 0; p < PAGES; ++p) {
        Slot& s = slots_[p];
        if (s.kind != Kind::copied) continue;
        if (!owns(t, s.shown)) {
            // Freed or shrunk meanwhile: the page may be another's now, and
            // what the program wrote there reaches nobody
            // (docs/BEHAVIOUR.md, Mends).
            s.kind = Kind::empty;
            continue;
        }
        uint8_t *frame = at(p), *copy = copy_of(p), *store = store_->page_data(s.shown.page);
        for (uint32_t off = 0; off < PAGE_BYTES; off += PART) {
            if (std::memcmp(frame + off, copy + off, PART) == 0) continue;
            std::memcpy(store + off, frame + off, PART);
            if (p != leaving_) std::memcpy(copy + off, frame + off, PART);  // a page leaving needs no copy
            wrote = true;
        }
    }
    if (!wrote) return;
    uint32_t before = store_->data_writes();
    store_->note_data_written();
    // A copy that was current is current still: the change was its own.
    for (Slot& s : slots_)
        if (s.kind == Kind::copied && s.seen == before) s.seen = before + 1;
}

void Frame::write_back() {
    if (!store_) return;
    for (int p = 0; p < PAGES; ++p)
        if (changed(p)) {
            store_->flush();
            return;
        }
}

void Frame::take_in(int p) {
    Slot& s = slots_[p];
    s.seen = store_->data_writes();
    std::memcpy(at(p), store_->page_data(s.shown.page), PAGE_BYTES);
    std::memcpy(copy_of(p), at(p), PAGE_BYTES);
    s.kind = Kind::copied;
    note_remap(linear_ + static_cast<uint32_t>(p) * PAGE_BYTES);
}

// Takes in what other programs changed in the page since it came in, part
// by part; a part this program changed too keeps this program's bytes.
void Frame::refresh(int p) {
    Slot& s = slots_[p];
    uint32_t now = store_->data_writes();
    uint8_t *frame = at(p), *copy = copy_of(p);
    const uint8_t* store = store_->page_data(s.shown.page);
    for (uint32_t off = 0; off < PAGE_BYTES; off += PART) {
        if (std::memcmp(store + off, copy + off, PART) == 0) continue;
        if (std::memcmp(frame + off, copy + off, PART) == 0) std::memcpy(frame + off, store + off, PART);
        std::memcpy(copy + off, store + off, PART);
    }
    s.seen = now;
}

void Frame::leave(int p) {
    Slot& s = slots_[p];
    if (changed(p)) {
        leaving_ = p;
        store_->flush();
        leaving_ = -1;
    }
    if (s.kind == Kind::mapped) unmap_window(linear_ + static_cast<uint32_t>(p) * PAGE_BYTES, PAGE_BYTES);
    s = Slot{};
}

// Counted as a remap only where a page comes in, not where a page already
// shown becomes the mapped one.
bool Frame::map_live(int p, bool comes_in) {
    Slot& s = slots_[p];
    if (!host::map_file(at(p), PAGE_BYTES, store_->fd(), Store::page_offset(s.shown.page), false)) {
        s = Slot{};
        return false;
    }
    s.kind = Kind::mapped;
    if (comes_in) note_remap(linear_ + static_cast<uint32_t>(p) * PAGE_BYTES);
    return true;
}

uint8_t Frame::show(int p, const Shown& shown) {
    if (!store_) return 0x80;
    Slot& slot = slots_[p];
    if (slot.kind != Kind::empty && slot.shown == shown) {
        if (slot.kind == Kind::copied && slot.seen != store_->data_writes()) refresh(p);
        return 0;
    }
    leave(p);
    // The write-back may have found the table changed by another program.
    const Table* t = store_->table();
    if (!t) return 0x80;
    if (!owns(*t, shown)) return 0x83;
    slot.shown = shown;
    for (int q = 0; q < PAGES; ++q) {
        Slot& other = slots_[q];
        if (q == p || other.kind == Kind::empty || !(other.shown == shown)) continue;
        // One page at two places: both become the store's page itself.
        if (changed(q)) store_->flush();
        if (other.kind == Kind::copied && !map_live(q, false)) return 0x80;
        return map_live(p, true) ? 0 : 0x80;
    }
    take_in(p);
    return 0;
}

void Frame::hide(int p) {
    if (!store_) return;
    leave(p);
    unmap_window(linear_ + static_cast<uint32_t>(p) * PAGE_BYTES, PAGE_BYTES);
}

}  // namespace pc::ems
