// Faults on purpose in a whole program's run, for tests that count a fault
// up through a program as users start it: KVTEST_FAIL_HEAP_AT=N makes its
// Nth far-heap block fail, KVTEST_FAIL_EMS_AT=N its Nth EMS allocation
// (machine.h); when one fails, the file KVTEST_FAIL_MARK is made, so that
// the test knows N was not past the last. Without them nothing changes.
#include <cstdlib>
#include <string>

#include "pc/devices.h"
#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {
namespace {

std::string mark;

int number(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

}  // namespace

void fault_hooks_from_environment() {
    const char* m = std::getenv("KVTEST_FAIL_MARK");
    mark = m ? m : "";
    if (int n = number("KVTEST_FAIL_HEAP_AT")) far_fail_nth(n);
    if (int n = number("KVTEST_FAIL_EMS_AT")) ems_fail_nth(n);
}

void fault_came() {
    if (mark.empty()) return;
    int fd = host::open_file(mark.c_str(), 1, true, 0600);
    if (fd >= 0) host::close_file(fd);
}

}  // namespace pc
