// Palette PNG writing and grey PNG reading with libpng.
#include "pc/host/png.h"

#include <png.h>

#include <cstdio>
#include <string>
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

bool read_grey_png(const std::vector<uint8_t>& bytes, std::size_t max_pixels, int& width, int& height,
                   std::vector<double>& levels, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = image.message;
        return false;
    }
    // 16-bit files keep their depth (libpng takes them as linear already);
    // 8-bit ones are read as they stand.
    bool deep = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    image.format = deep ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
    // The header alone may claim any size: nothing is allocated for more.
    std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    if (image.width > 65536 || image.height > 65536 || n > max_pixels) {
        png_image_free(&image);
        error = "image too large (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels, at most " + std::to_string(max_pixels) + ")";
        return false;
    }
    std::vector<uint16_t> deep_px(deep ? n : 0);
    std::vector<uint8_t> px(deep ? 0 : n);
    void* buffer = deep ? static_cast<void*>(deep_px.data()) : static_cast<void*>(px.data());
    if (!png_image_finish_read(&image, nullptr, buffer, 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    levels.resize(n);
    for (std::size_t i = 0; i < n; ++i) levels[i] = deep ? deep_px[i] / 65535.0 : px[i] / 255.0;
    return true;
}

}  // namespace pc::host
