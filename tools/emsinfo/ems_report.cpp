// emsinfo's report of the EMS driver's state, asked of the driver itself
// through interrupt 67h (the LIM functions 46h, 41h, 42h, 4Bh and 54h/02h).
#include "tools/emsinfo/ems_report.h"

#include <cstdio>

#include "ems/ems.h"
#include "pc/pc.h"

namespace {

// One LIM function; its AH becomes the report's status.
pc::Regs ems_query(EmsReport& report, uint8_t function, uint8_t subfunction = 0) {
    pc::Regs r;
    r.ah = function;
    r.al = subfunction;
    pc::int86(0x67, r);
    report.status = r.ah;
    return r;
}

}  // namespace

// The queries in order, stopping at the first that fails.
void ems_status(EmsReport& s) {
    pc::Regs r = ems_query(s, 0x46);  // get version
    if (s.status) return;
    s.version = r.al;
    r = ems_query(s, 0x41);  // get page frame address
    if (s.status) return;
    s.frame = r.bx;
    r = ems_query(s, 0x42);  // get unallocated page count
    if (s.status) return;
    s.free_pages = r.bx;
    s.total_pages = r.dx;
    r = ems_query(s, 0x4B);  // get handle count
    if (s.status) return;
    s.active_handles = r.bx;
    if (s.version >= 0x40) {
        r = ems_query(s, 0x54, 0x02);  // get total handles
        if (s.status) return;
        s.total_handles = r.bx;
    }
}

namespace {

unsigned u16(unsigned v) { return v & 0xFFFF; }

}  // namespace

void print_report(const EmsReport& s) {
    unsigned active = u16(s.total_pages - s.free_pages);
    std::printf("LIM/EMS version ............%3u.%u\n", s.version >> 4, s.version & 0x0F);
    std::printf("Page frame segment..........%5X\n", s.frame);
    std::printf("Total expanded memory ......%5u pages, %5u KB\n", s.total_pages, u16(s.total_pages * 16u));
    if (s.version >= 0x40) std::printf("Total handles ..............%5u\n", s.total_handles);
    std::printf("Active expanded memory .....%5u pages, %5u KB\n", active, u16(active * 16u));
    std::printf("Active handles .............%5u\n", s.active_handles);
    std::printf("Available expanded memory ..%5u pages, %5u KB\n", s.free_pages, u16(s.free_pages * 16u));
    if (s.version >= 0x40)
        std::printf("Available handles ..........%5u\n", u16(s.total_handles - s.active_handles));
}

int emsinfo() {
    if (!ems_driver_present()) {
        std::printf("No EMS driver installed.\n");
        return 1;
    }
    EmsReport report;
    ems_status(report);
    if (report.status) {
        std::printf("EMM Error 0x%X occurred.\n", report.status);
        return 1;
    }
    print_report(report);
    return 0;
}
