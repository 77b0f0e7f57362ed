// libFuzzer target over the read side of the block file library: the input
// bytes are a block file, on disk and then as an EMS pseudo-file, and every
// read operation runs over every name in its directory and every field of
// every table. Reading must never crash, read outside a buffer or change
// the file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "blockfile/blockfile.h"
#include "ems/ems.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

// Set once in LLVMFuzzerInitialize and shared by all inputs: disk_path is rewritten for each
// input, while ems_path serves only as a name to open.
fs::path work_dir;
std::string disk_path, ems_path;

volatile uint32_t sink;  // keeps the reads

// Runs at exit, where an exception would end the process, so remove_all reports failure through
// ec, which is ignored. The machine goes off while its state_dir still exists.
void remove_work_dir() {
    pc::power_off();
    std::error_code ec;
    fs::remove_all(work_dir, ec);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void read_table(BlockFile* f, const char* name) {
    Table* t = tbl_open(f, name);
    if (!t) return;
    int32_t count = tbl_count(t);
    // Both ends, the middle and indexes outside the table: a count of 10 gives -1, 0, 1, 5, 9, 10
    // and INT32_MAX. With a count of 0 some values repeat, which does no harm.
    const int32_t ks[] = {-1, 0, 1, count / 2, count - 1, count, INT32_MAX};
    for (int32_t k : ks) {
        // The result is summed but not tested, so the fields are walked after a refused index too
        // and record_buffer must stay readable then.
        sink = sink + static_cast<uint32_t>(tbl_read(t, k));
        for (int j = 0; j < t->field_count; ++j) {
            char field[BLK_NAME_SIZE + 1] = {};
            // A name may fill all BLK_NAME_SIZE bytes without a zero; the extra byte of the array
            // ends it.
            std::memcpy(field, t->field_list[j].name, BLK_NAME_SIZE);
            uint8_t* p = tbl_field(t, field);
            if (!p) __builtin_trap();
            // The field's bytes, and a first element of up to 8 bytes as a
            // caller reads it whatever the field's size.
            uint32_t n = std::max<uint32_t>(entry_size(&t->field_list[j]) & 0xFFFF, 8);
            // Stops 8 bytes past the record, so the buffer must have that much room after it. In a
            // 20-byte record, a 30-byte field at offset 18 is cut to 28 - 18 = 10 bytes.
            n = std::min<uint32_t>(n, static_cast<uint32_t>(t->record_buffer + t->record_size + 8 - p));
            for (uint32_t b = 0; b < n; ++b) sink = sink + p[b];
        }
    }
    tbl_close(t);
}

void read_all(const std::string& path) {
    BlockFile* f = blk_open(path.c_str());
    // Refusing malformed input is a valid result, so the caller's checks simply go on.
    if (!f) return;
    // The fixed names make the lookups run even when the directory is empty or lacks them.
    std::vector<std::string> names = {"Directory", "Exposure", "Track", ""};
    for (int i = 0; i < f->entry_count; ++i)
        names.emplace_back(f->directory[i].name, strnlen(f->directory[i].name, BLK_NAME_SIZE));
    for (const std::string& name : names) {
        const char* n = name.c_str();
        if (DirEntry* e = blk_find(f, n)) sink = sink + entry_size(e);
        if (uint8_t* data = blk_read(f, n)) {
            // Data was returned, so the entry is taken to exist and is not tested for null.
            // Reading all size bytes exposes a buffer shorter than the directory says; the buffer
            // belongs to this caller, which frees it.
            uint32_t size = entry_size(blk_find(f, n));
            for (uint32_t b = 0; b < size; ++b) sink = sink + data[b];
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
    std::random_device rd;
    // create_directory returns false when the name is already taken, so the loop draws another
    // number until the directory is new.
    do work_dir = fs::temp_directory_path() / ("kvfuzz-" + std::to_string(rd()));
    while (!fs::create_directory(work_dir));
    fs::permissions(work_dir, fs::perms::owner_all, fs::perm_options::replace);
    disk_path = (work_dir / "DISKFILE.CFG").string();
    ems_path = (work_dir / "IMAGE.CFG").string();  // never on disk

    pc::Settings s = pc::test_settings();
    s.state_dir = work_dir.string();
    s.ems_pages = 64;
    // Powered on once for the whole run, so whatever an input allocates must be given back before
    // it returns.
    pc::power_on(s, pc::PIECE_EMS);
    ems_layer_reset();
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const long heap = pc::far_outstanding();
    {
        // The inner scope closes the stream, so all bytes are in the file before read_all opens
        // it.
        std::ofstream out(disk_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    read_all(disk_path);
    if (file_bytes(disk_path) != std::string(reinterpret_cast<const char*>(data), size))
        __builtin_trap();

    // The same bytes as the pseudo-file IMAGE.
    uint16_t h = ems_alloc(static_cast<uint32_t>(std::max<size_t>(size, 1)));
    // Without a handle the EMS half is skipped and not counted as a failure; the leak check below
    // still runs.
    if (h) {
        char name[8] = {'I', 'M', 'A', 'G', 'E', 0, 0, 0};
        pc::Regs r;
        // EMS function 53h, subfunction 01h, names the handle with exactly 8 bytes, hence the zero
        // padding. AH returns 0 on success.
        r.ah = 0x53;
        r.al = 0x01;
        r.dx = h;
        r.ptr = name;
        pc::int86(0x67, r);
        bool loaded = r.ah == 0;
        for (size_t done = 0; loaded && done < size;) {
            // Pieces of at most 16 KB keep n within 16 bits: 40000 bytes go as 16384, 16384 and
            // 7232. A failed piece clears loaded and ends the loop.
            uint16_t n = static_cast<uint16_t>(std::min<size_t>(size - done, 0x4000));
            loaded = ems_seek(h, static_cast<int32_t>(done)) == static_cast<int32_t>(done) &&
                     ems_write(h, data + done, n) == n;
            done += n;
        }
        ems_forget();
        int16_t pages = ems_handle_pages(h);
        if (loaded) read_all(ems_path);
        ems_cache_flush();
        if (ems_handle_pages(h) != pages) __builtin_trap();  // a read grew it
        std::string now(size, '\0');
        // Compared only if the whole image was loaded, since otherwise the expected contents are
        // unknown.
        for (size_t done = 0; loaded && done < size;) {
            uint16_t n = static_cast<uint16_t>(std::min<size_t>(size - done, 0x4000));
            if (ems_seek(h, static_cast<int32_t>(done)) != static_cast<int32_t>(done) ||
                ems_read(h, now.data() + done, n) != n || std::memcmp(now.data() + done, data + done, n))
                __builtin_trap();
            done += n;
        }
        ems_forget();
        ems_free(h);
    }
    if (pc::far_outstanding() != heap) __builtin_trap();
    return 0;
}
