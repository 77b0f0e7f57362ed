// Palette PNG writing and grey PNG reading with libpng.
#include "pc/host/png.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host/whole_file.h"

namespace pc::host {

namespace {

// The encoded bytes collect in memory; the file is written whole at the end.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// The encoding proper; libpng's errors jump back here and give false.
bool encode(png_structp png, png_infop info, std::vector<uint8_t>& out, int width, int height,
            const std::vector<png_color>& palette, const std::vector<png_const_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, append_bytes, no_flush);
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

bool encode_palette_png(int width, int height, const uint8_t* pixels, const uint8_t* palette_rgb, int colours,
                        std::vector<uint8_t>& out) {
    out.clear();
    if (width < 1 || height < 1 || colours < 1 || colours > 256) return false;
    std::vector<png_color> palette(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i)
        palette[i] = png_color{palette_rgb[3 * i], palette_rgb[3 * i + 1], palette_rgb[3 * i + 2]};
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * width;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && encode(png, info, out, width, height, palette, rows);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) out.clear();
    return ok;
}

bool png_replaceable(const std::string& path, std::string& why) {
    if (!can_replace(path, why)) return false;
    // Only a picture is written over: a path mistyped as IMAGE.CFG or a
    // script leaves that file alone.
    std::string unread;
    int fd = open_regular(path, unread);
    if (fd < 0) return true;  // not there yet
    uint8_t head[8];
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n != 0 && (n != 8 || std::memcmp(head, signature, 8) != 0)) {
        why = "holds something other than a PNG picture; left as it is";
        return false;
    }
    return true;
}

// Replaced as every file the machine writes is (whole_file.h): a failure
// leaves what was at the path as it was, and the path is never removed.
bool write_palette_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb, int colours, std::string& why) {
    if (!png_replaceable(path, why)) return false;
    std::vector<uint8_t> bytes;
    if (!encode_palette_png(width, height, pixels, palette_rgb, colours, bytes)) {
        why = "the picture cannot be encoded";
        return false;
    }
    return replace_file(path, bytes.data(), bytes.size(), why);
}

bool write_palette_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb, int colours) {
    std::string why;
    return write_palette_png(path, width, height, pixels, palette_rgb, colours, why);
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
