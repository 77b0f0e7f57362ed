// Region images as FITS files.
#include "tools/readplan/region_files.h"

#include <algorithm>

#include "pc/files.h"
#include "pc/fits_files.h"

namespace readplan {
namespace {

// Writes the regions' images as FITS files, with a header that joins the board's own frame
// keywords to the region's geometry. write_region_files pairs regions and images by index, and
// region_keys builds each header, dropping through layout_key the frame keywords that don't fit a
// region's image. The board's frame header and the images must therefore exist before the call;
// main has the header kept before it runs the plan.
pc::FitsKey key_int(const char* name, long long v, const char* comment) {
    pc::FitsKey k;
    k.kind = pc::FitsKey::integer, k.name = name, k.i = v, k.comment = comment;
    return k;
}

pc::FitsKey key_text(const char* name, const std::string& v, const char* comment) {
    pc::FitsKey k;
    k.kind = pc::FitsKey::text, k.name = name, k.s = v, k.comment = comment;
    return k;
}

// Keywords of the frame files that describe the frame's own layout, which
// a region's image has in its own form.
bool layout_key(const std::string& name) {
    // Some of these, such as DETSEC and CCDSUM, are set anew by region_keys and would otherwise
    // stand twice in the header. CHECKSUM and DATASUM are computed over the frame file's own
    // contents and would not match the region's.
    static const char* const LAYOUT[] = {"DATASEC", "BIASSEC", "TRIMSEC", "DETSEC", "CCDSEC", "XBINNING",
                                         "YBINNING", "CCDSUM", "CHECKSUM", "DATASUM", "EXTNAME"};
    return std::any_of(std::begin(LAYOUT), std::end(LAYOUT), [&](const char* k) { return name == k; });
}

// Bounds are printed as given, so callers pass them 1-based and inclusive, as FITS sections count.
std::string section(long x0, long x1, long y0, long y1) {
    return "[" + std::to_string(x0) + ":" + std::to_string(x1) + "," + std::to_string(y0) + ":" + std::to_string(y1) +
           "]";
}

std::vector<pc::FitsKey> region_keys(const std::string& file, const PlannedRegion& r, const RegionPixels& image) {
    std::vector<pc::FitsKey> keys;
    for (const pc::FitsKey& k : pc::board_frame_header())
        if (!layout_key(k.name)) keys.push_back(k);
    const CaptureRegion& a = r.asked;
    const long sb = a.serial_bin, pb = a.parallel_bin;
    keys.push_back(key_text("CONFIG", file, "the camera configuration"));
    keys.push_back(key_int("REGION", r.number, "region number in the configuration"));
    // Offsets and sizes are the ones asked for, counted as in the configuration, so SERSIZE can
    // exceed the columns times SERBIN when a bin is left incomplete.
    keys.push_back(key_int("SEROFF", a.serial_first, "Ser_offset: first serial pixel"));
    keys.push_back(key_int("SERSIZE", a.serial_last - a.serial_first + 1, "Ser_size: serial pixels"));
    keys.push_back(key_int("PAROFF", a.parallel_first, "Par_offset: first line"));
    keys.push_back(key_int("PARSIZE", a.parallel_last - a.parallel_first + 1, "Par_size: lines"));
    keys.push_back(key_int("SERBIN", sb, "Serial_bin: serial pixels summed"));
    keys.push_back(key_int("PARBIN", pb, "Parallel_bin: lines summed"));
    keys.push_back(key_int("XBINNING", sb, "binning along FITS axis 1 (serial)"));
    keys.push_back(key_int("YBINNING", pb, "binning along FITS axis 2 (lines)"));
    keys.push_back(key_text("CCDSUM", std::to_string(sb) + " " + std::to_string(pb), "serial and parallel binning"));
    // The CCD pixels the image sums, 1-based: what the bins leave out of
    // the region is not in it.
    const long s1 = a.serial_first + image.columns * sb, p1 = a.parallel_first + image.rows * pb;
    // First pixel plus count is already the 1-based last pixel: serial_first 10 with 33 columns of
    // bin 3 gives 11:109.
    keys.push_back(key_text("DETSEC", section(a.serial_first + 1, s1, a.parallel_first + 1, p1),
                            "CCD pixels summed (serial, line)"));
    keys.push_back(key_text("DATASEC", section(1, image.columns, 1, image.rows), "all of the image is data"));
    return keys;
}

}  // namespace

// Takes the region's number, not its place in the plan, so disabled regions leave gaps in the
// names.
std::string region_file(const std::string& dir, int16_t number) {
    return dir + "/region-" + std::to_string(number) + ".fits";
}

bool write_region_files(const std::string& dir, const Plan& plan, const std::vector<RegionPixels>& images,
                        std::vector<std::string>& written, std::string& why) {
    std::string reason;
    if (pc::make_folder(dir.c_str(), reason) != 0) {
        why = dir + ": " + reason;
        return false;
    }
    // Stops at the shorter list, so with no images nothing is written and the result is still
    // true.
    for (size_t i = 0; i < plan.regions.size() && i < images.size(); ++i) {
        const PlannedRegion& r = plan.regions[i];
        const std::string path = region_file(dir, r.number);
        if (pc::write_fits_image(path.c_str(), images[i].columns, static_cast<int>(images[i].rows),
                                 images[i].values.data(), region_keys(plan.file, r, images[i]), reason) != 0) {
            why = path + ": " + reason;
            return false;
        }
        // Added only once the file is written: after a failure the list still names the finished
        // files, which stay on disk and which main prints.
        written.push_back(path);
    }
    return true;
}

}  // namespace readplan
