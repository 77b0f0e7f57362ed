// PNG files through libpng: the machine's screenshots, 8-bit palette images
// whose pixels are colour numbers.
#pragma once

#include <cstdint>
#include <string>

namespace pc::host {

// Writes width x height colour numbers (row after row) with a palette of
// colours RGB triples (8-bit levels), 1..256 of them. False on error.
bool write_palette_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb, int colours);

}  // namespace pc::host
