// FITS files of our own tools: a 16-bit image with header keywords written
// as a file, replaced safely (files.h), and the header keywords the board
// gives its own frame files (KVPC_FRAMES), for images made from its
// readouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct FitsKey {
    enum Kind { integer, real, text, logical } kind = integer;
    std::string name;  // at most 8 characters
    long long i = 0;   // integer, logical
    double d = 0;
    std::string s;
    std::string comment;
};

// Replaces path by a FITS file whose primary image is width x height
// unsigned 16-bit values (row after row, row 0 first, FITS row 1), with
// the keys in its header: 0, or -1 with why set (without the path), and
// the file as it was.
int write_fits_image(const char* path, int width, int height, const uint16_t* pixels,
                     const std::vector<FitsKey>& keys, std::string& why);

// From now on the board keeps the header of each readout: the keywords of
// its frame files, for the last list that digitised anything (empty before
// one, and without a board).
void board_keep_frame_header();
std::vector<FitsKey> board_frame_header();

}  // namespace pc
