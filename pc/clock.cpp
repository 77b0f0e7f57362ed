// Machine time and polls. In real time, machine time is wall time and a
// poll of input or the clock lets the host CPU rest a little; in virtual
// time, machine time moves only by the machine's own work and by a fixed
// step per poll, so a scripted run is the same on every host.
#include <map>

#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint64_t POLL_STEP_US = 1000;  // virtual time per poll
constexpr uint64_t REST_US = 500;        // host rest per poll in real time

bool virtual_time = true;
uint64_t virtual_now = 0;
uint64_t real_start = 0;
std::map<int, PollHook> hooks;
int next_hook = 1;
bool in_hooks = false;

}  // namespace

void clock_start(const Settings& s) {
    virtual_time = s.clock == ClockKind::virtual_time;
    virtual_now = 0;
    real_start = host::monotonic_us();
}

void clock_stop() { hooks.clear(); }

uint64_t now_us() { return virtual_time ? virtual_now : host::monotonic_us() - real_start; }

void advance_us(uint64_t us) {
    if (virtual_time) {
        virtual_now += us;
        return;
    }
    uint64_t until = now_us() + us;
    for (uint64_t t = now_us(); t < until; t = now_us()) host::sleep_us(until - t);
}

void poll(PollKind kind) {
    if (virtual_time) {
        virtual_now += POLL_STEP_US;
    } else if (kind != PollKind::board) {
        host::sleep_us(REST_US);
    }
    if (in_hooks) return;  // a hook that polls does not run the hooks again
    in_hooks = true;
    // Copy: a hook may remove itself.
    auto now = hooks;
    for (auto& [id, h] : now) h(kind);
    in_hooks = false;
}

int add_poll_hook(PollHook h) {
    hooks[next_hook] = std::move(h);
    return next_hook++;
}

void remove_poll_hook(int id) { hooks.erase(id); }

}  // namespace pc
