/*
 * Builds block files as byte strings and puts them where the tests want them, then reads them back
 * for comparison. Image lays out two reserved bytes, the directory entries and the block data, and
 * Storage hands the result to a disk file or an EMS pseudo-file according to the test parameter.
 * On the EMS side the handle made by make() is what contents() and stored_size() work on, so
 * make() has to come first.
 */
#include "tests/blockfile/block_image.h"

#include <algorithm>
#include <cstring>

#include "ems/ems.h"
#include "pc/pc.h"

namespace blktest {

std::string table_data(const std::vector<Field>& fields, const std::string& records) {
    std::string d = le16(static_cast<uint16_t>(fields.size()));
    for (const Field& f : fields) d += entry(f.name, f.code, f.size);
    return d + records;
}

Image& Image::sized(const std::string& name, uint16_t type, uint32_t size, const std::string& data) {
    blocks_.push_back({name, type, size, data});
    return *this;
}

std::string Image::bytes() const {
    uint32_t dir = dir_size_set_ ? dir_size_ : 24u * static_cast<uint32_t>(entries_);
    std::string out = reserved_ + entry("Directory", BT_DIRECTORY, dir, 0x1234);
    for (int i = 1; i < entries_; ++i) {
        // Entry 0 is the directory itself, so block k is described by entry k + 1.
        if (static_cast<size_t>(i - 1) < blocks_.size()) {
            const B& b = blocks_[i - 1];
            out += entry(b.name, b.type, b.size, static_cast<uint16_t>(0x0100 + i));
        } else {
            out += entry("", BT_FREE, 0);
        }
    }
    // A directory size that is not 24 x N leaves extra bytes before block 1.
    if (dir > 24u * static_cast<uint32_t>(entries_)) out.resize(2 + dir, '\0');
    // Data goes out in the order the blocks were added, without padding. A size claimed through
    // sized() does not change how many bytes are written.
    for (const B& b : blocks_) out += b.data;
    return out;
}

std::string example_file(uint32_t exposure) {
    return Image(3).block("Exposure", BT_U32, le32(exposure)).bytes();
}

std::string where_name(const testing::TestParamInfo<Where>& info) {
    return info.param == Where::disk ? "Disk" : "Ems";
}

uint16_t make_pseudo_file(const char* name, const std::string& bytes) {
    // An empty image still asks for one byte, so there is a handle to name.
    uint16_t h = ems_alloc(static_cast<uint32_t>(std::max<size_t>(bytes.size(), 1)));
    if (!h) return 0;
    char name8[8] = {};
    // EMS handle names are fixed fields of eight bytes: a shorter name is filled up with zeros, a
    // longer one cut, and no terminator is needed.
    std::memcpy(name8, name, std::min<size_t>(std::strlen(name), 8));
    pc::Regs r;
    r.ah = 0x53;
    r.al = 0x01;
    r.dx = h;
    r.ptr = name8;
    pc::int86(0x67, r);
    if (r.ah != 0) return 0;
    for (size_t done = 0; done < bytes.size();) {
        // The length passed is 16 bits wide, so long data goes in pieces: 40000 bytes as 32768 and
        // then 7232.
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, 0x8000));
        if (ems_seek(h, static_cast<int32_t>(done)) != static_cast<int32_t>(done) ||
            ems_write(h, bytes.data() + done, n) != n)
            return 0;
        done += n;
    }
    ems_forget();
    return h;
}

std::string read_pseudo_file(uint16_t handle, size_t n) {
    std::string out(n, '\0');
    for (size_t done = 0; done < n;) {
        uint16_t k = static_cast<uint16_t>(std::min<size_t>(n - done, 0x8000));
        if (ems_seek(handle, static_cast<int32_t>(done)) != static_cast<int32_t>(done) ||
            ems_read(handle, out.data() + done, k) != k)
            return "<unreadable>";
        done += k;
    }
    ems_forget();
    return out;
}

void Storage::SetUp() {
    power(pc::PIECE_EMS);
    ems_layer_reset();
    path = (state / "IMAGE.CFG").string();
}

void Storage::repower(const std::function<void(pc::Settings&)>& tweak) {
    pc::power_off();
    power(pc::PIECE_EMS, tweak);
    ems_layer_reset();
}

void Storage::make(const std::string& bytes) {
    if (ems()) {
        // Names are unique among handles: the previous file goes first.
        if (handle) {
            ems_cache_flush();
            ems_free(handle);
        }
        handle = make_pseudo_file("IMAGE", bytes);
        ASSERT_NE(handle, 0) << "pseudo-file not made";
    } else {
        kvtest::write_file(path, bytes);
    }
}

std::string Storage::contents(size_t n) {
    if (!ems()) {
        std::string all = kvtest::read_file(path);
        return n == std::string::npos ? all : all.substr(0, n);
    }
    // The flush comes before the direct read, so that writes still in the cache are part of what
    // is compared.
    ems_cache_flush();
    if (n == std::string::npos) n = stored_size();
    return read_pseudo_file(handle, n);
}

uint64_t Storage::stored_size() {
    if (!ems()) return kvtest::read_file(path).size();
    // EMS is handed out in 16 KiB pages, so a pseudo-file of 100 bytes counts as 16384.
    return static_cast<uint64_t>(ems_handle_pages(handle)) * 16384u;
}

}  // namespace blktest
