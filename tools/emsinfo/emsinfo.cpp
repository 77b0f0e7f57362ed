// emsinfo: reports the state of the EMS driver (its LIM version, the page
// frame, the total, active and available memory and handles). Exit status
// 0, or 1 when there is no driver or a query failed.
#include "pc/machine.h"
#include "tools/emsinfo/ems_report.h"

int main() {
    pc::power_on();
    pc::dos_exit(emsinfo());
}
