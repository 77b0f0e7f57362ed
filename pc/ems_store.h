// The EMS page store: one file in the machine's state folder that holds the
// expanded memory and its handle table, shared by every program of the
// machine, so handles and their names outlive the program that made them.
// Changes are made under a file lock on the table as re-read from the file;
// a store that is damaged or of another format is refused, never rewritten.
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

struct Handle {
    bool open = false;
    std::array<char, 8> name{};       // all NUL: unnamed
    std::vector<uint16_t> pages;      // store page of each logical page
};

struct Table {
    uint32_t total = 0;               // pages in the store
    uint32_t generation = 0;          // moves on with every change
    std::array<Handle, HANDLES> handles;

    uint32_t free_pages() const;
    bool empty() const;               // no pages owned, no handle but 0 open
};

// The header's bytes: encode writes HEADER_BYTES; decode checks magic,
// format version, sizes against the file's size and that every page has at
// most one owner and every open handle all its pages. False with why.
void encode(const Table& t, uint8_t* header);
bool decode(const uint8_t* header, int64_t file_size, Table& t, std::string& why);

class Store {
public:
    // Opens the store at path, creating it with pages when missing (or
    // empty). An unused store takes the page count asked for; a store in
    // use keeps its own. False with a message when the store is unusable.
    bool open(const std::string& path, uint32_t pages, std::string& error);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    static int64_t page_offset(uint16_t store_page) {
        return HEADER_BYTES + static_cast<int64_t>(store_page) * PAGE_BYTES;
    }

    // The table as it is now, re-read when another program has changed it;
    // null when the store can no longer be read.
    const Table* table();
    // Runs change on the table re-read inside the lock; when it returns 0
    // the pages it handed out are cleared and the table written back.
    // Returns change's status, or 0x80 when the store cannot be used.
    uint8_t update(const std::function<uint8_t(Table&)>& change);

private:
    bool read_locked(Table& t, std::string& why);
    bool write_locked(const Table& before, const Table& after);
    void report(const std::string& why);

    int fd_ = -1;
    std::string path_;
    Table cache_;
    bool cached_ = false;
    bool reported_ = false;
    uint8_t* spot_ = nullptr;               // 4 KiB where the header's start is mapped
    const uint8_t* generation_ = nullptr;  // the header's generation field there
};

}  // namespace pc::ems
