// config: the camera configuration editor of the KV310 suite.
#include "tools/config/startup.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
    pc::power_on();
    config_main(argc, argv);
}
