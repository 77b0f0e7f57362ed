// Software interrupts, the vector table at 0000:0000 and the interrupt flag.
#include <array>
#include <cstring>
#include <vector>

#include "pc/machine.h"

namespace pc {
namespace {

std::array<Service, 256> services;
bool interrupt_flag = true;
std::vector<void (*)()> requests;  // hardware interrupts waiting for the flag
bool taking = false;

// Takes the waiting requests in order, each with the flag off, as the CPU
// takes an interrupt between two instructions once the flag is set.
void take_interrupts() {
    if (taking || !interrupt_flag) return;
    taking = true;
    while (!requests.empty()) {
        void (*take)() = requests.front();
        requests.erase(requests.begin());
        interrupt_flag = false;
        take();
        interrupt_flag = true;
    }
    taking = false;
}

}  // namespace

void request_interrupt(void (*take)()) {
    for (auto* r : requests)
        if (r == take) return;
    requests.push_back(take);
    take_interrupts();
}

bool in_interrupt() { return taking; }

void set_vector(int n, uint16_t seg, uint16_t off) {
    uint8_t* v = linear_ptr(static_cast<uint32_t>(n & 0xFF) * 4);
    v[0] = off & 0xFF, v[1] = off >> 8, v[2] = seg & 0xFF, v[3] = seg >> 8;
}

void get_vector(int n, uint16_t& seg, uint16_t& off) {
    const uint8_t* v = linear_ptr(static_cast<uint32_t>(n & 0xFF) * 4);
    off = static_cast<uint16_t>(v[0] | v[1] << 8);
    seg = static_cast<uint16_t>(v[2] | v[3] << 8);
}

void set_service(int n, uint16_t seg, uint16_t off, Service s) {
    services[n & 0xFF] = std::move(s);
    set_vector(n, seg, off);
}

Service service_of(int n) { return services[n & 0xFF]; }

void int86(int n, Regs& r) {
    uint16_t seg, off;
    get_vector(n, seg, off);
    if ((seg == 0 && off == 0) || !services[n & 0xFF]) return;
    // The handler runs with interrupts off, as after INT; IRET restores them.
    bool was = interrupt_flag;
    interrupt_flag = false;
    services[n & 0xFF](r);
    interrupt_flag = was;
    take_interrupts();
}

void disable() { interrupt_flag = false; }
void enable() {
    interrupt_flag = true;
    take_interrupts();
}
bool interrupts_enabled() { return interrupt_flag; }

void interrupts_reset() {
    for (auto& s : services) s = nullptr;
    interrupt_flag = true;
    requests.clear();
    taking = false;
}

}  // namespace pc
