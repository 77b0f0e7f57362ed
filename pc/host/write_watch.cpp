// Stores to the watched range seen by the page faults of its read-only
// pages. The fault handler takes only faults inside the range; any other
// goes on to the handler there was before (the default one ends the
// process as without us).
#include "pc/host/write_watch.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>

namespace pc::host {
namespace {

std::atomic<uintptr_t> lo{0}, hi{0};
std::atomic<bool> armed{false};
std::atomic<uint64_t> stores{0};
struct sigaction before {};
bool installed = false;

void open_range() {
    mprotect(reinterpret_cast<void*>(lo.load()), hi.load() - lo.load(), PROT_READ | PROT_WRITE);
    armed = false;
}

void on_fault(int sig, siginfo_t* info, void* context) {
    const auto a = reinterpret_cast<uintptr_t>(info->si_addr);
    if (a >= lo.load() && a < hi.load()) {
        open_range();
        ++stores;
        return;  // the store runs again, now on writable memory
    }
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
        return;
    }
    if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
        // The faulting instruction runs again and ends the process as usual.
        signal(sig, SIG_DFL);
        return;
    }
    before.sa_handler(sig);
}

void install() {
    if (installed) return;
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &before);
    installed = true;
}

bool overlaps(uintptr_t a, std::size_t len) { return a < hi.load() && a + len > lo.load(); }

}  // namespace

void watch_writes(void* at, std::size_t len) {
    if (hi.load() > lo.load()) open_range();
    if (!at || !len) {
        lo = hi = 0;
        return;
    }
    install();
    lo = reinterpret_cast<uintptr_t>(at);
    hi = lo.load() + len;
}

void watch_arm() {
    if (armed.load() || hi.load() == lo.load()) return;
    armed = true;
    mprotect(reinterpret_cast<void*>(lo.load()), hi.load() - lo.load(), PROT_READ);
}

bool watch_armed() { return armed.load() || hi.load() == lo.load(); }

uint64_t watch_count() { return stores.load(); }

void watch_store(const void* at, std::size_t len) {
    if (!len || !overlaps(reinterpret_cast<uintptr_t>(at), len)) return;
    if (armed.load()) open_range();
    ++stores;
}

void watch_remapped(void* at, std::size_t len) {
    const auto a = reinterpret_cast<uintptr_t>(at);
    if (!armed.load() || !overlaps(a, len)) return;
    const uintptr_t from = a > lo.load() ? a : lo.load();
    const uintptr_t to = a + len < hi.load() ? a + len : hi.load();
    mprotect(reinterpret_cast<void*>(from), to - from, PROT_READ);
}

}  // namespace pc::host
