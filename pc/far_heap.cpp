// The far heap, with a fault injector so tests can make one allocation fail.
#include <cstdlib>

#include "pc/devices.h"
#include "pc/machine.h"

namespace pc {
namespace {

int fail_countdown = 0;
long outstanding = 0;

}  // namespace

void* far_alloc(std::size_t bytes) {
    if (fail_countdown > 0 && --fail_countdown == 0) {
        fault_came();
        return nullptr;
    }
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) ++outstanding;
    return p;
}

void far_free(void* block) {
    if (!block) return;
    --outstanding;
    std::free(block);
}

int far_fail_nth(int n) {
    int left = fail_countdown;
    fail_countdown = n > 0 ? n : 0;
    return left;
}
long far_outstanding() { return outstanding; }

}  // namespace pc
