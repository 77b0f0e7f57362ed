// The printed plan.
#include "tools/readplan/plan_table.h"

#include <cstdarg>
#include <cstdio>

#include "camera/board.h"
#include "config/record.h"

namespace readplan {
namespace {

// Builds the printed report as one string that plan_table hands by reference to camera_lines,
// region_rows and board_lines in turn, each appending its part, before it adds the verdict from
// p.failures. The camera and exposure lines read the globals camera, Exposure, Clear_count and
// board_copy as well as the plan, so the configuration must be loaded and the board set up first.
// The plan's composed and timed flags decide which figures are printed and which give way to a
// dash or a reason.
void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& out, const char* format, ...) {
    // One call appends at most 511 characters; vsnprintf cuts the rest.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

std::string seconds(uint64_t us) {
    char text[64];
    // Cuts to whole milliseconds without rounding: 1234567 us gives "1.234 s".
    std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us / 1000 % 1000));
    return text;
}

// "line 90 is" or "lines 88..90 are".
std::string span(const char* what, long first, long last) {
    // The plural is made by adding "s", so what must be the singular word.
    if (first == last) return std::string(what) + " " + std::to_string(first) + " is";
    return std::string(what) + "s " + std::to_string(first) + ".." + std::to_string(last) + " are";
}

std::string times(long a, long b) { return std::to_string(a) + " x " + std::to_string(b); }

void camera_lines(std::string& out, const Plan& p) {
    // camera.ad packs two values, the type in its low three bits and the data bits above them: 130
    // prints as type 2 with 16 data bits.
    add(out, "%s: a %u x %u CCD (prescan %u, postscan %u), electronics type %u with %u data bits\n",
        p.file.c_str(), camera.Serial_size, camera.Parallel_size, camera.Prescan, camera.Postscan,
        static_cast<unsigned>(camera.ad & 7), static_cast<unsigned>(camera.ad >> 3));
    add(out, "exposure %lu ms %s, the CCD cleared %u times before%s\n", static_cast<unsigned long>(Exposure),
        Light_exposure ? "with the shutter open" : "dark (shutter closed)", static_cast<unsigned>(Clear_count),
        board_copy.frame_transfer ? ", by frame transfer" : "");
}

void region_table(std::string& out, const Plan& p);

void region_rows(std::string& out, const Plan& p) {
    if (p.regions.empty()) out += "\nno enabled region\n";
    else region_table(out, p);
    if (!p.disabled.empty()) {
        out += "disabled:";
        for (size_t i = 0; i < p.disabled.size(); ++i) add(out, "%s region %d", i ? "," : "", p.disabled[i]);
        out += "\n";
    }
}

void region_table(std::string& out, const Plan& p) {
    out += "\n            offset           size         binning          image\n";
    out += "region  serial parallel  serial x par  serial x par  columns x rows      bytes\n";
    long long bytes = 0;
    for (const PlannedRegion& r : p.regions) {
        const CaptureRegion& a = r.asked;
        // Both bounds belong to the region, hence the + 1: pixels 10..19 are 10 wide.
        const long width = a.serial_last - a.serial_first + 1, height = a.parallel_last - a.parallel_first + 1;
        std::string image = "-", size = "-";
        if (p.composed) {
            image = times(r.image.columns, r.image.rows);
            // Two bytes a pixel, widened to 64 bits before doubling so that the count's own type
            // doesn't limit the product.
            size = std::to_string(int64_t{r.image.pixels} * 2);
            bytes += int64_t{r.image.pixels} * 2;
        }
        add(out, "%6d  %6d %8d  %12s  %12s  %14s  %9s%s\n", r.number, a.serial_first, a.parallel_first,
            times(width, height).c_str(), times(a.serial_bin, a.parallel_bin).c_str(), image.c_str(), size.c_str(),
            r.faulty ? "  !" : "");
    }
    // "total" and the 62-wide field fill 67 columns, just what a region's row takes up to the end
    // of its image column, so the byte sum falls under the bytes. A change to the row's widths
    // must change the 62 too.
    if (p.composed)
        add(out, "total%*s  %9lld\n", 62, (std::to_string(p.pixels) + " pixels").c_str(), bytes);
    // What the bins leave out of a region.
    for (const PlannedRegion& r : p.regions) {
        if (!p.composed) break;
        const CaptureRegion& a = r.asked;
        if (r.read.parallel_last != a.parallel_last)
            add(out, "region %d: %s not read (not a whole parallel bin)\n", r.number,
                span("line", r.read.parallel_last + 1, a.parallel_last).c_str());
        // A bin below 1 counts as 1 here. Serial pixels 0..99 in 33 columns of bin 3 make 99
        // digitised, so the next test finds 98 < 99 and reports serial pixel 99.
        const long digitised = long{r.image.columns} * (a.serial_bin < 1 ? 1 : a.serial_bin);
        if (a.serial_first + digitised - 1 < a.serial_last)
            add(out, "region %d: %s not digitised (not a whole serial bin)\n", r.number,
                span("serial pixel", a.serial_first + digitised, a.serial_last).c_str());
    }
}

void board_lines(std::string& out, const Plan& p) {
    out += "\n";
    if (p.composed)
        add(out, "capture list  %ld words, the board takes %d\n", p.list_words, CAPTURE_LIST_WORDS);
    else
        out += "capture list  not composed: the regions are refused first\n";
    if (p.composed) {
        if (!p.ems_driver)
            add(out, "EMS           %d pages needed (raw data %d, images %d); no EMS driver\n",
                p.raw_pages + p.image_pages, p.raw_pages, p.image_pages);
        else
            add(out, "EMS           %d pages needed (raw data %d, images %d), %d free\n", p.raw_pages + p.image_pages,
                p.raw_pages, p.image_pages, p.free_pages);
    }
    if (p.timed) {
        add(out, "exposure      %s  from the list's start to the first data (machine time)\n",
            seconds(p.exposure_us).c_str());
        add(out, "readout       %s  from the first data to the last word\n", seconds(p.readout_us).c_str());
    } else {
        add(out, "timing        %s\n", p.untimed.c_str());
    }
}

}  // namespace

std::string plan_table(const Plan& p) {
    std::string out;
    camera_lines(out, p);
    region_rows(out, p);
    board_lines(out, p);
    out += "\n";
    // An empty failure list is the sole ground for the success line, so a cause missing from it
    // goes unreported here.
    if (p.failures.empty()) {
        out += "the capture would succeed\n";
        return out;
    }
    out += "the capture would fail:\n";
    for (const Failure& f : p.failures)
        add(out, "  status %d: %s (%s)\n", f.status, status_message(f.status).c_str(), f.cause.c_str());
    return out;
}

}  // namespace readplan
