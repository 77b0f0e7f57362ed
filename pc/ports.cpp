// The I/O port bus. Devices claim ranges; an unclaimed port reads 0xFF and
// ignores writes, as an empty ISA bus does.
#include <array>
#include <memory>

#include "pc/machine.h"

namespace pc {
namespace {

// In blocks of 256 ports, made when a device claims one: a program's start
// then sets up a few of them, not 65536 empty slots.
using Block = std::array<std::shared_ptr<PortHandler>, 256>;
std::array<std::unique_ptr<Block>, 256> bus;

std::shared_ptr<PortHandler>& slot(unsigned port) {
    std::unique_ptr<Block>& b = bus[port >> 8];
    if (!b) b = std::make_unique<Block>();
    return (*b)[port & 0xFF];
}

PortHandler* at(uint16_t port) {
    const std::unique_ptr<Block>& b = bus[port >> 8];
    return b ? (*b)[port & 0xFF].get() : nullptr;
}

}  // namespace

void claim_ports(uint16_t first, unsigned count, PortHandler h) {
    auto shared = std::make_shared<PortHandler>(std::move(h));
    for (unsigned i = 0; i < count && first + i < 0x10000u; ++i) slot(first + i) = shared;
}

void release_ports(uint16_t first, unsigned count) {
    for (unsigned i = 0; i < count && first + i < 0x10000u; ++i)
        if (bus[(first + i) >> 8]) slot(first + i).reset();
}

uint8_t inp(uint16_t port) {
    PortHandler* h = at(port);
    return h && h->in ? h->in(port) : 0xFF;
}

void outp(uint16_t port, uint8_t value) {
    PortHandler* h = at(port);
    if (h && h->out) h->out(port, value);
}

uint16_t inpw(uint16_t port) {
    PortHandler* h = at(port);
    if (h && h->inw) return h->inw(port);
    // Each half looks up its own port, so the two may belong to different devices; at FFFFh the
    // high half wraps to port 0.
    return static_cast<uint16_t>(inp(port) | inp(static_cast<uint16_t>(port + 1)) << 8);
}

void outpw(uint16_t port, uint16_t value) {
    PortHandler* h = at(port);
    if (h && h->outw) {
        h->outw(port, value);
        return;
    }
    outp(port, value & 0xFF);
    outp(static_cast<uint16_t>(port + 1), value >> 8);
}

void insw(uint16_t port, uint16_t* dest, unsigned count) {
    PortHandler* h = at(port);
    if (h && h->ins) {
        h->ins(port, dest, count);
        return;
    }
    for (unsigned i = 0; i < count; ++i) dest[i] = inpw(port);
}

void ports_reset() {
    for (auto& b : bus) b.reset();
}

}  // namespace pc
