// Machine time and polls. In real time, machine time is wall time and a poll
// of input or the clock that finds nothing new lets the host CPU rest a
// little; in virtual time, machine time moves only by the machine's own work,
// by a fixed step per poll of input or the clock and by the bus time of a
// board read, so a scripted run is the same on every host.
//
// In virtual time a poll of input or the clock that finds nothing new since
// the one before (no input, no write to the screen, no change of the board)
// skips ahead to the next moment anything can change, as the wake sources
// say (the board's next change of state, the script's next moment): nothing
// the program could see happens in between, so the wait costs no wall time
// and ends as it would have.
//
// One deadline (the input script's next timed line) is never jumped over:
// neither a poll step, a skip nor advance_us moves machine time past it
// without stopping there and running its callback.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "pc/host/posix.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {
namespace {

constexpr uint64_t POLL_STEP_US = 1000;  // virtual time per poll of input or the clock
constexpr uint64_t BUS_US = 1;           // virtual time per read of a board port
constexpr uint64_t REST_US = 1000;       // host rest per idle poll in real time
constexpr uint64_t SLICE_US = 10000;     // longest single host sleep in advance_us
constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

bool virtual_time = true;
uint64_t virtual_now = 0;
uint64_t real_start = 0;
// In the order added; one removed while the hooks run is only marked, so
// that none is destroyed while it runs. Each on its own, so that one added
// while they run moves none; a list of pointers is quick to walk, and every
// board read walks it.
struct Hook {
    int id;
    PollHook run;
    bool live;
};
std::vector<std::unique_ptr<Hook>> hooks;
int next_hook = 1;
bool in_hooks = false;
bool activity = false;  // something happened since the last poll: no rest
bool news = false;      // something happened since the last poll of input or the clock: no skip
uint64_t deadline = NEVER;
void (*deadline_due)() = nullptr;
WakeSource wakes[4] = {};
WakeSource tick_wake = nullptr;  // the clock's next tick: only a poll of the clock sees it
uint64_t skip_end = 0;
// Per kind of input poll (mouse, keyboard): the clock was polled since the
// last poll of that kind, and was before the last one - the loop around
// that poll looks at the clock.
bool clock_polled[2] = {}, clock_in_loop[2] = {};

void run_hooks(PollKind kind) {
    if (in_hooks) return;  // a hook that polls does not run the hooks again
    in_hooks = true;
    const std::size_t n = hooks.size();  // one added meanwhile runs from the next poll
    bool removed = false;
    for (std::size_t i = 0; i < n; ++i) {
        Hook& h = *hooks[i];
        if (h.live) h.run(kind);
        removed |= !h.live;
    }
    in_hooks = false;
    if (removed) std::erase_if(hooks, [](const std::unique_ptr<Hook>& h) { return !h->live; });
}

// Runs the deadline's callback once machine time has reached it.
void check_deadline() {
    if (deadline == NEVER || now_us() < deadline) return;
    deadline = NEVER;
    if (deadline_due) deadline_due();
}

// The nearest moment after now at which something can change: NEVER when
// none is known.
uint64_t next_wake() {
    uint64_t at = deadline > virtual_now ? deadline : NEVER;
    for (WakeSource w : wakes) {
        if (!w) continue;
        uint64_t t = w();
        if (t <= virtual_now) return virtual_now;
        if (t < at) at = t;
    }
    return at;
}

void skip_ahead(PollKind kind) {
    uint64_t at = next_wake();
    // A program that looks at the clock sees its ticks change.
    const bool input = kind == PollKind::mouse || kind == PollKind::keyboard;
    if ((!input || clock_in_loop[kind == PollKind::keyboard]) && tick_wake) at = std::min(at, tick_wake());
    if (at == NEVER || at <= virtual_now) return;
    virtual_now = at;
    // A program that polls the clock is counting time, not waiting for input.
    if (kind != PollKind::clock) skip_end = at;
    check_deadline();
}

}  // namespace

void clock_start(const Settings& s) {
    virtual_time = s.clock == ClockKind::virtual_time;
    virtual_now = 0;
    real_start = host::monotonic_us();
    activity = true;  // a program's first poll is no idle loop yet: no rest (config -v's one mouse read)
    news = false;
    skip_end = 0;
    clock_polled[0] = clock_polled[1] = clock_in_loop[0] = clock_in_loop[1] = false;
    deadline = NEVER;
    deadline_due = nullptr;
}

void clock_stop() {
    hooks.clear();
    for (WakeSource& w : wakes) w = nullptr;
    tick_wake = nullptr;
    deadline = NEVER;
    deadline_due = nullptr;
}

// The moment machine time must stop at, and what runs there (NEVER: none).
void set_deadline(uint64_t at_us, void (*due)()) {
    deadline = at_us;
    deadline_due = due;
}

void note_activity() { activity = news = true; }

void add_wake_source(WakeSource w) {
    for (WakeSource& slot : wakes)
        if (!slot || slot == w) {
            slot = w;
            return;
        }
}

void remove_wake_source(WakeSource w) {
    for (WakeSource& slot : wakes)
        if (slot == w) slot = nullptr;
    if (tick_wake == w) tick_wake = nullptr;
}

void set_tick_wake(WakeSource w) { tick_wake = w; }

uint64_t skipped_to() { return skip_end; }

bool virtual_clock() { return virtual_time; }

void skip_until(uint64_t at_us) {
    if (!virtual_time || at_us <= virtual_now || at_us == NEVER) return;
    virtual_now = deadline > virtual_now && deadline < at_us ? deadline : at_us;
    check_deadline();
}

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
    const bool board = kind == PollKind::board || kind == PollKind::board_idle;
    if (virtual_time) {
        uint64_t step = board ? BUS_US : POLL_STEP_US;
        if (deadline > virtual_now && deadline - virtual_now < step) step = deadline - virtual_now;
        virtual_now += step;
    }
    check_deadline();
    run_hooks(kind);
    if (kind == PollKind::clock) clock_polled[0] = clock_polled[1] = true;
    if (kind == PollKind::mouse || kind == PollKind::keyboard) {
        const int k = kind == PollKind::keyboard;
        clock_in_loop[k] = clock_polled[k];
        clock_polled[k] = false;
    }
    if (!board) {
        if (virtual_time && !news && screen_untouched()) skip_ahead(kind);
        news = false;
    }
    // Board polls never rest, idle ones neither: a bounded wait on the board
    // lasts as long as its reads take on the bus.
    if (!virtual_time && !board && !activity) host::sleep_us(REST_US);
    activity = false;
}

int add_poll_hook(PollHook h) {
    hooks.push_back(std::make_unique<Hook>(Hook{next_hook, std::move(h), true}));
    return next_hook++;
}

void remove_poll_hook(int id) {
    for (std::unique_ptr<Hook>& h : hooks)
        if (h->id == id) h->live = false;
    if (!in_hooks) std::erase_if(hooks, [](const std::unique_ptr<Hook>& h) { return !h->live; });
}

}  // namespace pc
