// Scenes of the simulated CCD: the star field, flat light, the ramp, and
// image files scaled onto the sensor.
#include "pc/kv310/scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>

#include "pc/host/fits.h"
#include "pc/host/png.h"
#include "pc/host/whole_file.h"
#include "pc/kv310/noise.h"

namespace pc::kv310 {
namespace {

// Builds the light map the sensor collects from, in e-/s for each sensor pixel. make_scene picks
// the source by the scene's text; a picture goes through read_scene_file, which tells the format
// from the leading bytes and yields rates at the picture's own size, and then through scale_onto.
// A ramp leaves the map empty. Failures come back as false with the reason in why, and too_large
// words the one for size.
std::string too_large(long width, long height) {
    return "image too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels, at most " +
           std::to_string(MAX_SCENE_PIXELS) + ")";
}

// PGM, plain (P2) or raw (P5), 8 or 16 bits (big-endian), '#' comments.
bool read_pgm(const std::vector<uint8_t>& bytes, int& w, int& h, std::vector<double>& out, std::string& why) {
    // Past the two magic bytes; the caller has made sure of at least three bytes.
    std::size_t at = 2;
    // Reads one unsigned decimal after white space and comments, and leaves at on the byte behind
    // it. False at the end of the data, on any other character (a minus sign too) or above
    // 1000000, a limit that also keeps v from overflowing.
    auto number = [&](long& v) {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at]))) return false;
        v = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            v = v * 10 + (bytes[at++] - '0');
            if (v > 1000000) return false;
        }
        return true;
    };
    long width = 0, height = 0, maxval = 0;
    if (!number(width) || !number(height) || !number(maxval) || width < 1 || height < 1 || width > 65536 ||
        height > 65536 || maxval < 1 || maxval > 65535) {
        why = "bad PGM header";
        return false;
    }
    std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (n > MAX_SCENE_PIXELS) {
        why = too_large(width, height);
        return false;
    }
    // The header alone may claim any size: the data are checked before
    // anything is allocated for them.
    const bool raw = bytes[1] == '5';
    const std::size_t per = maxval > 255 ? 2 : 1;
    // A plain sample takes at least two bytes, a separator and a digit: 2 x 1 pixels need four, as
    // in " 7 9". That is only a lower bound, so the plain loop below can still run out of data.
    if (raw ? bytes.size() < at + 1 + n * per : bytes.size() - at < 2 * n) {
        why = "PGM data cut short";
        return false;
    }
    out.resize(n);
    if (raw) {
        ++at;  // the single white space after maxval
        const unsigned char* p = bytes.data() + at;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = per == 2 ? (p[2 * i] << 8 | p[2 * i + 1]) : p[i];
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            long v = 0;
            if (!number(v)) {
                why = "PGM data cut short";
                return false;
            }
            out[i] = static_cast<double>(v);
        }
    }
    // Samples above maxval count as maxval; with maxval 255 a sample of 51 gives 2000 e-/s.
    for (double& v : out) v = std::min(v, static_cast<double>(maxval)) / maxval * FILE_TOP_RATE;
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

// Bilinear resampling of the image onto the sensor, pixel centres aligned.
void scale_onto(const std::vector<double>& src, int sw, int sh, int w, int h, std::vector<float>& out) {
    out.assign(static_cast<std::size_t>(w) * h, 0.0f);
    for (int y = 0; y < h; ++y) {
        double fy = std::clamp((y + 0.5) * sh / h - 0.5, 0.0, sh - 1.0);
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        double ay = fy - y0;
        for (int x = 0; x < w; ++x) {
            double fx = std::clamp((x + 0.5) * sw / w - 0.5, 0.0, sw - 1.0);
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
            double ax = fx - x0;
            auto at = [&](int xx, int yy) { return src[static_cast<std::size_t>(yy) * sw + xx]; };
            double top = at(x0, y0) * (1 - ax) + at(x1, y0) * ax;
            double bottom = at(x0, y1) * (1 - ax) + at(x1, y1) * ax;
            out[static_cast<std::size_t>(y) * w + x] = static_cast<float>(top * (1 - ay) + bottom * ay);
        }
    }
}

// Stars with a Gaussian image (sigma 1.2 pixels, integrated over each
// pixel), about one per 1000 pixels, of 10^4 to 10^7 e-/s each (a power
// law: many faint, few bright), so that 100 ms show them and a few
// seconds saturate the brightest.
void star_field(int w, int h, unsigned seed, std::vector<float>& rate) {
    rate.assign(static_cast<std::size_t>(w) * h, static_cast<float>(SKY_RATE));
    Random r(seed, 0x5354415253ull);  // "STARS"
    constexpr double SIGMA = 1.2;
    const double k = 1.0 / (SIGMA * std::sqrt(2.0));
    long stars = std::max(1L, static_cast<long>(w) * h / 1000);
    for (long i = 0; i < stars; ++i) {
        double cx = r.uniform() * w, cy = r.uniform() * h;
        double u = std::max(r.uniform(), 1e-9);
        double flux = std::min(1e4 * std::pow(u, -0.8), 1e7);
        int x0 = std::max(0, static_cast<int>(cx) - 5), x1 = std::min(w - 1, static_cast<int>(cx) + 5);
        int y0 = std::max(0, static_cast<int>(cy) - 5), y1 = std::min(h - 1, static_cast<int>(cy) + 5);
        // The image is separable: each column's share is worked out once a
        // star, not once a pixel (the same values, so the same field).
        double fxs[11];
        for (int x = x0; x <= x1; ++x)
            fxs[x - x0] = 0.5 * (std::erf((x + 1 - cx) * k) - std::erf((x - cx) * k));
        for (int y = y0; y <= y1; ++y) {
            double fy = 0.5 * (std::erf((y + 1 - cy) * k) - std::erf((y - cy) * k));
            for (int x = x0; x <= x1; ++x)
                rate[static_cast<std::size_t>(y) * w + x] += static_cast<float>(flux * fxs[x - x0] * fy);
        }
    }
}

}  // namespace

bool read_scene_file(const std::string& path, int& width, int& height, std::vector<double>& rates,
                     std::string& why) {
    // Only a regular file, so that a FIFO or a device is refused without
    // waiting on it, and of a bounded size.
    std::vector<uint8_t> bytes;
    int r = host::read_regular(path, MAX_SCENE_BYTES, bytes, why);
    // Over the size limit: worded here, while other failures keep the reader's own reason.
    if (r == -2) {
        why = "it holds more than " + std::to_string(MAX_SCENE_BYTES) + " bytes";
        return false;
    }
    if (r < 0) {
        why = "cannot be read: " + why;
        return false;
    }
    std::string head(bytes.begin(), bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 8)));
    if (head.size() >= 3 && head[0] == 'P' && (head[1] == '2' || head[1] == '5'))
        return read_pgm(bytes, width, height, rates, why);
    if (head == "\x89PNG\r\n\x1a\n") {
        if (!host::read_grey_png(bytes, MAX_SCENE_PIXELS, width, height, rates, why)) return false;
        // Takes the decoded levels as fractions of the top level.
        for (double& v : rates) v *= FILE_TOP_RATE;
        return true;
    }
    if (head == "SIMPLE  ") {
        if (!host::read_fits_image(bytes, MAX_SCENE_PIXELS, width, height, rates, why)) return false;
        for (double& v : rates) v = std::max(v, 0.0);
        return true;
    }
    why = "not a PGM, PNG or FITS image";
    return false;
}

bool make_scene(const CcdSettings& ccd, Scene& out, std::string& why) {
    out = Scene{};
    out.width = ccd.width;
    out.height = ccd.height;
    const std::string& s = ccd.scene;
    std::size_t n = static_cast<std::size_t>(ccd.width) * ccd.height;
    // The fixed names are tested before any path, so an image file called stars needs a path such
    // as ./stars.
    if (s == "ramp") {
        out.ramp = true;
    } else if (s == "stars") {
        star_field(ccd.width, ccd.height, ccd.seed, out.rate);
    } else if (s.rfind("flat:", 0) == 0) {
        // Text that strtod cannot read gives 0, a dark scene.
        out.rate.assign(n, static_cast<float>(std::strtod(s.c_str() + 5, nullptr)));
    } else if (ccd.scene_image) {
        // A picture already held in the settings is used without opening the file.
        scale_onto(ccd.scene_image->rates, ccd.scene_image->width, ccd.scene_image->height, ccd.width,
                   ccd.height, out.rate);
    } else {
        int w = 0, h = 0;
        std::vector<double> rates;
        if (!read_scene_file(s, w, h, rates, why)) return false;
        scale_onto(rates, w, h, ccd.width, ccd.height, out.rate);
    }
    return true;
}

}  // namespace pc::kv310
