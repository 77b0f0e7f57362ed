// The EMS driver's services, one interrupt 67h call each. The driver is
// looked for once, at the layer's first use; without one every service
// gives its failure value and no interrupt is issued.
#include <cstring>

#include "ems/ems.h"
#include "ems/layer.h"
#include "pc/pc.h"

namespace {

int presence = -1;  // -1: not looked for yet

bool present() {
    if (presence < 0) presence = ems_driver_present();
    return presence == 1;
}

// Issues function ah (subfunction al); true when the driver reports success.
bool call(pc::Regs& r, uint8_t ah, uint8_t al = 0) {
    r.ah = ah;
    r.al = al;
    pc::int86(0x67, r);
    return r.ah == 0;
}

}  // namespace

void ems_driver_reset() { presence = -1; }

int ems_driver_present() {
    const uint8_t* vector = pc::linear_ptr(0x19E);  // segment of the interrupt 67h vector
    uint16_t seg = static_cast<uint16_t>(vector[0] | vector[1] << 8);
    return std::memcmp(pc::far_ptr(seg, 10), "EMMXXXX0", 8) == 0 ? 1 : 0;
}

uint16_t ems_version() {
    pc::Regs r;
    if (!present() || !call(r, 0x46)) return 0xFFFF;
    return r.al;
}

uint8_t* ems_page_frame() {
    pc::Regs r;
    if (!present() || !call(r, 0x41)) return nullptr;
    return pc::far_ptr(r.bx, 0);
}

uint32_t ems_pages_for(uint32_t bytes) { return bytes / EMS_PAGE + (bytes % EMS_PAGE != 0 ? 1 : 0); }

uint16_t ems_alloc(uint32_t bytes) {
    uint32_t pages = ems_pages_for(bytes);
    // A count the driver's 16-bit register cannot carry is refused rather
    // than cut to a smaller handle (docs/BEHAVIOUR.md, Mends).
    if (pages > 0xFFFF) return 0;
    pc::Regs r;
    r.bx = static_cast<uint16_t>(pages);
    if (!present() || !call(r, 0x43)) return 0;
    return r.dx;
}

void ems_free(uint16_t handle) {
    if (handle == 0 || !present()) return;
    pc::Regs r;
    r.dx = handle;
    call(r, 0x45);
}

uint16_t ems_find_name(const char* name) {
    char copy[8];
    std::memcpy(copy, name, 8);
    bool ended = false;
    for (char& c : copy) {
        if (c == 0) ended = true;
        if (ended) c = 0;
    }
    pc::Regs r;
    r.ptr = copy;
    if (!present() || !call(r, 0x54, 0x01)) return 0;
    return r.dx;
}

int ems_handle_name(uint16_t handle, char* name8) {
    if (!present()) return -1;
    pc::Regs r;
    r.dx = handle;
    r.ptr = name8;
    call(r, 0x53, 0x00);
    return r.ah;
}

int16_t ems_handle_pages(uint16_t handle) {
    pc::Regs r;
    r.dx = handle;
    if (!present() || !call(r, 0x4C)) return -1;
    return static_cast<int16_t>(r.bx);
}

uint16_t ems_free_pages() {
    pc::Regs r;
    if (!present() || !call(r, 0x42)) return 0;
    return r.bx;
}

int16_t ems_realloc(uint16_t handle, uint16_t pages) {
    pc::Regs r;
    r.dx = handle;
    r.bx = pages;
    if (!present() || !call(r, 0x51)) return -1;
    return static_cast<int16_t>(r.bx);
}

int ems_map(int physical, uint16_t handle, uint16_t logical) {
    pc::Regs r;
    r.dx = handle;
    r.bx = logical;
    if (!present() || !call(r, 0x44, static_cast<uint8_t>(physical))) return -1;
    return 0;
}

void ems_layer_reset() {
    ems_cache_reset();
    ems_stream_reset();
    ems_driver_reset();
}
