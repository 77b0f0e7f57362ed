// A program that works the EMS driver hard, for running several at once on
// one store: it allocates, names, fills, grows, shrinks, checks and frees
// handles, always holding two. Any page that another program wrote into,
// any wrong count or lost name is reported. Usage: ems_worker ID ROUNDS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

constexpr uint32_t PAGE = 16384;
int id = 0;
// The physical page this worker maps through, 0 to 3, taken from its ID so that workers together
// use all four.
int physical = 0;

// Ends the program at once with status 1, which the waiting test sees. Without a driver status the
// default -1 prints as FF.
[[noreturn]] void fail(const std::string& what, int status = -1) {
    std::fprintf(stderr, "ems_worker %d: %s (status %02X)\n", id, what.c_str(), status & 0xFF);
    std::exit(1);
}

pc::Regs call(uint8_t ah, uint8_t al, uint16_t dx, uint16_t bx, void* ptr = nullptr) {
    pc::Regs r;
    r.ah = ah, r.al = al, r.dx = dx, r.bx = bx, r.ptr = ptr;
    pc::int86(0x67, r);
    return r;
}

struct Held {
    uint16_t handle = 0;
    char name[8] = {};
    // Its size is also the page count the driver must report.
    std::vector<uint8_t> fills;  // the byte each page holds
};

// The highest offset is 3 * 16384 = 49152, which still fits in 16 bits.
uint8_t* window() { return pc::far_ptr(0xD000, static_cast<uint16_t>(physical * PAGE)); }

void map(const Held& h, uint16_t page) {
    pc::Regs r = call(0x44, static_cast<uint8_t>(physical), h.handle, page);
    if (r.ah) fail("map", r.ah);
}

// The page must already have its entry in fills, so callers size the vector first.
void fill_page(Held& h, uint16_t page, uint8_t value) {
    map(h, page);
    std::memset(window(), value, PAGE);
    h.fills[page] = value;
}

void check(const Held& h) {
    pc::Regs r = call(0x4C, 0, h.handle, 0);
    if (r.ah || r.bx != h.fills.size()) fail("page count of " + std::to_string(h.handle), r.ah);
    // The name must lead back to this very handle, which also shows that no other program's change
    // lost it.
    r = call(0x54, 0x01, 0, 0, const_cast<char*>(h.name));
    if (r.ah || r.dx != h.handle) fail("name search of " + std::to_string(h.handle), r.ah);
    for (uint16_t p = 0; p < h.fills.size(); ++p) {
        map(h, p);
        // A step of 61 samples 269 bytes of each page, spread from start to end, and keeps the
        // many checks quick.
        for (uint32_t i = 0; i < PAGE; i += 61)
            if (window()[i] != h.fills[p]) fail("page " + std::to_string(p) + " of handle " + std::to_string(h.handle) + " was changed");
    }
}

// Returns false, with h still empty, when pages or handles have run out; any other error ends the
// worker.
bool make(Held& h, int round, unsigned& seed) {
    uint16_t pages = static_cast<uint16_t>(1 + rand_r(&seed) % 3);
    pc::Regs r = call(0x43, 0, 0, pages);
    if (r.ah == 0x88 || r.ah == 0x85) return false;  // others hold the memory for now
    if (r.ah) fail("allocate", r.ah);
    h.handle = r.dx;
    // The ID keeps names apart between workers, the round between the two held handles. W8R199
    // takes 6 of the 7 characters that fit.
    std::snprintf(h.name, sizeof h.name, "W%dR%d", id, round % 1000);
    // Goes through a zeroed buffer so that all bytes after the text are NUL, as the driver takes
    // all 8.
    char name[8] = {};
    std::memcpy(name, h.name, std::strlen(h.name));
    std::memcpy(h.name, name, 8);
    r = call(0x53, 0x01, h.handle, 0, h.name);
    if (r.ah) fail("set name", r.ah);
    h.fills.assign(pages, 0);
    for (uint16_t p = 0; p < pages; ++p) fill_page(h, p, static_cast<uint8_t>(id * 40 + round + p));
    return true;
}

void resize(Held& h, unsigned& seed) {
    uint16_t count = static_cast<uint16_t>(1 + rand_r(&seed) % 4);
    pc::Regs r = call(0x51, 0, h.handle, count);
    // Too few free pages: the handle and fills both stay as they were, so the next check still
    // holds.
    if (r.ah == 0x88) return;
    if (r.ah || r.bx != count) fail("reallocate", r.ah);
    std::size_t before = h.fills.size();
    h.fills.resize(count);
    // Runs only when the handle grew; after shrinking, before is already at or above count.
    for (uint16_t p = static_cast<uint16_t>(before); p < count; ++p) {
        map(h, p);
        if (window()[0] != 0 || window()[PAGE - 1] != 0) fail("a new page was not cleared");
        fill_page(h, p, static_cast<uint8_t>(0x80 + id + p));
    }
}

void release(Held& h) {
    // Handle 0 marks an empty slot, as after a make that found no room.
    if (!h.handle) return;
    check(h);
    pc::Regs r = call(0x45, 0, h.handle, 0);
    if (r.ah) fail("free", r.ah);
    // Empties the slot, so a failed make in this round does not leave a freed handle to be
    // checked.
    h = Held{};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    id = std::atoi(argv[1]);
    int rounds = std::atoi(argv[2]);
    physical = id % 4;
    pc::Settings s;
    std::string error;
    if (!pc::parse_settings(pc::environment_settings(), s, error)) fail(error);
    pc::power_on(s, pc::PIECE_EMS);
    // Each ID gets its own sequence, the same in every run.
    unsigned seed = static_cast<unsigned>(id) * 7919u + 1;
    Held held[2];
    for (int round = 0; round < rounds; ++round) {
        // The two slots take turns, so the other handle stays allocated while this one is freed
        // and made anew.
        Held& h = held[round % 2];
        release(h);
        if (!make(h, round, seed)) continue;
        resize(h, seed);
        check(h);
        // Work on one handle must not have disturbed the other.
        if (held[(round + 1) % 2].handle) check(held[(round + 1) % 2]);
    }
    // Both go before power-off, as the test expects an empty store afterwards.
    release(held[0]);
    release(held[1]);
    pc::power_off();
    return 0;
}
