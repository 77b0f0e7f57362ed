// cardinit: loads the KV310's 5-bit non-volatile RAM and its address mode
// through the board's ports at the base given on the command line.
#include "pc/machine.h"
#include "tools/cardinit/nvram_load.h"

int main(int argc, char** argv) {
    pc::power_on();
    pc::dos_exit(cardinit_run(argc, argv));
}
