// FITS files through cfitsio: the board's frame files (a 16-bit sensor map
// and the words as they left the FIFO, with header keywords) and grey
// images read as scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

struct FitsKey {
    enum Kind { integer, real, text, logical } kind = integer;
    std::string name;  // at most 8 characters
    long long i = 0;   // integer, logical
    double d = 0;
    std::string s;
    std::string comment;
};

// What the standard keywords of a frame say, in the form astronomy tools
// read them: the frame is a map of CCD pixels, one row per line (line 0 the
// first row) and one column per serial pixel from the first prescan pixel.
struct FrameFacts {
    double exposure_s = 0;      // timed exposure
    bool light = false;         // the shutter was open during it
    int xbin = 0, ybin = 0;     // the one serial and parallel binning of the readout; 0: none holds
    int prescan = 0, width = 0, postscan = 0, lines = 0;
    bool real_clock = false;    // the dates are known
    uint64_t start_utc_us = 0;  // the exposure's start, on the real clock
    uint64_t written_utc_us = 0;
};

// The standard keywords of a frame: BUNIT, INSTRUME, ORIGIN, IMAGETYP
// (LIGHT, DARK or BIAS), EXPTIME in seconds, XBINNING, YBINNING and CCDSUM
// where one binning holds, DATASEC (the image columns), BIASSEC (the
// postscan, else the prescan columns) and, on the real clock only, DATE,
// DATE-OBS and MJD-OBS, so that a virtual-clock frame is the same bytes on every
// run. Every FITS file kvpc writes of a readout begins with them.
std::vector<FitsKey> standard_frame_keys(const FrameFacts& facts);

// The bytes of a FITS file: a primary image of width x height unsigned
// 16-bit values (row after row, row 0 first) with keys, then an image
// extension holding the words as a one-dimensional unsigned 16-bit image
// (none when there are no words). Each HDU carries its CHECKSUM and
// DATASUM. False with error.
bool fits_frame_bytes(int width, int height, const uint16_t* map, const uint16_t* words, std::size_t nwords,
                      const std::vector<FitsKey>& keys, std::vector<uint8_t>& out, std::string& error);

// Reads the first image with at least two axes (the first plane of a cube)
// of the FITS file held in bytes as numbers, row after row; undefined and
// infinite values read as 0. An image of more than max_pixels pixels, or
// whose data the bytes do not hold, is refused before its pixels are read.
bool read_fits_image(const std::vector<uint8_t>& bytes, std::size_t max_pixels, int& width, int& height,
                     std::vector<double>& pixels, std::string& error);

}  // namespace pc::host
