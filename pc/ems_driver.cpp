// LIM EMS driver, interrupt 67h: LIM 4.0, or 3.2 with KVPC_EMS=3.2, none
// with off. The pages live in the page store of the state folder
// (ems_store.h), so handles and names are seen by every program of the
// machine and outlive the one that made them. The store's page count is
// fixed while any page or handle is in use; an unused store takes
// KVPC_EMS_PAGES at the next start. A store that cannot be used is reported
// ("kvpc: EMS store ...") and the machine then runs without EMS. The page
// frame shows pages by copying them (ems_frame.h): a map costs a copy, not
// a remap of the machine's memory.
//
// The device header (name EMMXXXX0 at offset 10) sits at DEVICE_SEG, where
// DOS would have loaded the driver, and the vector points inside it.
//
// Interrupt 67h functions answered (4.0 only: 51h, 53h, 54h, unmapping):
//   40h  get status             -> AH = 0
//   41h  get page frame         -> BX = D000h (four 16 KiB physical pages)
//   42h  unallocated pages      -> BX = free pages, DX = total pages
//   43h  allocate pages         BX = pages -> DX = handle (lowest unused, 1..254)
//   44h  map handle page        AL = physical page 0..3, BX = logical page
//                               (FFFFh unmaps), DX = handle
//   45h  deallocate             DX = handle; handle 0 stays open with no pages
//   46h  get version            -> AL = 40h or 32h (BCD)
//   4Bh  handle count           -> BX = open handles, the system's handle 0 included
//   4Ch  handle pages           DX = handle -> BX = pages
//   51h  reallocate pages       DX = handle, BX = pages -> BX = pages owned
//   53h  handle name            AL = 00h get: DX = handle, ptr (ES:DI) <- 8 bytes
//                               AL = 01h set: DX = handle, ptr (DS:SI) -> 8 bytes
//   54h  handle directory       AL = 00h: ptr (ES:DI) <- 10-byte entries, AL = count
//                               AL = 01h search: ptr (DS:SI) name -> DX = handle
//                               AL = 02h total handles -> BX = 255
// ptr stands for the far pointer; when it is null the real-mode registers
// named are used.
//
// A handle number stays bound, for this program, to the allocation it
// learned it from: by allocating it, finding it by name, in the directory,
// or else at its first use. Once that allocation has been freed, by anyone,
// the number is no handle of this program's (83h) even when another program
// has been given it since: a program never frees, maps, names, resizes or
// reads a handle it did not learn of. One program alone sees no difference
// (docs/BEHAVIOUR.md, Mends).
//
// Status in AH: 00h ok, 80h store unusable, 83h no such handle (or not the
// one this program learned), 84h
// undefined function, 85h no handle left, 87h more pages than the machine
// has, 88h more pages than are free, 89h zero pages asked of 43h, 8Ah
// logical page out of range, 8Bh physical page out of range, 8Fh undefined
// subfunction, A0h no handle of that name, A1h name already in use (or a
// search for the null name).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "pc/devices.h"
#include "pc/ems_frame.h"
#include "pc/ems_store.h"
#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {
namespace {

using ems::HANDLES;
using ems::PAGE_BYTES;
using ems::Table;

constexpr uint16_t DEVICE_SEG = 0x0C00;
constexpr uint16_t ENTRY_OFF = 0x0040;
constexpr uint16_t FRAME_SEG = 0xD000;
constexpr uint32_t FRAME = static_cast<uint32_t>(FRAME_SEG) << 4;
constexpr char DEVICE_NAME[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

enum : uint8_t {
    OK = 0x00,
    INTERNAL = 0x80,
    BAD_HANDLE = 0x83,
    BAD_FUNCTION = 0x84,
    NO_HANDLES = 0x85,
    TOO_MANY_PAGES = 0x87,
    TOO_FEW_FREE = 0x88,
    ZERO_PAGES = 0x89,
    BAD_LOGICAL = 0x8A,
    BAD_PHYSICAL = 0x8B,
    BAD_SUBFUNCTION = 0x8F,
    NAME_NOT_FOUND = 0xA0,
    NAME_EXISTS = 0xA1,
};

// A pseudo-file held by this program: the lock file of its name in the
// state folder, and how many holds are open on it.
struct NameHold {
    int fd = -1;
    int holds = 0;
};

struct Driver {
    int version = 0;  // 0: not installed
    ems::Store store;
    ems::Frame frame;
    std::string state_dir;
    std::map<std::string, NameHold> holds;
    std::array<bool, HANDLES> known{};        // numbers this program has learned
    std::array<uint32_t, HANDLES> learned{};  // the allocation each stands for
} ems_driver;

bool lim4() { return ems_driver.version >= 0x40; }

bool valid(const Table& t, uint16_t h) { return h < HANDLES && t.handles[h].open; }

void learn(const Table& t, uint16_t h) {
    ems_driver.known[h] = true;
    ems_driver.learned[h] = t.handles[h].serial;
}

// The handle h is open and is still the allocation this program knows by
// that number; a number not met before is learned now.
uint8_t bound(const Table& t, uint16_t h) {
    if (!valid(t, h)) return BAD_HANDLE;
    if (h == 0) return OK;
    if (!ems_driver.known[h]) learn(t, h);
    return ems_driver.learned[h] == t.handles[h].serial ? OK : BAD_HANDLE;
}

bool null_name(const char* n) {
    for (int i = 0; i < 8; ++i)
        if (n[i]) return false;
    return true;
}

uint8_t* source(Regs& r) { return r.ptr ? static_cast<uint8_t*>(r.ptr) : far_ptr(r.ds, r.si); }
uint8_t* dest(Regs& r) { return r.ptr ? static_cast<uint8_t*>(r.ptr) : far_ptr(r.es, r.di); }

// Gives handle h exactly count pages: new pages are the lowest free ones,
// a shrink drops the last logical pages.
uint8_t resize(Table& t, uint16_t h, uint32_t count) {
    std::vector<uint16_t>& pages = t.handles[h].pages;
    if (count > t.total) return TOO_MANY_PAGES;
    if (count > pages.size() && count - pages.size() > t.free_pages()) return TOO_FEW_FREE;
    if (count <= pages.size()) {
        pages.resize(count);
        return OK;
    }
    std::vector<bool> used(t.total, false);
    for (const ems::Handle& hd : t.handles)
        for (uint16_t p : hd.pages) used[p] = true;
    for (uint16_t p = 0; p < t.total && pages.size() < count; ++p)
        if (!used[p]) pages.push_back(p);
    return OK;
}

int fail_countdown = 0;  // ems_fail_nth

bool allocation_fails() {
    if (fail_countdown <= 0 || --fail_countdown > 0) return false;
    fault_came();
    return true;
}

uint8_t allocate(Regs& r) {
    uint16_t count = r.bx;
    if (count == 0) return ZERO_PAGES;
    if (allocation_fails()) return TOO_FEW_FREE;
    uint16_t got = 0;
    uint32_t serial = 0;
    uint8_t st = ems_driver.store.update([&](Table& t) -> uint8_t {
        if (count > t.total) return TOO_MANY_PAGES;
        if (count > t.free_pages()) return TOO_FEW_FREE;
        for (uint16_t h = 1; h < HANDLES; ++h) {
            if (t.handles[h].open) continue;
            t.open_handle(h, ems_driver.store.self());
            got = h;
            serial = t.handles[h].serial;
            return resize(t, h, count);
        }
        return NO_HANDLES;
    });
    if (st == OK) {
        // Learned only once the allocation is in the store.
        ems_driver.known[got] = true;
        ems_driver.learned[got] = serial;
        r.dx = got;
    }
    return st;
}

uint8_t map_page(Regs& r) {
    if (r.al > 3) return BAD_PHYSICAL;
    const Table* t = ems_driver.store.table();
    if (!t) return INTERNAL;
    if (uint8_t st = bound(*t, r.dx)) return st;
    if (r.bx == 0xFFFF && lim4()) {
        ems_driver.frame.hide(r.al);
        return OK;
    }
    const ems::Handle& h = t->handles[r.dx];
    if (r.bx >= h.pages.size()) return BAD_LOGICAL;
    return ems_driver.frame.show(r.al, ems::Shown{r.dx, h.serial, r.bx, h.pages[r.bx]});
}

uint8_t deallocate(Regs& r) {
    uint16_t h = r.dx;
    return ems_driver.store.update([h](Table& t) -> uint8_t {
        if (uint8_t st = bound(t, h)) return st;
        t.close_handle(h);
        return OK;
    });
}

uint8_t reallocate(Regs& r) {
    uint16_t h = r.dx, count = r.bx;
    if (const Table* t = ems_driver.store.table();
        t && h < HANDLES && t->handles[h].open && count > t->handles[h].pages.size() && allocation_fails())
        return TOO_FEW_FREE;
    uint8_t st = ems_driver.store.update([&](Table& t) -> uint8_t {
        if (uint8_t st = bound(t, h)) return st;
        return resize(t, h, count);
    });
    if (st == OK) r.bx = count;
    return st;
}

uint8_t handle_name(Regs& r) {
    uint16_t h = r.dx;
    if (r.al == 0x00) {
        const Table* t = ems_driver.store.table();
        if (!t) return INTERNAL;
        if (uint8_t st = bound(*t, h)) return st;
        std::memcpy(dest(r), t->handles[h].name.data(), 8);
        return OK;
    }
    if (r.al != 0x01) return BAD_SUBFUNCTION;
    char name[8];
    std::memcpy(name, source(r), 8);
    return ems_driver.store.update([&](Table& t) -> uint8_t {
        if (uint8_t st = bound(t, h)) return st;
        if (!null_name(name))
            for (int i = 0; i < HANDLES; ++i)
                if (i != h && t.handles[i].open && std::memcmp(t.handles[i].name.data(), name, 8) == 0)
                    return NAME_EXISTS;
        std::memcpy(t.handles[h].name.data(), name, 8);
        return OK;
    });
}

uint8_t handle_directory(Regs& r) {
    if (r.al == 0x02) {
        r.bx = HANDLES;
        return OK;
    }
    if (r.al != 0x00 && r.al != 0x01) return BAD_SUBFUNCTION;
    const Table* t = ems_driver.store.table();
    if (!t) return INTERNAL;
    if (r.al == 0x00) {
        uint8_t* out = dest(r);
        uint8_t n = 0;
        for (int h = 0; h < HANDLES; ++h) {
            if (!t->handles[h].open) continue;
            learn(*t, static_cast<uint16_t>(h));
            out[10 * n] = static_cast<uint8_t>(h), out[10 * n + 1] = 0;
            std::memcpy(out + 10 * n + 2, t->handles[h].name.data(), 8);
            ++n;
        }
        r.al = n;
        return OK;
    }
    char name[8];
    std::memcpy(name, source(r), 8);
    if (null_name(name)) return NAME_EXISTS;
    for (int h = 0; h < HANDLES; ++h)
        if (t->handles[h].open && std::memcmp(t->handles[h].name.data(), name, 8) == 0) {
            learn(*t, static_cast<uint16_t>(h));
            r.dx = static_cast<uint16_t>(h);
            return OK;
        }
    return NAME_NOT_FOUND;
}

uint8_t count_query(Regs& r) {
    const Table* t = ems_driver.store.table();
    if (!t) return INTERNAL;
    switch (r.ah) {
        case 0x42:
            r.bx = static_cast<uint16_t>(t->free_pages());
            r.dx = static_cast<uint16_t>(t->total);
            return OK;
        case 0x4B:
            r.bx = static_cast<uint16_t>(std::count_if(t->handles.begin(), t->handles.end(),
                                                       [](const ems::Handle& h) { return h.open; }));
            return OK;
        default:  // 4Ch
            if (uint8_t st = bound(*t, r.dx)) return st;
            r.bx = static_cast<uint16_t>(t->handles[r.dx].pages.size());
            return OK;
    }
}

void service(Regs& r) {
    uint8_t st = BAD_FUNCTION;
    switch (r.ah) {
        case 0x40: st = OK; break;
        case 0x41: r.bx = FRAME_SEG, st = OK; break;
        case 0x42:
        case 0x4B:
        case 0x4C: st = count_query(r); break;
        case 0x43: st = allocate(r); break;
        case 0x44: st = map_page(r); break;
        case 0x45: st = deallocate(r); break;
        case 0x46: r.al = static_cast<uint8_t>(ems_driver.version), st = OK; break;
        case 0x51: if (lim4()) st = reallocate(r); break;
        case 0x53: if (lim4()) st = handle_name(r); break;
        case 0x54: if (lim4()) st = handle_directory(r); break;
        default: break;
    }
    r.ah = st;
}

// The character device header a DOS driver starts with.
void write_device_header() {
    uint8_t* d = far_ptr(DEVICE_SEG, 0);
    std::memset(d, 0xFF, 4);  // next driver: none
    d[4] = 0x00, d[5] = 0xC0;  // character device with IOCTL
    d[6] = 0x20, d[7] = 0x00;  // strategy and interrupt routines
    d[8] = 0x30, d[9] = 0x00;
    std::memcpy(d + 10, DEVICE_NAME, 8);
}

}  // namespace

int ems_fail_nth(int n) {
    int left = fail_countdown;
    fail_countdown = n > 0 ? n : 0;
    return left;
}

// A pseudo-file is held through a lock file of its own beside the store,
// named by the name's bytes in hex (any byte may be in a name); these files
// stay, as removing one could part two programs that both locked it.
bool ems_hold(const char* name8) {
    if (!ems_driver.version || !name8) return false;
    std::string key(name8, 8);
    NameHold& h = ems_driver.holds[key];
    if (h.holds == 0) {
        std::string hex, shown;
        for (int i = 0; i < 8; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(name8[i]));
            hex += b;
            if (name8[i] && shown.size() == static_cast<std::size_t>(i)) shown += name8[i];
        }
        int fd = host::open_shared_file((ems_driver.state_dir + "/ems-" + hex + ".hold").c_str(), 0600);
        if (fd < 0 || !host::lock_file_waiting(fd, "the EMS pseudo-file " + shown)) {
            if (fd >= 0) host::close_file(fd);
            ems_driver.holds.erase(key);
            return false;
        }
        h.fd = fd;
    }
    ++h.holds;
    host::hold_ends();
    return true;
}

void ems_let_go(const char* name8) {
    if (!name8) return;
    auto it = ems_driver.holds.find(std::string(name8, 8));
    if (it == ems_driver.holds.end()) return;
    if (--it->second.holds == 0) {
        host::close_file(it->second.fd);
        ems_driver.holds.erase(it);
    }
    host::let_go_ends();
}

void ems_power_on(const Settings& s) {
    ems_driver.version = 0;
    ems_driver.state_dir = s.state_dir;
    ems_driver.known.fill(false);
    if (s.ems_version == 0) return;
    std::string error;
    if (!host::private_dir(s.state_dir, error) ||
        !ems_driver.store.open(s.state_dir + "/ems.store", static_cast<uint32_t>(s.ems_pages), error)) {
        std::fprintf(stderr, "kvpc: %s; EMS is off\n", error.c_str());
        return;
    }
    ems_driver.version = s.ems_version;
    ems_driver.frame.attach(&ems_driver.store, FRAME);
    // What the program wrote into the frame reaches the store at every
    // end but SIGKILL's.
    add_exit_hook([] { ems_driver.frame.write_back(); });
    host::on_held_end([] { ems_driver.frame.write_back(); });
    write_device_header();
    set_service(0x67, DEVICE_SEG, ENTRY_OFF, service);
}

void ems_power_off() {
    host::on_held_end(nullptr);
    ems_driver.frame.detach();
    for (auto& [name, h] : ems_driver.holds) {
        host::close_file(h.fd);
        for (; h.holds > 0; --h.holds) host::let_go_ends();
    }
    ems_driver.holds.clear();
    if (ems_driver.version) unmap_window(FRAME, 4 * PAGE_BYTES);
    ems_driver.store.close();
    ems_driver.version = 0;
}

}  // namespace pc
