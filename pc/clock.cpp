// Machine time and polls. In real time, machine time is wall time and a poll
// of input or the clock that finds nothing new lets the host CPU rest a
// little; in virtual time, machine time moves only by the machine's own work
// and by a fixed step per poll, so a scripted run is the same on every host.
//
// One deadline (the input script's next timed line) is never jumped over:
// neither a poll step nor advance_us moves machine time past it without
// stopping there and running its callback.
#include <cstdint>
#include <limits>
#include <map>

#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint64_t POLL_STEP_US = 1000;  // virtual time per poll
constexpr uint64_t REST_US = 1000;       // host rest per idle poll in real time
constexpr uint64_t SLICE_US = 10000;     // longest single host sleep in advance_us
constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

bool virtual_time = true;
uint64_t virtual_now = 0;
uint64_t real_start = 0;
std::map<int, PollHook> hooks;
int next_hook = 1;
bool in_hooks = false;
bool activity = false;  // something happened since the last poll: no rest
uint64_t deadline = NEVER;
void (*deadline_due)() = nullptr;

void run_hooks(PollKind kind) {
    if (in_hooks) return;  // a hook that polls does not run the hooks again
    in_hooks = true;
    // Copy: a hook may remove itself.
    auto now = hooks;
    for (auto& [id, h] : now) h(kind);
    in_hooks = false;
}

// Runs the deadline's callback once machine time has reached it.
void check_deadline() {
    if (deadline == NEVER || now_us() < deadline) return;
    deadline = NEVER;
    if (deadline_due) deadline_due();
}

}  // namespace

void clock_start(const Settings& s) {
    virtual_time = s.clock == ClockKind::virtual_time;
    virtual_now = 0;
    real_start = host::monotonic_us();
    activity = true;  // a program's first poll is no idle loop yet: no rest (config -v's one mouse read)
    deadline = NEVER;
    deadline_due = nullptr;
}

void clock_stop() {
    hooks.clear();
    deadline = NEVER;
    deadline_due = nullptr;
}

// The moment machine time must stop at, and what runs there (NEVER: none).
void set_deadline(uint64_t at_us, void (*due)()) {
    deadline = at_us;
    deadline_due = due;
}

// Input arrived or the screen changed: the next poll does not rest.
void note_activity() { activity = true; }

uint64_t now_us() { return virtual_time ? virtual_now : host::monotonic_us() - real_start; }

void advance_us(uint64_t us) {
    uint64_t until = now_us() + us;
    for (;;) {
        uint64_t now = now_us();
        uint64_t stop = deadline > now && deadline < until ? deadline : until;
        if (virtual_time) {
            if (stop > virtual_now) virtual_now = stop;
        } else if (stop > now) {
            host::sleep_us(stop - now < SLICE_US ? stop - now : SLICE_US);
        }
        check_deadline();
        if (now_us() >= until) return;
    }
}

void poll(PollKind kind) {
    if (in_interrupt()) return;  // a handler's own calls are not the program waiting
    if (virtual_time) {
        uint64_t step = POLL_STEP_US;
        if (deadline > virtual_now && deadline - virtual_now < step) step = deadline - virtual_now;
        virtual_now += step;
    }
    check_deadline();
    run_hooks(kind);
    // Board polls never rest, idle ones neither: the bounded waits on a
    // faulty board would take over a minute each.
    const bool board = kind == PollKind::board || kind == PollKind::board_idle;
    if (!virtual_time && !board && !activity) host::sleep_us(REST_US);
    activity = false;
}

int add_poll_hook(PollHook h) {
    hooks[next_hook] = std::move(h);
    return next_hook++;
}

void remove_poll_hook(int id) { hooks.erase(id); }

}  // namespace pc
