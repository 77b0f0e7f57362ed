// libFuzzer target over the EMS store file. The input's first byte says
// what to do with the rest, the next 16 KiB are the handle table and the
// 16 KiB after them its copy. Bits 0 and 1: put the table's and the copy's
// checksums right; 2-3: the file's size; 4: open the whole store, held in
// memory, as a program opens it (it is used or reported, and a store that
// opens opens again alike); 5: build the table from the input (below); 6:
// a table that decodes encodes to one that decodes and encodes the same.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/work_folder.h"
#include "pc/ems_store.h"
#include "pc/host/posix.h"

namespace {

using namespace pc::ems;
std::string store_path;

// The store's report of a damaged file goes to standard error; not once an
// input. Reports of a finding come after loud().
// Both descriptors are made once, so that an input costs two dup2 calls.
int saved_stderr = -1, null_fd = -1;
void quiet() {
    if (saved_stderr < 0) saved_stderr = dup(2);
    if (null_fd < 0) null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null_fd, 2);
}
void loud() { dup2(saved_stderr, 2); }

bool open_store(Store& store, std::string& error) {
    quiet();
    bool ok = store.open(store_path, 64, error);
    loud();
    return ok;
}

// With bit 5 of the first byte the table is built from the input instead
// (a page count, then for each handle its state, page count and name) and
// encoded, and then one byte of it is changed, so that inputs reach past
// the header's checks as often as they are stopped by them.
void build_table(const uint8_t* d, std::size_t n, uint8_t* header) {
    if (n < 4) return;
    Table t;
    t.total = 4 + d[0] % (MAX_PAGES - 3);
    t.handles[0].open = true;
    std::size_t at = 4;
    uint16_t next_page = 0;
    for (int i = 1; i < HANDLES && at + 10 <= n; ++i, at += 10) {
        if (!(d[at] & 1)) continue;
        t.handles[i].open = true;
        std::memcpy(t.handles[i].name.data(), d + at + 2, 8);
        for (int p = 0; p < d[at + 1] % 4 && next_page < t.total; ++p) t.handles[i].pages.push_back(next_page++);
    }
    encode(t, header);
    uint32_t spot = (d[1] | d[2] << 8 | (d[3] & 0x3F) << 16) % HEADER_BYTES;
    header[spot] ^= d[3] & 0xC0 ? d[at < n ? at : 0] : 0;
}

void put_checksum(uint8_t* header) {
    uint32_t sum = header_checksum(header);
    for (int i = 0; i < 4; ++i) header[CHECKSUM_AT + i] = static_cast<uint8_t>(sum >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    store_path = (fuzz::make_work_folder() / "ems.store").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t how = data[0];
    static uint8_t header[HEADER_BYTES], copy[HEADER_BYTES], again[HEADER_BYTES];
    std::memset(header, 0, sizeof header);
    std::memset(copy, 0, sizeof copy);
    std::memcpy(header, data + 1, std::min<size_t>(size - 1, HEADER_BYTES));
    if (size > 1 + HEADER_BYTES) std::memcpy(copy, data + 1 + HEADER_BYTES, std::min<size_t>(size - 1 - HEADER_BYTES, HEADER_BYTES));
    if (how & 32) build_table(data + 1, size - 1, header);
    if (how & 1) put_checksum(header);
    if ((how & 2) && (how & 16)) put_checksum(copy);
    // The file's size: the whole store, or cut short as a first-format or
    // a damaged one may be.
    const int64_t sizes[] = {STORE_BYTES, COPY_AT, HEADER_BYTES + 4 * static_cast<int64_t>(PAGE_BYTES), HEADER_BYTES};
    const int64_t file_size = sizes[(how >> 2) & 3];

    Table t;
    std::string why;
    Decoded d = decode(header, file_size, t, why);
    if ((d == Decoded::ok || d == Decoded::upgraded) && (how & 64)) {
        encode(t, again);
        Table u;
        if (decode(again, STORE_BYTES, u, why) != Decoded::ok) __builtin_trap();
        static uint8_t twice[HEADER_BYTES];
        encode(u, twice);
        if (std::memcmp(again, twice, HEADER_BYTES) != 0) __builtin_trap();
    }
    if (!(how & 16)) return 0;

    // The same bytes as the store file, its pages unwritten.
    int fd = pc::host::open_file(store_path.c_str(), 2, true);
    bool put = fd >= 0 && pc::host::resize_file(fd, file_size) &&
               pc::host::write_file(fd, header, std::min<int64_t>(file_size, HEADER_BYTES)) >= 0;
    if (put && file_size >= COPY_AT + HEADER_BYTES)
        put = pc::host::seek_file(fd, COPY_AT, 0) == COPY_AT && pc::host::write_file(fd, copy, HEADER_BYTES) >= 0;
    if (fd >= 0) pc::host::close_file(fd);
    if (!put) __builtin_trap();
    Store store;
    std::string error;
    if (open_store(store, error)) {
        const Table* now = store.table();
        if (!now) __builtin_trap();
        // What a second open must find again; not a copy of the whole table.
        const auto total = now->total;
        const auto free_pages = now->free_pages();
        store.close();
        if (!open_store(store, error)) __builtin_trap();
        now = store.table();
        if (!now || now->total != total || now->free_pages() != free_pages) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    store.close();
    return 0;
}
