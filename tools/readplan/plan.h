// The readout plan of a configuration: what config's regions deliver when
// the capture driver reads them, how long the list is, what EMS it takes,
// how long the board takes over it and every reason it would fail. All of
// it comes from the code config and the capture run: the load of
// IMAGE.CFG, the board set-up, the region checks, the capture list
// composed (for the plan, without reaching the board), the band table, the
// EMS the capture allocates, and a run of the list on the board itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/capture_list.h"

namespace readplan {

// One enabled region of the table.
struct PlannedRegion {
    int16_t number;          // config's number of the region: its slot + 1
    CaptureRegion asked;     // as IMAGE.CFG gives it
    CaptureRegion read;      // as the capture reads it (trimmed to whole bins)
    RegionImage image;       // what the capture hands over (band table)
    bool faulty = false;     // named in a reason the capture would fail
};

// A reason the capture would fail: its status code, with what causes it.
struct Failure {
    int16_t status;
    std::string cause;
};

struct Plan {
    std::string file;                     // the configuration file
    int16_t setup_status = 0;             // board_setup's
    std::vector<PlannedRegion> regions;   // in the table's order
    std::vector<int16_t> disabled;        // numbers of the disabled regions
    bool composed = false;                // the capture list could be composed
    long list_words = 0;
    int32_t pixels = 0;                   // words the readout delivers
    bool ems_driver = false;
    int32_t raw_pages = 0, image_pages = 0, free_pages = 0;
    std::vector<Failure> failures;        // in the order the capture meets them
    // The run on the board, in machine time.
    bool timed = false;
    uint64_t exposure_us = 0, readout_us = 0;
    std::string untimed;                  // why there is no timing
};

// The images a run leaves: one per region, in the plan's order.
struct RegionPixels {
    int16_t columns = 0;
    int32_t rows = 0;
    std::vector<uint16_t> values;
};

// Forms the plan of the configuration loaded (load_config_from) with the
// board set up as config does (board_setup and board_idle, whose status is
// given); nothing is sent to the board.
Plan form_plan(const std::string& file, int16_t setup_status);

// Runs the capture of the plan on the board when nothing stops it, timing
// the exposure and the readout; with images, the regions' images are kept
// there. A status the run itself gives becomes a failure of the plan.
// progress: show it on standard error (a terminal).
void run_plan(Plan& plan, std::vector<RegionPixels>* images, bool progress);

// The status the capture would end with: 0, or that of the first failure.
int16_t plan_status(const Plan& plan);

// The exit message the system gives a status ("Overlapping regions.").
std::string status_message(int16_t status);

}  // namespace readplan
