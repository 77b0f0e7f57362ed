// readplan: our own look at a camera configuration before the night. It
// loads IMAGE.CFG (or its EMS pseudo-file) as config does, sets the board
// up as config does, and prints what the enabled regions will deliver: each
// region's image, the capture list against the board's 256 words, the EMS
// the capture takes, the time the board takes over the exposure and the
// readout, and every reason the capture would fail. It can also capture
// the regions into FITS files and draw the plan as a picture.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/board.h"
#include "camera/board_lists.h"
#include "config/config_file.h"
#include "config/record.h"
#include "ems/ems.h"
#include "pc/files.h"
#include "pc/fits_files.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tools/readplan/plan.h"
#include "tools/readplan/plan_picture.h"
#include "tools/readplan/plan_table.h"
#include "tools/readplan/region_files.h"

using namespace readplan;

namespace {

const char usage_text[] =
    "usage: readplan [-h] [-c DIR] [-p FILE] [CFG]\n"
    "\n"
    "Prints the readout plan of the camera configuration CFG (default IMAGE.CFG\n"
    "in the current folder, or its EMS pseudo-file IMAGE): for each enabled\n"
    "region its offsets, size and binning and the image it delivers, the\n"
    "capture list's length against the board's 256 words, the EMS the capture\n"
    "needs, the time the board takes to expose and read out (a run of the\n"
    "list on the board, in machine time) and every reason the capture would\n"
    "fail, with its status.\n"
    "\n"
    "  -c DIR   capture the regions: DIR/region-N.fits for region N, its image\n"
    "           as the capture hands it over, with the exposure of CFG\n"
    "  -p FILE  a PNG of the CCD as config shows it, each region outlined and\n"
    "           numbered (over its image with -c), the serial register marked\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when the capture would succeed, else the status it would end\n"
    "with (the table names it); 2 a usage error; 22 CFG is no block file that can\n"
    "be read, 23 its Track table lacks a field; 24 a file of -c or -p could not\n"
    "be written.\n";

constexpr int FILE_FAILED = 24;

[[noreturn]] void usage_error(const std::string& why) {
    std::fprintf(stderr, "readplan: %s\n%s", why.c_str(), usage_text);
    pc::dos_exit(2);
}

struct Options {
    std::string dir, picture, file = CONFIG_PATH;
    bool capture = false, draw = false;
};

Options read_options(int argc, char** argv) {
    Options o;
    bool have_file = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(usage_text, stdout);
            pc::dos_exit(0);
        }
        if (a == "-c" || a == "-p") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') usage_error(a + " needs a name after it");
            (a == "-c" ? o.dir : o.picture) = argv[++i];
            (a == "-c" ? o.capture : o.draw) = true;
            continue;
        }
        if (a.size() > 1 && a[0] == '-') usage_error("unknown option " + a);
        if (have_file) usage_error("one configuration file at most");
        if (a.empty()) usage_error("an empty file name");
        o.file = a;
        have_file = true;
    }
    return o;
}

// Why the file gave no configuration: the pseudo-file of its name, the disk
// file, or what it holds.
std::string unreadable(const std::string& file) {
    char name[8];
    ems_pseudo_name(file.c_str(), name);
    if (name[0] && ems_driver_present() && ems_find_name(name))
        return "its EMS pseudo-file " + std::string(name, strnlen(name, 8)) + " is no block file";
    std::string why, host, names;
    if (!pc::dos_host_name(file.c_str(), host, names))
        return "the name is ambiguous: " + names + " match it ignoring case";
    const int fd = pc::open_regular_file(host.c_str(), why);
    if (fd < 0) return "cannot read it: " + why;
    pc::dos_close(fd);
    return "it is no block file";
}

}  // namespace

int main(int argc, char** argv) {
    pc::power_on();
    const Options o = read_options(argc, argv);

    ems_cache_init();  // without EMS only the capture fails, as in config
    const int16_t loaded = load_config_from(o.file.c_str());
    if (loaded == 22) {
        std::fprintf(stderr, "readplan: %s: %s (status 22: %s)\n", o.file.c_str(), unreadable(o.file).c_str(),
                     status_message(22).c_str());
        pc::dos_exit(22);
    }
    if (loaded == 23) {
        std::fprintf(stderr,
                     "readplan: %s: its Track table lacks one of the fields Active, Groups, Par_offset, Par_size, "
                     "Ser_offset, Ser_size, Serial_bin, Parallel_bin (status 23: %s)\n",
                     o.file.c_str(), status_message(23).c_str());
        pc::dos_exit(23);
    }
    // As config starts: their statuses are the plan's to report.
    const int16_t setup = board_setup(camera);
    board_idle();
    pc::board_keep_frame_header();

    Plan plan = form_plan(o.file, setup);
    std::vector<RegionPixels> images;
    run_plan(plan, o.capture || o.draw ? &images : nullptr, pc::stderr_is_terminal());

    std::string table = plan_table(plan);
    int status = plan_status(plan);
    std::vector<std::string> written;
    std::string why;
    if (o.capture) {
        if (!plan.timed) {
            table += "\nnothing captured into " + o.dir + ": " + plan.untimed + "\n";
        } else if (!write_region_files(o.dir, plan, images, written, why)) {
            std::fprintf(stderr, "readplan: cannot write %s\n", why.c_str());
            status = FILE_FAILED;
        }
    }
    if (o.draw) {
        const Picture picture = plan_picture(plan, images);
        std::string reason;
        if (write_plan_picture(o.picture, picture, reason) != 0) {
            std::fprintf(stderr, "readplan: cannot write %s: %s\n", o.picture.c_str(), reason.c_str());
            status = FILE_FAILED;
        } else {
            written.push_back(o.picture);
        }
    }
    if (!written.empty()) {
        table += "\nwritten:";
        for (const std::string& w : written) table += " " + w;
        table += "\n";
    }
    std::fputs(table.c_str(), stdout);
    pc::dos_exit(status);
}
