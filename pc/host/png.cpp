// Palette PNG writing with libpng.
#include "pc/host/png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace pc::host {

namespace {

// The encoding proper; libpng's errors jump back here and give false.
bool encode(png_structp png, png_infop info, std::FILE* f, int width, int height,
            const std::vector<png_color>& palette, const std::vector<png_const_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool write_palette_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb, int colours) {
    if (width < 1 || height < 1 || colours < 1 || colours > 256) return false;
    std::vector<png_color> palette(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i)
        palette[i] = png_color{palette_rgb[3 * i], palette_rgb[3 * i + 1], palette_rgb[3 * i + 2]};
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * width;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && encode(png, info, f, width, height, palette, rows);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path.c_str());  // no half-written picture
    return ok;
}

}  // namespace pc::host
