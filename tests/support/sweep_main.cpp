// kvtest_sweep: run by CTest after every other test (the cleanup of the
// fixture all of them require). It removes the folders of test processes
// that were killed or crashed before they could remove their own, so that a
// run leaves nothing in the temporary folder.
#include <cstdio>

#include "tests/support/machine_test.h"

int main() {
    int removed = kvtest::sweep_ended_folders();
    if (removed > 0) std::printf("kvtest_sweep: removed %d folders of test processes that ended without cleaning up\n", removed);
    return 0;
}
