// The plan as a picture: the CCD in display orientation, as config's screen
// shows it (its orientation code, the image half only in frame-transfer
// operation), each enabled region outlined and numbered over the regions'
// captured images when there are any, the empty CCD grey elsewhere, and the
// serial register with its amplifier marked beside the CCD as config's
// indicator marks them. A palette PNG in config's colours: grey levels
// 0..63 (each region's image stretched on its own, from its darkest to its
// brightest 0.5 %), outlines blue
// (65), or red (68) for a region a failure names, numbers white (72) on the
// outline's colour, the empty CCD 75, the register bar 76 with its bevel
// 73 / 74 and the arrow head black (64), the margin black.
#pragma once

#include <string>
#include <vector>

#include "tools/readplan/plan.h"

namespace readplan {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // colour numbers, row after row
    // Where the CCD's display pixel (0, 0) lies and how many picture pixels
    // one CCD pixel takes (zoom) or how many CCD pixels one picture pixel
    // shows (shrink); one of them is 1.
    int margin = 0, zoom = 1, shrink = 1;
};

// The picture of the plan over images (none: an empty list).
Picture plan_picture(const Plan& plan, const std::vector<RegionPixels>& images);
// As a PNG at path: 0, or -1 with why.
int write_plan_picture(const std::string& path, const Picture& picture, std::string& why);

}  // namespace readplan
