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

// The bytes of a FITS file: a primary image of width x height unsigned
// 16-bit values (row after row, row 0 first) with keys, then an image
// extension holding the words as a one-dimensional unsigned 16-bit image
// (none when there are no words). False with error.
bool fits_frame_bytes(int width, int height, const uint16_t* map, const uint16_t* words, std::size_t nwords,
                      const std::vector<FitsKey>& keys, std::vector<uint8_t>& out, std::string& error);

// Reads the first image of a FITS file with at least two axes (the first
// plane of a cube) as numbers, row after row; undefined values read as 0.
bool read_fits_image(const std::string& path, int& width, int& height, std::vector<double>& pixels,
                     std::string& error);

}  // namespace pc::host
