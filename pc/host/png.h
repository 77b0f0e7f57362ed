// PNG files through libpng: the machine's screenshots, 8-bit palette images
// whose pixels are colour numbers, and grey images read as scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

// Encodes width x height colour numbers (row after row) with a palette of
// colours RGB triples (8-bit levels), 1..256 of them. False on error.
bool encode_palette_png(int width, int height, const uint8_t* pixels, const uint8_t* palette_rgb, int colours,
                        std::vector<uint8_t>& out);
// Whether a picture may be written at path: as replace_file allows
// (whole_file.h), and only over a PNG or an empty file. False with why.
bool png_replaceable(const std::string& path, std::string& why);
// The same picture as a file, replaced safely or not at all (whole_file.h),
// and only over a PNG or an empty file:
// false with why set (without the path) when it was not written.
bool write_palette_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb, int colours, std::string& why);
bool write_palette_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb, int colours);

// Reads the PNG held in bytes as grey levels (colour by luminance), row after
// row, each 0..1 of the largest level of its depth (8-bit or 16-bit); one of
// more than max_pixels pixels is refused before its pixels are read. False
// with error.
bool read_grey_png(const std::vector<uint8_t>& bytes, std::size_t max_pixels, int& width, int& height,
                   std::vector<double>& levels, std::string& error);

}  // namespace pc::host
