// cardinit's work: the command line read into NVRAM, ADDR and the address
// mode, and the ten port writes that load them, each echoed as the
// statement that performs it.
#pragma once

// Runs cardinit with its arguments (argv[0] the program); the exit status:
// 1 with the usage text when there is no argument, else 0.
int cardinit_run(int argc, char** argv);
