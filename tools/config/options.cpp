// The command line of config and its usage text.
#include <cstdio>

#include "config/exit.h"
#include "tools/config/startup.h"

int16_t hi_res = 0;
int16_t standalone = 1;

void show_usage() {
    std::printf("%s\n", "USAGE: config [-h] [-v]");
    std::printf("%s\n", "WHERE:");
    std::printf("%s\n", "       -h instructs the program to use 768 X 1024 screen resolution");
    std::printf("%s\n", "       -v reports the version number of this program");
    std::fflush(stdout);
}

void read_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An empty argument ends here too, so arg[1] below always lies inside the string.
        if (arg[0] != '-') {
            show_usage();
            config_exit(1);
        }
        // Later letters are ignored, so -help acts as -h; a lone dash yields the terminating zero
        // and exits through default.
        switch (arg[1]) {
            case 'h': case 'H': hi_res = 1; break;
            case 'v': case 'V':
                std::printf("%s\n", "CONFIG Version 2.0");
                std::fflush(stdout);
                // No break follows because config_exit does not return.
                config_exit(1);
            // Accepted although the usage text does not list it.
            case '$': standalone = 0; break;
            default: config_exit(1);
        }
    }
}
