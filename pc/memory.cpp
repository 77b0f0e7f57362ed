// The 1 MiB real-mode address space and the windows mapped into it.
//
// The space is reserved once per process and stays at one host address, so
// pointers into it stay valid across a power cycle (tests power the machine
// on and off many times). Windows are tracked per 4 KiB so that mapping the
// same file page to the same place again costs nothing.
#include <array>
#include <cstring>

#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint32_t SPACE = 0x100000;
constexpr uint32_t GRAIN = 0x1000;

struct Mapping {
    int fd = -1;
    int64_t offset = 0;
};

uint8_t* base = nullptr;
std::array<Mapping, SPACE / GRAIN> mappings;
uint64_t remaps = 0;
std::array<uint64_t, SPACE / 0x10000> remaps_by_segment{};  // per 64 KiB of the space

uint8_t* space() {
    if (!base) base = host::reserve(SPACE + 0x10000);  // room for seg:off past 1 MiB
    return base;
}

}  // namespace

uint8_t* linear_ptr(uint32_t linear) { return space() + (linear & (SPACE - 1)); }

uint8_t* far_ptr(uint16_t seg, uint16_t off) {
    return space() + ((static_cast<uint32_t>(seg) << 4) + off);
}

bool map_window(uint32_t linear, uint32_t len, int fd, int64_t offset, bool populate) {
    if ((linear % GRAIN) || (len % GRAIN) || (offset % GRAIN) || linear + len > SPACE) return false;
    bool same = true;
    for (uint32_t i = 0; i < len / GRAIN; ++i) {
        const Mapping& m = mappings[linear / GRAIN + i];
        if (m.fd != fd || m.offset != offset + static_cast<int64_t>(i) * GRAIN) same = false;
    }
    if (same) return true;
    if (!host::map_file(space() + linear, len, fd, offset, populate)) return false;
    ++remaps;
    ++remaps_by_segment[linear >> 16];
    for (uint32_t i = 0; i < len / GRAIN; ++i)
        mappings[linear / GRAIN + i] = Mapping{fd, offset + static_cast<int64_t>(i) * GRAIN};
    return true;
}

void unmap_window(uint32_t linear, uint32_t len) {
    if ((linear % GRAIN) || (len % GRAIN) || linear + len > SPACE) return;
    host::map_zero(space() + linear, len);
    for (uint32_t i = 0; i < len / GRAIN; ++i) mappings[linear / GRAIN + i] = Mapping{};
}

uint64_t remap_count() { return remaps; }
void note_remap(uint32_t linear) {
    ++remaps;
    ++remaps_by_segment[(linear & (SPACE - 1)) >> 16];
}
uint64_t remap_count_at(uint32_t linear) { return remaps_by_segment[(linear & (SPACE - 1)) >> 16]; }

// Clears the whole space back to plain zeroed memory.
void memory_reset() {
    unmap_window(0, SPACE);
    std::memset(space() + SPACE, 0, 0x10000);
}

}  // namespace pc
