// The EMS page store file.
//
// Layout (little endian), the header is the first 16 KiB:
//   0    8  magic "KVPC EMS"
//   8    4  format version (2; 1 had no checksum, serials, owners or copy)
//   12   4  header bytes (16384)
//   16   4  page bytes (16384)
//   20   4  handle slots (255)
//   24   4  total pages (4..2048)
//   28   4  generation, moved on by every change
//   32   4  checksum (FNV-1a of the header with these 4 bytes 0)
//   36   4  serial the next allocation gets
//   40   16 the host's boot the owners below ran in
//   56   4  changes of page data so far (not in the checksum)
//   64   255 x 16  handles: u8 open, u8 0, u16 pages, u32 serial, 8 bytes name
//   4144 2048 x 4  page map: u16 owner handle (FFFFh free), u16 logical page
//   12336 255 x 12 owners: u32 pid (0 unknown), u64 start time
//   16384          the pages, 16 KiB each, room for 2048
//   COPY_AT        a copy of the header, written before it
// Every change writes the copy whole and then the header, so a program
// killed while it writes leaves one of them whole: a torn header is put
// back from the copy (docs/BEHAVIOUR.md, Mends). The file is never made
// smaller: a program of the machine may still have a page of it mapped.
#include "pc/ems_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "pc/host/posix.h"

namespace pc::ems {
namespace {

constexpr char MAGIC[8] = {'K', 'V', 'P', 'C', ' ', 'E', 'M', 'S'};
constexpr uint32_t FORMAT = 2, FIRST_FORMAT = 1;
constexpr uint32_t HANDLE_TABLE = 64, HANDLE_ENTRY = 16;
constexpr uint32_t PAGE_MAP = HANDLE_TABLE + HANDLES * HANDLE_ENTRY;
constexpr uint32_t OWNERS = PAGE_MAP + MAX_PAGES * 4, OWNER_ENTRY = 12;
constexpr uint32_t GENERATION_AT = 28, SERIAL_AT = 36, BOOT_AT = 40;
constexpr uint16_t FREE = 0xFFFF;
static_assert(OWNERS + HANDLES * OWNER_ENTRY <= HEADER_BYTES);

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }
void put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF, p[1] = v >> 8; }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Bytes a store of the first format has: header and pages only.
int64_t first_format_bytes(uint32_t pages) {
    return HEADER_BYTES + static_cast<int64_t>(pages) * PAGE_BYTES;
}

bool read_at(int fd, int64_t at, uint8_t* bytes, int64_t file_size) {
    std::memset(bytes, 0, HEADER_BYTES);
    int64_t n = file_size - at < HEADER_BYTES ? file_size - at : HEADER_BYTES;
    if (n <= 0) return true;
    return host::seek_file(fd, at, 0) == at && host::read_file(fd, bytes, static_cast<std::size_t>(n)) >= 0;
}

bool write_at(int fd, int64_t at, const uint8_t* bytes, std::size_t n) {
    return host::seek_file(fd, at, 0) == at && host::write_file(fd, bytes, n) == static_cast<int>(n);
}

}  // namespace

bool Handle::named() const {
    for (char c : name)
        if (c) return true;
    return false;
}

uint32_t Table::free_pages() const {
    uint32_t used = 0;
    for (const Handle& h : handles) used += static_cast<uint32_t>(h.pages.size());
    return used >= total ? 0 : total - used;
}

bool Table::empty() const {
    for (int i = 1; i < HANDLES; ++i)
        if (handles[i].open) return false;
    return handles[0].pages.empty();
}

void Table::open_handle(uint16_t h, const Owner& owner) {
    handles[h] = Handle{};
    handles[h].open = true;
    handles[h].serial = next_serial++;
    if (next_serial == 0) next_serial = 1;
    handles[h].owner = owner;
}

void Table::close_handle(uint16_t h) {
    handles[h] = Handle{};
    handles[h].open = h == 0;  // the system's handle always exists
}

// Out of line, so that the fuzzers' comparison tracing can leave this loop
// over the whole header out (fuzz/coverage_ignore.txt) wherever it is used.
[[gnu::noinline]] uint32_t header_checksum(const uint8_t* h) {
    uint32_t sum = 2166136261u;
    for (uint32_t i = 0; i < HEADER_BYTES; ++i) {
        bool left_out = (i >= CHECKSUM_AT && i < CHECKSUM_AT + 4) || (i >= DATA_WRITES_AT && i < DATA_WRITES_AT + 4);
        uint8_t b = left_out ? 0 : h[i];
        sum = (sum ^ b) * 16777619u;
    }
    return sum;
}

void encode(const Table& t, uint8_t* h) {
    std::memset(h, 0, HEADER_BYTES);
    std::memcpy(h, MAGIC, 8);
    put32(h + 8, FORMAT);
    put32(h + 12, HEADER_BYTES);
    put32(h + 16, PAGE_BYTES);
    put32(h + 20, HANDLES);
    put32(h + 24, t.total);
    put32(h + GENERATION_AT, t.generation);
    put32(h + SERIAL_AT, t.next_serial);
    std::memcpy(h + BOOT_AT, t.boot.data(), t.boot.size());
    for (uint32_t p = 0; p < MAX_PAGES; ++p) put16(h + PAGE_MAP + 4 * p, FREE);
    for (int i = 0; i < HANDLES; ++i) {
        const Handle& hd = t.handles[i];
        uint8_t* e = h + HANDLE_TABLE + i * HANDLE_ENTRY;
        e[0] = hd.open ? 1 : 0;
        put16(e + 2, static_cast<uint16_t>(hd.pages.size()));
        put32(e + 4, hd.serial);
        std::memcpy(e + 8, hd.name.data(), 8);
        uint8_t* o = h + OWNERS + i * OWNER_ENTRY;
        put32(o, hd.owner.pid);
        put64(o + 4, hd.owner.start);
        for (std::size_t l = 0; l < hd.pages.size(); ++l) {
            uint8_t* m = h + PAGE_MAP + 4 * hd.pages[l];
            put16(m, static_cast<uint16_t>(i));
            put16(m + 2, static_cast<uint16_t>(l));
        }
    }
    put32(h + CHECKSUM_AT, header_checksum(h));
}

Decoded decode(const uint8_t* h, int64_t file_size, Table& t, std::string& why) {
    if (file_size < HEADER_BYTES || std::memcmp(h, MAGIC, 8) != 0) {
        why = "not an EMS store of this machine";
        return Decoded::damaged;
    }
    uint32_t format = le32(h + 8);
    if (format != FORMAT && format != FIRST_FORMAT) {
        why = "store format " + std::to_string(format) + ", this machine reads format " + std::to_string(FORMAT);
        return Decoded::damaged;
    }
    bool first = format == FIRST_FORMAT;
    if (!first && le32(h + CHECKSUM_AT) != header_checksum(h)) {
        why = "the handle table is damaged (its checksum does not match)";
        return Decoded::torn;
    }
    if (le32(h + 12) != HEADER_BYTES || le32(h + 16) != PAGE_BYTES || le32(h + 20) != HANDLES) {
        why = "header sizes are not those of an EMS store";
        return Decoded::damaged;
    }
    t = Table{};
    t.total = le32(h + 24);
    t.generation = le32(h + GENERATION_AT);
    if (t.total < 4 || t.total > MAX_PAGES) {
        why = "page count " + std::to_string(t.total) + " out of range";
        return Decoded::damaged;
    }
    int64_t expected = first ? first_format_bytes(t.total) : STORE_BYTES;
    if (file_size < expected) {
        why = "file is " + std::to_string(file_size) + " bytes, " + std::to_string(expected) + " expected for " +
              std::to_string(t.total) + " pages";
        return Decoded::damaged;
    }
    if (!first) {
        t.next_serial = le32(h + SERIAL_AT);
        std::memcpy(t.boot.data(), h + BOOT_AT, t.boot.size());
    }
    for (int i = 0; i < HANDLES; ++i) {
        const uint8_t* e = h + HANDLE_TABLE + i * HANDLE_ENTRY;
        Handle& hd = t.handles[i];
        uint16_t pages = le16(e + 2);
        if (e[0] > 1 || (e[0] == 0 && pages != 0) || (i == 0 && e[0] != 1) || pages > t.total) {
            why = "handle " + std::to_string(i) + " is damaged";
            return Decoded::damaged;
        }
        hd.open = e[0] == 1;
        std::memcpy(hd.name.data(), e + 8, 8);
        hd.pages.assign(pages, FREE);
        if (!first) {
            hd.serial = le32(e + 4);
            const uint8_t* o = h + OWNERS + i * OWNER_ENTRY;
            hd.owner = Owner{le32(o), le64(o + 4)};
        }
    }
    uint32_t owned = 0;
    for (uint32_t p = 0; p < MAX_PAGES; ++p) {
        const uint8_t* m = h + PAGE_MAP + 4 * p;
        uint16_t owner = le16(m), logical = le16(m + 2);
        if (owner == FREE) continue;
        if (p >= t.total || owner >= HANDLES || logical >= t.handles[owner].pages.size() ||
            t.handles[owner].pages[logical] != FREE) {
            why = "page map entry " + std::to_string(p) + " is damaged";
            return Decoded::damaged;
        }
        t.handles[owner].pages[logical] = static_cast<uint16_t>(p);
        ++owned;
    }
    uint32_t claimed = 0;
    for (const Handle& hd : t.handles) claimed += static_cast<uint32_t>(hd.pages.size());
    if (owned != claimed) {
        why = "handles claim " + std::to_string(claimed) + " pages, the page map holds " + std::to_string(owned);
        return Decoded::damaged;
    }
    // Names are how programs find their data: one name, one handle
    // (docs/BEHAVIOUR.md, Mends). Sorted by name, a name's handles lie side
    // by side: the pair reported is the one of the lowest handle, as a walk
    // of the table finds it, at the cost of a sort, not of every pair.
    std::array<std::pair<std::array<char, 8>, int>, HANDLES> names;
    int named = 0;
    for (int i = 0; i < HANDLES; ++i)
        if (t.handles[i].open && t.handles[i].named()) names[named++] = {t.handles[i].name, i};
    std::sort(names.begin(), names.begin() + named);
    int low = HANDLES, high = HANDLES;
    for (int k = 1; k < named; ++k)
        if (names[k].first == names[k - 1].first && names[k - 1].second < low &&
            (k < 2 || names[k - 2].first != names[k].first))
            low = names[k - 1].second, high = names[k].second;
    if (low < HANDLES) {
        why = "handles " + std::to_string(low) + " and " + std::to_string(high) + " carry one name";
        return Decoded::damaged;
    }
    if (!first) return Decoded::ok;
    for (int i = 1; i < HANDLES; ++i)
        if (t.handles[i].open) t.handles[i].serial = t.next_serial++;
    return Decoded::upgraded;
}

// docs/BEHAVIOUR.md, Mends: orphans of ended programs.
bool reclaim_orphans(Table& t, const std::array<uint8_t, 16>& boot,
                     const std::function<bool(const Owner&)>& running) {
    const std::array<uint8_t, 16> unknown{};
    bool new_boot = boot != unknown && boot != t.boot;
    bool changed = new_boot;
    for (uint16_t h = 1; h < HANDLES; ++h) {
        const Handle& hd = t.handles[h];
        if (!hd.open || hd.named() || hd.owner.pid == 0) continue;
        if (new_boot || !running(hd.owner)) {
            t.close_handle(h);
            changed = true;
        }
    }
    if (new_boot) t.boot = boot;
    return changed;
}

// Reads the table; a torn header is put back from its copy and a header of
// the first format is written in this one, each with a new generation so
// that every program re-reads it.
bool Store::read_locked(Table& t, std::string& why) {
    static uint8_t header[HEADER_BYTES];
    int64_t size = host::file_size(fd_);
    if (size < 0 || !read_at(fd_, 0, header, size)) {
        why = "cannot be read";
        return false;
    }
    Decoded d = decode(header, size, t, why);
    if (d == Decoded::torn) {
        std::string copy_why;
        if (!read_at(fd_, COPY_AT, header, size) || decode(header, size, t, copy_why) != Decoded::ok) {
            why = "the handle table and its copy are damaged";
            return false;
        }
    } else if (d != Decoded::upgraded) {
        return d == Decoded::ok;
    }
    t.generation++;
    if ((size < STORE_BYTES && !host::resize_file(fd_, STORE_BYTES)) || !write_locked(t, t)) {
        why = "cannot be written";
        return false;
    }
    return true;
}

bool Store::clear_later(const std::vector<uint16_t>& pages) {
    // One write per page: the cache then holds the store in pages of that
    // size, and a store into a mapped page marks only its own page dirty.
    for (uint16_t p : pages)
        if (!host::write_zeros(fd_, page_offset(p), PAGE_BYTES)) return false;
    return true;
}

bool Store::write_locked(const Table& before, const Table& after, std::vector<uint16_t>* later) {
    static uint8_t header[HEADER_BYTES];
    // Pages handed out afresh start cleared, whatever their last owner left;
    // cleared in the mapping, where a page frame's write-back then finds
    // them already writable. Those of a handle opened by this change are
    // cleared once the lock is let go (later): no other program knows that
    // handle yet, and a large allocation would keep every program of the
    // machine waiting for it (docs/BEHAVIOUR.md, Mends).
    std::vector<bool> was_owned(MAX_PAGES, false);
    for (const Handle& h : before.handles)
        for (uint16_t p : h.pages) was_owned[p] = true;
    bool cleared = false;
    for (int i = 0; i < HANDLES; ++i) {
        bool opened = later && i != 0 && !before.handles[i].open;
        for (uint16_t p : after.handles[i].pages) {
            if (was_owned[p]) continue;
            if (opened) {
                later->push_back(p);
                continue;
            }
            std::memset(page_data(p), 0, PAGE_BYTES);
            cleared = true;
        }
    }
    if (cleared) note_data_written();
    encode(after, header);
    put32(header + DATA_WRITES_AT, data_writes());
    return write_at(fd_, COPY_AT, header, HEADER_BYTES) && write_at(fd_, 0, header, HEADER_BYTES);
}

uint32_t Store::data_writes() const {
    if (!base_) return 0;
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base_ + DATA_WRITES_AT))
        .load(std::memory_order_acquire);
}

void Store::note_data_written() {
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base_ + DATA_WRITES_AT))
        .fetch_add(1, std::memory_order_release);
}

void Store::report(const std::string& why) {
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "kvpc: EMS store %s: %s\n", path_.c_str(), why.c_str());
}

bool Store::open(const std::string& path, uint32_t pages, std::string& error) {
    close();
    path_ = path;
    reported_ = false;
    host::process_identity(self_.pid, self_.start);
    fd_ = host::open_shared_file(path.c_str(), 0600);
    if (fd_ < 0) {
        error = "EMS store " + path + ": cannot be opened";
        return false;
    }
    if (!base_) base_ = host::reserve(static_cast<std::size_t>(STORE_BYTES));
    if (!base_ || !host::map_file(base_, static_cast<std::size_t>(STORE_BYTES), fd_, 0, false)) {
        error = "EMS store " + path + ": cannot be mapped";
        close();
        return false;
    }
    if (!host::lock_file_waiting(fd_, "the EMS store " + path)) {
        error = "EMS store " + path + ": cannot be locked";
        close();
        return false;
    }
    Table t;
    std::string why;
    bool ok = true;
    std::array<uint8_t, 16> boot = host::boot_identity();
    if (host::file_size(fd_) == 0) {
        // New, or made by another program that has not filled it in yet.
        t.total = pages;
        t.boot = boot;
        t.handles[0].open = true;
        ok = host::resize_file(fd_, STORE_BYTES) && write_locked(t, t);
        if (!ok) why = "cannot be written";
    } else if (!read_locked(t, why)) {
        ok = false;
    } else {
        Table before = t;
        bool changed = reclaim_orphans(t, boot, [this](const Owner& o) {
            return o == self_ || host::process_running(o.pid, o.start);
        });
        if (t.empty() && t.total != pages) {
            t.total = pages;
            changed = true;
        }
        if (changed) {
            t.generation++;
            ok = write_locked(before, t);
            if (!ok) why = "cannot be written";
        }
    }
    host::unlock_file(fd_);
    if (!ok) {
        error = "EMS store " + path + ": " + why;
        close();
        return false;
    }
    generation_ = base_ + GENERATION_AT;
    cache_ = t;
    cached_ = true;
    return true;
}

void Store::close() {
    // The mapping stays reserved for the next open; its pages go.
    if (base_) host::map_zero(base_, static_cast<std::size_t>(STORE_BYTES));
    generation_ = nullptr;
    if (fd_ >= 0) host::close_file(fd_);
    fd_ = -1;
    cached_ = false;
}

bool Store::cache_current() const {
    if (!cached_) return false;
    const volatile uint8_t* v = generation_;
    uint32_t g = v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24;
    std::atomic_thread_fence(std::memory_order_acquire);
    return g == cache_.generation;
}

const Table* Store::table() {
    if (fd_ < 0) return nullptr;
    if (cache_current()) return &cache_;
    if (!lock()) return nullptr;
    Table t;
    std::string why;
    bool ok = read_locked(t, why);
    if (ok && before_unlock_) before_unlock_(t);
    host::unlock_file(fd_);
    if (!ok) {
        report(why);
        return nullptr;
    }
    cache_ = std::move(t);
    cached_ = true;
    return &cache_;
}

bool Store::lock() { return host::lock_file_waiting(fd_, "the EMS store " + path_); }

bool Store::flush() {
    if (fd_ < 0 || !lock()) return false;
    bool ok = true;
    if (!cache_current()) {
        Table t;
        std::string why;
        ok = read_locked(t, why);
        if (ok) {
            cache_ = std::move(t);
            cached_ = true;
        } else {
            report(why);
        }
    }
    if (ok && before_unlock_) before_unlock_(cache_);
    host::unlock_file(fd_);
    return ok;
}

uint8_t Store::update(const std::function<uint8_t(Table&)>& change) {
    if (fd_ < 0 || !lock()) return 0x80;
    Table before;
    std::string why;
    if (!read_locked(before, why)) {
        host::unlock_file(fd_);
        report(why);
        return 0x80;
    }
    if (before_unlock_) before_unlock_(before);
    Table after = before;
    uint8_t status = change(after);
    std::vector<uint16_t> later;
    if (status == 0) {
        after.generation = before.generation + 1;
        if (!write_locked(before, after, &later)) {
            host::unlock_file(fd_);
            report("cannot be written");
            return 0x80;
        }
        cache_ = std::move(after);
    } else {
        cache_ = std::move(before);
    }
    cached_ = true;
    host::unlock_file(fd_);
    if (!clear_later(later)) {
        report("cannot be written");
        return 0x80;
    }
    return status;
}

}  // namespace pc::ems
