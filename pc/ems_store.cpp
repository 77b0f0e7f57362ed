// The EMS page store file.
//
// Layout (little endian), the header is the first 16 KiB:
//   0    8  magic "KVPC EMS"
//   8    4  format version (1)
//   12   4  header bytes (16384)
//   16   4  page bytes (16384)
//   20   4  handle slots (255)
//   24   4  total pages (4..2048)
//   28   4  generation, moved on by every change
//   64   255 x 16  handles: u8 open, u8 0, u16 pages, u32 0, 8 bytes name
//   4144 2048 x 4  page map: u16 owner handle (FFFFh free), u16 logical page
//   16384          the pages, 16 KiB each
// The file is never made smaller: a program of the machine may still have
// a page of it mapped.
#include "pc/ems_store.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "pc/host/posix.h"

namespace pc::ems {
namespace {

constexpr char MAGIC[8] = {'K', 'V', 'P', 'C', ' ', 'E', 'M', 'S'};
constexpr uint32_t FORMAT = 1;
constexpr uint32_t HANDLE_TABLE = 64, HANDLE_ENTRY = 16;
constexpr uint32_t PAGE_MAP = HANDLE_TABLE + HANDLES * HANDLE_ENTRY;
constexpr uint32_t GENERATION_AT = 28;
constexpr uint16_t FREE = 0xFFFF;
static_assert(PAGE_MAP + MAX_PAGES * 4 <= HEADER_BYTES);

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF, p[1] = v >> 8; }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

int64_t store_bytes(uint32_t pages) { return HEADER_BYTES + static_cast<int64_t>(pages) * PAGE_BYTES; }

}  // namespace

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

void encode(const Table& t, uint8_t* h) {
    std::memset(h, 0, HEADER_BYTES);
    std::memcpy(h, MAGIC, 8);
    put32(h + 8, FORMAT);
    put32(h + 12, HEADER_BYTES);
    put32(h + 16, PAGE_BYTES);
    put32(h + 20, HANDLES);
    put32(h + 24, t.total);
    put32(h + GENERATION_AT, t.generation);
    for (uint32_t p = 0; p < MAX_PAGES; ++p) put16(h + PAGE_MAP + 4 * p, FREE);
    for (int i = 0; i < HANDLES; ++i) {
        const Handle& hd = t.handles[i];
        uint8_t* e = h + HANDLE_TABLE + i * HANDLE_ENTRY;
        e[0] = hd.open ? 1 : 0;
        put16(e + 2, static_cast<uint16_t>(hd.pages.size()));
        std::memcpy(e + 8, hd.name.data(), 8);
        for (std::size_t l = 0; l < hd.pages.size(); ++l) {
            uint8_t* m = h + PAGE_MAP + 4 * hd.pages[l];
            put16(m, static_cast<uint16_t>(i));
            put16(m + 2, static_cast<uint16_t>(l));
        }
    }
}

bool decode(const uint8_t* h, int64_t file_size, Table& t, std::string& why) {
    if (file_size < HEADER_BYTES || std::memcmp(h, MAGIC, 8) != 0) {
        why = "not an EMS store of this machine";
        return false;
    }
    if (le32(h + 8) != FORMAT) {
        why = "store format " + std::to_string(le32(h + 8)) + ", this machine reads format " +
              std::to_string(FORMAT);
        return false;
    }
    if (le32(h + 12) != HEADER_BYTES || le32(h + 16) != PAGE_BYTES || le32(h + 20) != HANDLES) {
        why = "header sizes are not those of an EMS store";
        return false;
    }
    t = Table{};
    t.total = le32(h + 24);
    t.generation = le32(h + GENERATION_AT);
    if (t.total < 4 || t.total > MAX_PAGES) {
        why = "page count " + std::to_string(t.total) + " out of range";
        return false;
    }
    if (file_size < store_bytes(t.total)) {
        why = "file is " + std::to_string(file_size) + " bytes, " +
              std::to_string(store_bytes(t.total)) + " expected for " + std::to_string(t.total) + " pages";
        return false;
    }
    for (int i = 0; i < HANDLES; ++i) {
        const uint8_t* e = h + HANDLE_TABLE + i * HANDLE_ENTRY;
        Handle& hd = t.handles[i];
        uint16_t pages = le16(e + 2);
        if (e[0] > 1 || (e[0] == 0 && pages != 0) || (i == 0 && e[0] != 1) || pages > t.total) {
            why = "handle " + std::to_string(i) + " is damaged";
            return false;
        }
        hd.open = e[0] == 1;
        std::memcpy(hd.name.data(), e + 8, 8);
        hd.pages.assign(pages, FREE);
    }
    uint32_t owned = 0;
    for (uint32_t p = 0; p < MAX_PAGES; ++p) {
        const uint8_t* m = h + PAGE_MAP + 4 * p;
        uint16_t owner = le16(m), logical = le16(m + 2);
        if (owner == FREE) continue;
        if (p >= t.total || owner >= HANDLES || logical >= t.handles[owner].pages.size() ||
            t.handles[owner].pages[logical] != FREE) {
            why = "page map entry " + std::to_string(p) + " is damaged";
            return false;
        }
        t.handles[owner].pages[logical] = static_cast<uint16_t>(p);
        ++owned;
    }
    uint32_t claimed = 0;
    for (const Handle& hd : t.handles) claimed += static_cast<uint32_t>(hd.pages.size());
    if (owned != claimed) {
        why = "handles claim " + std::to_string(claimed) + " pages, the page map holds " +
              std::to_string(owned);
        return false;
    }
    return true;
}

bool Store::read_locked(Table& t, std::string& why) {
    static uint8_t header[HEADER_BYTES];
    int64_t size = host::file_size(fd_);
    if (size < 0 || host::seek_file(fd_, 0, 0) != 0) {
        why = "cannot be read";
        return false;
    }
    std::memset(header, 0, sizeof header);
    int n = host::read_file(fd_, header, size < HEADER_BYTES ? static_cast<std::size_t>(size) : HEADER_BYTES);
    if (n < 0) {
        why = "cannot be read";
        return false;
    }
    return decode(header, size, t, why);
}

bool Store::write_locked(const Table& before, const Table& after) {
    static const uint8_t zeros[PAGE_BYTES] = {};
    static uint8_t header[HEADER_BYTES];
    // Pages handed out afresh start cleared, whatever their last owner left.
    std::vector<bool> was_owned(MAX_PAGES, false);
    for (const Handle& h : before.handles)
        for (uint16_t p : h.pages) was_owned[p] = true;
    for (const Handle& h : after.handles)
        for (uint16_t p : h.pages) {
            if (was_owned[p]) continue;
            if (host::seek_file(fd_, page_offset(p), 0) != page_offset(p) ||
                host::write_file(fd_, zeros, PAGE_BYTES) != static_cast<int>(PAGE_BYTES))
                return false;
        }
    encode(after, header);
    return host::seek_file(fd_, 0, 0) == 0 &&
           host::write_file(fd_, header, HEADER_BYTES) == static_cast<int>(HEADER_BYTES);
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
    fd_ = host::open_shared_file(path.c_str(), 0600);
    if (fd_ < 0) {
        error = "EMS store " + path + ": cannot be opened";
        return false;
    }
    if (!host::lock_file(fd_)) {
        error = "EMS store " + path + ": cannot be locked";
        close();
        return false;
    }
    Table t;
    std::string why;
    bool ok = true;
    int64_t size = host::file_size(fd_);
    if (size == 0) {
        // New, or made by another program that has not filled it in yet.
        t.total = pages;
        t.handles[0].open = true;
        ok = host::resize_file(fd_, store_bytes(pages)) && write_locked(t, t);
        if (!ok) why = "cannot be written";
    } else if (!read_locked(t, why)) {
        ok = false;
    } else if (t.empty() && t.total != pages) {
        Table before = t;
        t.total = pages;
        t.generation++;
        if (host::file_size(fd_) < store_bytes(pages)) ok = host::resize_file(fd_, store_bytes(pages));
        ok = ok && write_locked(before, t);
        if (!ok) why = "cannot be written";
    }
    host::unlock_file(fd_);
    if (!spot_) spot_ = host::reserve(4096);
    if (ok && !(spot_ && host::map_file(spot_, 4096, fd_, 0))) {
        ok = false;
        why = "cannot be mapped";
    }
    if (!ok) {
        error = "EMS store " + path + ": " + why;
        close();
        return false;
    }
    generation_ = spot_ + GENERATION_AT;
    cache_ = t;
    cached_ = true;
    return true;
}

void Store::close() {
    if (generation_) host::map_zero(spot_, 4096);
    generation_ = nullptr;
    if (fd_ >= 0) host::close_file(fd_);
    fd_ = -1;
    cached_ = false;
}

const Table* Store::table() {
    if (fd_ < 0) return nullptr;
    if (cached_) {
        const volatile uint8_t* v = generation_;
        uint32_t g = v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g == cache_.generation) return &cache_;
    }
    if (!host::lock_file(fd_)) return nullptr;
    Table t;
    std::string why;
    bool ok = read_locked(t, why);
    host::unlock_file(fd_);
    if (!ok) {
        report(why);
        return nullptr;
    }
    cache_ = std::move(t);
    cached_ = true;
    return &cache_;
}

uint8_t Store::update(const std::function<uint8_t(Table&)>& change) {
    if (fd_ < 0 || !host::lock_file(fd_)) return 0x80;
    Table before;
    std::string why;
    if (!read_locked(before, why)) {
        host::unlock_file(fd_);
        report(why);
        return 0x80;
    }
    Table after = before;
    uint8_t status = change(after);
    if (status == 0) {
        after.generation = before.generation + 1;
        if (!write_locked(before, after)) {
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
    return status;
}

}  // namespace pc::ems
