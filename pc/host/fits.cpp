// FITS writing and reading with cfitsio. Frames are composed in memory and
// handed back as bytes, so that the caller writes them safely itself; scene
// files are read from the bytes the caller read (no file name syntax, no
// wait on what is not a regular file).
#include "pc/host/fits.h"

#include "pc/host/posix.h"

#include <fitsio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pc::host {
namespace {

std::string fits_error(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

void write_key(fitsfile* f, const FitsKey& k, int* status) {
    char* name = const_cast<char*>(k.name.c_str());
    char* comment = const_cast<char*>(k.comment.c_str());
    switch (k.kind) {
        case FitsKey::integer: {
            LONGLONG v = k.i;
            fits_write_key(f, TLONGLONG, name, &v, comment, status);
            break;
        }
        case FitsKey::real: {
            double v = k.d;
            fits_write_key(f, TDOUBLE, name, &v, comment, status);
            break;
        }
        case FitsKey::text:
            fits_write_key(f, TSTRING, name, const_cast<char*>(k.s.c_str()), comment, status);
            break;
        case FitsKey::logical: {
            int v = k.i != 0;
            fits_write_key(f, TLOGICAL, name, &v, comment, status);
            break;
        }
    }
}

// DATASUM and CHECKSUM, their comments free of the date cfitsio puts
// there, so that the same frame gives the same bytes: the checksum is
// taken again over the header as it finally stands.
void write_checksums(fitsfile* f, int* status) {
    char datasum[] = "DATASUM", checksum[] = "CHECKSUM", zeros[] = "0000000000000000", keep[] = "&";
    char data_comment[] = "checksum of the data", hdu_comment[] = "checksum of the HDU (ones' complement)";
    fits_write_chksum(f, status);
    fits_modify_comment(f, datasum, data_comment, status);
    fits_modify_comment(f, checksum, hdu_comment, status);
    fits_modify_key_str(f, checksum, zeros, keep, status);
    unsigned long data_sum = 0, hdu_sum = 0;
    fits_get_chksum(f, &data_sum, &hdu_sum, status);
    char ascii[17] = {};
    fits_encode_chksum(hdu_sum, TRUE, ascii);
    fits_modify_key_str(f, checksum, ascii, keep, status);
}

FitsKey key(const char* name, const std::string& text, const char* comment) {
    FitsKey k;
    k.kind = FitsKey::text, k.name = name, k.s = text, k.comment = comment;
    return k;
}

FitsKey key(const char* name, long long v, const char* comment) {
    FitsKey k;
    k.kind = FitsKey::integer, k.name = name, k.i = v, k.comment = comment;
    return k;
}

// A section of the map, as FITS counts pixels: from 1, columns first.
std::string section(int col0, int cols, int lines) {
    return "[" + std::to_string(col0 + 1) + ":" + std::to_string(col0 + cols) + ",1:" + std::to_string(lines) + "]";
}

// cfitsio looks past what it wrote for an HDU that follows: the memory a
// frame grows into is zeroed, so that no stale bytes read as one
// (docs/BEHAVIOUR.md, Mends). Frames are made one at a time.
std::size_t frame_buffer_size = 0;

void* grow_zeroed(void* p, std::size_t n) {
    void* q = std::realloc(p, n);
    if (q && n > frame_buffer_size) std::memset(static_cast<char*>(q) + frame_buffer_size, 0, n - frame_buffer_size);
    if (q) frame_buffer_size = n;
    return q;
}

}  // namespace

std::vector<FitsKey> standard_frame_keys(const FrameFacts& f) {
    std::vector<FitsKey> keys;
    FitsKey exptime;
    exptime.kind = FitsKey::real, exptime.name = "EXPTIME", exptime.d = f.exposure_s;
    exptime.comment = "[s] exposure time";
    const char* type = f.light ? "LIGHT" : f.exposure_s > 0 ? "DARK" : "BIAS";
    keys.push_back(key("BUNIT", "adu", "digitised values: A/D units"));
    keys.push_back(key("INSTRUME", "KV310", "CCD controller"));
    keys.push_back(key("ORIGIN", "kvpc", "kvpc, the emulated PC with its simulated KV310"));
    keys.push_back(key("IMAGETYP", type, "from the shutter and the exposure"));
    keys.push_back(exptime);
    if (f.xbin > 0 && f.ybin > 0) {
        keys.push_back(key("XBINNING", f.xbin, "serial binning of the readout"));
        keys.push_back(key("YBINNING", f.ybin, "parallel binning of the readout"));
        keys.push_back(key("CCDSUM", std::to_string(f.xbin) + " " + std::to_string(f.ybin), "serial and parallel binning"));
    }
    if (f.width > 0 && f.lines > 0) keys.push_back(key("DATASEC", section(f.prescan, f.width, f.lines), "image columns"));
    if (f.postscan > 0 && f.lines > 0)
        keys.push_back(key("BIASSEC", section(f.prescan + f.width, f.postscan, f.lines), "postscan columns"));
    else if (f.prescan > 0 && f.lines > 0)
        keys.push_back(key("BIASSEC", section(0, f.prescan, f.lines), "prescan columns"));
    if (f.real_clock) {
        keys.push_back(key("DATE", host::utc_text(f.written_utc_us, false), "[UTC] file written"));
        keys.push_back(key("DATE-OBS", host::utc_text(f.start_utc_us, true), "[UTC] start of the exposure"));
        FitsKey mjd;
        mjd.kind = FitsKey::real, mjd.name = "MJD-OBS", mjd.d = static_cast<double>(f.start_utc_us) / 86400e6 + 40587;
        mjd.comment = "[d] DATE-OBS as a modified Julian date";
        keys.push_back(mjd);
    }
    return keys;
}

bool fits_frame_bytes(int width, int height, const uint16_t* map, const uint16_t* words, std::size_t nwords,
                      const std::vector<FitsKey>& keys, std::vector<uint8_t>& out, std::string& error) {
    if (width < 1 || height < 1) {
        error = "empty frame";
        return false;
    }
    std::size_t size = 2880 * 8;
    void* buffer = std::calloc(size, 1);
    if (!buffer) {
        error = "no memory for the frame";
        return false;
    }
    fitsfile* f = nullptr;
    int status = 0;
    frame_buffer_size = size;
    fits_create_memfile(&f, &buffer, &size, 2880 * 64, grow_zeroed, &status);
    long axes[2] = {width, height};
    fits_create_img(f, USHORT_IMG, 2, axes, &status);
    for (const FitsKey& k : keys) write_key(f, k, &status);
    LONGLONG pixels = static_cast<LONGLONG>(width) * height;
    fits_write_img(f, TUSHORT, 1, pixels, const_cast<uint16_t*>(map), &status);
    write_checksums(f, &status);
    if (nwords > 0) {
        long n = static_cast<long>(nwords);
        fits_create_img(f, USHORT_IMG, 1, &n, &status);
        char extname[] = "EXTNAME", value[] = "FIFO", comment[] = "the words as they left the FIFO";
        fits_write_key(f, TSTRING, extname, value, comment, &status);
        fits_write_img(f, TUSHORT, 1, n, const_cast<uint16_t*>(words), &status);
        write_checksums(f, &status);
    }
    // The file ends with the last HDU's data, padded to a whole block; the
    // memory buffer may be larger.
    LONGLONG head = 0, data = 0, end = 0;
    fits_flush_file(f, &status);
    fits_get_hduaddrll(f, &head, &data, &end, &status);
    fits_close_file(f, &status);
    std::size_t bytes = static_cast<std::size_t>((end + 2879) / 2880 * 2880);
    bool ok = status == 0 && bytes <= size;
    if (ok) {
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        out.assign(b, b + bytes);
    } else {
        error = status ? "FITS: " + fits_error(status) : "FITS file shorter than its data";
    }
    std::free(buffer);
    return ok;
}

bool read_fits_image(const std::vector<uint8_t>& bytes, std::size_t max_pixels, int& width, int& height,
                     std::vector<double>& pixels, std::string& error) {
    fitsfile* f = nullptr;
    int status = 0;
    // cfitsio reads a memory file it is given read-only in place, a whole
    // 2880-byte record at a time: a file whose last record is cut short is
    // read from a copy padded with zeros, never past the end of the bytes
    // (docs/BEHAVIOUR.md, Mends).
    constexpr std::size_t RECORD = 2880;
    std::vector<uint8_t> padded;
    if (bytes.size() % RECORD != 0) {
        padded.reserve(bytes.size() + RECORD - bytes.size() % RECORD);
        padded.assign(bytes.begin(), bytes.end());
        padded.resize(bytes.size() + RECORD - bytes.size() % RECORD, 0);
    }
    void* memory = const_cast<uint8_t*>(padded.empty() ? bytes.data() : padded.data());
    std::size_t size = padded.empty() ? bytes.size() : padded.size();
    char name[] = "scene";
    if (fits_open_memfile(&f, name, READONLY, &memory, &size, 0, nullptr, &status)) {
        error = fits_error(status);
        return false;
    }
    auto fail = [&](const std::string& why) {
        error = why;
        int ignore = 0;
        fits_close_file(f, &ignore);
        return false;
    };
    // The first HDU that is an image with two or more axes.
    int naxis = 0, hdutype = 0, bitpix = 0;
    long axes[3] = {0, 0, 0};
    for (int hdu = 1;; ++hdu) {
        if (fits_movabs_hdu(f, hdu, &hdutype, &status)) break;
        if (hdutype != IMAGE_HDU) continue;
        fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status);
        if (status == 0 && naxis >= 2 && axes[0] > 0 && axes[1] > 0) break;
    }
    if (status != 0 || naxis < 2) return fail(status ? fits_error(status) : "no image in the file");
    if (axes[0] > 65536 || axes[1] > 65536 ||
        static_cast<std::size_t>(axes[0]) * static_cast<std::size_t>(axes[1]) > max_pixels)
        return fail("image too large (" + std::to_string(axes[0]) + " x " + std::to_string(axes[1]) +
                    " pixels, at most " + std::to_string(max_pixels) + ")");
    // The header alone may claim any size: the plane must be in the bytes
    // (a tile-compressed image holds fewer; cfitsio checks its tiles).
    if (!fits_is_compressed_image(f, &status)) {
        LONGLONG head = 0, data = 0, end = 0;
        fits_get_hduaddrll(f, &head, &data, &end, &status);
        std::size_t plane = static_cast<std::size_t>(axes[0]) * static_cast<std::size_t>(axes[1]) *
                            static_cast<std::size_t>(bitpix < 0 ? -bitpix : bitpix) / 8;
        if (status != 0 || data < 0 || static_cast<std::size_t>(data) + plane > bytes.size())
            return fail(status ? fits_error(status) : "image data cut short");
    }
    width = static_cast<int>(axes[0]);
    height = static_cast<int>(axes[1]);
    pixels.assign(static_cast<std::size_t>(width) * height, 0.0);
    long first[3] = {1, 1, 1};
    double undefined = 0;
    int any_undefined = 0;
    fits_read_pix(f, TDOUBLE, first, static_cast<LONGLONG>(pixels.size()), &undefined, pixels.data(),
                  &any_undefined, &status);
    int close_status = 0;
    fits_close_file(f, &close_status);
    if (status != 0) {
        error = fits_error(status);
        return false;
    }
    for (double& v : pixels)
        if (!std::isfinite(v)) v = 0;
    return true;
}

}  // namespace pc::host
