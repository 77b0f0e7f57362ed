// The EMS page store: one file in the machine's state folder that holds the
// expanded memory and its handle table, shared by every program of the
// machine, so handles and their names outlive the program that made them.
// Changes are made under a file lock on the table as re-read from the file;
// a store that is damaged or of another format is refused, never rewritten.
// The table is written twice, a copy first, so a program killed while it
// writes leaves one whole table; a store of the first format is upgraded.
// The file is mapped whole, once, outside the machine's memory: the page
// frame copies pages between it and the frame (ems_frame.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc::ems {

constexpr uint32_t PAGE_BYTES = 16384;
constexpr int HANDLES = 255;          // 0 (the operating system's) .. 254
constexpr uint32_t MAX_PAGES = 2048;
constexpr uint32_t HEADER_BYTES = 16384;  // page data starts here, page aligned
// The copy of the table lies past the room of the largest store, so it
// stays in place whatever the page count.
constexpr int64_t COPY_AT = HEADER_BYTES + static_cast<int64_t>(MAX_PAGES) * PAGE_BYTES;
constexpr int64_t STORE_BYTES = COPY_AT + HEADER_BYTES;

// The program that allocated a handle; pid 0: not known (a store of the
// first format did not record it).
struct Owner {
    uint32_t pid = 0;
    uint64_t start = 0;  // when it started, so a reused pid is another program
    bool operator==(const Owner&) const = default;
};

struct Handle {
    bool open = false;
    std::array<char, 8> name{};       // all NUL: unnamed
    std::vector<uint16_t> pages;      // store page of each logical page
    uint32_t serial = 0;              // this allocation, unlike any before it
    Owner owner;
    bool named() const;
};

struct Table {
    uint32_t total = 0;               // pages in the store
    uint32_t generation = 0;          // moves on with every change
    uint32_t next_serial = 1;
    std::array<uint8_t, 16> boot{};   // the host's boot the owners ran in
    std::array<Handle, HANDLES> handles;

    uint32_t free_pages() const;
    bool empty() const;               // no pages owned, no handle but 0 open
    // Handle h (closed) becomes a new allocation of owner, with no pages.
    void open_handle(uint16_t h, const Owner& owner);
    void close_handle(uint16_t h);    // handle 0 stays open, with no pages
};

// The header's bytes: encode writes HEADER_BYTES; decode checks magic,
// format version, the checksum, sizes against the file's size, that every
// page has at most one owner, every open handle all its pages and every
// name one handle. A header of the first format decodes with new serials
// and no owners (upgraded); one whose checksum fails is torn (a program
// was killed while writing it, or it was overwritten); why says what.
enum class Decoded { ok, upgraded, torn, damaged };
void encode(const Table& t, uint8_t* header);
Decoded decode(const uint8_t* header, int64_t file_size, Table& t, std::string& why);
// The checksum of a header as encode stores it (tests that damage a store
// on purpose keep it right).
uint32_t header_checksum(const uint8_t* header);
constexpr uint32_t CHECKSUM_AT = 32;
// A count of the changes to page data, moved on under the lock by every
// write of pages (a page frame's write-back, pages cleared for a new
// owner), so that a program knows when a page it holds a copy of may have
// changed. It changes without the table, so the checksum leaves it out.
constexpr uint32_t DATA_WRITES_AT = 56;

// Gives back every unnamed handle whose program has ended (or ran in an
// earlier boot of the host); named handles are how programs leave data for
// one another and stay. True when the table changed.
bool reclaim_orphans(Table& t, const std::array<uint8_t, 16>& boot,
                     const std::function<bool(const Owner&)>& running);

class Store {
public:
    // Opens the store at path, creating it with pages when missing (or
    // empty). An unused store takes the page count asked for; a store in
    // use keeps its own. Unnamed handles of ended programs are given back.
    // False with a message when the store is unusable.
    bool open(const std::string& path, uint32_t pages, std::string& error);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    static int64_t page_offset(uint16_t store_page) {
        return HEADER_BYTES + static_cast<int64_t>(store_page) * PAGE_BYTES;
    }
    // This program, as handles it allocates record it.
    const Owner& self() const { return self_; }

    // The table as it is now, re-read when another program has changed it;
    // null when the store can no longer be read.
    const Table* table();
    // Runs change on the table re-read inside the lock; when it returns 0
    // the pages it handed out are cleared and the table written back.
    // Returns change's status, or 0x80 when the store cannot be used.
    uint8_t update(const std::function<uint8_t(Table&)>& change);

    // Runs inside every hold of the lock, before anything else is done
    // there, with the table as the store holds it: the page frame's
    // write-back, so that another program never takes the lock while this
    // one's changes sit in its frame.
    void set_before_unlock(std::function<void(const Table&)> f) { before_unlock_ = std::move(f); }
    // Takes the lock for that alone. False when the store cannot be used.
    bool flush();
    // The bytes of a store page, in the store's mapping.
    uint8_t* page_data(uint16_t store_page) const { return base_ + page_offset(store_page); }
    uint32_t data_writes() const;
    // Under the lock, after page data were written.
    void note_data_written();

private:
    bool cache_current() const;
    bool lock();
    bool read_locked(Table& t, std::string& why);
    // later: where to leave the pages of handles this change opened, to be
    // cleared once the lock is let go; null clears them all now.
    bool write_locked(const Table& before, const Table& after, std::vector<uint16_t>* later = nullptr);
    bool clear_later(const std::vector<uint16_t>& pages);
    void report(const std::string& why);

    int fd_ = -1;
    std::string path_;
    Table cache_;
    Owner self_;
    bool cached_ = false;
    bool reported_ = false;
    std::function<void(const Table&)> before_unlock_;
    uint8_t* base_ = nullptr;               // the whole file, mapped
    const uint8_t* generation_ = nullptr;  // the header's generation field there
};

}  // namespace pc::ems
