#include "tools/cardinit/nvram_load.h"

#include <cstdint>
#include <cstdio>

#include "camera/registers.h"
#include "pc/pc.h"

namespace {

// A decimal number: blanks and tabs, a sign, digits up to the first other
// character; no digits gives 0. Wraps as a machine word does.
uint32_t number(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<uint32_t>(*s++ - '0');
    return negative ? 0u - v : v;
}

void write_port(uint16_t port, uint8_t value) {
    pc::outp(port, value);
    std::printf("outp(%Xh,%Xh);\n", port, value);
    std::fflush(stdout);
}

}  // namespace

int cardinit_run(int argc, char** argv) {
    if (argc < 2) {
        std::printf(
            "USAGE: cardinit -a NVRAM ADDR\n    Where:\n\t-a\tSelects Auto Address Mode\n"
            "\tNVRAM\tis the value to load into Non-volatile RAM (5 bits)\n"
            "\tADDR\tis the base address of the KV310 board\n");
        return 1;
    }
    uint32_t nvram = 0;
    uint16_t addr = 0x220;
    bool auto_mode = false;
    int numbers = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '-' && (a[1] == 'a' || a[1] == 'A')) {
            auto_mode = true;
            continue;
        }
        // The first number is NVRAM, every later one ADDR, whatever their
        // values (docs/BEHAVIOUR.md).
        if (numbers++ == 0) nvram = number(a);
        else addr = static_cast<uint16_t>(number(a));
    }
    const uint16_t control = static_cast<uint16_t>(addr + KV_CONTROL);
    const uint16_t data = static_cast<uint16_t>(addr + KV_NVRAM);
    write_port(control, KV_CTL_NVRAM);
    for (int bit = 0; bit < 5; ++bit) write_port(data, (nvram >> bit) & 1);
    write_port(data, auto_mode ? 0 : 1);
    write_port(data, 0);
    write_port(data, 0);
    write_port(control, 0);
    return 0;
}
