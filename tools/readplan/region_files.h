// The regions' images of a run as FITS files, DIR/region-N.fits (N the
// region's number in config): the image as the split hands it over (FITS
// row 1 the first line read, column 1 the lowest serial pixel), the
// region's geometry and binning in the header with the keywords the board
// gives its own frame files (exposure, gain, CCD settings).
#pragma once

#include <string>
#include <vector>

#include "tools/readplan/plan.h"

namespace readplan {

// The file of one region in dir.
std::string region_file(const std::string& dir, int16_t number);
// Writes one file a region; the folder is made when missing. The names
// written are added to written; false with why (naming the file) at the
// first that cannot be written.
bool write_region_files(const std::string& dir, const Plan& plan, const std::vector<RegionPixels>& images,
                        std::vector<std::string>& written, std::string& why);

}  // namespace readplan
