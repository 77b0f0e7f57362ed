// Test support: the machine's screenshots read back with libpng, 8-bit
// palette PNGs whose pixels are colour numbers.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kvtest {

struct PalettePng {
    bool ok = false;
    int width = 0, height = 0, bit_depth = 0, colour_type = -1;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;
};

// Decodes an open file into out; libpng's errors jump back and give false.
inline bool decode_png(std::FILE* f, PalettePng& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    png_colorp plte = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &plte, &n) & PNG_INFO_PLTE) out.palette.assign(plte, plte + n);
    png_bytepp rows = png_get_rows(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    for (int y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + row_bytes);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

inline PalettePng read_palette_png(const std::string& path) {
    PalettePng out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    out.ok = decode_png(f, out);
    std::fclose(f);
    return out;
}

}  // namespace kvtest
