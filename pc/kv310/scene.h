// What the simulated CCD sees: a light rate for every image pixel, in
// photo-electrons per pixel per second, line 0 (the first line read out)
// first; or the ramp test pattern, which is no light at all but a charge
// pattern the sensor gives at every readout (sensor.h).
//
//   stars       a star field drawn from the seed, on a sky of 20 e-/s
//   flat:LEVEL  LEVEL e-/s everywhere
//   ramp        the test pattern
//   FILE        a PGM, PNG or FITS image scaled onto the sensor: the top
//               level of a PGM or PNG (its maxval, 255 or 65535) is
//               10000 e-/s; FITS values are e-/s as they stand (below 0: 0)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pc/settings.h"

namespace pc::kv310 {

struct Scene {
    // Made from the CCD settings when the sensor first needs it (the first
    // light or readout), so a program that never exposes never draws it.
    bool deferred = false;
    bool ramp = false;
    int width = 0, height = 0;
    std::vector<float> rate;  // width x height, empty for the ramp
};

constexpr double SKY_RATE = 20;        // e-/s of the star field's sky
constexpr double FILE_TOP_RATE = 10000;  // e-/s of a PGM or PNG's top level
// What a scene file may hold, so that a file (or a header) that claims a
// huge image cannot take the host's memory: 8192 x 4096 pixels, 512 MiB.
constexpr std::size_t MAX_SCENE_PIXELS = std::size_t{1} << 25;
constexpr std::size_t MAX_SCENE_BYTES = std::size_t{1} << 29;

// Reads a scene file, a regular file (the format from its first bytes), as
// rates in e-/s at its own size. False with why (naming what is wrong, not
// the file).
bool read_scene_file(const std::string& path, int& width, int& height, std::vector<double>& rates,
                     std::string& why);

// The scene of the settings at the sensor's size. False with why.
bool make_scene(const CcdSettings& ccd, Scene& out, std::string& why);

}  // namespace pc::kv310
