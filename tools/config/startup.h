// The entry of config: the command line, the start-up that brings up the
// screen, the mouse, EMS, IMAGE.CFG and the board in a fixed order, the
// region edit screen, and the end through config_exit.
#pragma once

#include <cstdint>

// Program-wide flags of the start-up.
extern int16_t hi_res;      // -h: the 1024 x 768 drivers, a 12 x 16 cell
extern int16_t standalone;  // cleared by -$: no banner, a caller's graphics screen used as it is

// The layout metrics of the installed mode.
struct LayoutMetrics {
    int16_t cursor_arm_x, cursor_arm_y;
    int16_t cell_w, cell_h;
};
// From the mode's max_x and max_y, each floor(v + 0.5); the cell is 12 x 16
// with hi_res.
LayoutMetrics layout_metrics(int16_t max_x, int16_t max_y, int16_t hi_res);

// Reads the options: each argument begins with a dash and only its second
// character counts. Ends the program with config_exit(1) for -v (after the
// version line), for an unknown option, and for an argument without a
// dash (after the usage).
void read_options(int argc, char** argv);
void show_usage();
// The two banner lines, centred, in yellow; then a two-second pause.
void show_banner();

// Runs config from its command line to its end.
[[noreturn]] void config_main(int argc, char** argv);
