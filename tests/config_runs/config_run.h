// Test support for runs of the built config: a folder holding a copy of
// the sample IMAGE.CFG (or another one), an input script, the run with its
// own machine state, and its screenshots read by colour number.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "tests/support/image_cfg.h"
#include "tests/support/machine_test.h"
#include "tests/support/palette_png.h"

inline bool operator==(const Rect& a, const Rect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}

namespace kvtest {

// Colours of the edit screen.
enum : int {
    C_BLACK = 64,
    C_BLUE = 65,
    C_RED = 68,
    C_YELLOW = 70,
    C_GREY = 75,       // the empty image area
    C_FACE = 76,       // raised buttons, the orientation bar
    C_BOX = 96,        // message boxes
    C_BAND = 75 ^ 128, // the rubber band over the grey image area
};

struct Shot {
    PalettePng png;
    int at(int x, int y) const { return png.pixels[static_cast<size_t>(y) * png.width + x]; }
    // Bounding box of the pixels of colour inside r; x0 = -1 when none.
    Rect bounds(int colour, const Rect& r) const;
    Rect bounds(int colour) const { return bounds(colour, {0, 0, int16_t(png.width - 1), int16_t(png.height - 1)}); }
    // Every pixel of the line from (x0, y) to (x1, y), or (x, y0) to (x, y1), has colour.
    bool row_is(int y, int x0, int x1, int colour) const;
    bool column_is(int x, int y0, int y1, int colour) const;
};

class ConfigRun : public ::testing::Test {
protected:
    void SetUp() override;
    // Runs config in the folder with the script lines as the user.
    RunResult run(const std::string& script, const std::vector<std::string>& args = {},
                  const std::map<std::string, std::string>& env = {});
    // A screenshot the run wrote into the folder (ok = false when none).
    Shot shot(const std::string& name) const;
    // IMAGE.CFG made from the text form.
    void make_cfg(const std::string& text);
    std::string cfg_bytes() const { return read_file(folder / "IMAGE.CFG"); }
    std::vector<Record> saved_track() const { return read_track(folder / "IMAGE.CFG"); }
    // The file as text without the cursor position, which every exit stores.
    std::string cfg_without_cursor() const;

    TempDir folder;
    int deadline_s = 0;  // wall-time bound of a run (run_program), 0 = none
};

}  // namespace kvtest
