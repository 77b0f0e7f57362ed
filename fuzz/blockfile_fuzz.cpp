// libFuzzer target over the read side of the block file library: the input
// bytes are a block file, as a file and then as an EMS pseudo-file, and
// every read operation runs over names in its directory and the fields of
// its tables. Reading must never crash, read outside a buffer or
// change the file. The files, the EMS store among them, are memory files
// (pc/host/memory_files.h); a pseudo-file of each page count is allocated
// once, so that an input costs no change of the store's table.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "blockfile/blockfile.h"
#include "ems/ems.h"
#include "fuzz/work_folder.h"
#include "pc/host/memory_files.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

fs::path work_dir;
std::string disk_path;
// The pseudo-file IMAGEn.CFG has n pages: inputs of up to MAX_PAGES pages.
constexpr int MAX_PAGES = 4;
constexpr uint32_t PAGE = 16384;
constexpr int NAMES_READ = 8;
uint16_t handles[MAX_PAGES + 1];

volatile uint32_t sink;  // keeps the reads

// Every byte of a read entry, out of line so that comparison tracing leaves
// this loop out (fuzz/coverage_ignore.txt): it finds nothing in the library.
[[gnu::noinline]] uint32_t sum_bytes(const uint8_t* p, uint32_t n) {
    uint32_t sum = 0;
    for (uint32_t b = 0; b < n; ++b) sum += p[b];
    return sum;
}

// Before the work folder goes (fuzz/work_folder.h).
void power_off() {
    for (int n = 1; n <= MAX_PAGES; ++n) ems_free(handles[n]);
    pc::power_off();
}

std::string ems_path(int pages) { return (work_dir / ("IMAGE" + std::to_string(pages) + ".CFG")).string(); }

// Puts bytes over the whole of handle h, zeros past them, through the
// stream's physical page of the frame (a stream write that ends at a page's
// end would grow the handle by a page); false when a page cannot be mapped.
bool ems_put(uint16_t h, const uint8_t* data, size_t size, int pages) {
    uint8_t* window = ems_page_frame() + 3 * PAGE;
    for (int p = 0; p < pages; ++p) {
        if (ems_map(3, h, static_cast<uint16_t>(p)) != 0) return false;
        size_t at = static_cast<size_t>(p) * PAGE, n = at < size ? std::min<size_t>(size - at, PAGE) : 0;
        if (n) std::memcpy(window, data + at, n);
        std::memset(window + n, 0, PAGE - n);
    }
    ems_forget();
    return true;
}

void read_table(BlockFile* f, const char* name) {
    Table* t = tbl_open(f, name);
    if (!t) return;
    int32_t count = tbl_count(t);
    const int32_t ks[] = {-1, 0, 1, count / 2, count - 1, count, INT32_MAX};
    for (int32_t k : ks) {
        sink = sink + static_cast<uint32_t>(tbl_read(t, k));
        for (int j = 0; j < t->field_count; ++j) {
            if (j == NAMES_READ / 2 && t->field_count > NAMES_READ) j = t->field_count - NAMES_READ / 2;
            char field[BLK_NAME_SIZE + 1] = {};
            std::memcpy(field, t->field_list[j].name, BLK_NAME_SIZE);
            uint8_t* p = tbl_field(t, field);
            if (!p) __builtin_trap();
            // The field's bytes, and a first element of up to 8 bytes as a
            // caller reads it whatever the field's size.
            uint32_t n = std::max<uint32_t>(entry_size(&t->field_list[j]) & 0xFFFF, 8);
            n = std::min<uint32_t>(n, static_cast<uint32_t>(t->record_buffer + t->record_size + 8 - p));
            // Its first and last bytes: a buffer too short ends before them.
            for (uint32_t b = 0; b < n; b = b == 7 && n > 16 ? n - 8 : b + 1) sink = sink + p[b];
        }
    }
    tbl_close(t);
}

void read_all(const std::string& path) {
    BlockFile* f = blk_open(path.c_str());
    if (!f) return;
    std::vector<std::string> names = {"Directory", "Exposure", "Track", ""};
    // The names of the first and last entries: each look-up walks the
    // directory, so all of a large one would cost its size squared.
    for (int i = 0; i < f->entry_count; ++i)
        if (i < NAMES_READ / 2 || i >= f->entry_count - NAMES_READ / 2)
            names.emplace_back(f->directory[i].name, strnlen(f->directory[i].name, BLK_NAME_SIZE));
    for (const std::string& name : names) {
        const char* n = name.c_str();
        if (DirEntry* e = blk_find(f, n)) sink = sink + entry_size(e);
        if (uint8_t* data = blk_read(f, n)) {
            uint32_t size = entry_size(blk_find(f, n));
            sink = sink + sum_bytes(data, size);
            pc::far_free(data);
        }
        sink = sink + blk_get_u8(f, n, 1) + blk_get_u16(f, n, 2) +
               static_cast<uint16_t>(blk_get_s16(f, n, 3)) + blk_get_u32(f, n, 4);
        read_table(f, n);
    }
    if (blk_close(f) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    work_dir = fuzz::make_work_folder();
    disk_path = (work_dir / "DISKFILE.CFG").string();

    pc::Settings s = pc::test_settings();
    s.state_dir = work_dir.string();
    s.ems_pages = 64;
    pc::power_on(s, pc::PIECE_EMS);
    ems_layer_reset();
    std::atexit(power_off);
    for (int n = 1; n <= MAX_PAGES; ++n) {
        handles[n] = ems_alloc(n * PAGE);
        char name[8] = {};
        ems_pseudo_name(ems_path(n).c_str(), name);
        pc::Regs r;
        r.ah = 0x53;  // set handle name
        r.al = 0x01;
        r.dx = handles[n];
        r.ptr = name;
        pc::int86(0x67, r);
        if (!handles[n] || r.ah != 0) __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const long heap = pc::far_outstanding();
    if (!pc::host::memory_put(disk_path, data, size)) __builtin_trap();
    read_all(disk_path);
    std::vector<uint8_t> now;
    if (!pc::host::memory_get(disk_path, now) || now.size() != size || (size && std::memcmp(now.data(), data, size)))
        __builtin_trap();

    // The same bytes as a pseudo-file of as many pages as they take.
    int pages = static_cast<int>(std::max<size_t>((size + PAGE - 1) / PAGE, 1));
    if (pages > MAX_PAGES) return 0;
    uint16_t h = handles[pages];
    if (!ems_put(h, data, size, pages)) __builtin_trap();
    read_all(ems_path(pages));
    ems_cache_flush();
    if (ems_handle_pages(h) != pages) __builtin_trap();  // a read grew it
    uint8_t chunk[PAGE];
    for (size_t done = 0; done < size;) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(size - done, PAGE));
        if (ems_seek(h, static_cast<int32_t>(done)) != static_cast<int32_t>(done) || ems_read(h, chunk, n) != n ||
            std::memcmp(chunk, data + done, n))
            __builtin_trap();
        done += n;
    }
    ems_forget();
    if (pc::far_outstanding() != heap) __builtin_trap();
    return 0;
}
