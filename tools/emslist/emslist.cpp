// emslist: the directory of EMS pseudo-files, that is every open EMS handle
// with its number, name and size, then the free EMS memory. It writes to
// standard output only and changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ems/ems.h"
#include "pc/machine.h"

namespace {

// Handle names exist from LIM 4.0 on; 0 and 255 are never listed.
void list_handles() {
    std::printf("EMS handle     Name       Size in bytes\n");
    std::printf("---------------------------------------\n");
    for (int h = 1; h <= 254; ++h) {
        char name[9] = {};
        if (ems_handle_name(static_cast<uint16_t>(h), name) != 0) continue;
        int32_t bytes = static_cast<int32_t>(ems_handle_pages(static_cast<uint16_t>(h))) * 16384;
        std::printf(" %5d         %-8.8s\t%10ld\n", h, name, static_cast<long>(bytes));
    }
}

}  // namespace

int main(int argc, char** argv) {
    pc::power_on();
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') continue;
        if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "-V") == 0) continue;
        pc::dos_exit(1);
    }
    if (!ems_driver_present()) {
        std::printf("\nNo EMS driver installed.\n");
        pc::dos_exit(0);
    }
    std::printf("Directory of EMS pseudo-files\n");
    uint16_t version = ems_version();
    int major = (version >> 4) & 0x0F, minor = version & 0x0F;
    std::printf("Installed driver supports EMS LIM V%.1f\n\n", major + minor / 10.0);
    if (major >= 4) list_handles();
    int32_t free_bytes = static_cast<int32_t>(static_cast<uint32_t>(ems_free_pages()) * 16384u);
    std::printf("\n Free EMS:  %ld bytes.\n", static_cast<long>(free_bytes));
    pc::dos_exit(0);
}
